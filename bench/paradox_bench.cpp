// Reading and writing 100,000 misurazioni records with the codec and with
// pxlib in the same run, and verify + rebuild against a plain file copy.
// The ratios are printed at the end; targets: read and write within 1.5x
// of pxlib, verify + rebuild within 5x of copying the table's file, the
// rebuild alone within 3x.
#include "WallTimer.h"

#include <paradox/Rebuilder.h>
#include <paradox/TableFiles.h>
#include <paradox/TableWriter.h>
#include <paradox/Verifier.h>
#include <paradox/VerificationTables.h>

#include <benchmark/benchmark.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

extern "C" {
#include <paradox.h>
}

using namespace paradox;

namespace {

// Record count used to fill the source table and to check every read and rebuild.
constexpr int kRecords = 100000;

// One temporary directory per process for the source, codec, pxlib, rebuild and copy files,
// removed when the process ends.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Deterministic record n: n = 0 gives id 1, 'AB0000000', date 2020-01-01 and '00100'. When n % 3
// is 0 the second date is a null QVariant, so a third of the records carry a null.
Record misurazione(int n)
{
    return {n + 1, 1000 + n % 50, 2000 + n % 300, 1 + n % 7, QStringLiteral("AB%1").arg(n % 9999999, 7, 10, QLatin1Char('0')),
            QStringLiteral("A"), QDate(2020, 1, 1).addDays(n % 1500), n % 3 ? QVariant(QDate(2021, 6, 1).addDays(n % 700)) : QVariant(),
            QStringLiteral("P"), bool(n % 2), QString::number(1 + n % 4), QStringLiteral("Città di Prova %1").arg(n % 100),
            QStringLiteral("RM"), QStringLiteral("Via dei Tigli %1").arg(n % 500), QStringLiteral("00%1").arg(100 + n % 900)};
}

// Generated once on first call and shared, so building 100,000 records never falls inside a timed
// loop; main triggers it through sourceTable before the runs.
const QList<Record> &records()
{
    static const QList<Record> all = [] {
        QList<Record> list;
        list.reserve(kRecords);
        for (int n = 0; n < kRecords; ++n)
            list.append(misurazione(n));
        return list;
    }();
    return all;
}

// The table both readers read, written once by the codec.
const QString &sourceTable()
{
    // Written on first call; any failure to create or append stops the process, so the read,
    // rebuild and copy benchmarks can count on the file holding kRecords records.
    static const QString path = [] {
        const QString db = workDir().filePath(QStringLiteral("source/misurazioni.db"));
        QDir().mkpath(QFileInfo(db).absolutePath());
        QString error;
        if (!TableWriter::create(db, verificationTable(QStringLiteral("misurazioni.db")), &error)
            || !TableWriter::append(db, records(), &error))
            qFatal("cannot write the benchmark table: %s", qPrintable(error));
        return db;
    }();
    return path;
}

// Error handler for pxlib that discards its messages, so failures show only through return values.
void silence(pxdoc_t *, int, const char *, void *) {}

// Each iteration opens and reads the whole table inside the timer; a short read marks the
// benchmark failed instead of timing less work.
void BM_ReadCodec(benchmark::State &state)
{
    const QString db = sourceTable();
    Timer timer("read codec");
    for (auto _ : state) {
        timer.start();
        Table table;
        QList<Record> read;
        if (!table.open(db) || !table.readAll(&read) || read.size() != kRecords)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read.data());
        timer.stop();
    }
    // Items processed lets the report show records per second beside the time.
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// pxlib's own "give me the record's values" call, with text converted to
// Unicode as the codec does.
void BM_ReadPxlib(benchmark::State &state)
{
    const QByteArray db = sourceTable().toLocal8Bit();
    Timer timer("read pxlib");
    for (auto _ : state) {
        timer.start();
        // A new document per iteration, so opening and closing are timed as in the codec
        // benchmark.
        pxdoc_t *doc = PX_new2(silence, nullptr, nullptr, nullptr);
        if (PX_open_file(doc, db.constData()) < 0) {
            state.SkipWithError("pxlib cannot open the table");
            break;
        }
        PX_set_targetencoding(doc, "UTF-8");
        const int fields = PX_get_num_fields(doc);
        const int count = PX_get_num_records(doc);
        long sum = 0;
        // Every field of every record is fetched; the values array, each value and each non-null
        // text are released through the document's own free.
        for (int r = 0; r < count; ++r) {
            pxval_t **values = PX_retrieve_record(doc, r);
            for (int f = 0; f < fields; ++f) {
                if (values[f]->type == pxfAlpha && !values[f]->isnull)
                    doc->free(doc, values[f]->value.str.val);
                else
                    sum += values[f]->value.lval;
                doc->free(doc, values[f]);
            }
            doc->free(doc, values);
        }
        benchmark::DoNotOptimize(sum);
        PX_close(doc);
        PX_delete(doc);
        timer.stop();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_WriteCodec(benchmark::State &state)
{
    // The same file is recreated on every iteration, create followed by append, both timed.
    const QString db = workDir().filePath(QStringLiteral("codec/misurazioni.db"));
    QDir().mkpath(QFileInfo(db).absolutePath());
    const TableLayout layout = verificationTable(QStringLiteral("misurazioni.db"));
    const QList<Record> &input = records();
    Timer timer("write codec");
    for (auto _ : state) {
        timer.start();
        QString error;
        if (!TableWriter::create(db, layout, &error) || !TableWriter::append(db, input, &error))
            state.SkipWithError(qPrintable(error));
        timer.stop();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// pxlib writing the same records: its encoders per field, then the record
// at its position (about twice as fast as PX_put_record here).
// Text is handed over already in the table's code page (pxlib does not
// convert on write), so it does less than the codec here.
void BM_WritePxlib(benchmark::State &state)
{
    const QByteArray db = workDir().filePath(QStringLiteral("pxlib/misurazioni.db")).toLocal8Bit();
    QDir().mkpath(workDir().filePath(QStringLiteral("pxlib")));
    const TableLayout layout = verificationTable(QStringLiteral("misurazioni.db"));
    const QList<Record> &input = records();
    // Values in pxlib's C types, prepared outside the timing like the
    // codec's QVariants are.
    std::vector<std::vector<QByteArray>> texts(input.size());
    // Every value is turned to Latin-1 text, one entry per field, though only text fields use
    // theirs below. Latin-1 and code page 1252 give the same byte for letters such as à in
    // 'Città'.
    for (qsizetype r = 0; r < input.size(); ++r) {
        for (const QVariant &v : input.at(r))
            texts[size_t(r)].push_back(v.toString().toLatin1());
    }
    Timer timer("write pxlib");
    for (auto _ : state) {
        timer.start();
        // Field descriptors are rebuilt inside the timer on each iteration, names copied with
        // their terminating NUL.
        pxdoc_t *doc = PX_new2(silence, nullptr, nullptr, nullptr);
        const int count = int(layout.fields.size());
        auto *fields = static_cast<pxfield_t *>(doc->malloc(doc, sizeof(pxfield_t) * size_t(count), "bench"));
        for (int i = 0; i < count; ++i) {
            const QByteArray name = layout.fields.at(i).name.toLatin1();
            fields[i].px_fname = static_cast<char *>(doc->malloc(doc, size_t(name.size() + 1), "bench"));
            memcpy(fields[i].px_fname, name.constData(), size_t(name.size() + 1));
            fields[i].px_ftype = char(layout.fields.at(i).type);
            // Each field's length is its record size, the same value used below to step through
            // the record, so descriptors and offsets agree.
            fields[i].px_flen = layout.fields.at(i).recordSize();
            fields[i].px_fdc = 0;
        }
        if (PX_create_file(doc, fields, count, db.constData(), pxfFileTypNonIndexDB) < 0) {
            state.SkipWithError("pxlib cannot create the table");
            break;
        }
        // Code page 1252 is declared to match the bytes prepared above.
        PX_set_value(doc, "codepage", 1252);
        // One record buffer reused for all records; it is zeroed per record, so a null value
        // leaves its field as zero bytes.
        QByteArray raw(layout.recordSize(), '\0');
        for (qsizetype r = 0; r < input.size(); ++r) {
            raw.fill('\0');
            char *data = raw.data();
            const Record &record = input.at(r);
            for (int f = 0; f < count; ++f) {
                const Field &field = layout.fields.at(f);
                const QVariant &v = record.at(f);
                if (!v.isNull()) {
                    switch (field.type) {
                    case FieldType::Long: PX_put_data_long(doc, data, 4, v.toInt()); break;
                    case FieldType::Date:
                        PX_put_data_long(doc, data, 4, int(v.toDate().toJulianDay() - 1721425));
                        break;
                    case FieldType::Logical: PX_put_data_byte(doc, data, 1, v.toBool() ? 1 : 0); break;
                    // Text fields get the prepared Latin-1 bytes at their declared size; any type
                    // not listed above lands here too.
                    default: PX_put_data_alpha(doc, data, field.size, texts[size_t(r)][size_t(f)].data()); break;
                    }
                }
                // Steps past the field whether or not it was written, keeping later fields at
                // their offsets.
                data += field.recordSize();
            }
            PX_put_recordn(doc, raw.data(), int(r)); // pxlib's faster path: no free-slot search
        }
        PX_close(doc);
        PX_delete(doc);
        timer.stop();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Clears the folder first because QFile::copy will not overwrite an existing file.
QString freshCopy(const QString &name)
{
    const QString dir = workDir().filePath(name);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString db = QDir(dir).filePath(QStringLiteral("misurazioni.db"));
    QFile::copy(sourceTable(), db);
    return db;
}

// Copying is paused out; verify and rebuild run back to back on the same copy, and the run fails
// if the report is not clean or the rebuild writes other than kRecords records.
void BM_VerifyAndRebuild(benchmark::State &state)
{
    Timer timer("verify+rebuild");
    for (auto _ : state) {
        state.PauseTiming();
        const QString db = freshCopy(QStringLiteral("rebuild"));
        state.ResumeTiming();
        timer.start();
        const VerifyReport report = Verifier::verifyFile(db);
        const RebuildResult result = Rebuilder::rebuild(db);
        if (!report.isClean() || !result.ok || result.recordsWritten != kRecords)
            state.SkipWithError("verify or rebuild failed");
        timer.stop();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The rebuild alone, as the repair utility runs it after verifying.
void BM_Rebuild(benchmark::State &state)
{
    Timer timer("rebuild");
    for (auto _ : state) {
        state.PauseTiming();
        // Its own folder, so it never shares a file with the verify+rebuild run.
        const QString db = freshCopy(QStringLiteral("rebuild-only"));
        state.ResumeTiming();
        timer.start();
        const RebuildResult result = Rebuilder::rebuild(db);
        if (!result.ok || result.recordsWritten != kRecords)
            state.SkipWithError("rebuild failed");
        timer.stop();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_CopyFile(benchmark::State &state)
{
    const QString target = workDir().filePath(QStringLiteral("copy.db"));
    Timer timer("copy");
    for (auto _ : state) {
        state.PauseTiming();
        // Removed first, untimed, because QFile::copy refuses an existing target.
        QFile::remove(target);
        state.ResumeTiming();
        timer.start();
        if (!QFile::copy(sourceTable(), target))
            state.SkipWithError("copy failed");
        timer.stop();
    }
}

} // namespace

// Real time is reported so file I/O waits count.
BENCHMARK(BM_ReadCodec)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPxlib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteCodec)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritePxlib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifyAndRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // pxlib is booted before any benchmark touches it and shut down after all have run.
    PX_boot();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Writes the source table before any timing so no benchmark pays for it.
    sourceTable();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PX_shutdown();
    // Prints one ratio of mean times against a target, skipping pairs where a benchmark did not
    // run or the base mean is not positive; e.g. read codec at 120 ms against read pxlib at 100 ms
    // prints 1.2000, target 1.5, met.
    const auto ratio = [](const char *ours, const char *base, double target) {
        const auto a = means().find(ours);
        const auto b = means().find(base);
        if (a == means().end() || b == means().end() || b->second <= 0)
            return;
        const double r = a->second / b->second;
        std::printf("ratio %-16s / %-11s = %8.4f  (target <= %.1f: %s)\n", ours, base, r, target,
                    r <= target ? "met" : "NOT met");
    };
    std::printf("\n");
    ratio("read codec", "read pxlib", 1.5);
    ratio("write codec", "write pxlib", 1.5);
    ratio("verify+rebuild", "copy", 5.0);
    ratio("rebuild", "copy", 3.0);
    return 0;
}
