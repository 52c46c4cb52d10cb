// Reading, creating, emptying and appending Paradox tables.
#include "TestTables.h"

#include <paradox/BlobReader.h>
#include <paradox/Bytes.h>
#include <paradox/HeaderCodec.h>
#include <paradox/TableFiles.h>
#include <paradox/TableWriter.h>
#include <paradox/VerificationTables.h>
#include <paradox/Verifier.h>

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace paradox;
using namespace testtables;

// Each private slot is a test run by QTest; a slot whose name ends in _data only fills the table
// of rows that the slot of the same name then reads with QFETCH.
class TableTest : public QObject
{
    Q_OBJECT

private slots:
    void biolifeHeader();
    void biolifeRecords();
    void biolifeEmptiedAndRefilled();
    void verificationTablesRoundTrip_data();
    void verificationTablesRoundTrip();
    void everyTypeRoundTrip_data();
    void everyTypeRoundTrip();
    void emptyKeepsStructure();
    void appendKeepsExistingRecords();
    void keyedTableIsSortedAndIndexed_data();
    void keyedTableIsSortedAndIndexed();
    void duplicateKeyIsRefused();
    void invalidValueIsRefused_data();
    void invalidValueIsRefused();
    void filesAreFoundInAnyCase();
    void secondaryIndexesAreRemoved();
    void nameSlotOfTheOtherLevelIsRead_data();
    void nameSlotOfTheOtherLevelIsRead();
    void layoutsOutsideTheFormatAreRefused_data();
    void layoutsOutsideTheFormatAreRefused();
};

// Copies the biolife fixture into dir and returns the path of its .DB. An empty string means the
// copy failed, and callers skip the test on it. The returned path only lives as long as dir, since
// QTemporaryDir deletes its contents on destruction.
static QString fixturePath(QTemporaryDir &dir)
{
    QString db;
    if (!copyBiolife(dir, &db))
        return {};
    return db;
}

void TableTest::biolifeHeader()
{
    QTemporaryDir dir;
    const QString db = fixturePath(dir);
    if (db.isEmpty())
        QSKIP("shared/fixtures/paradox is not beside the repository");
    Table table;
    QVERIFY2(table.open(db), qPrintable(table.errorString()));
    const TableHeader &h = table.header();
    // The fixture is a level 4 table with code page 866 and no key. Its 28 records of 179 bytes
    // sit in 2048-byte blocks numbered 1 to 3.
    QCOMPARE(h.formatLevel, 40);
    QCOMPARE(h.codePage, 866);
    QCOMPARE(h.keyFieldCount, 0);
    QCOMPARE(h.recordCount, 28u);
    QCOMPARE(h.recordSize, 179);
    QCOMPARE(h.blockSize(), 2048);
    QCOMPARE(h.firstBlock, 1);
    QCOMPARE(h.lastBlock, 3);
    const QStringList names = {"Species No", "Category", "Common_Name", "Species Name", "Length (cm)",
                               "Length_In", "Notes", "Graphic"};
    const QList<FieldType> types = {FieldType::Number, FieldType::Alpha, FieldType::Alpha, FieldType::Alpha,
                                    FieldType::Number, FieldType::Number, FieldType::Memo, FieldType::Graphic};
    // These sizes add up to the record size checked above: 8+15+30+40+8+8+60+10 = 179.
    const QList<int> sizes = {8, 15, 30, 40, 8, 8, 60, 10};
    QCOMPARE(h.fields.size(), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(h.fields.at(i).name, names.at(i));
        QCOMPARE(h.fields.at(i).type, types.at(i));
        QCOMPARE(h.fields.at(i).recordSize(), sizes.at(i));
    }
}

void TableTest::biolifeRecords()
{
    QTemporaryDir dir;
    const QString db = fixturePath(dir);
    if (db.isEmpty())
        QSKIP("shared/fixtures/paradox is not beside the repository");
    // readAll here is the shared helper taking a path, not Table::readAll.
    const QList<Record> records = readAll(db);
    QCOMPARE(records.size(), 28);
    QCOMPARE(records.first().at(0).toDouble(), 90020.0);
    QCOMPARE(records.first().at(2).toString(), QStringLiteral("Clown Triggerfish"));
    QVERIFY(records.first().at(6).toString().startsWith(QStringLiteral("Also known as the big spotted triggerfish.")));
    int memos = 0;
    for (const Record &record : records) {
        const QString notes = record.at(6).toString();
        if (!notes.isEmpty()) {
            ++memos;
            QVERIFY(notes.size() > 50); // longer than the leader: came from the .MB
            // Every character of a decoded memo must be printable or whitespace, so a wrong code
            // page or a misread blob shows up as control characters.
            for (const QChar c : notes)
                QVERIFY2(c.isPrint() || c.isSpace(), qPrintable(notes));
        }
        const QByteArray graphic = record.at(7).toByteArray();
        // The message names the failing record by its common name, which is field 2.
        QVERIFY2(graphic.startsWith("BM"), qPrintable(record.at(2).toString()));
        // A BMP states its own file size in bytes 2 to 5.
        QCOMPARE(qint64(bytes::le32(graphic.constData() + 2)), qint64(graphic.size()));
        QVERIFY(graphic.size() > 1000);
    }
    // At least 20 of the 28 fish must have notes, so the memo path is exercised many times and not
    // just once.
    QVERIFY(memos >= 20);
}

// The real file, emptied and filled again with its own records in two
// appends: structure, code page and every value (blobs included) survive,
// and the blobs of the first append stay readable after the second.
void TableTest::biolifeEmptiedAndRefilled()
{
    QTemporaryDir dir;
    const QString db = fixturePath(dir);
    if (db.isEmpty())
        QSKIP("shared/fixtures/paradox is not beside the repository");
    Table before;
    // The header and layout of the file before emptying are kept to compare structure afterwards.
    QVERIFY(before.open(db));
    const QList<Record> original = readAll(db);
    QCOMPARE(original.size(), 28);
    QString error;
    QVERIFY2(TableWriter::empty(db, &error), qPrintable(error));
    // After emptying, the table must read back with no records before anything is appended.
    QCOMPARE(readAll(db).size(), 0);
    // The records go back in two appends, 10 and then 18. The second append must add to a blob
    // file that already holds the first append's memos and graphics without disturbing them.
    QVERIFY2(TableWriter::append(db, original.mid(0, 10), &error), qPrintable(error));
    QVERIFY2(TableWriter::append(db, original.mid(10), &error), qPrintable(error));
    Table after;
    QVERIFY(after.open(db));
    QVERIFY(after.layout().sameStructure(before.layout()));
    QCOMPARE(after.header().codePage, 866);
    QCOMPARE(after.header().blockSizeKb, 2);
    QCOMPARE(after.header().formatLevel, 40);
    QCOMPARE(readAll(db), original);
    // Besides reading back equal, the rebuilt file must pass the verifier with no problem. The
    // message shows only the first problem, or an empty string when there is none.
    const VerifyReport report = Verifier::verifyFile(db);
    QVERIFY2(report.isClean(), qPrintable(report.problems.value(0).toString()));
}

void TableTest::verificationTablesRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    // One row per built-in verification table, named after the table and carrying only its name.
    for (const TableLayout &layout : verificationTables())
        QTest::newRow(qPrintable(layout.name)) << layout.name;
}

// Values of the right type for each field of a verification table.
static Record sampleRecord(const TableLayout &layout, int n)
{
    Record record;
    for (const Field &field : layout.fields) {
        // Every fifth record (n = 4, 9, 14, …) leaves each optional field blank, so null values
        // are written and read back. Long fields always get a value, even when optional.
        if (n % 5 == 4 && !field.required && field.type != FieldType::Long) {
            record.append(QVariant());
            continue;
        }
        switch (field.type) {
        // A Long value that differs per record and is negative at n = 0 (0*31-7 = -7).
        case FieldType::Long: record.append(n * 31 - 7); break;
        // Dates step by 97 days from 1950-01-01. The last of 150 records (n = 149) lands 14453
        // days later, so the values span several decades.
        case FieldType::Date: record.append(QDate(1950, 1, 1).addDays(n * 97)); break;
        case FieldType::Logical: record.append(n % 2 == 0); break;
        default:
            // Text holds an accented character so encoding in the table's code page is tested. It
            // is cut to the field's size so it fits.
            record.append(QStringLiteral("%1 è %2").arg(field.name).arg(n).left(field.size));
            break;
        }
    }
    return record;
}

void TableTest::verificationTablesRoundTrip()
{
    QFETCH(QString, name);
    const TableLayout layout = verificationTable(name);
    QVERIFY(!layout.fields.isEmpty());
    QTemporaryDir dir;
    const QString db = dir.filePath(layout.name);
    QString error;
    // Each table is created empty from its layout, then filled by a single append of 150 records.
    // Both steps report failure through error.
    QVERIFY2(TableWriter::create(db, layout, &error), qPrintable(error));
    QList<Record> records;
    for (int n = 0; n < 150; ++n)
        records.append(sampleRecord(layout, n));
    QVERIFY2(TableWriter::append(db, records, &error), qPrintable(error));

    Table table;
    QVERIFY2(table.open(db), qPrintable(table.errorString()));
    // The reopened file must give back the same structure as the layout it was created from. Its
    // header must carry code page 1252 and the layout's name as table name.
    QVERIFY(table.layout().sameStructure(layout));
    QCOMPARE(table.header().codePage, 1252);
    QCOMPARE(table.header().tableName, layout.name);
    QList<Record> read;
    QVERIFY2(table.readAll(&read), qPrintable(table.errorString()));
    QCOMPARE(read, records);
}

void TableTest::everyTypeRoundTrip_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<int>("formatLevel");
    QTest::addColumn<QString>("accented");
    // Each row pairs a code page with a format level and a string that only that code page can
    // encode. The level 3 row uses plain ASCII because that level stores no code page.
    QTest::newRow("1252 level 7") << 1252 << 70 << QStringLiteral("àèéìòù ÀÉ €");
    QTest::newRow("850 level 5") << 850 << 50 << QStringLiteral("àèéìòù ÀÉ ß");
    QTest::newRow("437 level 4") << 437 << 40 << QStringLiteral("àèéìòù É ñ");
    QTest::newRow("866 level 4") << 866 << 40 << QStringLiteral("Привет, мир");
    QTest::newRow("1252 level 3") << 1252 << 30 << QStringLiteral("plain ascii");
}

void TableTest::everyTypeRoundTrip()
{
    QFETCH(int, codePage);
    QFETCH(int, formatLevel);
    QFETCH(QString, accented);
    // The everyType layout is built for the row's code page, then its format level is overridden.
    // A single layout thus covers all five combinations.
    TableLayout layout = everyType(codePage);
    layout.formatLevel = formatLevel;
    QList<Record> records = everyTypeRecords();
    // The text field of records 0 and 2 gets the row's accented string in place of its default
    // value.
    records[0][1] = accented;
    records[2][1] = accented;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("TUTTI.DB"));
    QString error;
    QVERIFY2(TableWriter::create(db, layout, &error), qPrintable(error));
    QVERIFY2(TableWriter::append(db, records, &error), qPrintable(error));
    // Writing the everyType records must create the .MB blob file beside the .DB.
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("TUTTI.MB"))));
    Table table;
    QVERIFY2(table.open(db), qPrintable(table.errorString()));
    QCOMPARE(table.header().formatLevel, formatLevel);
    // Below level 4 the header has no code page, so 437 is expected back whatever code page was
    // asked for.
    QCOMPARE(table.header().codePage, formatLevel >= 40 ? codePage : 437);
    QVERIFY(table.layout().fields == layout.fields);
    // The autoincrement counter kept in the header is expected to be 4 after the append.
    QCOMPARE(table.header().autoIncrement, 4);
    if (formatLevel < 40)
        return; // no code page in the header: text is read as 437
    QList<Record> read;
    QVERIFY2(table.readAll(&read), qPrintable(table.errorString()));
    QCOMPARE(read.size(), records.size());
    for (int r = 0; r < records.size(); ++r) {
        for (int f = 0; f < layout.fields.size(); ++f) {
            QVariant expected = records[r][f];
            // Memo text comes back as text, other blobs as bytes.
            if (layout.fields[f].type == FieldType::Memo && !expected.isNull())
                expected = expected.toString();
            // The failure message names the record and field and shows both values as text.
            QVERIFY2(read[r][f] == expected,
                     qPrintable(QStringLiteral("record %1 field %2: %3 vs %4").arg(r).arg(layout.fields[f].name,
                                read[r][f].toString(), expected.toString())));
        }
    }
}

void TableTest::emptyKeepsStructure()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("tutti.db"));
    QString error;
    // Code page 850 is used so the test can check that emptying keeps a code page other than a
    // default.
    QVERIFY(TableWriter::create(db, everyType(850), &error));
    QVERIFY2(TableWriter::append(db, everyTypeRecords(), &error), qPrintable(error));
    Table before;
    QVERIFY(before.open(db));
    // The filled table must have data blocks, or the checks after emptying would prove nothing.
    QVERIFY(before.header().fileBlocks > 0);
    QVERIFY2(TableWriter::empty(db, &error), qPrintable(error));
    Table after;
    QVERIFY2(after.open(db), qPrintable(after.errorString()));
    // An emptied table has no records and no data blocks. Its .DB is just the header, and its .MB
    // is a single block of BlobReader::kBlockSize bytes.
    QCOMPARE(after.recordCount(), 0u);
    QCOMPARE(after.header().firstBlock, 0);
    QCOMPARE(after.header().fileBlocks, 0);
    QCOMPARE(after.dbBytes().size(), qsizetype(after.header().headerSize));
    QCOMPARE(after.mbBytes().size(), qsizetype(BlobReader::kBlockSize));
    QVERIFY(after.layout().sameStructure(before.layout()));
    QCOMPARE(after.header().codePage, 850);
    QCOMPARE(after.header().blockSizeKb, before.header().blockSizeKb);
    // Emptying keeps the autoincrement counter, as Paradox does.
    QCOMPARE(after.header().autoIncrement, 4);
    QList<Record> read;
    QVERIFY(after.readAll(&read));
    QVERIFY(read.isEmpty());
}

void TableTest::appendKeepsExistingRecords()
{
    QTemporaryDir dir;
    // Misurazioni has no blob fields, so only data blocks are compared here.
    const QString db = dir.filePath(QStringLiteral("misurazioni.db"));
    QString error;
    QVERIFY(TableWriter::create(db, verificationTable(QStringLiteral("misurazioni.db")), &error));
    QList<Record> first;
    QList<Record> second;
    for (int n = 0; n < 100; ++n)
        first.append(misurazione(n));
    for (int n = 100; n < 1000; ++n)
        second.append(misurazione(n));
    QVERIFY2(TableWriter::append(db, first, &error), qPrintable(error));
    QVERIFY2(TableWriter::append(db, second, &error), qPrintable(error));
    const QList<Record> read = readAll(db);
    // The records of the first append must come first and unchanged, followed by those of the
    // second, in append order.
    QCOMPARE(read, first + second);
    Table table;
    QVERIFY(table.open(db));
    const int perBlock = table.header().recordsPerBlock();
    // Blocks are filled completely before a new one starts: the block count is 1000 divided by
    // records per block, rounded up. For example, 21 per block gives (1000+20)/21 = 48 blocks.
    QCOMPARE(table.header().fileBlocks, (1000 + perBlock - 1) / perBlock);
    // The last block number equals the block count, so the appended blocks run on consecutively,
    // with no gaps or reused numbers.
    QCOMPARE(table.header().lastBlock, table.header().fileBlocks);
}

void TableTest::keyedTableIsSortedAndIndexed_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("blockSizeKb");
    QTest::addColumn<int>("levels");
    // Rows give a record count, a block size in KB and the index depth expected. Zero or 500
    // records fit one index level in 4 KB blocks. 3000 records in 1 KB blocks need two.
    QTest::newRow("empty") << 0 << 4 << 1;
    QTest::newRow("one index block") << 500 << 4 << 1;
    QTest::newRow("two index levels") << 3000 << 1 << 2;
}

void TableTest::keyedTableIsSortedAndIndexed()
{
    QFETCH(int, records);
    QFETCH(int, blockSizeKb);
    QFETCH(int, levels);
    TableLayout layout = verificationTable(QStringLiteral("ms.DB"));
    // The layout is keyed on its first field, and the block size comes from the row.
    layout.keyFieldCount = 1;
    layout.blockSizeKb = blockSizeKb;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("ms.DB"));
    QString error;
    QVERIFY2(TableWriter::create(db, layout, &error), qPrintable(error));
    QList<Record> input;
    for (int n = 0; n < records; ++n) // a permutation: keys arrive out of order
        input.append({(n * 7919) % records - records / 2, QStringLiteral("Marchio %1").arg(n), QStringLiteral("Den"), QStringLiteral("L")});
    QVERIFY2(TableWriter::append(db, input, &error), qPrintable(error));

    Table table;
    QVERIFY(table.open(db));
    // A keyed data file is expected to have file type 0, and its primary index file type 1.
    QCOMPARE(table.header().fileType, 0);
    QList<Record> read;
    QVERIFY2(table.readAll(&read), qPrintable(table.errorString()));
    QCOMPARE(read.size(), records);
    // Strictly increasing keys prove the writer sorted the input and kept no duplicates.
    for (int i = 1; i < read.size(); ++i)
        QVERIFY(read[i - 1][0].toInt() < read[i][0].toInt());

    const QString pxPath = TableFiles::companion(db, QStringLiteral(".PX"));
    QVERIFY(!pxPath.isEmpty());
    QFile px(pxPath);
    QVERIFY(px.open(QIODevice::ReadOnly));
    const QByteArray pxBytes = px.readAll();
    TableHeader index;
    QVERIFY2(HeaderCodec::parse(pxBytes, &index, &error), qPrintable(error));
    QCOMPARE(index.fileType, 1);
    QCOMPARE(index.keyFieldCount, 1);
    // An index record is the 4-byte Long key followed by 6 more bytes, which are checked below.
    QCOMPARE(index.recordSize, 4 + 6);
    QCOMPARE(index.indexLevels, levels);
    // The index root is expected in the last block of the .PX.
    QCOMPARE(index.indexRoot, index.fileBlocks);
    // Every data block has one bottom-level entry: its first key and size.
    const int dataBlocks = table.header().fileBlocks;
    QVERIFY(int(index.recordCount) >= dataBlocks);
    const int perDataBlock = table.header().recordsPerBlock();
    // Bottom-level entries are only checked when there is one level. Then they all sit in the
    // first index block, right after the header and its 6-byte block header.
    for (int b = 0; b < dataBlocks && levels == 1; ++b) {
        const char *entry = pxBytes.constData() + index.headerSize + 6 + b * index.recordSize;
        // Keys are stored big-endian with the sign bit flipped, so bytes sort like numbers.
        // Flipping it back gives the key: stored 0x80000000 reads as 0.
        const int key = int(bytes::be32(entry) ^ 0x80000000u);
        QCOMPARE(key, read[b * perDataBlock][0].toInt());
        // The next big-endian 16-bit value, top bit flipped too, is the 1-based number of the data
        // block.
        QCOMPARE(int(bytes::be16(entry + 4) ^ 0x8000u), b + 1);
        // The last 16-bit value is the record count of that block: full blocks hold perDataBlock
        // records, and the last holds the rest. With 60 per block, 500 records give eight blocks
        // of 60 and a ninth of 20.
        QCOMPARE(int(bytes::be16(entry + 6) ^ 0x8000u), qMin(perDataBlock, records - b * perDataBlock));
    }
}

void TableTest::duplicateKeyIsRefused()
{
    TableLayout layout = verificationTable(QStringLiteral("ms.DB"));
    layout.keyFieldCount = 1;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("ms.DB"));
    QString error;
    QVERIFY(TableWriter::create(db, layout, &error));
    QVERIFY(TableWriter::append(db, {{1, "a", "b", "c"}, {2, "a", "b", "c"}}, &error));
    // The file bytes are kept as they were after the first, successful append.
    const QByteArray before = [&] { QFile f(db); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // The batch opens with the new key 3 and then repeats key 1. The whole append is refused, and
    // key 3 must not be written either, since the file must stay byte for byte as it was.
    QVERIFY(!TableWriter::append(db, {{3, "a", "b", "c"}, {1, "x", "y", "z"}}, &error));
    // The expected error text contains "stessa chiave".
    QVERIFY2(error.contains(QStringLiteral("stessa chiave")), qPrintable(error));
    QFile after(db);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void TableTest::invalidValueIsRefused_data()
{
    // Each row gives the index of an everyType field and a value that field must refuse.
    QTest::addColumn<int>("field");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("Long minimum is the blank marker") << 0 << QVariant(-2147483647 - 1);
    // 2^40 does not fit a 32-bit Long.
    QTest::newRow("Long out of range") << 0 << QVariant(qint64(1) << 40);
    QTest::newRow("text longer than Alpha") << 1 << QVariant(QString(21, QLatin1Char('a')));
    // 40000 is above 32767, the largest signed 16-bit value.
    QTest::newRow("Short out of range") << 3 << QVariant(40000);
    QTest::newRow("not a number") << 5 << QVariant(QStringLiteral("abc"));
    QTest::newRow("BCD with too many decimals") << 14 << QVariant(QStringLiteral("1.234"));
    QTest::newRow("BCD that is not a number") << 14 << QVariant(QStringLiteral("12a"));
    QTest::newRow("Bytes too long") << 15 << QVariant(QByteArray(7, 'b'));
}

void TableTest::invalidValueIsRefused()
{
    QFETCH(int, field);
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("tutti.db"));
    QString error;
    QVERIFY(TableWriter::create(db, everyType(), &error));
    Record record = everyTypeRecords().first();
    record[field] = value;
    // The bad record follows a valid one in the same batch. That no record is read back afterwards
    // shows that a refusal writes nothing of the batch.
    QVERIFY(!TableWriter::append(db, {everyTypeRecords().at(1), record}, &error));
    // The error must name the offending field, so a user can tell which value was refused.
    QVERIFY2(error.contains(everyType().fields.at(field).name), qPrintable(error));
    QCOMPARE(readAll(db).size(), 0);
}

void TableTest::filesAreFoundInAnyCase()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(TableWriter::create(dir.filePath(QStringLiteral("MISURAZIONI.DB")), verificationTable(QStringLiteral("misurazioni.db")), &error));
    // find matches the file name case-insensitively and returns the name as it is on disk. When
    // nothing matches it returns an empty string.
    QCOMPARE(TableFiles::find(dir.path(), QStringLiteral("misurazioni.db")), dir.filePath(QStringLiteral("MISURAZIONI.DB")));
    QVERIFY(TableFiles::find(dir.path(), QStringLiteral("tecnici.db")).isEmpty());
    // No .MB exists beside this table, so companion is expected to return an empty string rather
    // than a made-up path.
    QVERIFY(TableFiles::companion(dir.filePath(QStringLiteral("MISURAZIONI.DB")), QStringLiteral(".mb")).isEmpty());
    QTemporaryDir other;
    QVERIFY(TableWriter::create(other.filePath(QStringLiteral("tutti.db")), everyType(), &error));
    // The files were written in lower case, and companion returns their real name even when asked
    // with upper-case names.
    QCOMPARE(TableFiles::companion(other.filePath(QStringLiteral("TUTTI.DB")), QStringLiteral(".MB")), other.filePath(QStringLiteral("tutti.mb")));
    // verificationTable also finds a table whatever the case of its name.
    QVERIFY(verificationTable(QStringLiteral("MISURAZIONI.DB")).fields.size() == 15);
}

void TableTest::secondaryIndexesAreRemoved()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("ms.DB"));
    QString error;
    QVERIFY(TableWriter::create(db, verificationTable(QStringLiteral("ms.DB")), &error));
    // The X and Y files of ms are stale secondary indexes, whatever their case. ms.VAL and
    // msx.X02, which belongs to another table name, must survive.
    for (const char *name : {"ms.X02", "ms.Y02", "MS.XG0", "ms.YG0", "ms.VAL", "msx.X02"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("stale");
    }
    QVERIFY(TableWriter::append(db, {{1, "a", "b", "c"}}, &error));
    // lastRemovedIndexes lists what the last append deleted. Sorting is only for a stable order.
    QStringList removed = TableWriter::lastRemovedIndexes();
    removed.sort();
    QCOMPARE(removed.size(), 4);
    for (const char *name : {"ms.X02", "ms.Y02", "MS.XG0", "ms.YG0"})
        QVERIFY(!QFile::exists(dir.filePath(QString::fromLatin1(name))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("ms.VAL"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("msx.X02"))));
}

void TableTest::nameSlotOfTheOtherLevelIsRead_data()
{
    QTest::addColumn<int>("writtenLevel");
    QTest::addColumn<int>("claimedVersionId");
    // Each row writes one format level, then patches the version byte to claim the other level's
    // name-slot size.
    QTest::newRow("261-byte slot, level 4 version byte") << 70 << 9;
    QTest::newRow("79-byte slot, level 7 version byte") << 50 << 12;
}

// Writers disagree on the table name slot; the field names must still be
// found whichever slot size the file uses.
void TableTest::nameSlotOfTheOtherLevelIsRead()
{
    QFETCH(int, writtenLevel);
    QFETCH(int, claimedVersionId);
    TableLayout layout = verificationTable(QStringLiteral("Comuni.db"));
    layout.formatLevel = writtenLevel;
    QTemporaryDir dir;
    const QString db = dir.filePath(layout.name);
    QString error;
    QVERIFY(TableWriter::create(db, layout, &error));
    QVERIFY(TableWriter::append(db, {{"Roma", "RM", "H501", "00100"}}, &error));
    QFile file(db);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Only the version byte is changed, so the header now claims a level whose table-name slot has
    // the other size.
    bytes[headerOffset::FileVersion] = char(claimedVersionId);
    file.seek(0);
    // The whole buffer is written back from the start, so the file keeps its length.
    file.write(bytes);
    file.close();
    Table table;
    QVERIFY2(table.open(db), qPrintable(table.errorString()));
    // The reader must still locate the field names and read the single record unchanged.
    QVERIFY(table.layout().sameStructure(layout));
    QCOMPARE(readAll(db), (QList<Record>{{"Roma", "RM", "H501", "00100"}}));
}

void TableTest::layoutsOutsideTheFormatAreRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("keyFields");
    // Each row is a single-field layout that the format cannot hold: sizes out of range, a memo
    // too small for its pointer, a memo used as key, or too many BCD decimals.
    QTest::newRow("Alpha of 0") << int(FieldType::Alpha) << 0 << 0;
    QTest::newRow("Alpha of 256") << int(FieldType::Alpha) << 256 << 0;
    QTest::newRow("memo without room for its pointer") << int(FieldType::Memo) << 9 << 0;
    QTest::newRow("memo in the key") << int(FieldType::Memo) << 20 << 1;
    QTest::newRow("BCD of 33 decimals") << int(FieldType::Bcd) << 33 << 0;
}

void TableTest::layoutsOutsideTheFormatAreRefused()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(int, keyFields);
    TableLayout layout;
    layout.name = QStringLiteral("x.db");
    layout.fields = {{QStringLiteral("A"), FieldType(type), size}};
    layout.keyFieldCount = keyFields;
    QTemporaryDir dir;
    QString error;
    // create must refuse the layout with a message and leave no file behind.
    QVERIFY(!TableWriter::create(dir.filePath(layout.name), layout, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(layout.name)));
}

QTEST_GUILESS_MAIN(TableTest)
#include "tst_paradox_table.moc"
