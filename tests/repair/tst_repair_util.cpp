// The table-utility layer and the repair component on tables the tests
// damage themselves: Paradox tables through the codec, checked with pxlib,
// and an SQLite archive with a page of garbage.
#include "RepairTestSupport.h"

#include "BDEUtil.h"
#include "TableList.h"
#include "TableUtil.h"
#include "lsTableRepair.h"

#include <paradox/BlockChain.h>
#include <paradox/HeaderCodec.h>
#include <paradox/Table.h>
#include <paradox/TableFiles.h>
#include <paradox/Verifier.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QProgressBar>
#include <QSettings>
#include <QtTest>

#include <algorithm>

extern "C" {
#include <paradox.h>
}

using namespace repairtest;

namespace {

// An error handler that does nothing. It is handed to PX_new2 so that pxlib's messages about a
// table it cannot read print nothing and do not fill the test output.
void silence(pxdoc_t *, int, const char *, void *) {}

// Ids as pxlib, written by other hands, reads them; -1 when it cannot open the table.
QList<int> idsByPxlib(const QString &path)
{
    pxdoc_t *doc = PX_new2(silence, nullptr, nullptr, nullptr);
    // When pxlib cannot open the file, the function returns a list holding only -1. Real ids run
    // from 1 to count, so the later comparison with our own ids fails and names the table as
    // unreadable to pxlib.
    if (PX_open_file(doc, path.toLocal8Bit().constData()) < 0) {
        PX_delete(doc);
        return {-1};
    }
    QList<int> ids;
    const int count = PX_get_num_records(doc);
    // The buffer is sized from the header's record size, so each PX_get_record fills one whole
    // record.
    QByteArray raw(PX_get_recordsize(doc), '\0');
    for (int r = 0; r < count; ++r) {
        // Reading stops at the first record pxlib cannot fetch. Any records after it are left out,
        // and the comparison then shows them as missing.
        if (!PX_get_record(doc, r, raw.data()))
            break;
        long id = 0;
        // Decodes 4 bytes at the start of the record, which is the table's first field, the id.
        // Only a positive return adds the value, so records whose id pxlib reports as empty are
        // skipped.
        if (PX_get_data_long(doc, raw.data(), 4, &id) > 0)
            ids.append(int(id));
    }
    PX_close(doc);
    PX_delete(doc);
    return ids;
}

// The one dated folder the run's backups went to under folder.
QStringList backupFolders(const QString &folder)
{
    // Lists only folders matching backup-*, sorted by name. Callers check the count themselves,
    // and rely on this order to tell a first backup from a later one whose name extends it.
    return QDir(folder).entryList({QStringLiteral("backup-*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// A QtTest suite: each private slot is one test, and each _data slot supplies the rows for the
// test of the same name.
class RepairUtilTest : public QObject
{
    Q_OBJECT

private slots:
    void damagedTableIsRebuilt_data();
    void damagedTableIsRebuilt();
    void lostBlockIsNamedAndCountedTruly();
    void headerWithOneFlippedBitIsMended();
    void tableWithoutStructureIsNotRebuilt();
    void everyTableKeepsItsOwnBackup();
    void progressReportMovesItsBar_data();
    void progressReportMovesItsBar();
    void repairReportsEveryPhase();
    void destroyedBarIsForgotten();
    void missingTableStopsTheRun();
    void layerRefusesWhatItCannotDo();
    void fullTablePath_data();
    void fullTablePath();
    void archiveWithCorruptPageIsRebuilt();
    void cleanArchiveIsRebuiltWhole();
};

// Each row names a kind of damage, whether the table gets a primary index, and the least level
// TUVerifyTable must report. The stale-index row is keyed only, because the damage there is to the
// index.
void RepairUtilTest::damagedTableIsRebuilt_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<int>("minimumLevel");
    QTest::newRow("truncated") << "truncated" << false << int(TU_VERIFY_DATA);
    QTest::newRow("truncated, keyed") << "truncated" << true << int(TU_VERIFY_DATA);
    QTest::newRow("block chain loops") << "loop" << false << int(TU_VERIFY_DATA);
    QTest::newRow("wrong record count") << "count" << false << int(TU_VERIFY_DATA);
    QTest::newRow("wrong record count, keyed") << "count" << true << int(TU_VERIFY_DATA);
    QTest::newRow("stale primary index") << "stale index" << true << int(TU_VERIFY_INDEX);
}

void RepairUtilTest::damagedTableIsRebuilt()
{
    QFETCH(QString, damage);
    QFETCH(bool, keyed);
    QFETCH(int, minimumLevel);
    // 200 records spread over several blocks, so damage to one part of the file cannot reach all
    // of them.
    const int count = 200;
    QTemporaryDir dir;
    const QString db = makeTable(dir.path(), QStringLiteral("MOV.DB"), count, keyed);
    // damage returns the ids it may have destroyed. Only these may be missing after the repair;
    // every other id must survive.
    const QSet<int> mayBeLost = repairtest::damage(db, damage, count);
    // The damaged bytes are kept so the backup can later be compared with them byte for byte.
    const QByteArray damaged = fileBytes(db);
    // Precondition: the verifier must see the damage. Without this check, a damage that changed
    // nothing would let the test pass without testing the repair.
    QVERIFY(!paradox::Verifier::verifyFile(db).isClean());

    hTUses session = 0;
    QCOMPARE(TUInit(&session), TUStatus(TU_OK));
    quint16 level = 0;
    // The level is an out parameter. The call itself must succeed on a damaged table; the level is
    // what reports the damage.
    QCOMPARE(TUVerifyTable(session, db.toLocal8Bit().constData(), "PARADOX", nullptr, nullptr, 0, &level), TUStatus(TU_OK));
    QVERIFY2(level >= minimumLevel, qPrintable(QString::number(level)));
    QCOMPARE(TUExit(session), TUStatus(TU_OK));

    TlsTableRepair repair;
    repair.setDatabaseName(dir.path());
    repair.setTableName(QStringLiteral("MOV.DB"));
    QVERIFY(repair.Repair());

    const paradox::VerifyReport after = paradox::Verifier::verifyFile(db);
    QStringList problems;
    for (const paradox::Problem &p : after.problems)
        problems << p.toString();
    QVERIFY2(after.isClean(), qPrintable(problems.join('\n')));

    // Every record that damage could not reach is there, once, unchanged.
    const QList<int> ids = idsOf(db);
    QVERIFY(!ids.isEmpty());
    // A duplicate id would make the set smaller than the list, so equal sizes mean each record
    // appears once.
    QCOMPARE(QSet<int>(ids.begin(), ids.end()).size(), ids.size());
    for (int id = 1; id <= count; ++id) {
        if (!mayBeLost.contains(id))
            QVERIFY2(ids.contains(id), qPrintable(QStringLiteral("record %1 lost").arg(id)));
    }
    // No id outside 1..count, so the rebuild invented no records.
    for (int id : ids)
        QVERIFY(id >= 1 && id <= count);

    // pxlib reads the same records.
    QList<int> byPxlib = idsByPxlib(db);
    QList<int> ours = ids;
    // Both lists are sorted first, because the two readers may return the records in different
    // orders.
    std::sort(byPxlib.begin(), byPxlib.end());
    std::sort(ours.begin(), ours.end());
    QCOMPARE(byPxlib, ours);

    // The damaged original is kept, under its own name, out of the list.
    const QStringList folders = backupFolders(dir.path());
    QCOMPARE(folders.size(), 1);
    QCOMPARE(fileBytes(QDir(dir.filePath(folders.first())).filePath(QStringLiteral("MOV.DB"))), damaged);
    // Only MOV.DB is listed. The copy in the backup subfolder is not taken for a second table.
    QCOMPARE(TableList::find(dir.path()), QStringList{QStringLiteral("MOV.DB")});
}

// A zeroed block costs its own records and no other; the count says how
// many of how many, the problem table names the block and why, and the
// message says where the damaged table is kept (the lost records are not
// "gone": they are unreadable in a copy that is still there).
void RepairUtilTest::lostBlockIsNamedAndCountedTruly()
{
    const int count = 200;
    QTemporaryDir dir;
    const QString db = makeTable(dir.path(), QStringLiteral("MOV.DB"), count, false);
    QByteArray bytes = fileBytes(db);
    paradox::TableHeader h;
    QVERIFY(paradox::HeaderCodec::parse(bytes, &h, nullptr));
    // How many records fill one block. If it were 50, ids 51 to 100 would sit in block 2, and
    // zeroing that block would leave 150 of 200.
    const int perBlock = h.recordsPerBlock();
    // At least three blocks, so the zeroed block 2 has blocks on both sides and the chain must be
    // followed past it.
    QVERIFY(h.fileBlocks >= 3);
    const int zeroed = 2;
    bytes.replace(paradox::BlockChain::blockOffset(h, zeroed), h.blockSize(), QByteArray(h.blockSize(), '\0'));
    QVERIFY(setFileBytes(db, bytes));

    TlsTableRepair repair;
    repair.setDatabaseName(dir.path());
    repair.setTableName(QStringLiteral("MOV.DB"));
    QVERIFY(repair.Repair());
    const TlsTableRepair::Outcome &o = repair.LastOutcome();
    // The block is expected to be full, so exactly perBlock records are lost and the rest are
    // kept.
    QCOMPARE(o.kept, qint64(count - perBlock));
    QCOMPARE(o.total, qint64(count));
    // The total is exact, not a lower bound, because the header's record count still reads 200.
    QVERIFY(!o.totalIsLowerBound);
    const QString text = repair.OutcomeText();
    QVERIFY2(text.contains(QStringLiteral("%1 record recuperati su %2").arg(count - perBlock).arg(count)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("MOV_PROBLEM.DB")) && text.contains(QStringLiteral("la tabella danneggiata è conservata in")),
             qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("non sono più nel file")), qPrintable(text));

    const QStringList folders = backupFolders(dir.path());
    QCOMPARE(folders.size(), 1);
    paradox::Table problems;
    // The problem table is written into the backup folder, next to the damaged copy, not into the
    // table folder.
    QVERIFY(problems.open(QDir(dir.filePath(folders.first())).filePath(QStringLiteral("MOV_PROBLEM.DB"))));
    QList<paradox::Record> rows;
    QVERIFY(problems.readAll(&rows));
    QCOMPARE(rows.size(), 1);
    // Field 0 holds the block number, and field 2 holds the text that names the block and says it
    // was zeroed.
    QCOMPARE(rows.first().at(0).toInt(), zeroed);
    QVERIFY2(rows.first().at(2).toString().contains(QStringLiteral("blocco %1 azzerato").arg(zeroed)), qPrintable(rows.first().at(2).toString()));

    // Every record of the other blocks is there.
    const QList<int> ids = idsOf(db);
    QCOMPARE(ids.size(), count - perBlock);
    for (int id = 1; id <= count; ++id) {
        // Blocks are numbered from 1 here. With 50 per block, id 50 gives 49/50+1 = 1 and id 51
        // gives 50/50+1 = 2.
        const int block = (id - 1) / perBlock + 1;
        QCOMPARE(ids.contains(id), block != zeroed);
    }
}

// One bit of the first field's type code flipped: the header no longer
// parses, but flipping it back makes every block and record of the table
// consistent, so the table is described and rebuilt whole, and the message
// says what was put right.
void RepairUtilTest::headerWithOneFlippedBitIsMended()
{
    const int count = 200;
    QTemporaryDir dir;
    const QString db = makeTable(dir.path(), QStringLiteral("MOV.DB"), count, false);
    QByteArray bytes = fileBytes(db);
    constexpr int kFirstFieldType = 0x78; // after the data header of a level 7 table
    // Precondition: the byte at that offset really is the Long type code of the id field, so the
    // flip below hits a field type and nothing else.
    QCOMPARE(int(bytes.at(kFirstFieldType)), int(paradox::FieldType::Long));
    bytes[kFirstFieldType] = char(bytes.at(kFirstFieldType) ^ 0x20); // a type code no Paradox has
    QVERIFY(setFileBytes(db, bytes));
    paradox::TableHeader h;
    // The header no longer parses on its own. The repair therefore has to mend it first, rather
    // than just read it.
    QVERIFY(!paradox::HeaderCodec::parse(bytes, &h, nullptr));

    TlsTableRepair repair;
    repair.setDatabaseName(dir.path());
    repair.setTableName(QStringLiteral("MOV.DB"));
    QVERIFY(repair.Repair());
    const TlsTableRepair::Outcome &o = repair.LastOutcome();
    QCOMPARE(o.kept, qint64(count));
    QCOMPARE(o.total, qint64(count));
    // mended reports what was put right, and here it must name the header ("intestazione").
    QVERIFY2(o.mended.contains(QStringLiteral("intestazione")), qPrintable(o.mended));
    QList<int> ids = idsOf(db);
    // After sorting, the ids must be exactly 1..200, each at index id-1, so no record was lost or
    // doubled.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids.size(), count);
    for (int id = 1; id <= count; ++id)
        QCOMPARE(ids.at(id - 1), id);
}

void RepairUtilTest::tableWithoutStructureIsNotRebuilt()
{
    QTemporaryDir dir;
    const QString db = makeTable(dir.path(), QStringLiteral("rotto.DB"), 50, false);
    damage(db, QStringLiteral("garbage header"), 50);
    const QByteArray before = fileBytes(db);
    TlsTableRepair repair;
    repair.setDatabaseName(dir.path());
    repair.setTableName(QStringLiteral("rotto.DB"));
    // A table whose structure cannot be read is refused, and the check after it shows its file is
    // left byte for byte as it was.
    QVERIFY(!repair.Repair());
    QCOMPARE(fileBytes(db), before);
}

void RepairUtilTest::everyTableKeepsItsOwnBackup()
{
    QTemporaryDir dir;
    // MOV.DB is keyed, so it also has a .PX companion, which must go into the backup together with
    // the table.
    const QString mov = makeTable(dir.path(), QStringLiteral("MOV.DB"), 60, true);
    const QString art = makeTable(dir.path(), QStringLiteral("articoli.DB"), 40, false);
    damage(mov, QStringLiteral("count"), 60);
    const QByteArray movBefore = fileBytes(mov);
    const QByteArray pxBefore = fileBytes(paradox::TableFiles::companion(mov, ".PX"));
    // articoli.DB is not damaged, but it is repaired too, so its backup must match it unchanged.
    const QByteArray artBefore = fileBytes(art);

    TlsTableRepair repair;
    repair.setDatabaseName(dir.path());
    for (const QString &name : {QStringLiteral("MOV.DB"), QStringLiteral("articoli.DB")}) {
        repair.setTableName(name);
        QVERIFY(repair.Repair());
    }
    // The bytes of the first rebuild. The third repair must back up these bytes, not the damaged
    // originals.
    const QByteArray movRebuilt = fileBytes(mov);
    // The same table again in the same run: the first backup stays.
    repair.setTableName(QStringLiteral("MOV.DB"));
    QVERIFY(repair.Repair());

    const QStringList folders = backupFolders(dir.path());
    // Two folders: the run's first backups, and a second one made when the same table is repaired
    // again. The second does not overwrite the first.
    QCOMPARE(folders.size(), 2);
    const QDir first(dir.filePath(folders.at(0)));
    const QDir second(dir.filePath(folders.at(1)));
    // The second folder's name extends the first's, so sorting by name puts it second.
    QVERIFY(second.dirName().startsWith(first.dirName()));
    QCOMPARE(fileBytes(first.filePath("MOV.DB")), movBefore);
    QCOMPARE(fileBytes(first.filePath("MOV.PX")), pxBefore);
    QCOMPARE(fileBytes(first.filePath("articoli.DB")), artBefore);
    QCOMPARE(fileBytes(second.filePath("MOV.DB")), movRebuilt);
    // No backup is left in the table folder under the name passed to the utility as a backup
    // table, and no .bak file is left beside the table.
    QVERIFY(!QFileInfo::exists(dir.filePath("Backup.Db")));
    QVERIFY(!QFileInfo::exists(mov + ".bak"));
}

void RepairUtilTest::progressReportMovesItsBar_data()
{
    // Byte 263 of the report picks the phase, byte 0 carries the percent, and bar gives the index
    // of the bar expected to move.
    QTest::addColumn<int>("byte263");
    QTest::addColumn<int>("byte260");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("bar"); // 0 header ... 3 rebuild, -1 none
    QTest::newRow("header") << 0 << 0 << 40 << 0;
    QTest::newRow("index") << 1 << 0 << 55 << 1;
    QTest::newRow("data") << 2 << 0 << 70 << 2;
    // Phase code 8, not 3, selects the rebuild bar. Codes 3 and 255 move no bar and raise no
    // event.
    QTest::newRow("rebuild") << 8 << 0 << 85 << 3;
    QTest::newRow("unknown phase 3") << 3 << 0 << 90 << -1;
    QTest::newRow("unknown phase 255") << 255 << 0 << 90 << -1;
    // A nonzero byte 260 with byte 263 at zero still selects the header bar, so only byte 263
    // decides the phase.
    QTest::newRow("only the high byte counts") << 0 << 8 << 33 << 0;
}

void RepairUtilTest::progressReportMovesItsBar()
{
    QFETCH(int, byte263);
    QFETCH(int, byte260);
    QFETCH(int, percent);
    QFETCH(int, bar);
    QProgressBar bars[4];
    TlsTableRepair repair;
    repair.setProgressHeader(&bars[0]);
    repair.setProgressIndex(&bars[1]);
    repair.setProgressData(&bars[2]);
    repair.setProgressBuild(&bars[3]);
    QList<QPair<int, int>> events;
    repair.setOnProgress([&](QObject *sender, int type, int position) {
        // The repair object passes itself as the sender of each progress event.
        QCOMPARE(sender, &repair);
        events.append({type, position});
    });
    // Every bar starts at 0, so the check below can expect 0 on each bar the report did not move.
    for (QProgressBar &b : bars)
        b.setValue(0);
    quint8 report[kProgressReportSize] = {};
    report[0] = quint8(percent);
    report[260] = quint8(byte260);
    report[263] = quint8(byte263);
    // The callback gets the repair object's address as its client data and finds the bars through
    // it. It returns 0 whether or not a bar moved.
    QCOMPARE(TlsTableRepair::ProgressCallBack(cbGENPROGRESS, reinterpret_cast<quintptr>(&repair), report), quint16(0));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(bars[i].value(), i == bar ? percent : 0);
    if (bar < 0)
        QVERIFY(events.isEmpty());
    else
        QCOMPARE(events, (QList<QPair<int, int>>{{bar + 1, percent}}));
    // Another callback type is not a progress report.
    report[0] = 99;
    // Type 22 is not cbGENPROGRESS. Even with the percent set to 99, every bar keeps the value it
    // had.
    TlsTableRepair::ProgressCallBack(22, reinterpret_cast<quintptr>(&repair), report);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(bars[i].value(), i == bar ? percent : 0);
}

// A real repair of an undamaged keyed table must report each of the four phases up to 100 and
// leave every bar full.
void RepairUtilTest::repairReportsEveryPhase()
{
    QTemporaryDir dir;
    makeTable(dir.path(), QStringLiteral("MOV.DB"), 100, true);
    QProgressBar bars[4];
    TlsTableRepair repair;
    repair.setProgressHeader(&bars[0]);
    repair.setProgressIndex(&bars[1]);
    repair.setProgressData(&bars[2]);
    repair.setProgressBuild(&bars[3]);
    QSet<int> finished;
    repair.setOnProgress([&](QObject *, int type, int position) {
        // No report may fall outside 0..100, even in the middle of a phase.
        QVERIFY(position >= 0 && position <= 100);
        if (position == 100)
            finished.insert(type);
    });
    repair.setDatabaseName(dir.path());
    repair.setTableName(QStringLiteral("MOV.DB"));
    QVERIFY(repair.Repair());
    QCOMPARE(finished, (QSet<int>{1, 2, 3, 4}));
    for (QProgressBar &b : bars)
        QCOMPARE(b.value(), 100);
}

void RepairUtilTest::destroyedBarIsForgotten()
{
    TlsTableRepair repair;
    auto *bar = new QProgressBar;
    repair.setProgressBuild(bar);
    QCOMPARE(repair.ProgressBuild(), bar);
    delete bar;
    // Once deleted, the bar is no longer returned, so the repair keeps no dangling pointer to it.
    QCOMPARE(repair.ProgressBuild(), nullptr);
    quint8 report[kProgressReportSize] = {};
    report[0] = 50;
    report[263] = TU_PHASE_REBUILD;
    // A rebuild-phase report with no bar set must still return 0 without touching anything.
    QCOMPARE(TlsTableRepair::ProgressCallBack(cbGENPROGRESS, reinterpret_cast<quintptr>(&repair), report), quint16(0));
}

void RepairUtilTest::missingTableStopsTheRun()
{
    QTemporaryDir dir;
    TlsTableRepair repair;
    repair.setDatabaseName(dir.path());
    repair.setTableName(QStringLiteral("MANCA.DB"));
    bool thrown = false;
    try {
        repair.Repair();
    } catch (const EDBEngineError &e) {
        thrown = true;
        // A missing table ends the run with an exception, not a false return. Its status is
        // TU_ERR_NOSUCHTABLE and its message names the table.
        QCOMPARE(e.status(), TUStatus(TU_ERR_NOSUCHTABLE));
        QVERIFY2(e.message().contains(QStringLiteral("MANCA.DB")), qPrintable(e.message()));
    }
    QVERIFY(thrown);
    // The callback was unregistered on the way out: registering again with
    // a bad buffer is refused for the buffer, not because one is in place.
    QCOMPARE(TURegisterCallBack(cbGENPROGRESS, 0, 0, nullptr, nullptr), TUStatus(TU_OK));
}

void RepairUtilTest::layerRefusesWhatItCannotDo()
{
    quint8 buffer[kProgressReportSize] = {};
    auto callback = [](quint16, quintptr, void *) -> quint16 { return 0; };
    QCOMPARE(TUExit(0xFFFF), TUStatus(TU_ERR_NOSESSION));
    // Only cbGENPROGRESS is accepted; type 22 is refused.
    QCOMPARE(TURegisterCallBack(22, 1, kProgressReportSize, buffer, callback), TUStatus(TU_ERR_CALLBACK));
    // A 100-byte buffer is refused. Progress reports are read up to byte 263, so the buffer must
    // be at least kProgressReportSize long.
    QCOMPARE(TURegisterCallBack(cbGENPROGRESS, 1, 100, buffer, callback), TUStatus(TU_ERR_CALLBACK));
    // A null buffer and null callback with the progress type succeed, which unregisters the
    // callback.
    QCOMPARE(TURegisterCallBack(cbGENPROGRESS, 0, 0, nullptr, nullptr), TUStatus(TU_OK));

    QTemporaryDir dir;
    const QByteArray db = makeTable(dir.path(), QStringLiteral("T.DB"), 5, true).toLocal8Bit();
    hTUses s = 0;
    QCOMPARE(TUInit(&s), TUStatus(TU_OK));
    quint16 c[7] = {};
    // The seven counts come back in order. The first is the field count and the second the index
    // count of the table that makeTable built.
    QCOMPARE(TUGetCRTblDescCount(s, db.constData(), &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6]), TUStatus(TU_OK));
    QCOMPARE(c[0], quint16(3));
    QCOMPARE(c[1], quint16(1)); // the primary index
    FLDDesc fields[4];
    IDXDesc indexes[1];
    CRTblDesc desc {};
    // The descriptor must name exactly as many fields as the table has. Two of three is refused,
    // and three is accepted.
    desc.iFldCount = 2; // one field short
    desc.pfldDesc = fields;
    desc.iIdxCount = 1;
    desc.pidxDesc = indexes;
    QCOMPARE(TUFillCRTblDesc(s, &desc, db.constData(), nullptr), TUStatus(TU_ERR_DESCMISMATCH));
    desc.iFldCount = 3;
    QCOMPARE(TUFillCRTblDesc(s, &desc, db.constData(), nullptr), TUStatus(TU_OK));
    QCOMPARE(QByteArray(fields[1].szName), QByteArray("Nome"));
    QCOMPARE(indexes[0].iFldsInKey, quint16(1));
    // A descriptor of other fields would be a restructure: refused, table untouched.
    const QByteArray before = fileBytes(QString::fromLocal8Bit(db));
    // Changing one field's type would restructure the table. The rebuild is refused before any
    // byte of the table changes.
    fields[2].iFldType = 1;
    QCOMPARE(TURebuildTable(s, db.constData(), "PARADOX", "Backup.Db", "KEYVIOL.DB", "PROBLEM.DB", &desc),
             TUStatus(TU_ERR_DESCMISMATCH));
    QCOMPARE(fileBytes(QString::fromLocal8Bit(db)), before);
    // Only the PARADOX driver name is accepted; DBASE is an invalid parameter.
    QCOMPARE(TUVerifyTable(s, db.constData(), "DBASE", nullptr, nullptr, 0, c), TUStatus(TU_ERR_INVALIDPARAM));
    QCOMPARE(TUExit(s), TUStatus(TU_OK));
    // After TUExit the handle is gone, so a second exit finds no session.
    QCOMPARE(TUExit(s), TUStatus(TU_ERR_NOSESSION));
    QVERIFY(TUErrorText(TU_ERR_NOSESSION).contains(QStringLiteral("(1)")));
}

void RepairUtilTest::fullTablePath_data()
{
    QTest::addColumn<QString>("databaseName");
    QTest::addColumn<QString>("expected");
    // A folder name is joined to the table name with one separator.
    QTest::newRow("folder") << "/dati/2024" << QDir::toNativeSeparators("/dati/2024/MOV.DB");
    // A trailing separator is not doubled.
    QTest::newRow("folder with a trailing separator") << "/dati/" << QDir::toNativeSeparators("/dati/MOV.DB");
    QTest::newRow("drive") << "C:\\dati" << QDir::toNativeSeparators("C:/dati/MOV.DB");
    // An empty database name still gives a path, rooted at the separator.
    QTest::newRow("empty") << "" << QDir::toNativeSeparators("/MOV.DB");
    // A name that is not a folder is looked up in the Alias group of the alias file and replaced
    // by the path found there.
    QTest::newRow("alias") << "ARCHIVI" << QDir::toNativeSeparators("/srv/archivi/MOV.DB");
}

void RepairUtilTest::fullTablePath()
{
    QFETCH(QString, databaseName);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString ini = dir.filePath("prova.INI");
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue("Alias/ARCHIVI", "/srv/archivi");
    }
    TlsTableRepair repair;
    repair.setAliasFile(ini);
    repair.setDatabaseName(databaseName);
    repair.setTableName(QStringLiteral("MOV.DB"));
    QCOMPARE(repair.FullTablePath(), expected);
}

void RepairUtilTest::archiveWithCorruptPageIsRebuilt()
{
    QTemporaryDir dir;
    const QString path = makeArchive(dir.path(), QStringLiteral("archivio.db"));
    // Returns the ids of the rows stored on the corrupted page. Some must be lost, but fewer than
    // 500, so most of the 5000 rows stay readable.
    const QSet<qint64> lost = corruptArchivePage(path, 2500);
    QVERIFY(!lost.isEmpty());
    QVERIFY(lost.size() < 500);
    const QByteArray damaged = fileBytes(path);

    hTUses s = 0;
    QCOMPARE(TUInit(&s), TUStatus(TU_OK));
    quint16 level = 0;
    // The driver name is PARADOX even for the SQLite archive, and the verify must still report
    // data damage.
    QCOMPARE(TUVerifyTable(s, path.toLocal8Bit().constData(), "PARADOX", nullptr, nullptr, 0, &level), TUStatus(TU_OK));
    QVERIFY(level >= TU_VERIFY_DATA);
    QCOMPARE(TUExit(s), TUStatus(TU_OK));

    TlsTableRepair repair;
    repair.setDatabaseName(dir.path());
    repair.setTableName(QStringLiteral("archivio.db"));
    QVERIFY2(repair.Repair(), qPrintable(TUErrorText(TU_ERR_REBUILD)));

    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    QCOMPARE(QString::fromStdString(db.execAndGet("PRAGMA integrity_check").getString()), QStringLiteral("ok"));
    // The rebuild keeps the archive's user_version, WAL journal mode, the misure_nome index and
    // the rows of the small table piccola.
    QCOMPARE(db.execAndGet("PRAGMA user_version").getInt(), 7);
    QCOMPARE(QString::fromStdString(db.execAndGet("PRAGMA journal_mode").getString()), QStringLiteral("wal"));
    QCOMPARE(db.execAndGet("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='misure_nome'").getInt(), 1);
    QCOMPARE(db.execAndGet("SELECT count(*) FROM piccola").getInt(), 10);
    // Every row of the undamaged pages, unchanged; those of the damaged
    // one rebuilt from the intact index on nome: id and nome, no valore.
    SQLite::Statement rows(db, "SELECT id, nome, valore FROM misure ORDER BY id");
    QSet<qint64> seen;
    while (rows.executeStep()) {
        const qint64 id = rows.getColumn(0).getInt64();
        // nome is built from the id padded to five digits; id 42 gives "MISURATORE 00042".
        QCOMPARE(QString::fromStdString(rows.getColumn(1).getString()),
                 QStringLiteral("MISURATORE %1").arg(id, 5, 10, QLatin1Char('0')));
        if (lost.contains(id))
            QVERIFY(rows.getColumn(2).isNull());
        else
            QCOMPARE(rows.getColumn(2).getDouble(), id * 0.25);
        seen.insert(id);
    }
    QCOMPARE(seen.size(), 5000);
    // The index answers for every row.
    QCOMPARE(db.execAndGet("SELECT count(*) FROM misure INDEXED BY misure_nome WHERE nome >= ''").getInt(), 5000);
    // The count is exact: the index holds every row of the table.
    const TlsTableRepair::Outcome &o = repair.LastOutcome();
    QVERIFY(!o.totalIsLowerBound);
    // 5010 is the 5000 rows of misure plus the 10 of piccola. emptied counts the rows brought back
    // without their valore.
    QCOMPARE(o.total, qint64(5010));
    QCOMPARE(o.emptied, qint64(lost.size()));
    QVERIFY2(repair.OutcomeText().contains(QStringLiteral("misure: %1 record persi su 5000; %1 ricostruiti in parte dagli indici").arg(lost.size())),
             qPrintable(repair.OutcomeText()));

    const QStringList folders = backupFolders(dir.path());
    QCOMPARE(folders.size(), 1);
    QCOMPARE(fileBytes(QDir(dir.filePath(folders.first())).filePath("archivio.db")), damaged);
    // The backup copy of the archive, in its subfolder, is not listed as a table.
    QCOMPARE(TableList::find(dir.path()), QStringList{QStringLiteral("archivio.db")});
}

void RepairUtilTest::cleanArchiveIsRebuiltWhole()
{
    QTemporaryDir dir;
    const QString path = makeArchive(dir.path(), QStringLiteral("archivio.db"));
    TlsTableRepair repair;
    repair.setDatabaseName(dir.path());
    repair.setTableName(QStringLiteral("archivio.db"));
    QVERIFY(repair.Repair());
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    QCOMPARE(QString::fromStdString(db.execAndGet("PRAGMA integrity_check").getString()), QStringLiteral("ok"));
    QCOMPARE(db.execAndGet("SELECT count(*) FROM misure").getInt(), 5000);
    // 5000 × 5001 / 2 = 12502500 is the sum of the ids 1 to 5000, so the rebuild kept every id's
    // value as well as the count.
    QCOMPARE(db.execAndGet("SELECT sum(id) FROM misure").getInt64(), qint64(5000) * 5001 / 2);
}

// QTEST_MAIN, not the GUI-less form, because these tests create QProgressBar widgets, which need a
// QApplication.
QTEST_MAIN(RepairUtilTest)
#include "tst_repair_util.moc"
