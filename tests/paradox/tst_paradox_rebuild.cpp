// The rebuild on damage that leaves the records themselves whole: a bit
// flipped in the header's geometry, a wrong count word, a last byte cut
// off, a zeroed block, blobs that cannot be read. Every record whose bytes
// are intact must come through, and nothing that was not a record.
#include "TestTables.h"

#include <paradox/BlockChain.h>
#include <paradox/Bytes.h>
#include <paradox/HeaderCodec.h>
#include <paradox/Rebuilder.h>
#include <paradox/TableWriter.h>

#include <QFile>
#include <QtTest>

using namespace paradox;
using namespace testtables;

namespace {

constexpr int kRecords = 1000;

TableLayout plainLayout()
{
    TableLayout layout;
    layout.name = QStringLiteral("PROVA");
    layout.blockSizeKb = 1;
    layout.fields = {{QStringLiteral("Id"), FieldType::Long, 4},
                     {QStringLiteral("Nome"), FieldType::Alpha, 40},
                     {QStringLiteral("Valore"), FieldType::Number, 8}};
    return layout;
}

Record plainRecord(int id)
{
    return {id, QStringLiteral("MISURATORE %1").arg(id), id * 0.5};
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class RebuildTest : public QObject
{
    Q_OBJECT

private slots:
    void intactRecordsSurvive_data();
    void intactRecordsSurvive();
    void unreadableBlobsAreEmptiedNotDropped();
};

void RebuildTest::intactRecordsSurvive_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("geometryMended");
    QTest::newRow("block size bit flipped (1 KB read as 3 KB)") << "block size" << kRecords << true;
    QTest::newRow("header size bit flipped (0x800 read as 0x1800)") << "header size" << kRecords << true;
    QTest::newRow("count word of a block impossible") << "count word" << kRecords << false;
    QTest::newRow("last unused byte of the file missing") << "last byte" << kRecords << false;
    // The block's 19 records are gone; no blank record takes their place.
    QTest::newRow("a block zeroed") << "zeroed block" << kRecords - 19 << false;
}

void RebuildTest::intactRecordsSurvive()
{
    QFETCH(QString, damage);
    QFETCH(int, kept);
    QFETCH(bool, geometryMended);
    QTemporaryDir dir;
    const QString db = dir.filePath("PROVA.DB");
    QList<Record> records;
    for (int id = 1; id <= kRecords; ++id)
        records.append(plainRecord(id));
    QString error;
    QVERIFY2(TableWriter::create(db, plainLayout(), &error) && TableWriter::append(db, records, &error), qPrintable(error));
    QByteArray bytes = bytesOf(db);
    TableHeader h;
    QVERIFY(HeaderCodec::parse(bytes, &h, &error));
    QCOMPARE(h.recordsPerBlock(), 19);
    QCOMPARE(h.headerSize, 0x800);
    if (damage == "block size") {
        bytes[5] = char(bytes[5] ^ 0x02);
    } else if (damage == "header size") {
        bytes[3] = char(bytes[3] ^ 0x10);
    } else if (damage == "count word") {
        bytes::putLe16(bytes.data() + BlockChain::blockOffset(h, 10) + 4, 0x7FF3);
    } else if (damage == "last byte") {
        QVERIFY(kRecords % 19 != 0); // the last block is not full: its end is unused
        bytes.chop(1);
    } else if (damage == "zeroed block") {
        bytes.replace(BlockChain::blockOffset(h, 10), h.blockSize(), QByteArray(h.blockSize(), '\0'));
    }
    writeBytes(db, bytes);

    const RebuildResult result = Rebuilder::rebuild(db);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.recordsWritten, qint64(kept));
    QCOMPARE(!result.geometryMended.isEmpty(), geometryMended);
    // Every record read back is one that was written, whole.
    const QList<Record> back = readAll(db);
    QCOMPARE(back.size(), kept);
    QSet<int> ids;
    for (const Record &r : back) {
        QCOMPARE(r, plainRecord(r.at(0).toInt()));
        ids.insert(r.at(0).toInt());
    }
    QCOMPARE(ids.size(), kept);
    // The original, damaged as it was, is kept.
    QCOMPARE(bytesOf(result.backups.value(0)), bytes);
}

void RebuildTest::unreadableBlobsAreEmptiedNotDropped()
{
    QTemporaryDir dir;
    QString db;
    if (!copyBiolife(dir, &db))
        QSKIP("shared/fixtures/paradox is not beside the repository");
    const QList<Record> before = readAll(db);
    QCOMPARE(before.size(), 28);
    QVERIFY(QFile::remove(dir.filePath("BIOLIFE.MB")));

    const RebuildResult result = Rebuilder::rebuild(db);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.recordsWritten, qint64(28));
    QVERIFY(result.unreadable.isEmpty());
    QCOMPARE(result.emptied.size(), 28);
    const QList<Record> after = readAll(db);
    QCOMPARE(after.size(), 28);
    const TableLayout layout = HeaderCodec::layoutOf([&] {
        TableHeader h;
        HeaderCodec::parse(bytesOf(db), &h, nullptr);
        return h;
    }());
    for (int r = 0; r < 28; ++r) {
        int emptied = 0;
        for (int f = 0; f < layout.fields.size(); ++f) {
            const QVariant &value = after.at(r).at(f);
            if (isBlobType(layout.fields.at(f).type) && value.isNull())
                ++emptied; // a memo held whole in its record needs no blob file
            else
                QCOMPARE(value, before.at(r).at(f));
        }
        QVERIFY(emptied >= 1); // the graphic at least
    }
}

QTEST_GUILESS_MAIN(RebuildTest)
#include "tst_paradox_rebuild.moc"
