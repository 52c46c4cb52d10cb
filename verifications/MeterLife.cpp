#include "verifications/MeterLife.h"

#include "store/Archive.h"
#include "store/Cursor.h"
#include "store/Field.h"
#include "store/Filter.h"
#include "store/StoreError.h"
#include "store/Utility.h"
#include "store/VerificationReads.h"

#include <QHash>
#include <memory>

namespace verifications {

namespace {

std::unique_ptr<store::Cursor> openTable(const QString &folder, const char *table, const QString &index = {},
                                         const QString &filter = {})
{
    auto c = std::make_unique<store::Cursor>();
    c->setFolder(folder);
    c->setTableName(QLatin1String(table));
    if (!index.isEmpty())
        c->setIndexName(index);
    c->open();
    if (!filter.isEmpty())
        c->applyFilter(filter);
    return c;
}

QString byArticle(int articleId)
{
    return QStringLiteral("[Id_articolo]=") + store::Filter::quote(QString::number(articleId));
}

QString text(store::Cursor &c, const char *name)
{
    return c.fieldByName(QLatin1String(name))->asString();
}

const QString kRetired = QStringLiteral("DISMESSO");
const QString kOutOfService = QStringLiteral("FUORI SERVIZIO");

} // namespace

const QStringList &MeterLife::states()
{
    static const QStringList s{QStringLiteral("CENSITO"),     QStringLiteral("ATTIVATO"),
                               QStringLiteral("IN SERVIZIO"), kOutOfService,
                               QStringLiteral("DISATTIVATO"), kRetired};
    return s;
}

const QStringList &MeterLife::earlyTriggers()
{
    static const QStringList s{QStringLiteral("SIGILLO MANCANTE"), QStringLiteral("AZZERAMENTO CONTATORI")};
    return s;
}

const QStringList &MeterLife::outOfServiceCodes()
{
    // 601 guasto, 602 ... as the register reports them; 608 is the one the
    // centre meets most: a stop of more than twelve days.
    static const QStringList s{QStringLiteral("601"), QStringLiteral("602"), QStringLiteral("603"),
                               QStringLiteral("604"), QStringLiteral("605"), QStringLiteral("606"),
                               QStringLiteral("607"), QStringLiteral("608")};
    return s;
}

MeterLife::MeterLife(QString yearFolder)
    : m_folder(std::move(yearFolder))
{
}

MeterData MeterLife::meter(int articleId) const
{
    auto articles = openTable(m_folder, "articoli");
    if (!articles->locate(QStringLiteral("Id"), articleId))
        throw store::StoreError(QStringLiteral("L'articolo %1 non esiste.").arg(articleId));
    MeterData d;
    d.articleId = articleId;
    d.serial = text(*articles, "Matricola").trimmed();
    d.kindCode = text(*articles, "Tipo_misuratore").trimmed().toUpper();
    d.activation = articles->fieldByName(QStringLiteral("Data_attivazione"))->asDate();
    d.originSerial = text(*articles, "Matricola_origine");
    const int client = articles->fieldByName(QStringLiteral("Id_esercizio"))->asInteger();
    const int model = articles->fieldByName(QStringLiteral("Id_ms"))->asInteger();
    auto clients = openTable(m_folder, "esercizio");
    if (client > 0 && clients->locate(QStringLiteral("Id_esercizio"), client))
        d.client = text(*clients, "Ragione_sociale");
    auto models = openTable(m_folder, "ms");
    if (model > 0 && models->locate(QStringLiteral("Id_ms"), model)) {
        d.brand = text(*models, "Marchio_ms");
        d.model = text(*models, "Denominazione_ms");
        d.approval = text(*models, "N_approvazione");
        d.approvalDate = models->fieldByName(QStringLiteral("Data_approvazione"))->asDate();
    }
    return d;
}

void MeterLife::setMeterData(int articleId, const QString &kindCode, const QDate &activation,
                             const QString &originSerial)
{
    const QString kind = kindCode.trimmed().toUpper();
    if (!kind.isEmpty() && kind != QLatin1String("MF") && kind != QLatin1String("RT"))
        throw store::StoreError(QStringLiteral("Tipo di misuratore sconosciuto: %1.").arg(kindCode));
    if (!originSerial.trimmed().isEmpty() && kind != QLatin1String("RT"))
        throw store::StoreError(QStringLiteral("Solo un registratore telematico può essere nato dalla "
                                               "trasformazione di un altro misuratore."));
    auto articles = openTable(m_folder, "articoli");
    if (!articles->locate(QStringLiteral("Id"), articleId))
        throw store::StoreError(QStringLiteral("L'articolo %1 non esiste.").arg(articleId));
    if (text(*articles, "Matricola").trimmed().isEmpty())
        throw store::StoreError(QStringLiteral("L'articolo non ha una matricola: non è un misuratore."));
    store::Transaction transaction(articles->archive());
    articles->edit();
    articles->fieldByName(QStringLiteral("Tipo_misuratore"))->setValue(kind.isEmpty() ? QVariant() : QVariant(kind));
    articles->fieldByName(QStringLiteral("Data_attivazione"))
        ->setValue(activation.isValid() ? QVariant(activation) : QVariant());
    articles->fieldByName(QStringLiteral("Matricola_origine"))
        ->setValue(originSerial.trimmed().isEmpty() ? QVariant() : QVariant(originSerial.trimmed().toUpper()));
    articles->post();
    transaction.commit();
}

QList<MeterEvent> MeterLife::events(int articleId) const
{
    auto rows = openTable(m_folder, "eventi_misuratore", QStringLiteral("id_articolo_index"), byArticle(articleId));
    QHash<int, QString> names;
    for (const auto &t : store::VerificationReads::technicianNames(*rows->archive()))
        names.insert(t.first, t.second);
    QList<MeterEvent> out;
    for (rows->first(); !rows->eof() && !rows->isEmpty(); rows->next()) {
        MeterEvent e;
        e.id = rows->fieldByName(QStringLiteral("Id"))->asInteger();
        e.event = text(*rows, "Evento");
        e.code = text(*rows, "Codice");
        e.date = rows->fieldByName(QStringLiteral("Data"))->asDate();
        e.time = rows->fieldByName(QStringLiteral("Ora"))->asTime();
        e.technicianId = rows->fieldByName(QStringLiteral("Id_tecnico"))->asInteger();
        e.technician = names.value(e.technicianId);
        e.note = text(*rows, "Nota");
        e.movementId = rows->fieldByName(QStringLiteral("Id_mov"))->asInteger();
        out << e;
    }
    return out;
}

int MeterLife::addEvent(int articleId, const MeterEvent &event)
{
    const QString name = event.event.trimmed().toUpper();
    const bool isState = states().contains(name);
    if (!isState && !earlyTriggers().contains(name))
        throw store::StoreError(QStringLiteral("Evento sconosciuto: %1.").arg(event.event));
    if (!event.date.isValid())
        throw store::StoreError(QStringLiteral("Indicare la data dell'evento."));
    if (name == kOutOfService && event.code.trimmed().isEmpty())
        throw store::StoreError(QStringLiteral("Per il fuori servizio indicare il codice del motivo (ad esempio 608)."));
    const MeterData meterData = meter(articleId);
    if (meterData.serial.isEmpty())
        throw store::StoreError(QStringLiteral("L'articolo non ha una matricola: non è un misuratore."));
    if (isState && meterData.kindCode != QLatin1String("RT"))
        throw store::StoreError(QStringLiteral("Gli stati (censito, attivato, in servizio, ...) sono quelli di un "
                                               "registratore telematico: indicare prima il tipo del misuratore."));
    const QList<MeterEvent> before = events(articleId);
    for (const MeterEvent &e : before)
        if (e.event.compare(kRetired, Qt::CaseInsensitive) == 0)
            throw store::StoreError(QStringLiteral("Il registratore è dismesso dal %1: non può avere altri eventi.")
                                        .arg(e.date.toString(QStringLiteral("dd/MM/yyyy"))));

    auto rows = openTable(m_folder, "eventi_misuratore");
    store::Transaction transaction(rows->archive());
    const int id = store::Utility::nextId(*rows, QStringLiteral("Id"));
    rows->append();
    auto f = [&rows](const char *n) { return rows->fieldByName(QLatin1String(n)); };
    f("Id")->setValue(id);
    f("Id_articolo")->setValue(articleId);
    f("Evento")->setValue(name);
    if (name == kOutOfService)
        f("Codice")->setValue(event.code.trimmed());
    f("Data")->setValue(event.date);
    if (event.time.isValid())
        f("Ora")->setValue(event.time);
    if (event.technicianId > 0)
        f("Id_tecnico")->setValue(event.technicianId);
    if (!event.note.trimmed().isEmpty())
        f("Nota")->setValue(event.note.trimmed());
    if (event.movementId > 0)
        f("Id_mov")->setValue(event.movementId);
    rows->post();
    transaction.commit();
    return id;
}

void MeterLife::removeEvent(int eventId)
{
    auto rows = openTable(m_folder, "eventi_misuratore");
    if (!rows->locate(QStringLiteral("Id"), eventId))
        return;
    store::Transaction transaction(rows->archive());
    rows->deleteRow();
    transaction.commit();
}

QList<PosLink> MeterLife::posLinks(int articleId) const
{
    auto rows = openTable(m_folder, "pos_rt", QStringLiteral("id_articolo_index"), byArticle(articleId));
    QList<PosLink> out;
    for (rows->first(); !rows->eof() && !rows->isEmpty(); rows->next()) {
        PosLink p;
        p.id = rows->fieldByName(QStringLiteral("Id"))->asInteger();
        p.serial = text(*rows, "Matricola_pos");
        p.description = text(*rows, "Descrizione");
        p.linked = rows->fieldByName(QStringLiteral("Data_collegamento"))->asDate();
        out << p;
    }
    return out;
}

int MeterLife::linkPos(int articleId, const PosLink &link)
{
    const QString serial = link.serial.trimmed().toUpper();
    if (serial.isEmpty())
        throw store::StoreError(QStringLiteral("Indicare la matricola del POS."));
    if (!link.linked.isValid())
        throw store::StoreError(QStringLiteral("Indicare la data del collegamento."));
    if (meter(articleId).kindCode != QLatin1String("RT"))
        throw store::StoreError(QStringLiteral("Un POS si collega solo a un registratore telematico."));
    for (const PosLink &p : posLinks(articleId))
        if (p.serial.compare(serial, Qt::CaseInsensitive) == 0)
            throw store::StoreError(QStringLiteral("Il POS %1 è già collegato a questo registratore.").arg(serial));
    auto rows = openTable(m_folder, "pos_rt");
    store::Transaction transaction(rows->archive());
    const int id = store::Utility::nextId(*rows, QStringLiteral("Id"));
    rows->append();
    rows->fieldByName(QStringLiteral("Id"))->setValue(id);
    rows->fieldByName(QStringLiteral("Id_articolo"))->setValue(articleId);
    rows->fieldByName(QStringLiteral("Matricola_pos"))->setValue(serial);
    if (!link.description.trimmed().isEmpty())
        rows->fieldByName(QStringLiteral("Descrizione"))->setValue(link.description.trimmed());
    rows->fieldByName(QStringLiteral("Data_collegamento"))->setValue(link.linked);
    rows->post();
    transaction.commit();
    return id;
}

void MeterLife::unlinkPos(int linkId)
{
    auto rows = openTable(m_folder, "pos_rt");
    if (!rows->locate(QStringLiteral("Id"), linkId))
        return;
    store::Transaction transaction(rows->archive());
    rows->deleteRow();
    transaction.commit();
}

QList<QPair<int, QString>> MeterLife::technicians() const
{
    return store::VerificationReads::technicianNames(*store::Archive::open(m_folder));
}

QList<QPair<int, QString>> MeterLife::ownerMovements(int articleId) const
{
    auto articles = openTable(m_folder, "articoli");
    if (!articles->locate(QStringLiteral("Id"), articleId))
        return {};
    const int client = articles->fieldByName(QStringLiteral("Id_esercizio"))->asInteger();
    if (client <= 0)
        return {};
    auto mov = openTable(m_folder, "MOV", QStringLiteral("data_ora_index"),
                         QStringLiteral("[ID_ESERCIZIO]=") + store::Filter::quote(QString::number(client)));
    QList<QPair<int, QString>> out;
    for (mov->last(); !mov->bof() && !mov->isEmpty(); mov->prior()) {
        const int id = mov->fieldByName(QStringLiteral("Id"))->asInteger();
        const QString day = mov->fieldByName(QStringLiteral("Data"))->asDate().toString(QStringLiteral("dd/MM/yyyy"));
        out << qMakePair(id, QStringLiteral("n. %1 del %2 %3").arg(id).arg(day, text(*mov, "Segnalazione")).trimmed());
    }
    return out;
}

} // namespace verifications
