// The rebuild against pxlib on damaged tables. Tables written by pxlib are
// damaged at random places from a fixed seed (cut short, a block zeroed,
// two blocks swapped, bytes flipped, one bit of the header flipped) and
// rebuilt. For every case:
// - every record of the rebuilt table is a record of the damaged file,
//   whole and in one of its slots: an original record, or the bytes a flip
//   left in an original record's place; none twice;
// - the rebuilt table holds every record pxlib reads from the damaged file
//   that equals an original record;
// - a block the damage did not touch keeps all its records;
// - a refused rebuild leaves the file as it was.
#include "PxlibTables.h"
#include "TestTables.h"

#include <paradox/BlockChain.h>
#include <paradox/Bytes.h>
#include <paradox/HeaderCodec.h>
#include <paradox/Rebuilder.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

#include <map>

using namespace paradox;
using namespace pxlibtables;

namespace {

// 120 bytes a record: 25 records in a 3 KB block, as in the table where a
// zeroed block once cost most of the table.
TableLayout campaignLayout(int keyFields)
{
    TableLayout layout;
    layout.name = QStringLiteral("prova.db");
    layout.keyFieldCount = keyFields;
    layout.fields = {{QStringLiteral("Id"), FieldType::Long, 4},
                     {QStringLiteral("Ragione"), FieldType::Alpha, 40},
                     {QStringLiteral("Giorno"), FieldType::Date, 4},
                     {QStringLiteral("Misura"), FieldType::Number, 8},
                     {QStringLiteral("Citta"), FieldType::Alpha, 30},
                     {QStringLiteral("Quanti"), FieldType::Short, 2},
                     {QStringLiteral("Fatto"), FieldType::Logical, 1},
                     {QStringLiteral("Importo"), FieldType::Currency, 8},
                     {QStringLiteral("Sigla"), FieldType::Alpha, 23}};
    return layout;
}

paradox::Record campaignRecord(int n)
{
    return {n, QStringLiteral("ESERCIZIO %1 DI PROVA").arg(n), QDate(2020, 1, 1).addDays(n % 2000), n * 0.25,
            n % 5 ? QVariant(QStringLiteral("CITTÀ %1").arg(n % 97)) : QVariant(), n % 300, bool(n % 2), n * 1.5,
            QStringLiteral("S%1").arg(n % 13)};
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A table as pxlib wrote it, with where each of its records lies.
struct Pristine {
    QByteArray bytes;
    TableHeader header;
    QList<QByteArray> records;
    QList<qint64> offsets; // of each record in the file
    QList<int> blockOf;    // the block holding each record
    QSet<QByteArray> set;
    int usedHeaderBytes = 0; // up to the last byte that is not zero
};

bool makePristine(const QString &folder, int count, int blockKb, int keyFields, Pristine *p)
{
    const QString path = QDir(folder).filePath(QStringLiteral("pristine.db"));
    QList<paradox::Record> records;
    for (int n = 1; n <= count; ++n)
        records.append(campaignRecord(n));
    if (!writeWithPxlib(path, campaignLayout(keyFields), records, blockKb))
        return false;
    p->bytes = bytesOf(path);
    if (!HeaderCodec::parse(p->bytes, &p->header, nullptr) || p->header.blockSizeKb != blockKb)
        return false;
    QList<ChainIssue> issues;
    const QList<BlockInfo> blocks = BlockChain::walk(p->bytes, p->header, &issues);
    if (!issues.isEmpty())
        return false;
    for (const BlockInfo &block : blocks) {
        for (int r = 0; r < block.records; ++r) {
            const qint64 offset = block.offset + 6 + qint64(r) * p->header.recordSize;
            p->records.append(p->bytes.mid(offset, p->header.recordSize));
            p->offsets.append(offset);
            p->blockOf.append(block.number);
        }
    }
    p->set = QSet<QByteArray>(p->records.begin(), p->records.end());
    for (int i = 0; i < p->header.headerSize; ++i) {
        if (p->bytes.at(i) != 0)
            p->usedHeaderBytes = i + 1;
    }
    return p->records.size() == count && p->set.size() == count;
}

enum class Damage { Cut, ZeroedBlock, SwappedBlocks, FlippedBytes, HeaderBit };

const char *nameOf(Damage kind)
{
    switch (kind) {
    case Damage::Cut: return "cut";
    case Damage::ZeroedBlock: return "zeroed block";
    case Damage::SwappedBlocks: return "swapped blocks";
    case Damage::FlippedBytes: return "flipped bytes";
    case Damage::HeaderBit: return "header bit";
    }
    return "";
}

QByteArray damaged(const Pristine &p, Damage kind, QRandomGenerator &random, QString *what)
{
    QByteArray bytes = p.bytes;
    const TableHeader &h = p.header;
    const int blocks = h.fileBlocks;
    switch (kind) {
    case Damage::Cut: {
        const qint64 at = h.headerSize + random.bounded(qint64(bytes.size() - h.headerSize));
        bytes.truncate(at);
        *what = QStringLiteral("cut at %1 of %2").arg(at).arg(p.bytes.size());
        break;
    }
    case Damage::ZeroedBlock: {
        const int block = 1 + int(random.bounded(blocks));
        bytes.replace(BlockChain::blockOffset(h, block), h.blockSize(), QByteArray(h.blockSize(), '\0'));
        *what = QStringLiteral("block %1 zeroed").arg(block);
        break;
    }
    case Damage::SwappedBlocks: {
        const int a = 1 + int(random.bounded(blocks));
        int b = 1 + int(random.bounded(blocks - 1));
        if (b >= a)
            ++b;
        const QByteArray first = p.bytes.mid(BlockChain::blockOffset(h, a), h.blockSize());
        const QByteArray second = p.bytes.mid(BlockChain::blockOffset(h, b), h.blockSize());
        bytes.replace(BlockChain::blockOffset(h, a), h.blockSize(), second);
        bytes.replace(BlockChain::blockOffset(h, b), h.blockSize(), first);
        *what = QStringLiteral("blocks %1 and %2 swapped").arg(a).arg(b);
        break;
    }
    case Damage::FlippedBytes: {
        const int count = 1 + int(random.bounded(8));
        QStringList at;
        for (int i = 0; i < count; ++i) {
            const qint64 offset = h.headerSize + random.bounded(qint64(bytes.size() - h.headerSize));
            bytes[offset] = char(quint8(bytes.at(offset)) ^ quint8(1 + random.bounded(255)));
            at << QString::number(offset);
        }
        *what = QStringLiteral("bytes flipped at %1").arg(at.join(QLatin1Char(',')));
        break;
    }
    case Damage::HeaderBit: {
        const int offset = int(random.bounded(p.usedHeaderBytes));
        const int bit = int(random.bounded(8));
        bytes[offset] = char(quint8(bytes.at(offset)) ^ (1 << bit));
        *what = QStringLiteral("header bit %1 of byte 0x%2").arg(bit).arg(offset, 0, 16);
        break;
    }
    }
    return bytes;
}

// What one case gave.
struct Outcome {
    bool refused = false;
    bool pxlibFailed = false;
    qint64 kept = 0;          // original records in the rebuilt table
    qint64 keptDamaged = 0;   // records a flip changed, kept from their own slot
    qint64 pxlibKept = 0;     // original records pxlib reads from the damaged file
    qint64 intact = 0;        // original records on blocks the damage left alone
    QString mended;
    QStringList faults;
};

Outcome runCase(const Pristine &p, const QByteArray &bytes, const QString &folder, bool checkIntactBlocks)
{
    Outcome out;
    const QString path = QDir(folder).filePath(QStringLiteral("DANNO.DB"));
    for (const QString &file : QDir(folder).entryList(QDir::Files))
        QFile::remove(QDir(folder).filePath(file));
    if (!writeBytes(path, bytes)) {
        out.faults << QStringLiteral("cannot write the damaged file");
        return out;
    }
    const std::optional<QList<QByteArray>> byPxlib = rawRecordsReadByPxlib(path);
    QSet<QByteArray> pxlibOriginals;
    if (!byPxlib) {
        out.pxlibFailed = true;
    } else {
        for (const QByteArray &record : *byPxlib) {
            if (p.set.contains(record))
                pxlibOriginals.insert(record);
        }
    }
    out.pxlibKept = pxlibOriginals.size();

    // The records on blocks whose bytes are all as written, in their place.
    QSet<QByteArray> onIntactBlocks;
    {
        QHash<int, bool> intactBlock;
        for (qsizetype i = 0; i < p.records.size(); ++i) {
            const int block = p.blockOf.at(i);
            if (!intactBlock.contains(block)) {
                const qint64 offset = BlockChain::blockOffset(p.header, block);
                const qint64 size = p.header.blockSize();
                intactBlock.insert(block, offset + size <= bytes.size()
                                              && std::memcmp(bytes.constData() + offset, p.bytes.constData() + offset, size_t(size)) == 0);
            }
            if (intactBlock.value(block))
                onIntactBlocks.insert(p.records.at(i));
        }
    }
    out.intact = onIntactBlocks.size();

    const RebuildResult result = Rebuilder::rebuild(path);
    out.mended = result.geometryMended;
    if (!result.ok) {
        out.refused = true;
        if (bytesOf(path) != bytes)
            out.faults << QStringLiteral("refused (%1) but the file was changed").arg(result.error);
        if (!pxlibOriginals.isEmpty())
            out.faults << QStringLiteral("refused (%1) where pxlib reads %2 original records").arg(result.error).arg(pxlibOriginals.size());
        return out;
    }

    // What may be in the rebuilt table: originals, and the bytes in each
    // original record's slot of the damaged file (a flip in a text).
    QSet<QByteArray> inTheirSlots;
    for (const qint64 offset : p.offsets) {
        if (offset + p.header.recordSize <= bytes.size())
            inTheirSlots.insert(bytes.mid(offset, p.header.recordSize));
    }
    Table rebuilt;
    if (!rebuilt.open(path)) {
        out.faults << QStringLiteral("the rebuilt table does not open: %1").arg(rebuilt.errorString());
        return out;
    }
    QSet<QByteArray> seen;
    rebuilt.forEachRawRecord([&](const char *raw) {
        const QByteArray record(raw, rebuilt.header().recordSize);
        if (seen.contains(record))
            out.faults << QStringLiteral("a record written twice");
        seen.insert(record);
        if (p.set.contains(record))
            ++out.kept;
        else if (inTheirSlots.contains(record))
            ++out.keptDamaged;
        else if (out.faults.size() < 5)
            out.faults << QStringLiteral("a record that is not in the file: %1").arg(QString::fromLatin1(record.left(48).toHex()));
        return true;
    });
    if (result.recordsWritten != qint64(seen.size()))
        out.faults << QStringLiteral("%1 records said written, %2 in the table").arg(result.recordsWritten).arg(seen.size());
    QStringList missedByUs;
    for (const QByteArray &record : std::as_const(pxlibOriginals)) {
        if (!seen.contains(record)) {
            const qsizetype at = p.records.indexOf(record);
            missedByUs << QStringLiteral("%1 at %2").arg(at).arg(p.offsets.at(at));
        }
    }
    if (!missedByUs.isEmpty())
        out.faults << QStringLiteral("%1 original records pxlib reads are not in the rebuilt table (record, offset: %2)")
                          .arg(missedByUs.size())
                          .arg(missedByUs.join(QStringLiteral("; ")));
    if (checkIntactBlocks) {
        qint64 lost = 0;
        for (const QByteArray &record : std::as_const(onIntactBlocks))
            lost += seen.contains(record) ? 0 : 1;
        if (lost > 0)
            out.faults << QStringLiteral("%1 records of untouched blocks lost").arg(lost);
    }
    return out;
}

// The rebuild syncs every file it writes; hundreds of cases of syncs to a
// disk take most of a minute, so the cases run in memory when the system
// has a folder there.
QString workTemplate()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/paradox-danni-XXXXXX")
                                                              : QDir::tempPath() + QStringLiteral("/paradox-danni-XXXXXX");
}

struct Tally {
    int cases = 0;
    int refused = 0;
    int pxlibFailed = 0;
    int mended = 0;
    qint64 kept = 0;
    qint64 keptDamaged = 0;
    qint64 pxlibKept = 0;
    qint64 intact = 0;
    qint64 original = 0;
    qint64 ms = 0;
};

} // namespace

class DamageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PX_boot(); }
    void cleanupTestCase() { PX_shutdown(); }
    void randomDamageAgainstPxlib_data();
    void randomDamageAgainstPxlib();
    void zeroedBlockCostsOnlyItsRecords();
    void cutTableKeepsWhatLiesBeforeTheCut();
};

void DamageTest::randomDamageAgainstPxlib_data()
{
    QTest::addColumn<int>("blockKb");
    QTest::addColumn<int>("keyFields");
    QTest::addColumn<int>("records");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("1 KB blocks") << 1 << 0 << 400 << 1001u;
    QTest::newRow("2 KB blocks, keyed") << 2 << 1 << 400 << 2002u;
    QTest::newRow("3 KB blocks") << 3 << 0 << 600 << 3003u;
    QTest::newRow("4 KB blocks") << 4 << 0 << 600 << 4004u;
}

void DamageTest::randomDamageAgainstPxlib()
{
    QFETCH(int, blockKb);
    QFETCH(int, keyFields);
    QFETCH(int, records);
    QFETCH(quint32, seed);
    constexpr int kCasesPerKind = 15;
    QTemporaryDir dir(workTemplate());
    Pristine pristine;
    QVERIFY(makePristine(dir.path(), records, blockKb, keyFields, &pristine));
    // pxlib reads its own table whole: the reference holds on sound input.
    const std::optional<QList<QByteArray>> whole = rawRecordsReadByPxlib(QDir(dir.path()).filePath("pristine.db"));
    QVERIFY(whole);
    QCOMPARE(whole->size(), records);

    QRandomGenerator random(seed);
    const QString work = dir.filePath(QStringLiteral("caso"));
    QVERIFY(QDir().mkpath(work));
    std::map<Damage, Tally> tallies;
    QStringList faults;
    for (Damage kind : {Damage::Cut, Damage::ZeroedBlock, Damage::SwappedBlocks, Damage::FlippedBytes, Damage::HeaderBit}) {
        Tally &t = tallies[kind];
        QElapsedTimer clock;
        clock.start();
        for (int c = 0; c < kCasesPerKind; ++c) {
            QString what;
            const QByteArray bytes = damaged(pristine, kind, random, &what);
            // A flipped header bit may move every block: which blocks are
            // "untouched" is then a matter of the geometry read.
            const Outcome o = runCase(pristine, bytes, work, kind != Damage::HeaderBit);
            ++t.cases;
            t.refused += o.refused ? 1 : 0;
            t.pxlibFailed += o.pxlibFailed ? 1 : 0;
            t.mended += o.mended.isEmpty() ? 0 : 1;
            t.kept += o.kept;
            t.keptDamaged += o.keptDamaged;
            t.pxlibKept += o.pxlibKept;
            t.intact += o.intact;
            t.original += records;
            for (const QString &fault : o.faults)
                faults << QStringLiteral("%1 (%2): %3").arg(QString::fromLatin1(nameOf(kind)), what, fault);
        }
        t.ms = clock.elapsed();
    }
    for (const auto &[kind, t] : tallies) {
        qInfo("%s, %d KB blocks: %d cases, %lld of %lld original records kept (%lld more kept as a flip left them), "
              "pxlib reads %lld of them intact, %lld on untouched blocks; %d refused, %d headers mended, %d pxlib crashes or hangs; %lld ms",
              nameOf(kind), blockKb, t.cases, t.kept, t.original, t.keptDamaged, t.pxlibKept, t.intact, t.refused, t.mended,
              t.pxlibFailed, t.ms);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 20).join(QLatin1Char('\n'))));
}

// 3,000 records, a 2,048-byte header and 3 KB blocks, as pxlib writes them:
// one zeroed block in the middle costs its 25 records and nothing else, and
// the header's geometry is kept.
void DamageTest::zeroedBlockCostsOnlyItsRecords()
{
    QTemporaryDir dir;
    Pristine pristine;
    QVERIFY(makePristine(dir.path(), 3000, 3, 0, &pristine));
    QCOMPARE(pristine.header.headerSize, 2048);
    QCOMPARE(pristine.header.recordsPerBlock(), 25);
    QByteArray bytes = pristine.bytes;
    const int block = 61;
    bytes.replace(BlockChain::blockOffset(pristine.header, block), pristine.header.blockSize(),
                  QByteArray(pristine.header.blockSize(), '\0'));
    const QString work = dir.filePath(QStringLiteral("caso"));
    QVERIFY(QDir().mkpath(work));
    const Outcome o = runCase(pristine, bytes, work, true);
    QVERIFY2(o.faults.isEmpty(), qPrintable(o.faults.join(QLatin1Char('\n'))));
    QVERIFY(!o.refused);
    QCOMPARE(o.kept, qint64(2975));
    QCOMPARE(o.keptDamaged, qint64(0));
    QVERIFY2(o.mended.isEmpty(), qPrintable(o.mended));
    qInfo("zeroed block of 3,000 records: %lld kept, pxlib reads %lld intact", o.kept, o.pxlibKept);

    // The lost block is named, with why.
    QVERIFY(writeBytes(QDir(work).filePath(QStringLiteral("DANNO.DB")), bytes));
    const RebuildResult result = Rebuilder::rebuild(QDir(work).filePath(QStringLiteral("DANNO.DB")));
    QVERIFY(result.ok);
    QCOMPARE(result.lostBlocks.size(), 1);
    QCOMPARE(result.lostBlocks.first().block, block);
    QVERIFY2(result.lostBlocks.first().reason.contains(QStringLiteral("azzerato")), qPrintable(result.lostBlocks.first().reason));
}

// The same table cut at 60% of its length: every block wholly before the
// cut keeps its records (at least all that pxlib still reads), and the
// records are taken in their slots, not under another geometry.
void DamageTest::cutTableKeepsWhatLiesBeforeTheCut()
{
    QTemporaryDir dir;
    Pristine pristine;
    QVERIFY(makePristine(dir.path(), 3000, 3, 0, &pristine));
    const QByteArray bytes = pristine.bytes.left(pristine.bytes.size() * 6 / 10);
    const QString work = dir.filePath(QStringLiteral("caso"));
    QVERIFY(QDir().mkpath(work));
    const Outcome o = runCase(pristine, bytes, work, true);
    QVERIFY2(o.faults.isEmpty(), qPrintable(o.faults.join(QLatin1Char('\n'))));
    QVERIFY(!o.refused);
    QVERIFY2(o.mended.isEmpty(), qPrintable(o.mended));
    QVERIFY(o.kept >= o.pxlibKept);
    QVERIFY(o.kept >= o.intact);
    // Whole records before the cut, block by block.
    qint64 before = 0;
    for (const qint64 offset : pristine.offsets)
        before += offset + pristine.header.recordSize <= bytes.size() ? 1 : 0;
    QCOMPARE(o.kept, before);
    qInfo("cut at 60%% of 3,000 records: %lld kept, pxlib reads %lld intact, %lld on whole blocks", o.kept, o.pxlibKept, o.intact);
}

QTEST_GUILESS_MAIN(DamageTest)
#include "tst_paradox_damage.moc"
