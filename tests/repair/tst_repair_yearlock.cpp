// The year lock: dezovudezura never replaces an archive that centroservizi
// has open, a killed holder leaves no lock behind, and centroservizi meeting
// an archive under repair or damaged says so and names the utility.
#include "RepairTestSupport.h"

#include <store/Archive.h>
#include <store/ArchiveUnavailable.h>
#include <store/YearLock.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QProcess>
#include <QtTest>

using namespace repairtest;

namespace {

// An archive the table store accepts (its schema version), with rows to lose.
QString makeYearArchive(const QString &folder)
{
    const QString path = makeArchive(folder, QStringLiteral("archivio.db"));
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA user_version=1");
    return path;
}

struct Run {
    int exitCode = -1;
    QString out, err;
};

Run repairFolder(const QString &folder)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(DEZOVUDEZURA_EXE), {"--folder", folder});
    if (!process.waitForFinished(-1))
        return {};
    // The programs write UTF-8 on every system (Windows' 8-bit code page is another).
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Starts the second process and waits until it has the archive open.
bool startHolder(QProcess *holder, const QString &folder, QString *said)
{
    holder->start(QStringLiteral(YEARLOCK_HOLDER_EXE), {folder});
    if (!holder->waitForStarted())
        return false;
    while (!holder->canReadLine()) {
        if (!holder->waitForReadyRead(10000))
            return false;
    }
    *said = QString::fromLocal8Bit(holder->readLine()).trimmed();
    return true;
}

QStringList backupFolders(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("backup-*")}, QDir::Dirs);
}

} // namespace

class RepairYearLockTest : public QObject
{
    Q_OBJECT

private slots:
    void repairSkipsAnArchiveHeldOpen_data();
    void repairSkipsAnArchiveHeldOpen();
    void storeRefusesAnArchiveUnderRepair();
    void storeNamesTheUtilityForADamagedArchive_data();
    void storeNamesTheUtilityForADamagedArchive();
};

void RepairYearLockTest::repairSkipsAnArchiveHeldOpen_data()
{
    QTest::addColumn<bool>("killHolder");
    QTest::newRow("holder running") << false;
    QTest::newRow("holder killed") << true;
}

void RepairYearLockTest::repairSkipsAnArchiveHeldOpen()
{
    QFETCH(bool, killHolder);
    QTemporaryDir dir;
    const QString archive = makeYearArchive(dir.path());
    const QString table = makeTable(dir.path(), "MOV.DB", 30, false);
    damage(table, "count", 30);
    const QByteArray tableBefore = fileBytes(table);

    QProcess holder;
    QString said;
    QVERIFY(startHolder(&holder, dir.path(), &said));
    QCOMPARE(said, QStringLiteral("aperto"));
    if (killHolder) {
        holder.kill(); // no chance to unlock: the system must drop the lock
        QVERIFY(holder.waitForFinished());
    }
    const QByteArray archiveBefore = fileBytes(archive);
    // Every row of every table of the year, the template's own included.
    qint64 rowsBefore = 0;
    {
        SQLite::Database db(archive.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type='table'");
        while (tables.executeStep())
            rowsBefore += db.execAndGet("SELECT count(*) FROM \"" + tables.getColumn(0).getString() + "\"").getInt64();
    }

    const Run run = repairFolder(dir.path());
    // The other tables are done either way.
    QVERIFY(fileBytes(table) != tableBefore);
    QCOMPARE(idsOf(table).size(), 30);
    if (killHolder) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("archivio.db: %1 record recuperati su %1").arg(rowsBefore)), qPrintable(run.out));
        const QStringList backups = backupFolders(dir.path());
        QCOMPARE(backups.size(), 1);
        QCOMPARE(fileBytes(QDir(dir.filePath(backups.first())).filePath("archivio.db")), archiveBefore);
    } else {
        QVERIFY2(run.exitCode == 5, qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains("l'archivio è aperto in centroservizi"), qPrintable(run.err));
        QVERIFY(run.out.contains("non ricostruito"));
        QVERIFY(!run.out.contains("Ricostruzione svolta con successo"));
        // Not a byte of the open archive changed, and no copy was made.
        QCOMPARE(fileBytes(archive), archiveBefore);
        for (const QString &b : backupFolders(dir.path()))
            QVERIFY(!QFileInfo::exists(QDir(dir.filePath(b)).filePath("archivio.db")));
        // The holder still works on its archive.
        QCOMPARE(holder.state(), QProcess::Running);
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
        QCOMPARE(holder.exitCode(), 0);
    }
}

void RepairYearLockTest::storeRefusesAnArchiveUnderRepair()
{
    QTemporaryDir dir;
    const QString archive = makeYearArchive(dir.path());
    const QString canonical = QFileInfo(archive).canonicalFilePath();
    {
        YearLock repairing;
        QString holder;
        QVERIFY(repairing.tryLock(canonical, YearLock::Exclusive, "dezovudezura", &holder));
        // The program, in another process, as the user would start it.
        QProcess program;
        QString said;
        QVERIFY(startHolder(&program, dir.path(), &said));
        QVERIFY(program.waitForFinished());
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(said.contains("in riparazione con dezovudezura"), qPrintable(said));
        // And in this process too: the store never opens it.
        try {
            store::Archive::open(dir.path());
            QFAIL("an archive under repair was opened");
        } catch (const store::ArchiveUnavailable &e) {
            QCOMPARE(e.reason(), store::ArchiveUnavailable::UnderRepair);
            QVERIFY2(e.message().contains("dezovudezura"), qPrintable(e.message()));
        }
    }
    // Once the repair lets go, the year opens, and while it is open the
    // repair cannot have it.
    auto open = store::Archive::open(dir.path());
    YearLock repairing;
    QString holder;
    QVERIFY(!repairing.tryLock(canonical, YearLock::Exclusive, "dezovudezura", &holder));
    QCOMPARE(holder, QStringLiteral("centroservizi"));
    open.reset();
    QVERIFY(repairing.tryLock(canonical, YearLock::Exclusive, "dezovudezura", &holder));
}

void RepairYearLockTest::storeNamesTheUtilityForADamagedArchive_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("first page zeroed past the magic") << "zero page 1";
    QTest::newRow("cut to half a page") << "truncate";
}

void RepairYearLockTest::storeNamesTheUtilityForADamagedArchive()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString archive = makeYearArchive(dir.path());
    QByteArray bytes = fileBytes(archive);
    if (damage == "zero page 1")
        bytes.replace(16, 4096 - 16, QByteArray(4096 - 16, '\0'));
    else
        bytes.truncate(2048);
    QVERIFY(setFileBytes(archive, bytes));
    try {
        store::Archive::open(dir.path());
        QFAIL("a damaged archive was opened");
    } catch (const store::ArchiveUnavailable &e) {
        QCOMPARE(e.reason(), store::ArchiveUnavailable::Damaged);
        QVERIFY2(e.message().contains("danneggiato") && e.message().contains("dezovudezura"), qPrintable(e.message()));
    }
    // A refused archive holds no lock: the repair can have it at once.
    YearLock repairing;
    QString holder;
    QVERIFY(repairing.tryLock(QFileInfo(archive).canonicalFilePath(), YearLock::Exclusive, "dezovudezura", &holder));
}

QTEST_GUILESS_MAIN(RepairYearLockTest)
#include "tst_repair_yearlock.moc"
