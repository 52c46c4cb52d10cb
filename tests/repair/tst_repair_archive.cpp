// The archive repair on the damage a year archive meets in use: a crash
// in the middle of a write (a hot journal), a file cut short, a zeroed
// byte on a table's root page. Each is made here from a clean archive; the
// rebuild must end, keep every row that can be read with its values, say
// how many it kept, and leave the damaged input, byte for byte, as backup.
#include "RepairTestSupport.h"

#include "TableUtil.h"
#include "lsTableRepair.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QtTest>

using namespace repairtest;

namespace {

constexpr int kMisure = 5000;
constexpr int kPiccola = 10;

QStringList backupFolders(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("backup-*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// A crash mid-write, as it lies on disk: a transaction that has spilled
// changed pages into the file, with the journal holding the originals.
// Copied while the writer is still inside its transaction, so the copy is
// what a power cut at that moment leaves.
void writeHotJournal(const QString &path, const QString &into)
{
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA journal_mode=DELETE");
    }
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA cache_size=2"); // every changed page goes to the file at once
    db.exec("BEGIN");
    db.exec("UPDATE misure SET nome = 'SCRITTURA INTERROTTA', valore = -1");
    db.exec("DELETE FROM piccola");
    QFile::copy(path, into);
    QFile::copy(path + "-journal", into + "-journal");
    db.exec("ROLLBACK");
}

int rootPage(const QString &path, const char *table)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement st(db, "SELECT rootpage FROM sqlite_master WHERE name = ?");
    st.bind(1, table);
    return st.executeStep() ? st.getColumn(0).getInt() : 0;
}

struct Rows {
    QSet<qint64> misure;
    int piccola = 0;
    int partial = 0; // rebuilt from an index: the indexed columns only
    bool valuesIntact = true;
};

Rows rowsOf(const QString &path)
{
    Rows r;
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement rows(db, "SELECT id, nome, valore FROM misure");
    while (rows.executeStep()) {
        const qint64 id = rows.getColumn(0).getInt64();
        r.misure.insert(id);
        if (QString::fromStdString(rows.getColumn(1).getString()) != QStringLiteral("MISURATORE %1").arg(id, 5, 10, QLatin1Char('0')))
            r.valuesIntact = false;
        if (rows.getColumn(2).isNull())
            ++r.partial;
        else if (rows.getColumn(2).getDouble() != id * 0.25)
            r.valuesIntact = false;
    }
    r.piccola = db.execAndGet("SELECT count(*) FROM piccola").getInt();
    // piccola's key is its own index: its rows rebuilt from it lack the description.
    SQLite::Statement small(db, "SELECT codice, descrizione FROM piccola");
    while (small.executeStep()) {
        if (small.getColumn(1).isNull())
            ++r.partial;
        else if (small.getColumn(1).getString() != "voce " + small.getColumn(0).getString().substr(1))
            r.valuesIntact = false;
    }
    return r;
}

} // namespace

class RepairArchiveTest : public QObject
{
    Q_OBJECT

private slots:
    void damagedArchiveIsRebuilt_data();
    void damagedArchiveIsRebuilt();
};

void RepairArchiveTest::damagedArchiveIsRebuilt_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("misureKeptAtLeast");
    QTest::addColumn<int>("piccolaKept");
    QTest::addColumn<bool>("lossesReported");
    // The rollback gives back every row as it was before the write.
    QTest::newRow("hot journal") << "hot journal" << kMisure << kPiccola << false;
    // The last page is gone: the rows of that one page at most, and those
    // the index on nome remembers come back with their name.
    QTest::newRow("one page short") << "one page short" << kMisure - 150 << -1 << true;
    // piccola's only page is unreadable; its key index holds every row:
    // each comes back with its key, the description empty.
    QTest::newRow("zero byte on a root page") << "zero root" << kMisure << kPiccola << true;
    // The interior page above every leaf of misure: the tree cannot be
    // walked, but every row still lies whole on its leaf page, and the
    // intact index on nome says that they are all of them.
    QTest::newRow("interior root page of a table damaged") << "interior root" << kMisure << kPiccola << false;
}

void RepairArchiveTest::damagedArchiveIsRebuilt()
{
    QFETCH(QString, damage);
    QFETCH(int, misureKeptAtLeast);
    QFETCH(int, piccolaKept);
    QFETCH(bool, lossesReported);
    QTemporaryDir dir;
    QTemporaryDir clean;
    const QString path = dir.filePath("archivio.db");
    const QString made = makeArchive(clean.path(), "archivio.db");
    if (damage == "hot journal") {
        writeHotJournal(made, path);
        QVERIFY(QFileInfo(path + "-journal").size() > 0);
        // Read as it lies, the file holds the half-written rows.
        QVERIFY(fileBytes(path) != fileBytes(made));
    } else {
        QVERIFY(QFile::copy(made, path));
        QByteArray bytes = fileBytes(path);
        if (damage == "one page short") {
            bytes.chop(4096);
        } else {
            const int root = rootPage(path, damage == "zero root" ? "piccola" : "misure");
            QVERIFY(root > 1);
            QCOMPARE(int(bytes.at(qsizetype(root - 1) * 4096)), damage == "zero root" ? 0x0D : 0x05);
            bytes[qsizetype(root - 1) * 4096] = '\0'; // the page's type: no longer a b-tree page
        }
        QVERIFY(setFileBytes(path, bytes));
    }
    const QByteArray damaged = fileBytes(path);
    const QByteArray journal = fileBytes(path + "-journal");

    TlsTableRepair repair;
    repair.setDatabaseName(dir.path());
    repair.setTableName(QStringLiteral("archivio.db"));
    QVERIFY2(repair.Repair(), qPrintable(TUErrorText(TU_ERR_REBUILD)));

    const Rows rows = rowsOf(path);
    QVERIFY(rows.valuesIntact);
    QVERIFY2(rows.misure.size() >= misureKeptAtLeast, qPrintable(QString::number(rows.misure.size())));
    if (piccolaKept >= 0)
        QCOMPARE(rows.piccola, piccolaKept);
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    QCOMPARE(QString::fromStdString(db.execAndGet("PRAGMA integrity_check").getString()), QStringLiteral("ok"));
    QCOMPARE(db.execAndGet("SELECT count(*) FROM sqlite_master WHERE name IN ('misure', 'piccola', 'misure_nome')").getInt(), 3);

    // What the user is told: the rows kept out of how many, and the losses.
    const TlsTableRepair::Outcome &o = repair.LastOutcome();
    QCOMPARE(o.kind, TlsTableRepair::Outcome::Rebuilt);
    QCOMPARE(o.kept, qint64(rows.misure.size() + rows.piccola));
    QCOMPARE(o.emptied, qint64(rows.partial));
    QCOMPARE(o.lostSome(), lossesReported);
    const QString text = repair.OutcomeText();
    QVERIFY2(text.contains(QStringLiteral("%1 record recuperati su ").arg(o.kept)), qPrintable(text));
    if (lossesReported)
        QVERIFY2(text.contains("archivio_PROBLEM.DB"), qPrintable(text));
    else
        QCOMPARE(o.total, o.kept);

    // The damaged input, byte for byte, with its journal.
    const QStringList folders = backupFolders(dir.path());
    QCOMPARE(folders.size(), 1);
    const QString backup = QDir(dir.filePath(folders.first())).filePath("archivio.db");
    QCOMPARE(fileBytes(backup), damaged);
    QCOMPARE(fileBytes(backup + "-journal"), journal);
    QVERIFY(!QFileInfo::exists(path + "-journal"));
}

QTEST_GUILESS_MAIN(RepairArchiveTest)
#include "tst_repair_archive.moc"
