// A copy of a year archive holding 100,000 movements through the copy of
// the program (SQLite's online backup, then the zip with its manifest),
// beside a plain copy of the file (what "cp" does) and beside SQLite's
// online backup alone into a file, and beside that backup followed by the
// zip of the same bytes written straight with libzip, in the same run. Ratios
// are printed at the end, with the sizes of the archive and of its zip;
// target: the program's copy within 1.3x of the backup plus the zip.
#include "WallTimer.h"

#include "backup/ArchiveBackup.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

// Rows put into the year archive. Every benchmark multiplies its iteration count by this for
// SetItemsProcessed, so each reported rate is per movement.
constexpr int kMovements = 100000;

// One temporary directory for the whole process, created on the first call. Every folder the
// benchmarks write lives under it, and QTemporaryDir removes it when the static is destroyed at
// exit.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Root handed to ArchiveBackup. The trailing slash is needed because callers add year folders by
// plain concatenation, e.g. dirBase() + "2024/archivio.db".
QString dirBase()
{
    return workDir().filePath(QStringLiteral("dati")) + QLatin1Char('/');
}

// Runs one or more statements in a single call. Any failure ends the process through qFatal, so no
// benchmark ever runs on a half-built archive.
void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql, error);
}

// The template archive with a year's worth of movements of a busy centre.
const QString &yearArchive()
{
    // Built once, on the first call. main makes that call before any benchmark runs, so generating
    // the rows is never inside a timed span.
    static const QString path = [] {
        const QString file = dirBase() + QStringLiteral("2024/archivio.db");
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), file))
            qFatal("cannot copy the template archive");
        // QFile::copy carries over the template's permissions, which may not allow writing, so the
        // owner gets read and write before SQLite opens the file.
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        // WAL journaling and one open transaction around all inserts, so the whole build costs a
        // single commit.
        exec(db, "PRAGMA journal_mode=WAL; BEGIN");
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO MOV (Id, Id_tipomov, ID_ESERCIZIO, ID_TECNICO, MATRICOLA_MS, Data, Ora, Nota1,"
                           " Nota2, Rapp1, COMUNE, INDIRIZZO, Evasa_sn) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        // Worked example for n = 37: serial MF0000037, date 2024-02-10 (1 + 37 % 12 = 2, 1 + 37 %
        // 28 = 10), seal number 259 (37 * 7).
        for (int n = 1; n <= kMovements; ++n) {
            const QByteArray serial = QByteArray("MF") + QByteArray::number(n % 9999999).rightJustified(7, '0');
            const QByteArray date = QByteArray("2024-") + QByteArray::number(1 + n % 12).rightJustified(2, '0') + "-"
                + QByteArray::number(1 + n % 28).rightJustified(2, '0');
            const QByteArray note = QByteArray("Chiamata del cliente per verifica periodica, misuratore ") + serial;
            const QByteArray report = QByteArray("Sostituita stampante termica, verificato il sigillo n. ")
                + QByteArray::number(n * 7 % 100000);
            sqlite3_bind_int(insert, 1, n);
            sqlite3_bind_int(insert, 2, 1 + n % 3);
            sqlite3_bind_int(insert, 3, 1 + n % 2500);
            sqlite3_bind_int(insert, 4, 1 + n % 12);
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because these QByteArrays die at the
            // end of each pass. The literal columns below use SQLITE_STATIC instead.
            sqlite3_bind_text(insert, 5, serial.constData(), int(serial.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 6, date.constData(), int(date.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 7, "09:30", 5, SQLITE_STATIC);
            sqlite3_bind_text(insert, 8, note.constData(), int(note.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 9, "Richiamare in mattinata", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 10, report.constData(), int(report.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 11, "BOLOGNA", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 12, "VIA DELL'INDIPENDENZA 12", -1, SQLITE_STATIC);
            // Evasa_sn is 1 for every movement except each fourth one.
            sqlite3_bind_int(insert, 13, n % 4 != 0);
            if (sqlite3_step(insert) != SQLITE_DONE)
                qFatal("insert: %s", sqlite3_errmsg(db));
            // Reset lets the one prepared statement serve the next row; the next pass overwrites
            // every binding.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // The TRUNCATE checkpoint folds the WAL back into archivio.db. That file alone then holds
        // every row when it is copied, backed up or measured at the end.
        exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3_close(db);
        return file;
    }();
    return path;
}

// Deletes and recreates the named folder, so each iteration writes into an empty target. Callers
// invoke it with timing paused.
QString freshFolder(const QString &name)
{
    const QString dir = workDir().filePath(name);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Size of the last zip the program's copy produced, kept for the final report. It stays 0 when
// BM_ProgramCopy does not run.
qint64 &zipSize()
{
    static qint64 size = 0;
    return size;
}

void BM_ProgramCopy(benchmark::State &state)
{
    Timer timer("program copy");
    // Built once, outside the loop, on the same root yearArchive() writes under. Each makeCopy
    // call then names only the year folder "2024".
    backup::ArchiveBackup copier(dirBase());
    for (auto _ : state) {
        state.PauseTiming();
        const QString dest = freshFolder(QStringLiteral("copie"));
        state.ResumeTiming();
        timer.start();
        const QString made = copier.makeCopy(dest, {QStringLiteral("2024")});
        timer.stop();
        // The size is read after timer.stop(), so the stat call stays out of the Timer's span.
        zipSize() = QFileInfo(made).size();
    }
    state.SetItemsProcessed(state.iterations() * kMovements);
}

void BM_OnlineBackupAlone(benchmark::State &state)
{
    Timer timer("online backup");
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = freshFolder(QStringLiteral("online")) + QStringLiteral("/archivio.db");
        state.ResumeTiming();
        timer.start();
        sqlite3 *from = nullptr;
        sqlite3 *to = nullptr;
        sqlite3_open_v2(QFile::encodeName(yearArchive()).constData(), &from, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_open(QFile::encodeName(target).constData(), &to);
        // A step of -1 copies every page in one call. The opens and closes sit inside the timed
        // span too, as they do in BM_OnlineBackupAndZip.
        sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
        const int rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        sqlite3_close(to);
        sqlite3_close(from);
        timer.stop();
        // The result is checked after the timer stops. break ends the loop at the first failure
        // instead of reporting more runs.
        if (rc != SQLITE_DONE) {
            state.SkipWithError("online backup failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kMovements);
}

// What a developer would write for the same copy: the online backup into a
// file, then that file deflated into a zip at the fastest level, as the
// program's own zip is.
void BM_OnlineBackupAndZip(benchmark::State &state)
{
    Timer timer("backup + zip");
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshFolder(QStringLiteral("backupzip"));
        const QString target = folder + QStringLiteral("/archivio.db");
        const QString zipFile = folder + QStringLiteral("/copia.zip");
        state.ResumeTiming();
        timer.start();
        sqlite3 *from = nullptr;
        sqlite3 *to = nullptr;
        sqlite3_open_v2(QFile::encodeName(yearArchive()).constData(), &from, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_open(QFile::encodeName(target).constData(), &to);
        sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
        const int rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        sqlite3_close(to);
        sqlite3_close(from);
        // zip_close is where the archive is actually deflated and written, so it must stay before
        // timer.stop(). Level 1 is the fastest deflate.
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(zipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        zip_source_t *source = z ? zip_source_file(z, QFile::encodeName(target).constData(), 0, 0) : nullptr;
        const zip_int64_t index = source ? zip_file_add(z, "2024/archivio.db", source, ZIP_FL_ENC_UTF_8) : -1;
        if (index >= 0)
            zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
        const bool zipped = index >= 0 && zip_close(z) == 0;
        timer.stop();
        if (rc != SQLITE_DONE || !zipped) {
            // The handle is still open when zip_close was never reached or failed, and zip_discard
            // releases it without writing.
            if (z && !zipped)
                zip_discard(z);
            state.SkipWithError("backup or zip failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kMovements);
}

void BM_FileCopy(benchmark::State &state)
{
    Timer timer("file copy (cp)");
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = freshFolder(QStringLiteral("cp")) + QStringLiteral("/archivio.db");
        state.ResumeTiming();
        timer.start();
        // QFile::copy stands for cp: a byte copy with no SQLite and no zip.
        if (!QFile::copy(yearArchive(), target))
            state.SkipWithError("copy failed");
        timer.stop();
    }
    state.SetItemsProcessed(state.iterations() * kMovements);
}

} // namespace

// Each benchmark runs for at least 2 s of wall time and reports in milliseconds.
BENCHMARK(BM_ProgramCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OnlineBackupAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OnlineBackupAndZip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FileCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds the archive before any benchmark, so its cost is outside every measurement.
    yearArchive();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Looks up the means recorded under the labels the benchmarks pass to Timer. A missing label,
    // or a base of zero or less, prints nothing.
    const auto ratio = [](const char *ours, const char *base) {
        const auto a = means().find(ours);
        const auto b = means().find(base);
        if (a == means().end() || b == means().end() || b->second <= 0)
            return;
        std::printf("ratio %-14s / %-16s = %8.2f\n", ours, base, a->second / b->second);
    };
    std::printf("\n");
    ratio("program copy", "file copy (cp)");
    ratio("program copy", "online backup");
    ratio("program copy", "backup + zip");
    {
        const auto a = means().find("program copy"), b = means().find("backup + zip");
        // Same check as the ratio line, compared against the 1.3 target.
        if (a != means().end() && b != means().end() && b->second > 0)
            std::printf("  target: the program's copy within 1.3x of the backup plus the zip: %s\n",
                        a->second / b->second <= 1.3 ? "met" : "NOT met");
    }
    ratio("online backup", "file copy (cp)");
    // zipSize() reflects only the last iteration of BM_ProgramCopy, or 0 if it never ran.
    std::printf("archive %lld bytes, its zip %lld bytes\n", static_cast<long long>(QFileInfo(yearArchive()).size()),
                static_cast<long long>(zipSize()));
    return 0;
}
