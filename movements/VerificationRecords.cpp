#include "VerificationRecords.h"

#include "OwnCursor.h"
#include "store/Field.h"
#include "store/Utility.h"

namespace movements {

VerificationRecords::VerificationRecords(QString folder)
    : m_folder(std::move(folder))
{
}

QVariant VerificationRecords::quarterOf(const QDate &end)
{
    if (!end.isValid())
        return {};
    return QString::number((end.month() - 1) / 3 + 1);
}

RecordStart VerificationRecords::newRecord(int movementId) const
{
    auto movement = openOwnCursor(m_folder, QStringLiteral("MOV"), equals("Id", movementId));
    if (movement->isEmpty())
        throw store::StoreError(QStringLiteral("Il movimento %1 non è più nell'archivio.").arg(movementId));
    auto of = [](const store::Cursor &c, const char *field) { return c.fieldByName(QLatin1String(field))->value(); };
    RecordStart start;
    auto set = [&](const char *field, const QVariant &value) { start.fields.append({QLatin1String(field), value}); };
    auto records = openOwnCursor(m_folder, QStringLiteral("misurazioni"));
    set("ID_MISURAZIONI", store::Utility::nextId(*records, QStringLiteral("id_misurazioni")));
    const QVariant client = of(*movement, "ID_ESERCIZIO");
    set("ID_ESERCIZIO", client);
    auto clients = openOwnCursor(m_folder, QStringLiteral("esercizio"));
    if (clients->locate(QStringLiteral("Id_esercizio"), client)) {
        start.clientName = clients->fieldByName(QStringLiteral("Ragione_sociale"))->asString();
        set("INDIRIZZO", of(*clients, "Indirizzo"));
        set("CAP", of(*clients, "Cap"));
        set("COMUNE", of(*clients, "Comune"));
        set("PROVINCIA", of(*clients, "Provincia"));
        set("PIVA", of(*clients, "Piva"));
    } else {
        set("PIVA", QVariant());
    }
    set("MATRICOLA_MS", of(*movement, "MATRICOLA_MS"));
    set("ID_MS", of(*movement, "ID_MS"));
    // Only a technician qualified for verifications signs the record.
    const QVariant technician = of(*movement, "ID_TECNICO");
    auto technicians = openOwnCursor(m_folder, QStringLiteral("tecnici"));
    if (!technician.isNull() && technicians->locate(QStringLiteral("Id_tecnico"), technician)) {
        const store::Field *qualified = technicians->fieldByName(QStringLiteral("Vf_sn"));
        if (!qualified->isNull() && qualified->asBoolean())
            set("ID_TECNICO", technician);
    }
    set("Id_mov", movementId);
    return start;
}

void VerificationRecords::remove(int recordId)
{
    auto record = openOwnCursor(m_folder, QStringLiteral("misurazioni"), equals("ID_MISURAZIONI", recordId));
    if (record->isEmpty())
        throw store::StoreError(QStringLiteral("La misurazione %1 non è più nell'archivio.").arg(recordId));
    record->deleteRow();
}

} // namespace movements
