// The archive rebuild of dezovudezura on 100,000 rows, beside a plain copy
// of the file and beside sqlite3's own ".recover" (piped into a fresh
// database) or, where the shell cannot recover, its ".dump" in the same
// run. Ratios are printed at the end.
#include "WallTimer.h"

#include <ArchiveRepair.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Rows put in misurazioni. A rebuild must copy these plus the 2 rows of tecnici.
constexpr int kRows = 100000;

// One temporary folder for the whole process, created on first call and removed when the static is
// destroyed at exit.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Any failing statement aborts the bench through qFatal, printing the SQL and SQLite's message.
void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql, error);
}

// An archive shaped like a year's: one large table with an index, a few
// small ones, in WAL mode.
const QString &sourceArchive()
{
    // Built once, on the first call. main calls this before the benchmarks, so building it is
    // never timed.
    static const QString path = [] {
        const QString file = workDir().filePath(QStringLiteral("source/archivio.db"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        // This batch ends with BEGIN, so every insert below falls in one transaction, which the
        // second exec commits.
        exec(db, "PRAGMA journal_mode=WAL; PRAGMA user_version=1;"
                 "CREATE TABLE misurazioni(id INTEGER PRIMARY KEY, matricola TEXT NOT NULL, data TEXT, esito TEXT,"
                 " importo REAL, note TEXT);"
                 "CREATE INDEX misurazioni_matricola ON misurazioni(matricola);"
                 "CREATE TABLE tecnici(codice TEXT PRIMARY KEY, nome TEXT);"
                 "BEGIN");
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO misurazioni VALUES(?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        for (int n = 1; n <= kRows; ++n) {
            // The matricola is "AB" plus n zero-padded to 7 digits, so n = 42 gives "AB0000042".
            // The month cycles with n, so n = 12 gives month 01.
            const QByteArray matricola = QByteArray("AB") + QByteArray::number(n % 9999999).rightJustified(7, '0');
            const QByteArray data = QByteArray("2024-") + QByteArray::number(1 + n % 12).rightJustified(2, '0') + "-15";
            const QByteArray note = QByteArray("Verifica periodica del misuratore ") + QByteArray::number(n);
            sqlite3_bind_int(insert, 1, n);
            sqlite3_bind_text(insert, 2, matricola.constData(), int(matricola.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, data.constData(), int(data.size()), SQLITE_TRANSIENT);
            // Every fifth row has esito "N" and the others "P"; importo is half of n.
            sqlite3_bind_text(insert, 4, n % 5 ? "P" : "N", 1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 5, n * 0.5);
            sqlite3_bind_text(insert, 6, note.constData(), int(note.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // The TRUNCATE checkpoint moves the WAL into the main file and empties it, so copying
        // archivio.db alone carries every row.
        exec(db, "INSERT INTO tecnici VALUES('T1', 'Rossi'), ('T2', 'Bianchi'); COMMIT;"
                 "PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3_close(db);
        return file;
    }();
    return path;
}

// The folder is emptied and recreated on each call, so every iteration starts from nothing.
QString freshFolder(const QString &name)
{
    const QString dir = workDir().filePath(name);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

void BM_ArchiveRebuild(benchmark::State &state)
{
    Timer timer("archive rebuild");
    for (auto _ : state) {
        // Creating the folder and copying the source stay outside the measured time.
        state.PauseTiming();
        const QString dir = freshFolder(QStringLiteral("rebuild"));
        const QString file = QDir(dir).filePath(QStringLiteral("archivio.db"));
        QFile::copy(sourceArchive(), file);
        state.ResumeTiming();
        timer.start();
        const archiverepair::RebuildOutcome out = archiverepair::rebuild(file, QDir(dir).filePath(QStringLiteral("backup")), {});
        // kRows + 2 counts both tables' rows. On a mismatch the loop stops with the run marked as
        // failed.
        if (!out.ok || out.rowsCopied != kRows + 2) {
            state.SkipWithError("rebuild failed");
            break;
        }
        timer.stop();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ArchiveCopy(benchmark::State &state)
{
    Timer timer("copy");
    const QString target = workDir().filePath(QStringLiteral("copy.db"));
    for (auto _ : state) {
        state.PauseTiming();
        // QFile::copy does not overwrite an existing file, so the previous copy is removed first,
        // outside the timing.
        QFile::remove(target);
        state.ResumeTiming();
        timer.start();
        if (!QFile::copy(sourceArchive(), target))
            state.SkipWithError("copy failed");
        timer.stop();
    }
}

// sqlite3 FILE COMMAND | sqlite3 NEW: SQLite's own shell copying every row
// into a fresh database. ".recover" is its recovery of damaged files; it
// needs the sqlite_dbpage table, which some builds of the shell lack (it
// then fails and is reported as skipped). ".dump" is the same row-by-row
// copy without the recovery, and works everywhere.
void pipeThroughSqlite(benchmark::State &state, const char *command, const char *name)
{
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite.isEmpty()) {
        state.SkipWithError("no sqlite3 program");
        return;
    }
    Timer timer(name);
    for (auto _ : state) {
        state.PauseTiming();
        const QString dir = freshFolder(QStringLiteral("sqlite3"));
        const QString target = QDir(dir).filePath(QStringLiteral("copied.db"));
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        QProcess dump, load;
        // The first shell's output feeds the second shell's input. Merging the second shell's
        // error stream into its output makes any message it prints count as failure below; -bail
        // stops it at the first error.
        dump.setStandardOutputProcess(&load);
        load.setProcessChannelMode(QProcess::MergedChannels);
        dump.start(sqlite, {sourceArchive(), QString::fromLatin1(command)});
        load.start(sqlite, {QStringLiteral("-bail"), target});
        // Waits with no time limit for both processes.
        const bool finished = dump.waitForFinished(-1) && load.waitForFinished(-1);
        const bool ok = finished && dump.exitCode() == 0 && load.exitCode() == 0 && load.readAll().isEmpty();
        if (!ok) {
            state.SkipWithError("the sqlite3 shell failed");
            break;
        }
        // Wall time from before the processes start until both finish is added to this Timer's
        // figures.
        timer.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        // The copy is only a baseline if it holds every row.
        state.PauseTiming();
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(target).constData(), &db);
        sqlite3_stmt *count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM misurazioni", -1, &count, nullptr);
        const bool whole = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == kRows;
        sqlite3_finalize(count);
        sqlite3_close(db);
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError("the sqlite3 copy lacks rows");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteRecover(benchmark::State &state)
{
    pipeThroughSqlite(state, ".recover", "sqlite3 .recover");
}

void BM_SqliteDump(benchmark::State &state)
{
    pipeThroughSqlite(state, ".dump", "sqlite3 .dump");
}

} // namespace

// Registered without fixed iteration counts, so the library chooses how many iterations to run.
BENCHMARK(BM_ArchiveRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteRecover)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteDump)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    sourceArchive();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Reads means(), keyed by the names given to each Timer, so these strings must match those
    // names exactly. A missing entry or a non-positive base prints nothing.
    const auto ratio = [](const char *ours, const char *base) {
        const auto a = means().find(ours);
        const auto b = means().find(base);
        if (a == means().end() || b == means().end() || b->second <= 0)
            return;
        std::printf("ratio %-16s / %-16s = %8.4f\n", ours, base, a->second / b->second);
    };
    std::printf("\n");
    ratio("archive rebuild", "copy");
    ratio("archive rebuild", "sqlite3 .recover");
    ratio("archive rebuild", "sqlite3 .dump");
    return 0;
}
