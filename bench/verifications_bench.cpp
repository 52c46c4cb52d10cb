// Speed of the periodic verifications' due list and reminder letters.
//
// The due list of 20,000 meters with 100,000 verification records (and the
// states of their registers) as the program computes it (a few named reads
// and the due-date rule in C++), beside the same answer computed by one SQL
// query on SQLite in the same run; the two answers are compared first.
// Target: within 2x. Then the reminder letters for 1,000 clients, in pages
// per second, beside a bare QPainter list drawn straight from a query (the
// printout benchmark's direct figure) in the same run.

#include "reports/Report.h"
#include "store/VerificationReads.h"
#include "verifications/DueList.h"
#include "verifications/ReminderLetters.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cstdio>
#include <map>

namespace {

// Each client owns four meters, since meter i goes to client (i - 1) % kClients + 1; for example,
// meters 1, 5001, 10001 and 15001 all belong to client 1.
constexpr int kMeters = 20000;
constexpr int kRecords = 100000;
constexpr int kClients = 5000;
// Letters are written only for due meters whose client id is at most this value.
constexpr int kLetterClients = 1000;

// Ends with a slash, so file names are appended to it directly.
QString g_folder; // the year archive
QString g_pdfDir;
const QDate kFrom(2026, 1, 1), kTo(2026, 12, 31);
// These are written by the benchmark loops and read by main's summary after all runs finish; each
// holds the figure from the last iteration.
int g_rows = 0, g_pages = 0, g_directPages = 0;

// ISO text dates compare and sort as plain strings, which is what the SQL min, max, comparisons
// and BETWEEN depend on.
std::string day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

// Builds the whole test archive from a copy of the template database, with every insert inside one
// transaction committed at the end.
void makeArchive()
{
    QDir().mkpath(g_folder);
    const QString file = g_folder + QStringLiteral("archivio.db");
    QFile::copy(QStringLiteral(CS_TEMPLATE_DB), file);
    // Gives the owner read and write permission on the copy so it can be opened read-write just
    // below.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tr(db);
    {
        SQLite::Statement q(db, "INSERT INTO esercizio (Id_esercizio, Ragione_sociale, Comune, Indirizzo, Cap, Provincia, "
                                "Tel1, Cell1) VALUES (?, ?, ?, 'VIA GARIBALDI 10', '00100', 'RM', '06 5551234', '333 1234567')");
        // Client names are zero padded to five digits, for example "CLIENTE 00042 SRL". Every
        // third client is in LATINA and the rest are in ROMA.
        for (int i = 1; i <= kClients; ++i) {
            q.bind(1, i);
            q.bind(2, QStringLiteral("CLIENTE %1 SRL").arg(i, 5, 10, QLatin1Char('0')).toStdString());
            q.bind(3, i % 3 ? "ROMA" : "LATINA");
            q.exec();
            q.reset();
        }
    }
    for (int i = 1; i <= 40; ++i)
        db.exec(QStringLiteral("INSERT INTO ms (Id_ms, Marchio_ms, Denominazione_ms) VALUES (%1, 'MARCA %1', 'MODELLO %1')")
                    .arg(i)
                    .toStdString());
    for (int i = 1; i <= 20; ++i)
        db.exec(QStringLiteral("INSERT INTO tecnici (Id_tecnico, Cognome, Nome) VALUES (%1, 'TECNICO', 'N%1')").arg(i).toStdString());
    const QDate base(2019, 1, 1);
    {
        SQLite::Statement q(db, "INSERT INTO articoli (Id, Id_esercizio, Id_ms, Matricola, Descrizione, Qta, "
                                "Tipo_misuratore, Data_attivazione) VALUES (?, ?, ?, ?, 'MISURATORE', 1, ?, ?)");
        // Id_ms i % 40 + 1 always falls in 1..40, matching the 40 ms rows inserted above. Odd
        // meters are RT and even ones are MF.
        for (int i = 1; i <= kMeters; ++i) {
            q.bind(1, i);
            q.bind(2, (i - 1) % kClients + 1);
            q.bind(3, i % 40 + 1);
            q.bind(4, QStringLiteral("M%1").arg(i, 8, 10, QLatin1Char('0')).toStdString());
            q.bind(5, i % 2 ? "RT" : "MF");
            // The activation date is base plus i * 7 % 1500 days, so it lies within 1499 days of
            // 2019-01-01.
            q.bind(6, day(base.addDays(i * 7 % 1500)));
            q.exec();
            q.reset();
        }
    }
    {
        // Five records a meter over the years, most positive periodic ones,
        // some negative, a few dismissals.
        SQLite::Statement q(db, "INSERT INTO misurazioni (ID_MISURAZIONI, ID_ESERCIZIO, ID_MS, ID_TECNICO, MATRICOLA_MS, "
                                "TIPO_INTERVENTO, ESITO, DATA_INI, DATA_FINE) VALUES (?,?,?,?,?,?,?,?,?)");
        for (int r = 1; r <= kRecords; ++r) {
            // Record r belongs to meter (r - 1) % kMeters + 1 in round (r - 1) / kMeters, which
            // runs from 0 to 4. That gives each meter exactly five records.
            const int meter = (r - 1) % kMeters + 1;
            const int round = (r - 1) / kMeters;
            // The records follow the activation offset, starting 200 days later and spaced 330
            // days per round, with r % 40 days of jitter. For example, r = 1 is meter 1 in round
            // 0, at 7 + 200 + 0 + 1 = 208 days after base.
            const QDate when = base.addDays(meter * 7 % 1500 + 200 + round * 330 + r % 40);
            q.bind(1, r);
            q.bind(2, (meter - 1) % kClients + 1);
            q.bind(3, meter % 40 + 1);
            // The technician id r % 20 + 1 stays within the 20 tecnici rows.
            q.bind(4, r % 20 + 1);
            q.bind(5, QStringLiteral("M%1").arg(meter, 8, 10, QLatin1Char('0')).toStdString());
            // Type "2" appears only in the last round for meters divisible by 97, and every other
            // record is type "5".
            q.bind(6, round == 4 && meter % 97 == 0 ? "2" : "5");
            // Every eleventh record gets outcome "1"; the rest get "0".
            q.bind(7, r % 11 == 0 ? "1" : "0");
            q.bind(8, day(when));
            q.bind(9, day(when));
            q.exec();
            q.reset();
        }
    }
    {
        SQLite::Statement q(db, "INSERT INTO eventi_misuratore (Id, Id_articolo, Evento, Codice, Data) VALUES (?,?,?,?,?)");
        int id = 0;
        // Event ids increase from 1 across all calls. Without a code, bind(4) with no value stores
        // NULL.
        auto event = [&](int article, const char *what, const QDate &when, const char *code = nullptr) {
            q.bind(1, ++id);
            q.bind(2, article);
            q.bind(3, what);
            if (code)
                q.bind(4, code);
            else
                q.bind(4);
            q.bind(5, day(when));
            q.exec();
            q.reset();
        };
        // Only odd articles get events, starting with one ATTIVATO on their activation day.
        for (int i = 1; i <= kMeters; i += 2) { // the registers
            event(i, "ATTIVATO", base.addDays(i * 7 % 1500));
            if (i % 50 == 1)
                event(i, "FUORI SERVIZIO", QDate(2025, 6, 1), "608");
            // Because i is odd here, the articles dismissed are 101, 303, 505 and so on.
            if (i % 101 == 0)
                event(i, "DISMESSO", QDate(2025, 9, 1));
            // Articles matching this test carry a 2026 trigger date, which the query's trig column
            // picks up.
            if (i % 37 == 0)
                event(i, "SIGILLO MANCANTE", QDate(2026, 2, 10));
        }
    }
    tr.commit();
    // Refreshes the planner statistics after the bulk load, before any query runs.
    db.exec("ANALYZE");
}

// Builds a fresh DueList from the archive on each call, loads it and filters it to kFrom..kTo. It
// returns (article id, due date) pairs in the order select gives them, and main compares that
// order too.
QList<QPair<int, QDate>> programAnswer()
{
    verifications::DueList list(g_folder);
    list.load();
    verifications::DueFilter f;
    f.from = kFrom;
    f.to = kTo;
    QList<QPair<int, QDate>> out;
    for (const verifications::DueMeter &m : list.select(f))
        out << qMakePair(m.articleId, m.due);
    return out;
}

// The same rule as one statement: the last positive verification, the last
// dismissal and the first installation of each meter, its last state, its
// activation and its last early finding, then the due date with SQLite's
// date functions, the owner's data beside it.
const char *kOneQuery = R"(
WITH rec AS (
  SELECT ID_MS AS ms, substr(upper(trim(MATRICOLA_MS)), 1, 9) AS k,
    max(CASE WHEN ESITO = '0' AND TIPO_INTERVENTO IN ('1', '5') THEN COALESCE(NULLIF(DATA_FINE, ''), DATA_INI) END) AS pos,
    max(CASE WHEN TIPO_INTERVENTO IN ('2', '3') THEN COALESCE(NULLIF(DATA_FINE, ''), DATA_INI) END) AS ret,
    min(CASE WHEN TIPO_INTERVENTO = '1' THEN COALESCE(NULLIF(DATA_FINE, ''), DATA_INI) END) AS ins
  FROM misurazioni WHERE trim(COALESCE(MATRICOLA_MS, '')) <> '' GROUP BY 1, 2),
ev AS (
  SELECT Id_articolo AS art,
    max(CASE WHEN upper(Evento) = 'ATTIVATO' THEN Data END) AS act,
    max(CASE WHEN upper(Evento) IN ('SIGILLO MANCANTE', 'AZZERAMENTO CONTATORI') THEN Data END) AS trig,
    (SELECT upper(trim(e2.Evento)) FROM eventi_misuratore e2 WHERE e2.Id_articolo = e.Id_articolo
       AND upper(trim(e2.Evento)) NOT IN ('SIGILLO MANCANTE', 'AZZERAMENTO CONTATORI') AND e2.Data <> ''
       ORDER BY e2.Data DESC, COALESCE(e2.Ora, '') DESC, e2.Id DESC LIMIT 1) AS state
  FROM eventi_misuratore e WHERE Data <> '' GROUP BY Id_articolo),
m AS (
  SELECT a.Id AS id, e.Ragione_sociale, e.Indirizzo, e.Comune, e.Tel1, e.Cell1,
    CASE WHEN upper(trim(a.Tipo_misuratore)) = 'RT' THEN 2 ELSE 1 END AS years,
    COALESCE(NULLIF(a.Data_attivazione, ''), ev.act, rec.ins) AS act, rec.pos, rec.ret, ev.trig, ev.state
  FROM articoli a JOIN esercizio e ON e.Id_esercizio = a.Id_esercizio
  LEFT JOIN rec ON rec.ms = a.Id_ms AND rec.k = substr(upper(trim(a.Matricola)), 1, 9)
  LEFT JOIN ev ON ev.art = a.Id
  WHERE a.Id_esercizio > 0 AND a.Id_ms > 0 AND trim(COALESCE(a.Matricola, '')) <> ''),
s AS (
  SELECT *, CASE WHEN pos IS NOT NULL AND (act IS NULL OR pos > act) THEN pos ELSE act END AS start FROM m
  WHERE COALESCE(state, '') NOT IN ('DISMESSO', 'DISATTIVATO') AND NOT (ret IS NOT NULL AND ret >= COALESCE(pos, ''))),
d AS (
  SELECT *, date(start, 'start of month', '+' || years || ' years', '+1 month', '-1 day') AS normal FROM s
  WHERE start IS NOT NULL)
SELECT id, CASE WHEN trig IS NOT NULL AND trig > start AND trig < normal THEN trig ELSE normal END AS due,
  Ragione_sociale, Indirizzo, Comune, Tel1, Cell1
FROM d WHERE due BETWEEN ? AND ? ORDER BY due, Ragione_sociale, id)";

// Runs kOneQuery with the same bounds as ISO text, and BETWEEN includes both ends. The normal due
// date is the last day of the start month, years later. For example, an RT start of 2024-03-15
// goes to 2024-03-01, then +2 years to 2026-03-01, then +1 month to 2026-04-01, then -1 day to
// 2026-03-31. A trigger strictly between start and normal replaces it. Records match meters by
// Id_ms and by the first nine characters of the trimmed upper-case serial. Rows are sorted by due
// date, company name and id.
QList<QPair<int, QDate>> queryAnswer()
{
    SQLite::Database db((g_folder + QStringLiteral("archivio.db")).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, kOneQuery);
    q.bind(1, day(kFrom));
    q.bind(2, day(kTo));
    QList<QPair<int, QDate>> out;
    while (q.executeStep())
        out << qMakePair(q.getColumn(0).getInt(),
                         QDate::fromString(QString::fromUtf8(q.getColumn(1).getText()), QStringLiteral("yyyy-MM-dd")));
    return out;
}

void BM_DueList(benchmark::State &state)
{
    // Every iteration includes constructing and loading the DueList, not just the filtering.
    for (auto _ : state)
        g_rows = int(programAnswer().size());
    state.counters["meters_due"] = g_rows;
}

void BM_OneQuery(benchmark::State &state)
{
    // A local count is enough here, because main checks agreement with its own untimed calls.
    int rows = 0;
    for (auto _ : state)
        rows = int(queryAnswer().size());
    state.counters["meters_due"] = rows;
}

// Uses meters() rather than select(), so no date filter applies: every listed meter of clients
// 1..kLetterClients is grouped into letters dated 2026-01-15. The page count comes from writePdf.
int writeLetters()
{
    verifications::DueList list(g_folder);
    list.load();
    QList<verifications::DueMeter> chosen;
    for (const verifications::DueMeter &m : list.meters())
        if (m.clientId <= kLetterClients)
            chosen << m;
    const auto letters = verifications::ReminderLetters::group(chosen);
    verifications::ReminderLetters writer(verifications::ReminderLetters::headingOf(g_folder), QDate(2026, 1, 15));
    return writer.writePdf(letters, g_pdfDir + QStringLiteral("/lettere.pdf"));
}

// The printout benchmark's direct figure: lines of a list drawn straight
// from an ordered query with QPainter, 4.5 mm a line, header and footer.
int drawDirect()
{
    SQLite::Database db((g_folder + QStringLiteral("archivio.db")).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT Id, Descrizione, Matricola, Qta, Id_ms FROM articoli ORDER BY Matricola LIMIT 10000");
    QPdfWriter writer(g_pdfDir + QStringLiteral("/direct.pdf"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    QPainter p(&writer);
    // This is device pixels per millimetre: 300 / 25.4 ≈ 11.81 at the resolution set above.
    const qreal mm = writer.logicalDpiX() / 25.4;
    const QFont f = reports::arial(8), title = reports::arial(12, true);
    int page = 1;
    // y is in millimetres and starts 2 mm below the header rule drawn at 20 mm.
    qreal y = 22;
    auto header = [&] {
        p.setFont(title);
        p.drawText(QRectF(10 * mm, 10 * mm, 100 * mm, 6 * mm), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ELENCO ARTICOLI"));
        p.drawLine(QPointF(10 * mm, 20 * mm), QPointF(200 * mm, 20 * mm));
        p.setFont(f);
    };
    header();
    while (q.executeStep()) {
        // Lines sit at 22, 26.5, ... up to 274 mm, since 278.5 + 4.5 passes 279. That gives 57
        // lines per page. The query returns 10,000 rows, which fill 175 full pages plus 25 lines
        // on a 176th.
        if (y + 4.5 > 279) {
            // The page number footer is drawn just before moving to the next page.
            p.drawText(QRectF(160 * mm, 280 * mm, 40 * mm, 6 * mm), Qt::AlignRight, QStringLiteral("Pagina: %1").arg(page));
            writer.newPage();
            ++page;
            y = 22;
            header();
        }
        p.drawText(QRectF(10 * mm, y * mm, 15 * mm, 4.5 * mm), Qt::AlignLeft | Qt::AlignVCenter, QString::number(q.getColumn(0).getInt()));
        p.drawText(QRectF(26 * mm, y * mm, 90 * mm, 4.5 * mm), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(q.getColumn(1).getText()));
        p.drawText(QRectF(117 * mm, y * mm, 30 * mm, 4.5 * mm), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(q.getColumn(2).getText()));
        p.drawText(QRectF(148 * mm, y * mm, 15 * mm, 4.5 * mm), Qt::AlignRight | Qt::AlignVCenter, QString::number(q.getColumn(3).getInt()));
        p.drawText(QRectF(164 * mm, y * mm, 36 * mm, 4.5 * mm), Qt::AlignRight | Qt::AlignVCenter, QString::number(q.getColumn(4).getInt()));
        y += 4.5;
    }
    // Returns the number of pages started, which the benchmark reports.
    return page;
}

void BM_Letters(benchmark::State &state)
{
    for (auto _ : state)
        g_pages = writeLetters();
    state.counters["pages"] = g_pages;
    // kIsRate divides the total pages over all iterations by the elapsed time, giving pages per
    // second.
    state.counters["pages_per_s"] = benchmark::Counter(double(g_pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DirectQPainter(benchmark::State &state)
{
    for (auto _ : state)
        g_directPages = drawDirect();
    state.counters["pages"] = g_directPages;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(g_directPages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// With a fixed iteration count, each name gets an "/iterations:N" suffix, and main looks the
// results up by those exact names.
BENCHMARK(BM_DueList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OneQuery)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Letters)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DirectQPainter)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints the usual console output and also keeps each run's real time in the benchmark's own unit,
// which is milliseconds here.
struct Collect : benchmark::ConsoleReporter
{
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets QApplication, fonts and QPainter work without a display; it must
    // be set before the application is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Both temporary directories are removed when main returns, along with the archive and the
    // PDFs.
    QTemporaryDir dir, out;
    g_folder = dir.path() + QStringLiteral("/2026/");
    g_pdfDir = out.path();
    makeArchive();

    // These untimed calls check agreement before any timing. QList equality requires the same
    // length, the same order and the same dates.
    const auto mine = programAnswer();
    const auto theirs = queryAnswer();
    std::printf("due in 2026: program %lld meters, one query %lld meters, same answer: %s\n", qlonglong(mine.size()),
                qlonglong(theirs.size()), mine == theirs ? "yes" : "NO");

    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // A name missing from the map reads as 0 through operator[], which would make the printed
    // ratio meaningless.
    const double due = reporter.ms["BM_DueList/iterations:5"], query = reporter.ms["BM_OneQuery/iterations:5"];
    std::printf("\ndue list of %d meters, %d records: program %.1f ms, one SQL query %.1f ms, ratio %.2fx (target 2x)\n",
                kMeters, kRecords, due, query, due / query);
    const double letters = reporter.ms["BM_Letters/iterations:3"], direct = reporter.ms["BM_DirectQPainter/iterations:3"];
    std::printf("letters for %d clients: %d pages in %.1f ms (%.1f pages/s); bare QPainter list: %d pages in %.1f ms "
                "(%.1f pages/s)\n",
                kLetterClients, g_pages, letters, g_pages / (letters / 1000.0), g_directPages, direct,
                g_directPages / (direct / 1000.0));
    // The exit status is 1 when the two answers differ, even if every benchmark ran.
    return mine == theirs ? 0 : 1;
}
