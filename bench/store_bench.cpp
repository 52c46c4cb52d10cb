// Speed of the table engine against the same work done directly on SQLite,
// both measured in one run on one generated archive, so that the ratio
// between the two still means something on a busy machine.
//
//   store_bench                      every figure, then the ratios
//   store_bench --walk-rss <folder>  (internal) walks every movement of the
//                                    archive in <folder> and prints how much
//                                    the resident set grew
//
// The archive is a copy of the template in a temporary folder, filled once
// per run with 100,000 movements, 5,000 clients and 20,000 articles. Set
// TMPDIR to put it on another disk: the post figures depend on its fsync.
// --benchmark_filter=<regex> runs some figures only (a_, b_, ... f_).

#include "store/Archive.h"
#include "store/Cursor.h"
#include "store/Schema.h"
#include "store/Tdm.h"

#include "CursorCases.h"
#include "MovementArchive.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace benchdata;

constexpr int kPosts = 10000;
constexpr int kLocatePrefixes = 500;

// The filter as a window of the program writes it, and the same condition
// written for SQLite by hand.
const char *const kYearFilter = "([data]>='01/01/2023') and ([data]<='31/12/2023') and([id_tecnico]='7')";

QString g_folder; // year folder holding the generated archive
std::vector<QString> g_prefixes;

std::string archiveFile()
{
    return store::Archive::filePath(g_folder).toStdString();
}

// ---- the generated archive -------------------------------------------------

// Several hundred different name prefixes, most of them present (two to six
// leading characters of real names) and a few absent.
std::vector<QString> makePrefixes()
{
    std::vector<QString> out;
    SQLite::Database db(archiveFile(), SQLite::OPEN_READONLY);
    SQLite::Statement st(db, "SELECT Ragione_sociale FROM esercizio ORDER BY Id_esercizio");
    std::vector<QString> names;
    while (st.executeStep())
        names.push_back(QString::fromUtf8(st.getColumn(0).getText()));
    std::mt19937 rng(7);
    while (int(out.size()) < kLocatePrefixes) {
        if (out.size() % 10 == 9) {
            out.push_back(QStringLiteral("Zz%1").arg(out.size())); // no such client
            continue;
        }
        const QString &n = names[rng() % names.size()];
        out.push_back(n.left(2 + int(rng() % 10)));
    }
    return out;
}

// ---- resident set ------------------------------------------------------------

long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray k(key);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(k))
            return line.mid(k.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Runs in a process of its own, so that memory freed by earlier work cannot
// hide what the walk takes.
int walkForRss(const QString &folder)
{
    const long before = statusKb("VmRSS:");
    long sum = 0;
    int rows = 0;
    {
        store::Cursor c;
        c.setFolder(folder);
        c.setTableName(QStringLiteral("MOV"));
        c.setIndexName(QStringLiteral("data_ora_index"));
        c.open();
        const long opened = statusKb("VmRSS:");
        store::Field *id = c.fieldByName(QStringLiteral("Id"));
        store::Field *data = c.fieldByName(QStringLiteral("Data"));
        store::Field *ora = c.fieldByName(QStringLiteral("Ora"));
        store::Field *client = c.fieldByName(QStringLiteral("ID_ESERCIZIO"));
        store::Field *nota = c.fieldByName(QStringLiteral("Nota1"));
        for (c.first(); !c.eof(); c.next()) {
            sum += id->asInteger() + client->asInteger() + data->asDate().day() + ora->asTime().minute()
                   + nota->asString().size();
            ++rows;
        }
        const long after = statusKb("VmRSS:");
        std::printf("rss walk: rows %d, VmRSS before open %ld kB, after open %ld kB, after walk %ld kB, "
                    "peak VmHWM %ld kB, checksum %ld\n",
                    rows, before, opened, after, statusKb("VmHWM:"), sum);
        std::printf("rss delta of a full walk of %d movements: %.1f MB (open + walk, target < 50 MB)\n", rows,
                    (after - before) / 1024.0);
    }
    return rows == kMovements ? 0 : 1;
}

// ---- helpers -----------------------------------------------------------------

std::unique_ptr<store::Cursor> openCursor(const QString &table, const QString &index)
{
    auto c = std::make_unique<store::Cursor>();
    c->setFolder(g_folder);
    c->setTableName(table);
    if (!index.isEmpty())
        c->setIndexName(index);
    c->open();
    return c;
}

// A connection configured as the engine configures its own.
std::unique_ptr<SQLite::Database> openDirect()
{
    auto db = std::make_unique<SQLite::Database>(archiveFile(), SQLite::OPEN_READWRITE);
    db->setBusyTimeout(5000);
    db->exec("PRAGMA journal_mode=WAL");
    db->exec("PRAGMA synchronous=FULL");
    return db;
}

QDate storedDate(const SQLite::Column &c)
{
    return c.isNull() ? QDate() : QDate::fromString(QString::fromUtf8(c.getText()), Qt::ISODate);
}

QTime storedTime(const SQLite::Column &c)
{
    return c.isNull() ? QTime() : QTime::fromString(QString::fromUtf8(c.getText()), Qt::ISODate);
}

// ---- (a) read five fields of every movement in date order ---------------------

void a_read5_cursor(benchmark::State &state)
{
    auto c = openCursor(QStringLiteral("MOV"), QStringLiteral("data_ora_index"));
    cursorcases::readFiveFields(state, *c, kMovements);
}

void a_read5_sqlite(benchmark::State &state)
{
    auto db = openDirect();
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        SQLite::Statement st(*db, "SELECT Id, Data, Ora, ID_ESERCIZIO, Nota1 FROM MOV ORDER BY Data, Ora");
        while (st.executeStep()) {
            benchmark::DoNotOptimize(st.getColumn(0).getInt());
            benchmark::DoNotOptimize(storedDate(st.getColumn(1)));
            benchmark::DoNotOptimize(storedTime(st.getColumn(2)));
            benchmark::DoNotOptimize(st.getColumn(3).getInt());
            const SQLite::Column n = st.getColumn(4);
            benchmark::DoNotOptimize(QString::fromUtf8(static_cast<const char *>(n.getBlob()), n.getBytes()));
            ++rows;
        }
    }
    if (rows != kMovements)
        state.SkipWithError("the query did not see every movement");
    state.counters["rows"] = rows;
}

// ---- (b) filter by year and technician, then count ----------------------------

void b_filter_count_cursor(benchmark::State &state)
{
    auto c = openCursor(QStringLiteral("MOV"), QStringLiteral("data_ora_index"));
    c->setFiltered(true);
    int count = 0;
    for (auto _ : state) {
        c->setFilter(QString::fromLatin1(kYearFilter));
        count = c->recordCount();
    }
    state.counters["rows"] = count;
}

void b_filter_count_sqlite(benchmark::State &state)
{
    auto db = openDirect();
    int count = 0;
    for (auto _ : state) {
        SQLite::Statement st(*db, "SELECT count(*) FROM MOV WHERE Data >= ? AND Data <= ? AND ID_TECNICO = ?");
        st.bind(1, "2023-01-01");
        st.bind(2, "2023-12-31");
        st.bind(3, 7);
        st.executeStep();
        count = st.getColumn(0).getInt();
    }
    state.counters["rows"] = count;
}

// ---- (c) find a client by the first letters of its name -----------------------

void c_locate_cursor(benchmark::State &state)
{
    auto c = openCursor(QStringLiteral("esercizio"), QStringLiteral("rs_index"));
    store::Field *id = c->fieldByName(QStringLiteral("Id_esercizio"));
    store::Field *name = c->fieldByName(QStringLiteral("Ragione_sociale"));
    const QString field = QStringLiteral("Ragione_sociale");
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const QString &p : g_prefixes)
            if (c->locate(field, p, true)) {
                benchmark::DoNotOptimize(id->asInteger());
                benchmark::DoNotOptimize(name->asString());
                ++found;
            }
    }
    state.counters["found"] = found;
    state.counters["lookups"] = double(g_prefixes.size());
}

const char *const kFirstByName = "SELECT rowid, * FROM esercizio WHERE Ragione_sociale >= ? AND Ragione_sociale < ? "
                                 "ORDER BY Ragione_sociale, rowid LIMIT 1";

// After every text that starts with the prefix: the prefix and the highest
// code point.
std::string upperBound(const std::string &prefix)
{
    return prefix + "\xF4\x8F\xBF\xBF";
}

void c_locate_sqlite(benchmark::State &state)
{
    auto db = openDirect();
    SQLite::Statement st(*db, kFirstByName);
    std::vector<std::string> prefixes;
    for (const QString &p : g_prefixes)
        prefixes.push_back(p.toStdString());
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const std::string &p : prefixes) {
            st.reset();
            st.bind(1, p);
            st.bind(2, upperBound(p));
            if (st.executeStep()) {
                benchmark::DoNotOptimize(st.getColumn(1).getInt());
                const SQLite::Column n = st.getColumn(2);
                benchmark::DoNotOptimize(QString::fromUtf8(static_cast<const char *>(n.getBlob()), n.getBytes()));
                ++found;
            }
        }
        st.reset();
    }
    state.counters["found"] = found;
    state.counters["lookups"] = double(prefixes.size());
}

// Both ways must find the same clients, or the comparison means nothing.
bool locateAgrees()
{
    auto c = openCursor(QStringLiteral("esercizio"), QStringLiteral("rs_index"));
    auto db = openDirect();
    SQLite::Statement st(*db, kFirstByName);
    for (const QString &p : g_prefixes) {
        st.reset();
        st.bind(1, p.toStdString());
        st.bind(2, upperBound(p.toStdString()));
        const qint64 direct = st.executeStep() ? st.getColumn(0).getInt64() : 0;
        const qint64 viaCursor = c->locate(QStringLiteral("Ragione_sociale"), p, true) ? c->currentRowId() : 0;
        if (direct != viaCursor) {
            std::fprintf(stderr, "locate disagrees on '%s': cursor row %lld, query row %lld\n", qPrintable(p),
                         static_cast<long long>(viaCursor), static_cast<long long>(direct));
            return false;
        }
    }
    return true;
}

// ---- (d) post new movements one by one ----------------------------------------

struct NewMovement
{
    int id, kind, client, technician;
    QDate date;
    QTime time;
    QString note;
    bool done, toBill;
};

std::vector<NewMovement> newMovements()
{
    std::vector<NewMovement> out;
    std::mt19937 rng(99);
    for (int i = 0; i < kPosts; ++i)
        out.push_back({kMovements + 1 + i, int(1 + rng() % 3), int(1 + rng() % kClients),
                       int(1 + rng() % kTechnicians), QDate(2024, 1, 1).addDays(rng() % 365),
                       QTime(8 + int(rng() % 11), int(rng() % 60)), QString::fromLatin1(pick(rng, kNotes)),
                       rng() % 2 == 0, rng() % 3 == 0});
    return out;
}

// Puts the archive back as generated, outside the timed part.
void removePosted()
{
    SQLite::Database db(archiveFile(), SQLite::OPEN_READWRITE);
    db.setBusyTimeout(5000);
    db.exec("DELETE FROM MOV WHERE Id > " + std::to_string(kMovements));
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

int movementCount()
{
    SQLite::Database db(archiveFile(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM MOV").getInt();
}

void d_post_cursor(benchmark::State &state)
{
    const std::vector<NewMovement> rows = newMovements();
    for (auto _ : state) {
        state.PauseTiming();
        removePosted();
        auto c = openCursor(QStringLiteral("MOV"), QStringLiteral("data_ora_index"));
        store::Field *id = c->fieldByName(QStringLiteral("Id"));
        store::Field *kind = c->fieldByName(QStringLiteral("Id_tipomov"));
        store::Field *client = c->fieldByName(QStringLiteral("ID_ESERCIZIO"));
        store::Field *tech = c->fieldByName(QStringLiteral("ID_TECNICO"));
        store::Field *data = c->fieldByName(QStringLiteral("Data"));
        store::Field *ora = c->fieldByName(QStringLiteral("Ora"));
        store::Field *nota = c->fieldByName(QStringLiteral("Nota1"));
        store::Field *done = c->fieldByName(QStringLiteral("Evasa_sn"));
        store::Field *toBill = c->fieldByName(QStringLiteral("Da_fatt_sn"));
        state.ResumeTiming();
        for (const NewMovement &m : rows) {
            c->append();
            id->setValue(m.id);
            kind->setValue(m.kind);
            client->setValue(m.client);
            tech->setValue(m.technician);
            data->setValue(m.date);
            ora->setValue(m.time);
            nota->setValue(m.note);
            done->setValue(m.done);
            toBill->setValue(m.toBill);
            c->post();
        }
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    const int total = movementCount();
    removePosted();
    if (total != kMovements + kPosts)
        state.SkipWithError("not every post reached the archive");
    state.counters["posts"] = kPosts;
}

void d_post_sqlite(benchmark::State &state)
{
    const std::vector<NewMovement> rows = newMovements();
    for (auto _ : state) {
        state.PauseTiming();
        removePosted();
        auto db = openDirect();
        SQLite::Statement st(*db, "INSERT INTO MOV (Id, Id_tipomov, ID_ESERCIZIO, ID_TECNICO, Data, Ora, Nota1, "
                                  "Evasa_sn, Da_fatt_sn) VALUES (?,?,?,?,?,?,?,?,?)");
        state.ResumeTiming();
        for (const NewMovement &m : rows) {
            db->exec("BEGIN IMMEDIATE");
            st.bind(1, m.id);
            st.bind(2, m.kind);
            st.bind(3, m.client);
            st.bind(4, m.technician);
            st.bind(5, m.date.toString(Qt::ISODate).toStdString());
            st.bind(6, m.time.toString(QStringLiteral("HH:mm:ss")).toStdString());
            st.bind(7, m.note.toStdString());
            st.bind(8, int(m.done));
            st.bind(9, int(m.toBill));
            st.exec();
            st.reset();
            db->exec("COMMIT");
        }
    }
    const int total = movementCount();
    removePosted();
    if (total != kMovements + kPosts)
        state.SkipWithError("not every insert reached the archive");
    state.counters["posts"] = kPosts;
}

// ---- (e) open the data module on the full archive ------------------------------

void e_open_tdm(benchmark::State &state)
{
    bool ok = true;
    for (auto _ : state) {
        auto dm = std::make_unique<store::Tdm>();
        ok = dm->openArchive(g_folder) && ok;
        state.PauseTiming();
        dm.reset(); // closes every cursor and with the last one the archive
        state.ResumeTiming();
    }
    if (!ok)
        state.SkipWithError("the data module did not open every cursor");
    state.counters["cursors"] = 33;
}

// The file opened as the engine opens it, and one statement per cursor of
// the data module prepared and stepped to its first row.
void e_open_sqlite(benchmark::State &state)
{
    std::vector<std::string> tables;
    {
        store::Tdm dm;
        for (store::Cursor *c : dm.cursors())
            tables.push_back(c->tableDef()->name.toStdString());
    }
    for (auto _ : state) {
        auto db = openDirect();
        benchmark::DoNotOptimize(db->execAndGet("PRAGMA user_version").getInt());
        std::vector<std::unique_ptr<SQLite::Statement>> statements;
        for (const std::string &t : tables) {
            statements.push_back(std::make_unique<SQLite::Statement>(*db, "SELECT rowid, * FROM \"" + t + "\""));
            benchmark::DoNotOptimize(statements.back()->executeStep());
        }
        state.PauseTiming();
        statements.clear();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["statements"] = double(tables.size());
}

// ---- (f) import every municipality through the shared cursor -------------------

struct Municipality
{
    QString name, province, cadastral, cap;
};
std::vector<Municipality> g_municipalities; // as the template holds them

void readMunicipalities()
{
    SQLite::Database db(archiveFile(), SQLite::OPEN_READONLY);
    SQLite::Statement st(db, "SELECT COMUNE, PROVINCIAI, CODICEFISC, CAP FROM COMUNI ORDER BY rowid");
    auto text = [&](int i) { return QString::fromUtf8(st.getColumn(i).getText()); };
    while (st.executeStep())
        g_municipalities.push_back({text(0), text(1), text(2), text(3)});
}

int municipalityCount()
{
    SQLite::Database db(archiveFile(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM COMUNI").getInt();
}

const char *const kInsertMunicipality = "INSERT INTO COMUNI (COMUNE, PROVINCIAI, CODICEFISC, CAP) VALUES (?,?,?,?)";

// Writes every municipality straight into SQLite through `st`
// (kInsertMunicipality): the direct side of the import figure.
void insertMunicipalities(SQLite::Statement &st)
{
    for (const Municipality &m : g_municipalities) {
        st.bind(1, m.name.toStdString());
        st.bind(2, m.province.toStdString());
        st.bind(3, m.cadastral.toStdString());
        st.bind(4, m.cap.toStdString());
        st.exec();
        st.reset();
    }
}

// Empties the table (outside the timed part), or fills it back as the
// template had it once the figures are taken.
void resetMunicipalities(bool refill)
{
    auto db = openDirect();
    SQLite::Transaction tr(*db);
    db->exec("DELETE FROM COMUNI");
    if (refill) {
        SQLite::Statement st(*db, kInsertMunicipality);
        insertMunicipalities(st);
    }
    tr.commit();
    db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void f_import_tdm(benchmark::State &state)
{
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        resetMunicipalities(false);
        auto dm = std::make_unique<store::Tdm>();
        ok = dm->openArchive(g_folder) && ok;
        store::Cursor *c = dm->Tabcomuni;
        store::Field *name = c->fieldByName(QStringLiteral("COMUNE"));
        store::Field *province = c->fieldByName(QStringLiteral("PROVINCIAI"));
        store::Field *cadastral = c->fieldByName(QStringLiteral("CODICEFISC"));
        store::Field *cap = c->fieldByName(QStringLiteral("CAP"));
        state.ResumeTiming();
        {
            store::Transaction tr(c->archive());
            for (const Municipality &m : g_municipalities) {
                c->append();
                name->setValue(m.name);
                province->setValue(m.province);
                cadastral->setValue(m.cadastral);
                cap->setValue(m.cap);
                c->post();
            }
            tr.commit();
        }
        state.PauseTiming();
        dm.reset();
        state.ResumeTiming();
    }
    if (!ok || municipalityCount() != int(g_municipalities.size()))
        state.SkipWithError("not every municipality reached the archive");
    state.counters["rows"] = double(g_municipalities.size());
}

void f_import_sqlite(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        resetMunicipalities(false);
        auto db = openDirect();
        SQLite::Statement st(*db, kInsertMunicipality);
        state.ResumeTiming();
        db->exec("BEGIN IMMEDIATE");
        insertMunicipalities(st);
        db->exec("COMMIT");
    }
    if (municipalityCount() != int(g_municipalities.size()))
        state.SkipWithError("not every municipality reached the archive");
    state.counters["rows"] = double(g_municipalities.size());
}

// ---- reporting -----------------------------------------------------------------

// Keeps every figure as it is printed, for the ratios at the end.
class Recorder : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds; // wall clock, per iteration
    std::map<std::string, double> cpuSeconds; // this process on a core, per iteration
    std::map<std::string, bool> failed;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            const std::string name = r.run_name.function_name;
            failed[name] = r.error_occurred;
            if (r.iterations > 0) {
                seconds[name] = r.real_accumulated_time / double(r.iterations);
                cpuSeconds[name] = r.cpu_accumulated_time / double(r.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void printRatio(const Recorder &rec, const char *label, const std::string &engine, const std::string &direct,
                double target)
{
    const auto e = rec.seconds.find(engine), d = rec.seconds.find(direct);
    if (e == rec.seconds.end() || d == rec.seconds.end() || d->second <= 0) {
        std::printf("ratio %s: not measured\n", label);
        return;
    }
    const bool bad = rec.failed.count(engine) && (rec.failed.at(engine) || rec.failed.at(direct));
    const double ratio = e->second / d->second;
    const double ce = rec.cpuSeconds.at(engine), cd = rec.cpuSeconds.at(direct);
    std::printf("ratio %s: %.2fx (engine %.3f ms, sqlite %.3f ms per iteration; cpu time ratio %.2fx", label,
                ratio, e->second * 1e3, d->second * 1e3, cd > 0 ? ce / cd : 0.0);
    if (target > 0)
        std::printf("; target <= %.1fx: %s", target, ratio <= target ? "met" : "MISSED");
    std::printf(")%s\n", bad ? " [run reported an error]" : "");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--walk-rss") == 0)
        return walkForRss(QString::fromLocal8Bit(argv[2]));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    QDir(dir.path()).mkpath(QStringLiteral("2024"));
    g_folder = dir.path() + QStringLiteral("/2024/");
    if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), g_folder + QLatin1String(store::Archive::kFileName))) {
        std::fprintf(stderr, "cannot copy the template archive %s\n", CS_TEMPLATE_DB);
        return 1;
    }
    QFile::setPermissions(g_folder + QLatin1String(store::Archive::kFileName),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QElapsedTimer fillTime;
    fillTime.start();
    fillArchive(archiveFile());
    std::printf("archive %s: %d movements, %d clients, %d articles generated in %.1f s\n", archiveFile().c_str(),
                kMovements, kClients, kArticles, fillTime.elapsed() / 1000.0);
    // The engine brings the file to its own settings (WAL) once, before any
    // figure is taken.
    { auto probe = openCursor(QStringLiteral("MOV"), QString()); }

    g_prefixes = makePrefixes();
    if (!locateAgrees())
        return 1;

    // A walk of every movement in a fresh process of its own.
    QProcess walk;
    walk.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--walk-rss"), g_folder});
    walk.waitForFinished(-1);
    const QByteArray walkOut = walk.readAllStandardOutput() + walk.readAllStandardError();
    std::fflush(stdout);

    benchmark::RegisterBenchmark("a_read5_cursor", a_read5_cursor)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("a_read5_sqlite", a_read5_sqlite)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("b_filter_count_cursor", b_filter_count_cursor)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("b_filter_count_sqlite", b_filter_count_sqlite)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("c_locate_cursor", c_locate_cursor)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("c_locate_sqlite", c_locate_sqlite)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("d_post_cursor", d_post_cursor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("d_post_sqlite", d_post_sqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("e_open_tdm", e_open_tdm)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("e_open_sqlite", e_open_sqlite)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

    benchmark::RegisterBenchmark("f_import_tdm", f_import_tdm)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("f_import_sqlite", f_import_sqlite)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

    readMunicipalities();
    Recorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    resetMunicipalities(true);
    benchmark::Shutdown();

    std::printf("\n%s", walkOut.constData());
    printRatio(rec, "(a) read 5 fields of 100000 movements", "a_read5_cursor", "a_read5_sqlite", 1.3);
    printRatio(rec, "(b) year+technician filter, count", "b_filter_count_cursor", "b_filter_count_sqlite", 2.0);
    printRatio(rec, "(c) locate client by name prefix x500", "c_locate_cursor", "c_locate_sqlite", 2.0);
    printRatio(rec, "(d) post 10000 movements, one transaction each", "d_post_cursor", "d_post_sqlite", 2.0);
    const auto e = rec.seconds.find("e_open_tdm");
    if (e != rec.seconds.end()) {
        std::printf("(e) open the 33 data module cursors: %.1f ms (target < 500 ms: %s)\n", e->second * 1e3,
                    e->second < 0.5 ? "met" : "MISSED");
        printRatio(rec, "(e) data module open vs file open + 33 statements", "e_open_tdm", "e_open_sqlite", 0);
    }
    const std::string importLabel = "(f) import " + std::to_string(g_municipalities.size())
                                    + " municipalities through Tabcomuni, one transaction";
    printRatio(rec, importLabel.c_str(), "f_import_tdm", "f_import_sqlite", 2.0);
    return 0;
}
