#include "ContractIntervention.h"

#include "OwnCursor.h"
#include "store/Field.h"

namespace movements {

QList<QPair<QString, QVariant>> contractInterventionFields(const QString &folder, int contractId, int lineId)
{
    QList<QPair<QString, QVariant>> fields;
    auto copy = [&](const char *to, store::Cursor &from, const char *field) {
        fields.append({QLatin1String(to), from.fieldByName(QLatin1String(field))->value()});
    };
    if (contractId) {
        auto contract = openOwnCursor(folder, QStringLiteral("ele_contratti"), equals("ID", contractId));
        if (!contract->isEmpty())
            copy("ID_ESERCIZIO", *contract, "ID_CLIENTE");
    }
    if (lineId) {
        auto line = openOwnCursor(folder, QStringLiteral("LINEE_CONTRATTI"), equals("ID", lineId));
        if (!line->isEmpty()) {
            copy("ID_MS", *line, "Id_ms");
            copy("MATRICOLA_MS", *line, "MATRICOLA");
            copy("INDIRIZZO", *line, "Indirizzo");
            copy("CAP", *line, "Cap");
            copy("COMUNE", *line, "Comune");
            copy("PROVINCIA", *line, "PROVINCIA");
            copy("Piva", *line, "Piva");
        }
    }
    return fields;
}

} // namespace movements
