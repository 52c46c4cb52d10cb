/*
 * Reads the archive's tables for the verification views: meters in the park with their client and
 * model, one summary of verification records per meter, the latest events of each meter, the
 * centre's heading and the technicians' names. Each function runs its own queries on the archive's
 * SQLite database and builds plain value lists. Summaries can also be read from an archive file
 * opened read-only, giving an empty list instead of throwing when that fails. Meters are matched
 * on model id and a serial key trimmed, upper-cased and cut to the serial field's size.
 */
#include "store/VerificationReads.h"

#include "store/Archive.h"
#include "store/Log.h"
#include "store/Schema.h"
#include "store/Values.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace store {
namespace VerificationReads {

namespace {

// SQLiteCpp's getText gives an empty string for a NULL column, so absent text reads as "".
QString text(SQLite::Statement &q, int column)
{
    return QString::fromUtf8(q.getColumn(column).getText());
}

// The NULL test comes first so an absent date is the invalid QDate; a text that is not a stored
// date is invalid too.
QDate date(SQLite::Statement &q, int column)
{
    if (q.getColumn(column).isNull())
        return {};
    return dateFromStored(text(q, column));
}

int serialSize()
{
    // Computed once per run from the schema's MATRICOLA_MS size, falling back to 9 when that table
    // or field is not defined.
    static const int size = [] {
        const TableDef *t = findTable(QStringLiteral("misurazioni"));
        const FieldDef *f = t ? t->field(QStringLiteral("MATRICOLA_MS")) : nullptr;
        return f ? f->size : 9;
    }();
    return size;
}

// One pass over the records, grouped by model and serial: the last positive
// verification or installation with its technician (SQLite takes the bare
// column from the row that gives the max), then the last dismissal or
// defiscalisation and the first installation. A record's day is its end
// date, or its start date when it has none.
const char *kPositive =
    "SELECT ID_MS, upper(trim(MATRICOLA_MS)) AS k, max(COALESCE(NULLIF(DATA_FINE, ''), DATA_INI)), ID_TECNICO "
    "FROM misurazioni WHERE ESITO = '0' AND TIPO_INTERVENTO IN ('1', '5') "
    "AND trim(COALESCE(MATRICOLA_MS, '')) <> '' GROUP BY ID_MS, k";
// CASE gives NULL for rows of the other kinds and max and min skip NULLs, so a meter with only
// installations has no retirement date. Comparing stored dates as text works because yyyy-MM-dd
// sorts in date order.
const char *kOthers =
    "SELECT ID_MS, upper(trim(MATRICOLA_MS)) AS k, "
    "max(CASE WHEN TIPO_INTERVENTO IN ('2', '3') THEN COALESCE(NULLIF(DATA_FINE, ''), DATA_INI) END), "
    "min(CASE WHEN TIPO_INTERVENTO = '1' THEN COALESCE(NULLIF(DATA_FINE, ''), DATA_INI) END) "
    "FROM misurazioni WHERE TIPO_INTERVENTO IN ('1', '2', '3') "
    "AND trim(COALESCE(MATRICOLA_MS, '')) <> '' GROUP BY ID_MS, k";

QList<VerificationSummary> summaries(SQLite::Database &db)
{
    QHash<QPair<int, QString>, VerificationSummary> byMeter;
    auto entry = [&](SQLite::Statement &q) -> VerificationSummary & {
        // SQL groups by the full trimmed upper-case serial, while the key here is cut to
        // serialSize, so several SQL groups can fall into one summary; both loops therefore
        // compare dates instead of just assigning.
        const QPair<int, QString> key(q.getColumn(0).getInt(), text(q, 1).left(serialSize()));
        VerificationSummary &s = byMeter[key];
        s.modelId = key.first;
        s.serialKey = key.second;
        return s;
    };
    SQLite::Statement positive(db, kPositive);
    while (positive.executeStep()) {
        VerificationSummary &s = entry(positive);
        const QDate d = date(positive, 2);
        // The technician follows the date, so each summary keeps the technician of its latest
        // positive record.
        if (d > s.lastPositive) {
            s.lastPositive = d;
            s.lastTechnician = positive.getColumn(3).getInt();
        }
    }
    SQLite::Statement others(db, kOthers);
    while (others.executeStep()) {
        VerificationSummary &s = entry(others);
        const QDate retired = date(others, 2);
        const QDate installed = date(others, 3);
        if (retired > s.lastRetirement)
            s.lastRetirement = retired;
        // The earliest valid installation among merged groups is kept.
        if (installed.isValid() && (!s.firstInstallation.isValid() || installed < s.firstInstallation))
            s.firstInstallation = installed;
    }
    // Hash order, so the list has no defined order.
    return byMeter.values();
}

} // namespace

QString serialKey(const QString &serial)
{
    // The same key summaries builds, so a park meter's serial can be matched to its summary.
    return serial.trimmed().toUpper().left(serialSize());
}

QList<ParkMeter> parkMeters(Archive &archive)
{
    // The inner join drops articles whose client row is missing; the left join keeps articles of
    // an unknown model, whose brand and approval columns then read empty.
    SQLite::Statement q(archive.db(),
                        "SELECT a.Id, a.Id_esercizio, a.Id_ms, a.Matricola, a.Tipo_misuratore, a.Data_attivazione, "
                        "a.Matricola_origine, a.Comune, e.Ragione_sociale, e.Indirizzo, e.Cap, e.Comune, e.Provincia, "
                        "e.Tel1, e.Tel2, e.Cell1, e.Cell2, e.Email1, m.Marchio_ms, m.Denominazione_ms, "
                        "m.N_approvazione, m.Data_approvazione "
                        "FROM articoli a JOIN esercizio e ON e.Id_esercizio = a.Id_esercizio "
                        "LEFT JOIN ms m ON m.Id_ms = a.Id_ms "
                        "WHERE a.Id_esercizio > 0 AND a.Id_ms > 0 AND trim(COALESCE(a.Matricola, '')) <> '' "
                        "ORDER BY a.Id");
    QList<ParkMeter> out;
    while (q.executeStep()) {
        ParkMeter m;
        m.articleId = q.getColumn(0).getInt();
        m.clientId = q.getColumn(1).getInt();
        m.modelId = q.getColumn(2).getInt();
        m.serial = text(q, 3).trimmed();
        m.kindCode = text(q, 4).trimmed().toUpper();
        m.activation = date(q, 5);
        m.originSerial = text(q, 6);
        m.meterMunicipality = text(q, 7);
        m.client = text(q, 8);
        m.address = text(q, 9);
        m.cap = text(q, 10);
        m.municipality = text(q, 11);
        m.province = text(q, 12);
        m.tel1 = text(q, 13);
        m.tel2 = text(q, 14);
        m.cell1 = text(q, 15);
        m.cell2 = text(q, 16);
        m.email = text(q, 17);
        m.brand = text(q, 18);
        m.model = text(q, 19);
        m.approval = text(q, 20);
        m.approvalDate = date(q, 21);
        out << m;
    }
    return out;
}

QList<VerificationSummary> verificationSummaries(Archive &archive)
{
    return summaries(archive.db());
}

QList<VerificationSummary> verificationSummaries(const QString &archiveFile)
{
    try {
        // Opened read-only; the busy timeout waits up to 5000 ms for a writer's lock. Any failure,
        // opening or reading, is logged and gives an empty list.
        SQLite::Database db(archiveFile.toStdString(), SQLite::OPEN_READONLY);
        db.setBusyTimeout(5000);
        return summaries(db);
    } catch (const std::exception &e) {
        qCWarning(lcStore) << "verification records of" << archiveFile << "not read:" << e.what();
        return {};
    }
}

QList<MeterEventSummary> meterEventSummaries(Archive &archive)
{
    // Events are few beside the records: read in order, the last of each
    // kind wins.
    SQLite::Statement q(archive.db(),
                        "SELECT Id_articolo, upper(trim(Evento)), Data, Id_tecnico FROM eventi_misuratore "
                        "WHERE Data IS NOT NULL AND Data <> '' "
                        "ORDER BY Id_articolo, Data, COALESCE(Ora, ''), Id");
    QList<MeterEventSummary> out;
    while (q.executeStep()) {
        const int article = q.getColumn(0).getInt();
        // The query sorts by article, so a new summary starts exactly when the article changes.
        if (out.isEmpty() || out.last().articleId != article) {
            out << MeterEventSummary();
            out.last().articleId = article;
        }
        MeterEventSummary &s = out.last();
        const QString event = text(q, 1);
        const QDate d = date(q, 2);
        // These two events record a trigger without changing the state; each later row overwrites,
        // so the last by date, time and id wins.
        if (event == QLatin1String("SIGILLO MANCANTE") || event == QLatin1String("AZZERAMENTO CONTATORI")) {
            s.lastTrigger = d;
            s.lastTriggerTechnician = q.getColumn(3).getInt();
            continue;
        }
        s.lastState = event;
        s.lastStateDate = d;
        // Activation keeps the date of the last ATTIVATO event in that order.
        if (event == QLatin1String("ATTIVATO"))
            s.activated = d;
    }
    return out;
}

CentreHeading centreHeading(Archive &archive)
{
    CentreHeading h;
    {
        // Only the first settings row is read; the block ends this statement before the fallback
        // query runs.
        SQLite::Statement q(archive.db(),
                            "SELECT Fe_denominazione, trim(COALESCE(Fe_cognome, '') || ' ' || COALESCE(Fe_nome, '')), "
                            "trim(COALESCE(Fe_indirizzo, '') || ' ' || COALESCE(Fe_numero_civico, '')), Fe_cap, "
                            "Fe_comune, Fe_provincia, Fe_piva, Logo_fatt FROM impostazioni LIMIT 1");
        if (q.executeStep()) {
            h.name = text(q, 0).trimmed();
            // A company name wins; otherwise surname and name joined.
            if (h.name.isEmpty())
                h.name = text(q, 1);
            h.address = text(q, 2);
            h.cap = text(q, 3);
            h.municipality = text(q, 4);
            h.province = text(q, 5);
            h.piva = text(q, 6);
            // The logo bytes are copied only when the column is not NULL; otherwise logo stays
            // empty.
            if (!q.getColumn(7).isNull())
                h.logo = QByteArray(static_cast<const char *>(q.getColumn(7).getBlob()), q.getColumn(7).getBytes());
        }
    }
    // Only name, municipality and partita IVA can come from here, the last two only when still
    // empty; address, postal code and province stay as the settings gave them.
    if (h.name.isEmpty()) {
        // The obligated subject names the centre when the settings do not.
        SQLite::Statement q(archive.db(),
                            "SELECT PG_denominazione, trim(COALESCE(PF_cognome, '') || ' ' || COALESCE(PF_nome, '')), "
                            "PG_comune_fiscale, Piva FROM soggetto_obbligato ORDER BY Id_sogg_obbl LIMIT 1");
        if (q.executeStep()) {
            h.name = text(q, 0).trimmed();
            if (h.name.isEmpty())
                h.name = text(q, 1);
            if (h.municipality.isEmpty())
                h.municipality = text(q, 2);
            if (h.piva.isEmpty())
                h.piva = text(q, 3);
        }
    }
    return h;
}

QList<QPair<int, QString>> technicianNames(Archive &archive)
{
    // Surname and name are joined and trimmed, so a technician with only one of them has no stray
    // blank.
    SQLite::Statement q(archive.db(),
                        "SELECT Id_tecnico, trim(COALESCE(Cognome, '') || ' ' || COALESCE(Nome, '')) FROM tecnici "
                        "ORDER BY Cognome, Nome, Id_tecnico");
    QList<QPair<int, QString>> out;
    while (q.executeStep())
        out << qMakePair(q.getColumn(0).getInt(), text(q, 1));
    return out;
}

} // namespace VerificationReads
} // namespace store
