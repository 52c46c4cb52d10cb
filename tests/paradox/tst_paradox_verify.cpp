// Verification and rebuilding of damaged tables.
#include "TestTables.h"

#include <FuzzInput.h>

#include <paradox/BlockChain.h>
#include <paradox/Bytes.h>
#include <paradox/HeaderCodec.h>
#include <paradox/Rebuilder.h>
#include <paradox/TableFiles.h>
#include <paradox/TableWriter.h>
#include <paradox/Verifier.h>
#include <paradox/VerificationTables.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using namespace paradox;
using namespace testtables;

// Registering Problem::Kind lets it be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(paradox::Problem::Kind)

namespace {

// Returns an empty array when the path is empty or cannot be opened. This lets callers pass
// companion results that may be empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return !path.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void setFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY here only returns from this helper. The test goes on but is recorded as failed.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A misurazioni table of count records, keyed on its first field if asked.
QString makeMisurazioni(const QTemporaryDir &dir, int count, bool keyed)
{
    TableLayout layout = verificationTable(QStringLiteral("misurazioni.db"));
    layout.keyFieldCount = keyed ? 1 : 0;
    // A fixed 2 KB block size keeps the record and block offsets computed by the tests
    // predictable.
    layout.blockSizeKb = 2;
    const QString db = dir.filePath(layout.name);
    QList<Record> records;
    // Records are numbered from 1, so misurazione(n) is the nth record of the table.
    for (int n = 1; n <= count; ++n)
        records.append(misurazione(n));
    QString error;
    if (!TableWriter::create(db, layout, &error) || !TableWriter::append(db, records, &error))
        qWarning("%s", qPrintable(error));
    return db;
}

// Offset of record n (1-based, table order) in a freshly written file.
qint64 recordOffset(const TableHeader &h, int n)
{
    const int perBlock = h.recordsPerBlock();
    // Records fill blocks in order, after a 6-byte block header. With 10 per block, record 23 is
    // in block 3 at slot 2, at blockOffset(3) + 6 + 2*recordSize.
    const int block = (n - 1) / perBlock + 1;
    return BlockChain::blockOffset(h, block) + 6 + qint64((n - 1) % perBlock) * h.recordSize;
}

TableHeader headerOf(const QString &db)
{
    TableHeader h;
    // A failed parse is ignored, and the header then stays default-constructed.
    HeaderCodec::parse(fileBytes(db), &h, nullptr);
    return h;
}

// Byte offset of a field in a record: the sizes of the fields before it, added up. Returns -1 when
// no field has that name.
int fieldOffset(const TableHeader &h, const QString &name)
{
    int offset = 0;
    for (const Field &field : h.fields) {
        if (field.name == name)
            return offset;
        offset += field.recordSize();
    }
    return -1;
}

} // namespace

class VerifyTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanTablesVerifyClean_data();
    void cleanTablesVerifyClean();
    void biolifeVerifiesClean();
    void missingBlobFileIsReported();
    void damageIsReportedWhereItIs_data();
    void damageIsReportedWhereItIs();
    void staleSecondaryIndexIsReported();
    void hostileBytesNeverCrash_data();
    void hostileBytesNeverCrash();
    void rebuildKeepsReadableRecords();
    void rebuildRecoversRecordsOffTheChain();
    void rebuildListsKeyViolations();
    void rebuildRefusesUnreadableHeader();
    void absurdRecordCountIsOnlyReported();
    void fuzzFindingsStayFixed_data();
    void fuzzFindingsStayFixed();
};

void VerifyTest::cleanTablesVerifyClean_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("keyed");
    QTest::newRow("empty") << 0 << false;
    QTest::newRow("unkeyed") << 700 << false;
    QTest::newRow("keyed") << 700 << true;
    QTest::newRow("keyed, empty") << 0 << true;
}

void VerifyTest::cleanTablesVerifyClean()
{
    QFETCH(int, records);
    QFETCH(bool, keyed);
    QTemporaryDir dir;
    const QString db = makeMisurazioni(dir, records, keyed);
    QMap<Phase, QList<int>> seen;
    // The callback records every percent reported for each phase, so completion and ordering can
    // be checked afterwards.
    const VerifyReport report = Verifier::verifyFile(db, [&](int percent, Phase phase) { seen[phase].append(percent); });
    QVERIFY2(report.isClean(), qPrintable(report.problems.value(0).toString()));
    QCOMPARE(report.recordsChecked, qint64(records));
    // The header and index phases must end at 100 even for an empty or unkeyed table. The data
    // phase must do so only when there are records.
    for (Phase phase : {Phase::Header, Phase::Index}) {
        QVERIFY(!seen[phase].isEmpty());
        QCOMPARE(seen[phase].last(), 100);
    }
    if (records > 0)
        QCOMPARE(seen[Phase::Data].last(), 100);
    // Within each phase, progress never goes backwards.
    for (const QList<int> &percents : seen) {
        for (int i = 1; i < percents.size(); ++i)
            QVERIFY(percents[i - 1] <= percents[i]);
    }
}

void VerifyTest::biolifeVerifiesClean()
{
    QTemporaryDir dir;
    QString db;
    if (!copyBiolife(dir, &db))
        QSKIP("shared/fixtures/paradox is not beside the repository");
    const VerifyReport report = Verifier::verifyFile(db);
    QVERIFY2(report.isClean(), qPrintable(report.problems.value(0).toString()));
    QCOMPARE(report.recordsChecked, 28);
}

void VerifyTest::missingBlobFileIsReported()
{
    QTemporaryDir dir;
    QString db;
    if (!copyBiolife(dir, &db))
        QSKIP("shared/fixtures/paradox is not beside the repository");
    // Removing the .MB must give a MissingFile problem, plus a BadBlob for each memo or graphic
    // that can no longer be read.
    QVERIFY(QFile::remove(dir.filePath("BIOLIFE.MB")));
    const VerifyReport report = Verifier::verifyFile(db);
    QVERIFY(report.has(Problem::Kind::MissingFile));
    int blobs = 0;
    for (const Problem &problem : report.problems) {
        if (problem.kind == Problem::Kind::BadBlob) {
            ++blobs;
            QVERIFY(problem.record >= 1 && problem.record <= 28);
            QVERIFY(problem.field == "Notes" || problem.field == "Graphic");
            // The text of each blob problem names the record it belongs to.
            QVERIFY(problem.toString().contains(QStringLiteral("record %1").arg(problem.record)));
        }
    }
    QVERIFY(blobs >= 28); // every graphic at least
}

void VerifyTest::damageIsReportedWhereItIs_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<paradox::Problem::Kind>("kind");
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("field");
    // Each row names a damage to apply, whether the table is keyed, and where the problem must be
    // reported. A record of 0 matches any record, and an empty field must match a problem that has
    // no field.
    QTest::newRow("record count") << "count" << false << Problem::Kind::RecordCount << 0 << "";
    QTest::newRow("chain loop") << "loop" << false << Problem::Kind::BlockChain << 0 << "";
    QTest::newRow("chain past the end") << "past end" << false << Problem::Kind::BlockChain << 0 << "";
    QTest::newRow("file cut short") << "truncate" << false << Problem::Kind::BlockChain << 0 << "";
    QTest::newRow("broken back link") << "back link" << false << Problem::Kind::BlockChain << 0 << "";
    QTest::newRow("impossible block count") << "block count" << false << Problem::Kind::BlockChain << 0 << "";
    QTest::newRow("Logical byte") << "logical" << false << Problem::Kind::BadValue << 40 << "SCARICO_SN";
    QTest::newRow("date past 9999") << "date" << false << Problem::Kind::BadValue << 7 << "DATA_INI";
    QTest::newRow("unknown field type") << "field type" << false << Problem::Kind::BadHeader << 0 << "";
    QTest::newRow("record size") << "record size" << false << Problem::Kind::BadHeader << 0 << "";
    QTest::newRow("keys out of order") << "swap" << true << Problem::Kind::KeyOrder << 2 << "";
    QTest::newRow("index entry changed") << "index entry" << true << Problem::Kind::IndexOutOfDate << 0 << "";
    QTest::newRow("index missing") << "no index" << true << Problem::Kind::MissingFile << 0 << "";
    QTest::newRow("index of another table") << "foreign index" << true << Problem::Kind::IndexOutOfDate << 0 << "";
}

void VerifyTest::damageIsReportedWhereItIs()
{
    QFETCH(QString, damage);
    QFETCH(bool, keyed);
    QFETCH(paradox::Problem::Kind, kind);
    QFETCH(int, record);
    QFETCH(QString, field);
    QTemporaryDir dir;
    const QString db = makeMisurazioni(dir, 200, keyed);
    const TableHeader h = headerOf(db);
    // The damages to the chain touch blocks 2 and 3, so the table must have at least three blocks.
    QVERIFY(h.fileBlocks >= 3);
    QByteArray bytes = fileBytes(db);
    char *p = bytes.data();
    const QString pxPath = TableFiles::companion(db, QStringLiteral(".PX"));
    if (damage == "count") {
        // The header claims 199 records while 200 are stored.
        bytes::putLe32(p + headerOffset::RecordCount, 199);
    } else if (damage == "loop") {
        // The first two bytes of a block link to the next one. Pointing block 3 back at block 2
        // makes the chain loop.
        bytes::putLe16(p + BlockChain::blockOffset(h, 3), 2);
    } else if (damage == "past end") {
        // Block 2 is linked to block 900, far past the end of the file.
        bytes::putLe16(p + BlockChain::blockOffset(h, 2), 900);
    } else if (damage == "truncate") {
        // The file loses one whole block plus 10 bytes, so its last block is cut short.
        bytes.chop(h.blockSize() + 10);
    } else if (damage == "back link") {
        // The link at byte 2 of a block points back. Block 2's link is set to 3 instead of 1.
        bytes::putLe16(p + BlockChain::blockOffset(h, 2) + 2, 3);
    } else if (damage == "block count") {
        // The 16-bit value at byte 4 of block 2 is set to one more than a multiple of the record
        // size, which no block can hold.
        bytes::putLe16(p + BlockChain::blockOffset(h, 2) + 4, quint16(h.recordSize * 100 + 1));
    } else if (damage == "logical") {
        // 0x55 is not a valid Logical byte for record 40.
        p[recordOffset(h, 40) + fieldOffset(h, "SCARICO_SN")] = 0x55;
    } else if (damage == "date") {
        // The date is stored big-endian with the sign bit set, counting days. Adding 4,000,000
        // days is about 10,950 years, past 9999.
        bytes::putBe32(p + recordOffset(h, 7) + fieldOffset(h, "DATA_INI"), 0x80000000u + 4000000u);
    } else if (damage == "field type") {
        // This overwrites one byte of the field table that follows the data header: the type byte
        // of the fourth two-byte entry, set to an unknown type.
        p[headerOffset::DataHeaderEnd + 2 * 3] = 0x77;
    } else if (damage == "record size") {
        // The first two bytes of the file hold the record size, little-endian.
        bytes::putLe16(p, quint16(h.recordSize + 1));
    } else if (damage == "swap") {
        // Swapping records 1 and 2 puts their keys out of order, which is reported at record 2.
        QByteArray first(p + recordOffset(h, 1), h.recordSize);
        memcpy(p + recordOffset(h, 1), p + recordOffset(h, 2), size_t(h.recordSize));
        memcpy(p + recordOffset(h, 2), first.constData(), size_t(h.recordSize));
    } else if (damage == "index entry") {
        QByteArray px = fileBytes(pxPath);
        px[0x800 + 6 + 10 + 7] = char(px[0x800 + 6 + 10 + 7] + 1); // record count of the 2nd entry
        setFileBytes(pxPath, px);
    } else if (damage == "no index") {
        QVERIFY(QFile::remove(pxPath));
    } else if (damage == "foreign index") {
        // A .PX from an everyType table keyed on two fields replaces this table's index, so it
        // describes another table.
        QTemporaryDir other;
        TableLayout layout = everyType();
        layout.keyFieldCount = 2;
        QString error;
        QVERIFY(TableWriter::create(other.filePath("t.db"), layout, &error));
        setFileBytes(pxPath, fileBytes(TableFiles::companion(other.filePath("t.db"), ".PX")));
    }
    // The .DB is always written back, unchanged when only the .PX was damaged.
    setFileBytes(db, bytes);

    const VerifyReport report = Verifier::verifyFile(db);
    QVERIFY(!report.isClean());
    bool found = false;
    for (const Problem &problem : report.problems) {
        // The expected problem must match in kind and in field. It must also match in record when
        // the row gives one.
        if (problem.kind == kind && (record == 0 || problem.record == record) && problem.field == field)
            found = true;
    }
    QStringList all;
    for (const Problem &problem : report.problems)
        all << problem.toString();
    QVERIFY2(found, qPrintable(all.join('\n')));
    // Reading refuses what verification flags in the structure.
    if (kind == Problem::Kind::BlockChain || kind == Problem::Kind::RecordCount || kind == Problem::Kind::BadHeader) {
        QList<Record> records;
        Table table;
        // Either open or readAll must fail; reading must not go through.
        QVERIFY(!(table.open(db) && table.readAll(&records)));
    }
}

void VerifyTest::staleSecondaryIndexIsReported()
{
    QTemporaryDir dir;
    const QString db = makeMisurazioni(dir, 50, false);
    // A secondary index file left from when the table had 10 records.
    QByteArray stale = fileBytes(db);
    // The copy of the .DB claims 10 records and file type 3, as a secondary index written when the
    // table was smaller.
    bytes::putLe32(stale.data() + headerOffset::RecordCount, 10);
    stale[headerOffset::FileType] = 3;
    setFileBytes(dir.filePath("misurazioni.X02"), stale);
    const VerifyReport report = Verifier::verifyFile(db);
    // Exactly one problem is expected: the stale index, reported against its own file name.
    QCOMPARE(report.problems.size(), 1);
    QCOMPARE(report.problems.first().kind, Problem::Kind::IndexOutOfDate);
    QCOMPARE(report.problems.first().file, QStringLiteral("misurazioni.X02"));
}

void VerifyTest::hostileBytesNeverCrash_data()
{
    QTest::addColumn<quint32>("seed");
    // Six fixed seeds make every failure repeatable.
    for (quint32 seed = 1; seed <= 6; ++seed)
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

// What verification calls clean, reading must accept; truncation anywhere
// past the header must never pass unnoticed.
void VerifyTest::hostileBytesNeverCrash()
{
    QFETCH(quint32, seed);
    QTemporaryDir dir;
    // Odd seeds give a keyed table, even seeds an unkeyed one.
    const QString db = makeMisurazioni(dir, 120, seed % 2);
    const QByteArray original = fileBytes(db);
    const QByteArray px = fileBytes(TableFiles::companion(db, ".PX"));
    QRandomGenerator random(seed);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes = original;
        // Each round changes one to eight bytes of a fresh copy of the file.
        const int flips = 1 + random.bounded(8);
        for (int i = 0; i < flips; ++i) {
            // Odd rounds hit only the first 0x80 bytes, within the header. Even rounds hit
            // anywhere in the file.
            const int at = random.bounded(round % 2 ? 0x80 : int(bytes.size()));
            bytes[at] = char(random.bounded(256));
        }
        // No blob bytes are passed, and the original .PX is used with each damaged .DB.
        const VerifyReport report = Verifier::verifyBytes(bytes, {}, px);
        Table table;
        QList<Record> records;
        const bool readable = table.load(bytes) && table.readAll(&records);
        // Only the clean reports are held to readability. A damaged file may still happen to read.
        if (report.isClean())
            QVERIFY2(readable, qPrintable(table.errorString()));
    }
    // Cuts start one byte past the 0x800-byte header and step by 997, so they land at varied
    // places within blocks. Each shortened file must be flagged.
    for (qsizetype cut = 0x800 + 1; cut < original.size(); cut += 997)
        QVERIFY(!Verifier::verifyBytes(original.left(cut), {}, px).isClean());
}

void VerifyTest::rebuildKeepsReadableRecords()
{
    QTemporaryDir dir;
    const QString db = makeMisurazioni(dir, 300, false);
    const TableHeader h = headerOf(db);
    QByteArray bytes = fileBytes(db);
    // Three damages: a bad Logical byte in record 5, a date past year 9999 in record 250, and a
    // record count of 12345.
    bytes[recordOffset(h, 5) + fieldOffset(h, "SCARICO_SN")] = 0x13;
    bytes::putBe32(bytes.data() + recordOffset(h, 250) + fieldOffset(h, "DATA_FINE"), 0x80000000u + 5000000u);
    bytes::putLe32(bytes.data() + headerOffset::RecordCount, 12345);
    setFileBytes(db, bytes);

    QList<Phase> phases;
    // Only the first time each phase reaches 100 is recorded, so their order can be compared.
    const RebuildResult result = Rebuilder::rebuild(db, [&](int percent, Phase phase) {
        if (percent == 100 && !phases.contains(phase))
            phases.append(phase);
    });
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(phases, (QList<Phase>{Phase::Header, Phase::Data, Phase::Rebuild}));
    // 300 records minus the two unreadable ones gives 298.
    QCOMPARE(result.recordsWritten, 298);
    QCOMPARE(result.unreadable.size(), 2);
    // Unreadable records are listed in table order with their 1-based position and a reason. The
    // reason names the field.
    QCOMPARE(result.unreadable.at(0).position, 5);
    QVERIFY(result.unreadable.at(0).reason.contains("SCARICO_SN"));
    QCOMPARE(result.unreadable.at(1).position, 250);
    // The raw bytes of an unreadable record are kept at full record size.
    QCOMPARE(result.unreadable.at(1).raw.size(), h.recordSize);
    QCOMPARE(result.backups.size(), 1);
    // The single backup holds the damaged .DB exactly as it was before the rebuild.
    QCOMPARE(fileBytes(result.backups.first()), bytes);

    QVERIFY(Verifier::verifyFile(db).isClean());
    const QList<Record> read = readAll(db);
    QCOMPARE(read.size(), 298);
    // Record 5 was dropped, so index 3 is record 4 and index 4 is record 6.
    QCOMPARE(read.at(3), misurazione(4));
    QCOMPARE(read.at(4), misurazione(6));
    QCOMPARE(read.last(), misurazione(300));
}

void VerifyTest::rebuildRecoversRecordsOffTheChain()
{
    QTemporaryDir dir;
    const QString db = makeMisurazioni(dir, 300, false);
    const TableHeader h = headerOf(db);
    QByteArray bytes = fileBytes(db);
    // Block 2's next link is set to 0, so the chain stops there and the later blocks hang off it.
    bytes::putLe16(bytes.data() + BlockChain::blockOffset(h, 2), 0); // chain stops after block 2
    setFileBytes(db, bytes);
    QVERIFY(Verifier::verifyFile(db).has(Problem::Kind::BlockChain));
    const RebuildResult result = Rebuilder::rebuild(db);
    QVERIFY2(result.ok, qPrintable(result.error));
    // All 300 records are expected back, including those in blocks the chain no longer reaches.
    QCOMPARE(result.recordsWritten, 300);
    QVERIFY(result.unreadable.isEmpty());
    QVERIFY(Verifier::verifyFile(db).isClean());
    QCOMPARE(readAll(db).size(), 300);
}

void VerifyTest::rebuildListsKeyViolations()
{
    QTemporaryDir dir;
    const QString db = makeMisurazioni(dir, 100, true);
    const TableHeader h = headerOf(db);
    QByteArray bytes = fileBytes(db);
    // Record 60 gets record 10's key.
    memcpy(bytes.data() + recordOffset(h, 60), bytes.constData() + recordOffset(h, 10), 4);
    setFileBytes(db, bytes);
    QVERIFY(Verifier::verifyFile(db).has(Problem::Kind::KeyOrder));
    const RebuildResult result = Rebuilder::rebuild(db);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.keyViolations.size(), 1);
    QCOMPARE(result.keyViolations.first().position, 60);
    // The record with the repeated key is left out, so 99 of the 100 are written.
    QCOMPARE(result.recordsWritten, 99);
    QCOMPARE(result.backups.size(), 2); // .DB and .PX
    const VerifyReport after = Verifier::verifyFile(db);
    QVERIFY2(after.isClean(), qPrintable(after.problems.value(0).toString()));
}

void VerifyTest::rebuildRefusesUnreadableHeader()
{
    QTemporaryDir dir;
    const QString db = makeMisurazioni(dir, 10, false);
    QByteArray bytes = fileBytes(db);
    // An unknown version byte makes the header unreadable.
    bytes[headerOffset::FileVersion] = 99;
    setFileBytes(db, bytes);
    const RebuildResult result = Rebuilder::rebuild(db);
    QVERIFY(!result.ok);
    // The rebuild refuses with an error mentioning "intestazione". It makes no backups and leaves
    // the file untouched.
    QVERIFY(result.error.contains("intestazione"));
    QVERIFY(result.backups.isEmpty());
    QCOMPARE(fileBytes(db), bytes);
}

// A header claiming four billion records once made the reader and the
// rebuilder reserve memory for all of them.
void VerifyTest::absurdRecordCountIsOnlyReported()
{
    QTemporaryDir dir;
    const QString db = makeMisurazioni(dir, 30, false);
    QByteArray bytes = fileBytes(db);
    bytes::putLe32(bytes.data() + headerOffset::RecordCount, 0xFFFFFFF0u);
    setFileBytes(db, bytes);
    Table table;
    QList<Record> records;
    // Opening still succeeds with the absurd count, but reading all records must fail.
    QVERIFY(table.open(db));
    QVERIFY(!table.readAll(&records));
    QVERIFY(Verifier::verifyFile(db).has(Problem::Kind::RecordCount));
    const RebuildResult result = Rebuilder::rebuild(db);
    QVERIFY2(result.ok, qPrintable(result.error));
    // The rebuild writes the 30 records actually present, not the count in the header.
    QCOMPARE(result.recordsWritten, 30);
    QCOMPARE(readAll(db).size(), 30);
}

void VerifyTest::fuzzFindingsStayFixed_data()
{
    QTest::addColumn<QString>("path");
    // PARADOX_FUZZ_REGRESSIONS is a directory path set at build time. An empty directory fails the
    // data function.
    const QDir dir(QStringLiteral(PARADOX_FUZZ_REGRESSIONS));
    const QStringList names = dir.entryList(QDir::Files);
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

// Inputs on which fuzz_paradox once failed: what the verifier calls clean
// must be readable, and these ones are not clean.
void VerifyTest::fuzzFindingsStayFixed()
{
    QFETCH(QString, path);
    const QByteArray bytes = fileBytes(path);
    // One stored input is split into .DB, .MB and .PX bytes.
    const FuzzInput input = FuzzInput::split(bytes.constData(), size_t(bytes.size()));
    const VerifyReport report = Verifier::verifyBytes(input.db, input.mb, input.px);
    Table table;
    QList<Record> records;
    const bool readable = table.load(input.db, input.mb) && table.readAll(&records);
    // Every stored input must be reported as not clean and must also fail to read.
    QVERIFY(!report.isClean());
    QVERIFY(!readable);
}

QTEST_GUILESS_MAIN(VerifyTest)
#include "tst_paradox_verify.moc"
