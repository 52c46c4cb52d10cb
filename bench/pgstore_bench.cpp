// Speed of the table engine on a year on the office's server against the
// same statements sent through libpq directly, both measured in one run on
// one generated year, so the ratio holds on a busy machine. The server is a
// throwaway cluster of the bench's own (tests/store/PgCluster.h); the year
// is the store bench's archive (MovementArchive.h) moved there.
//
//   pgstore_bench          every figure, then the ratios

#include "../tests/store/PgCluster.h"
#include "CursorCases.h"
#include "MovementArchive.h"

#include "store/ArchiveSettings.h"
#include "store/Cursor.h"
#include "store/PgArchive.h"
#include "store/PgConnection.h"
#include "store/Values.h"
#include "store/YearTransfer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

using namespace benchdata;

constexpr const char *kYear = "2024";
// Rows each d_ benchmark posts per iteration; both run a single iteration, so each adds 500 rows
// to MOV.
constexpr int kPosts = 500;
// Filter in the engine's own syntax, set again on every iteration of b_filter_count_cursor;
// b_filter_count_libpq sends the same bounds and technician as query parameters instead.
const char *const kYearFilter = "([data]>='01/01/2023') and ([data]<='31/12/2023') and([id_tecnico]='7')";

// Points at the cluster on main's stack, set before any benchmark runs; settings() dereferences
// it, so nothing may build settings before main sets it.
PgCluster *g_cluster = nullptr;
// The server year that every cursor from openCursor reads. main resets it after the benchmarks, so
// it is released while the cluster, a local of main, is still running.
std::shared_ptr<store::Archive> g_year;
// Filled once by main from the client table: up to 300 name prefixes, with one "Zz" entry after
// every nine real ones. Both c_ benchmarks walk this same list, so their found counts can be
// compared.
std::vector<QString> g_prefixes;

// Connects through the cluster's socket folder and port as the office user. No password is set
// here: main points PGPASSFILE at the cluster's password file instead.
store::ArchiveSettings settings()
{
    store::ArchiveSettings s;
    s.engine = store::ArchiveSettings::Engine::Postgresql;
    s.host = g_cluster->socketFolder();
    s.port = g_cluster->port();
    s.database = QString::fromLatin1(PgCluster::kDatabase);
    s.user = QString::fromLatin1(PgCluster::kOfficeUser);
    return s;
}

// Each cursor reads g_year's folder and is ordered by the named index; d_post_cursor passes an
// empty index name.
std::unique_ptr<store::Cursor> openCursor(const QString &table, const QString &index)
{
    auto c = std::make_unique<store::Cursor>();
    c->setFolder(g_year->path());
    c->setTableName(table);
    c->setIndexName(index);
    c->open();
    return c;
}

// Sets the search_path to the year's schema, so the unquoted and quoted table names in the libpq
// queries resolve there. The schema name is written out here rather than built from kYear.
std::unique_ptr<store::PgConnection> openDirect()
{
    auto c = store::PgConnection::connect(settings(), QStringLiteral("misura diretta"));
    c->exec(QStringLiteral("SET search_path TO anno_2024"));
    return c;
}

void a_read5_cursor(benchmark::State &state)
{
    auto c = openCursor(QStringLiteral("MOV"), QStringLiteral("data_ora_index"));
    cursorcases::readFiveFields(state, *c, kMovements);
}

void a_read5_libpq(benchmark::State &state)
{
    auto db = openDirect();
    int rows = 0;
    for (auto _ : state) {
        // NULLS FIRST plus rowid as the last key give a total order, so rows with equal Data and
        // Ora come back in a fixed order on every iteration.
        const store::PgResult r = db->exec(QStringLiteral(
            "SELECT \"Id\", \"Data\", \"Ora\", \"ID_ESERCIZIO\", \"Nota1\" FROM \"MOV\" "
            "ORDER BY \"Data\" NULLS FIRST, \"Ora\" NULLS FIRST, rowid"));
        rows = r.rows();
        for (int i = 0; i < rows; ++i) {
            // Each row is decoded into usable values: integers are parsed from raw text, and dates
            // and times go through the store's own converters. DoNotOptimize keeps this work from
            // being dropped.
            benchmark::DoNotOptimize(r.raw(i, 0).toInt());
            benchmark::DoNotOptimize(store::dateFromStored(QString::fromLatin1(r.raw(i, 1))));
            benchmark::DoNotOptimize(store::timeFromStored(QString::fromLatin1(r.raw(i, 2))));
            benchmark::DoNotOptimize(r.raw(i, 3).toInt());
            benchmark::DoNotOptimize(r.text(i, 4));
        }
    }
    // Only the last iteration's row count is checked. A short count marks the benchmark as failed
    // instead of reporting the time of a partial read.
    if (rows != kMovements)
        state.SkipWithError("the query did not see every movement");
    state.counters["rows"] = rows;
}

void b_filter_count_cursor(benchmark::State &state)
{
    auto c = openCursor(QStringLiteral("MOV"), QStringLiteral("data_ora_index"));
    // Filtering is switched on once. setFilter sits inside the loop, so each iteration pays for
    // applying the filter text and then counting.
    c->setFiltered(true);
    int count = 0;
    for (auto _ : state) {
        c->setFilter(QString::fromLatin1(kYearFilter));
        count = c->recordCount();
    }
    state.counters["rows"] = count;
}

void b_filter_count_libpq(benchmark::State &state)
{
    auto db = openDirect();
    int count = 0;
    for (auto _ : state) {
        const store::PgResult r = db->exec(
            QStringLiteral("SELECT count(*) FROM \"MOV\" WHERE \"Data\" >= $1 AND \"Data\" <= $2 AND \"ID_TECNICO\" = $3"),
            {store::PgParam::text(QStringLiteral("2023-01-01")), store::PgParam::text(QStringLiteral("2023-12-31")),
             store::PgParam::number(7)});
        // count(*) comes back as one row and one column, read as text and parsed.
        count = r.raw(0, 0).toInt();
    }
    state.counters["rows"] = count;
}

void c_locate_cursor(benchmark::State &state)
{
    auto c = openCursor(QStringLiteral("esercizio"), QStringLiteral("rs_index"));
    // The field pointers are fetched once; after each successful locate they read the record the
    // cursor now stands on.
    store::Field *id = c->fieldByName(QStringLiteral("Id_esercizio"));
    store::Field *name = c->fieldByName(QStringLiteral("Ragione_sociale"));
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const QString &p : g_prefixes)
            if (c->locate(QStringLiteral("Ragione_sociale"), p, true)) {
                benchmark::DoNotOptimize(id->asInteger());
                benchmark::DoNotOptimize(name->asString());
                ++found;
            }
    }
    state.counters["found"] = found;
}

void c_locate_libpq(benchmark::State &state)
{
    auto db = openDirect();
    // Prepared once with two parameters, so each lookup sends only values. LIMIT 1 under the same
    // name-then-rowid order returns the first match.
    db->prepare("first_by_name",
                QStringLiteral("SELECT rowid, \"Id_esercizio\", \"Ragione_sociale\" FROM esercizio "
                               "WHERE \"Ragione_sociale\" >= $1 AND \"Ragione_sociale\" < $2 "
                               "ORDER BY \"Ragione_sociale\" NULLS FIRST, rowid LIMIT 1"),
                2);
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const QString &p : g_prefixes) {
            const store::PgResult r = db->execPrepared(
                "first_by_name", {store::PgParam::text(p), store::PgParam::text(p + QString(QChar(0xDBFF)) + QString(QChar(0xDFFF)))});
            if (r.rows() > 0) {
                benchmark::DoNotOptimize(r.raw(0, 1).toInt());
                benchmark::DoNotOptimize(r.text(0, 2));
                ++found;
            }
        }
    }
    state.counters["found"] = found;
}

void d_post_cursor(benchmark::State &state)
{
    auto c = openCursor(QStringLiteral("MOV"), QString());
    // The two post benchmarks start their Ids at 1000000 and 2000000, and each posts 500 rows
    // once, so they never insert the same Id into MOV.
    int next = 1000000;
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i) {
            c->append();
            c->fieldByName(QStringLiteral("Id"))->setValue(next++);
            // The day cycles 1 to 28, the minute 0 to 59 and the client 1 to kClients. For i = 61
            // that gives day 6, minute 1, and client 62 when kClients is above 61.
            c->fieldByName(QStringLiteral("Data"))->setValue(QDate(2024, 5, 1 + i % 28));
            c->fieldByName(QStringLiteral("Ora"))->setValue(QTime(9, i % 60));
            c->fieldByName(QStringLiteral("ID_ESERCIZIO"))->setValue(1 + i % kClients);
            c->fieldByName(QStringLiteral("Nota1"))->setAsString(QStringLiteral("Verifica periodica"));
            c->post();
        }
    }
}

void d_post_libpq(benchmark::State &state)
{
    auto db = openDirect();
    db->prepare("post", QStringLiteral("INSERT INTO \"MOV\" (\"Id\", \"Data\", \"Ora\", \"ID_ESERCIZIO\", \"Nota1\") "
                                       "VALUES ($1, $2, $3, $4, $5) RETURNING rowid"),
                5);
    int next = 2000000;
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i) {
            // Each insert gets its own begin and commit, matching the label "one transaction each"
            // used for both sides.
            db->begin();
            db->execPrepared("post", {store::PgParam::number(next++),
                                      store::PgParam::text(QStringLiteral("2024-05-%1").arg(1 + i % 28, 2, 10, QChar('0'))),
                                      store::PgParam::text(QStringLiteral("09:%1:00").arg(i % 60, 2, 10, QChar('0'))),
                                      store::PgParam::number(1 + i % kClients),
                                      store::PgParam::text(QStringLiteral("Verifica periodica"))});
            db->commit();
        }
    }
}

// Prints exactly as the console reporter does, and also keeps the real seconds per iteration under
// each full benchmark name, for ratio() to read after all runs finish.
class Collect : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
    }
};

// Looks up both runs by the names the registration options produce, such as
// "/iterations:3/real_time". If either is missing or the direct time is not positive, it prints
// "not measured".
void ratio(const Collect &c, const char *label, const std::string &engine, const std::string &direct)
{
    const auto e = c.seconds.find(engine), d = c.seconds.find(direct);
    if (e == c.seconds.end() || d == c.seconds.end() || d->second <= 0) {
        std::printf("ratio %s: not measured\n", label);
        return;
    }
    // A ratio of 1.3 or less counts as met: 0.39 ms against 0.30 ms is 1.30x, which is met.
    std::printf("ratio %s: %.2fx (store %.3f ms, libpq %.3f ms per iteration; target <= 1.3x: %s)\n", label,
                e->second / d->second, e->second * 1e3, d->second * 1e3, e->second / d->second <= 1.3 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Without a usable PostgreSQL, the bench prints the reason and exits with 0 instead of
    // failing.
    const QString reason = PgCluster::unavailableReason();
    if (!reason.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(reason));
        return 0;
    }
    PgCluster cluster;
    if (!cluster.start()) {
        std::printf("skipped: %s\n", qPrintable(cluster.error()));
        return 0;
    }
    g_cluster = &cluster;
    // libpq reads PGPASSFILE, so every connection built from settings() finds the cluster user's
    // password there.
    qputenv("PGPASSFILE", QFile::encodeName(cluster.passwordFile()));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("archivio.db"));
    // The bench works on an owner-writable copy so the template stays untouched; fillArchive then
    // generates the year into that copy.
    QFile::copy(QStringLiteral(CS_TEMPLATE_DB), file);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QElapsedTimer clock;
    clock.start();
    fillArchive(file.toStdString());
    {
        auto setup = store::PgConnection::connect(settings(), QStringLiteral("preparazione"));
        // The generated file is moved to the server as year kYear. ANALYZE then gives the planner
        // statistics for the freshly filled tables. The setup connection closes at the end of this
        // block.
        store::YearTransfer::toServer(file, *setup, QString::fromLatin1(kYear), false);
        setup->exec(QStringLiteral("ANALYZE"));
    }
    std::printf("year %s on the server: %d movements, %d clients, %d articles generated and moved in %.1f s\n", kYear,
                kMovements, kClients, kArticles, clock.elapsed() / 1000.0);
    g_year = store::ServerYears::open(settings(), QString::fromLatin1(kYear));
    {
        auto c = openCursor(QStringLiteral("esercizio"), QStringLiteral("rs_index"));
        // Walks clients in rs_index order and skips 15 after each name taken, so prefixes spread
        // over the list. Prefix length cycles 2 to 6 with the list size: size 0 gives 2 letters,
        // size 4 gives 6. At size 9 the bench adds "Zz9".
        for (c->first(); !c->eof() && g_prefixes.size() < 300; c->next()) {
            const QString name = c->fieldByName(QStringLiteral("Ragione_sociale"))->asString();
            g_prefixes.push_back(name.left(2 + int(g_prefixes.size() % 5)));
            if (g_prefixes.size() % 10 == 9)
                g_prefixes.push_back(QStringLiteral("Zz%1").arg(g_prefixes.size()));
            for (int skip = 0; skip < 15 && !c->eof(); ++skip)
                c->next();
        }
    }

    benchmark::Initialize(&argc, argv);
    // Both sides of each pair run the same fixed iteration count. The names passed to ratio()
    // below must match these names plus the suffixes the options add.
    benchmark::RegisterBenchmark("a_read5_cursor", a_read5_cursor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("a_read5_libpq", a_read5_libpq)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("b_filter_count_cursor", b_filter_count_cursor)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("b_filter_count_libpq", b_filter_count_libpq)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("c_locate_cursor", c_locate_cursor)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("c_locate_libpq", c_locate_libpq)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("d_post_cursor", d_post_cursor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("d_post_libpq", d_post_libpq)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Released before the ratios are printed and before main's cluster is destroyed.
    g_year.reset();
    ratio(reporter, "(a) read 5 fields of 100000 movements", "a_read5_cursor/iterations:3/real_time",
          "a_read5_libpq/iterations:3/real_time");
    ratio(reporter, "(b) year+technician filter, count", "b_filter_count_cursor/iterations:50/real_time",
          "b_filter_count_libpq/iterations:50/real_time");
    ratio(reporter, "(c) locate client by name prefix x300", "c_locate_cursor/iterations:5/real_time",
          "c_locate_libpq/iterations:5/real_time");
    ratio(reporter, "(d) post 500 movements, one transaction each", "d_post_cursor/iterations:1/real_time",
          "d_post_libpq/iterations:1/real_time");
    return 0;
}
