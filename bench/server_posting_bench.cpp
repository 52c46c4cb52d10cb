// Ten desks posting movements into one server year at once. Not a test: run
// build/bench/server_posting_bench by hand (it starts a throwaway PostgreSQL
// cluster of its own, tests/store/PgCluster.h).
//
//   server_posting_bench [--seconds=60] [--desks=10] [Google Benchmark options]
//
// Each desk is a process of its own. "store" posts as the program does:
// one transaction a movement, the next identifier read (the last in the
// identifier's order, plus one) under the server lock for numbering that
// table, then the insert; a duplicate refused by the unique index is tried
// again. "direct" is the same insert through libpq with the number taken
// from a server sequence, no lock: the fastest the server numbers rows.
// At the end every movement a desk was told committed must be in the table
// once, and nothing else: lost and duplicated are counted, and must be 0.
#include "PgCluster.h"

#include "store/ArchiveSettings.h"
#include "store/PgConnection.h"
#include "store/PgSchema.h"
#include "store/StoreError.h"
#include "store/YearTransfer.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const QString kYear = QStringLiteral("2026");
int g_seconds = 60;
int g_desks = 10;
PgCluster *g_cluster = nullptr;
double g_rate[2] = {0, 0};

// The class of the advisory locks that number a table's rows (the year
// lock is ServerYearLock::kLockClass): one key a table.
constexpr int kNumberingClass = 0x4353004e; // "CSN"

store::ArchiveSettings settingsFor(const QString &socket, int port)
{
    store::ArchiveSettings s;
    s.engine = store::ArchiveSettings::Engine::Postgresql;
    s.host = socket;
    s.port = port;
    s.database = QString::fromLatin1(PgCluster::kDatabase);
    s.user = QString::fromLatin1(PgCluster::kOfficeUser);
    return s;
}

void waitUntil(qint64 msSinceEpoch)
{
    const qint64 wait = msSinceEpoch - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(static_cast<unsigned long>(wait));
}

// One desk: posts until `end` and writes the identifiers it was told were
// committed, one a line, to `out`.
int runDesk(const QString &socket, int port, int desk, const QString &mode, qint64 start, qint64 end, const QString &out)
{
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    const QString mov = store::pg::qualifiedTable(kYear, QStringLiteral("MOV"));
    const QString note = QStringLiteral("postazione %1").arg(desk);
    int retries = 0;
    if (mode == QLatin1String("store")) {
        auto c = store::PgConnection::connect(settingsFor(socket, port), QStringLiteral("banco-%1").arg(desk));
        c->prepare("lock", QStringLiteral("SELECT pg_advisory_xact_lock($1::int4, hashtext($2))"), 2);
        c->prepare("last", QStringLiteral("SELECT \"Id\" FROM %1 ORDER BY \"Id\" DESC NULLS LAST LIMIT 1").arg(mov), 0);
        c->prepare("insert",
                   QStringLiteral("INSERT INTO %1 (\"Id\", \"Id_tipomov\", \"ID_ESERCIZIO\", \"Data\", \"Ora\", \"Nota1\") "
                                  "VALUES ($1, 1, $2, current_date, localtime(0), $3)")
                       .arg(mov),
                   3);
        waitUntil(start);
        while (QDateTime::currentMSecsSinceEpoch() < end) {
            try {
                store::PgTransaction t(*c);
                c->execPrepared("lock", {store::PgParam::number(kNumberingClass), store::PgParam::text(mov)});
                const store::PgResult last = c->execPrepared("last", {});
                const qint64 id = (last.rows() == 0 || last.isNull(0, 0)) ? 1 : last.raw(0, 0).toLongLong() + 1;
                c->execPrepared("insert", {store::PgParam::number(id), store::PgParam::number(desk),
                                           store::PgParam::text(note)});
                t.commit();
                file.write(QByteArray::number(id) + '\n');
            } catch (const store::PgError &e) {
                if (e.sqlState() != QLatin1String("23505"))
                    throw;
                ++retries; // numbered alike by another desk: again
            }
        }
    } else {
        const QByteArray conninfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 application_name=diretto-%5")
                                        .arg(socket)
                                        .arg(port)
                                        .arg(QLatin1String(PgCluster::kDatabase), QLatin1String(PgCluster::kOfficeUser))
                                        .arg(desk)
                                        .toUtf8();
        PGconn *conn = PQconnectdb(conninfo.constData());
        if (PQstatus(conn) != CONNECTION_OK) {
            std::fprintf(stderr, "%s", PQerrorMessage(conn));
            return 3;
        }
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (\"Id\", \"Id_tipomov\", \"ID_ESERCIZIO\", \"Data\", \"Ora\", "
                                              "\"Nota1\") VALUES (nextval('numeri_diretti'), 1, $1, current_date, "
                                              "localtime(0), $2) RETURNING \"Id\"")
                                   .arg(mov)
                                   .toUtf8();
        PQclear(PQprepare(conn, "insert", sql.constData(), 2, nullptr));
        const QByteArray deskText = QByteArray::number(desk);
        const QByteArray noteText = note.toUtf8();
        waitUntil(start);
        while (QDateTime::currentMSecsSinceEpoch() < end) {
            const char *values[2] = {deskText.constData(), noteText.constData()};
            PGresult *r = PQexecPrepared(conn, "insert", 2, values, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_TUPLES_OK) {
                std::fprintf(stderr, "%s", PQerrorMessage(conn));
                PQclear(r);
                return 4;
            }
            file.write(QByteArray(PQgetvalue(r, 0, 0)) + '\n');
            PQclear(r);
        }
        PQfinish(conn);
    }
    std::fprintf(stdout, "%d\n", retries);
    return 0;
}

struct RunResult {
    qint64 posted = 0; // what the desks were told was committed
    qint64 rows = 0;   // what the table holds
    qint64 lost = 0;
    qint64 duplicated = 0;
    qint64 retries = 0;
    double seconds = 0;
};

RunResult runDesks(const QString &mode)
{
    RunResult result;
    auto c = store::PgConnection::connect(settingsFor(g_cluster->socketFolder(), g_cluster->port()),
                                          QStringLiteral("misura"));
    const QString mov = store::pg::qualifiedTable(kYear, QStringLiteral("MOV"));
    c->exec(QStringLiteral("TRUNCATE %1").arg(mov));
    c->exec(QStringLiteral("DROP SEQUENCE IF EXISTS numeri_diretti"));
    c->exec(QStringLiteral("CREATE SEQUENCE numeri_diretti"));

    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> desks;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() + 3000; // every desk connected by then
    const qint64 end = start + qint64(g_seconds) * 1000;
    for (int d = 1; d <= g_desks; ++d) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--desk"), QString::number(d), g_cluster->socketFolder(),
                  QString::number(g_cluster->port()), mode, QString::number(start), QString::number(end),
                  dir.filePath(QStringLiteral("desk-%1").arg(d))});
        desks.push_back(std::move(p));
    }
    for (auto &p : desks) {
        p->waitForFinished(-1);
        result.retries += p->readAllStandardOutput().trimmed().toLongLong();
        if (p->exitCode() != 0)
            std::fprintf(stderr, "a desk ended with status %d\n", p->exitCode());
    }
    result.seconds = (QDateTime::currentMSecsSinceEpoch() - start) / 1000.0;

    QList<qint64> told;
    for (int d = 1; d <= g_desks; ++d) {
        QFile f(dir.filePath(QStringLiteral("desk-%1").arg(d)));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    told << line.toLongLong();
    }
    result.posted = told.size();
    const store::PgResult r = c->exec(QStringLiteral("SELECT \"Id\" FROM %1").arg(mov));
    result.rows = r.rows();
    QSet<qint64> stored;
    for (int i = 0; i < r.rows(); ++i) {
        const qint64 id = r.raw(i, 0).toLongLong();
        if (stored.contains(id))
            ++result.duplicated;
        stored.insert(id);
    }
    QSet<qint64> toldSet;
    for (qint64 id : told) {
        if (toldSet.contains(id))
            ++result.duplicated; // two desks told the same number
        toldSet.insert(id);
        if (!stored.contains(id))
            ++result.lost;
    }
    // Rows nobody was told of are as wrong as rows lost.
    result.lost += qMax<qint64>(0, qint64(stored.size()) - qint64((stored & toldSet).size()));
    return result;
}

void report(benchmark::State &state, const RunResult &r, int which)
{
    const double rate = r.posted / r.seconds;
    g_rate[which] = rate;
    state.SetIterationTime(r.seconds);
    state.counters["movimenti"] = double(r.posted);
    state.counters["movimenti/s"] = rate;
    state.counters["persi"] = double(r.lost);
    state.counters["doppi"] = double(r.duplicated);
    state.counters["riprovati"] = double(r.retries);
    if (r.lost || r.duplicated || r.rows != r.posted)
        state.SkipWithError("movements lost or duplicated");
}

void BM_TenDesks_Store(benchmark::State &state)
{
    for (auto _ : state)
        report(state, runDesks(QStringLiteral("store")), 0);
}

void BM_TenDesks_DirectLibpq(benchmark::State &state)
{
    for (auto _ : state)
        report(state, runDesks(QStringLiteral("direct")), 1);
}

BENCHMARK(BM_TenDesks_Store)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TenDesks_DirectLibpq)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 9 && std::strcmp(argv[1], "--desk") == 0) {
        try {
            return runDesk(QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]), std::atoi(argv[2]),
                           QString::fromLatin1(argv[5]), std::atoll(argv[6]), std::atoll(argv[7]),
                           QString::fromLocal8Bit(argv[8]));
        } catch (const store::StoreError &e) {
            std::fprintf(stderr, "desk %s: %s\n", argv[2], qPrintable(e.message()));
            return 1;
        }
    }
    // Our own options first; the rest is Google Benchmark's.
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            g_seconds = std::max(1, std::atoi(argv[i] + 10));
        else if (std::strncmp(argv[i], "--desks=", 8) == 0)
            g_desks = std::max(1, std::atoi(argv[i] + 8));
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;

    const QString why = PgCluster::unavailableReason();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "skipped: %s\n", qPrintable(why));
        return 0;
    }
    PgCluster cluster;
    if (!cluster.start()) {
        std::fprintf(stderr, "cluster not started: %s\n", qPrintable(cluster.error()));
        return 1;
    }
    g_cluster = &cluster;
    qputenv("PGPASSFILE", QFile::encodeName(cluster.passwordFile()));
    try {
        auto c = store::PgConnection::connect(settingsFor(cluster.socketFolder(), cluster.port()), QStringLiteral("misura"));
        store::YearTransfer::createYear(*c, kYear, QStringLiteral(CS_TEMPLATE_DB));
    } catch (const store::StoreError &e) {
        std::fprintf(stderr, "year not created: %s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("%d desks, %d s each run\n", g_desks, g_seconds);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_rate[1] > 0)
        std::printf("store / direct libpq movements per second: %.2f\n", g_rate[0] / g_rate[1]);
    return 0;
}
