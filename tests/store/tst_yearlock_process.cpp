#include "store/ArchiveBuilder.h"
#include "store/StoreError.h"
#include "store/YearLock.h"

#include <SQLiteCpp/Database.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The year lock and the replacing of an archive between two processes, as
// centroservizi and dezovudezura meet on a year: what one holds the other is
// refused, with the holder named, a dead holder leaves no lock, and an
// archive another program has open is replaced only where the system lets
// that program keep reading its own file (on Windows the replacing is
// refused and the archive stays whole until the other program closes it).
class TestYearLockProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString archive() const { return m_dir.filePath(QStringLiteral("archivio.db")); }

    // Starts the peer and waits for its first line ("pronto", "rifiutato ...").
    static QString startPeer(QProcess &peer, const QStringList &arguments)
    {
        peer.start(QStringLiteral(CS_YEARLOCK_PEER), arguments);
        if (!peer.waitForStarted(30000))
            return QStringLiteral("not started: ") + peer.errorString();
        return readLine(peer);
    }
    static QString readLine(QProcess &peer)
    {
        while (!peer.canReadLine()) {
            if (!peer.waitForReadyRead(30000))
                return QStringLiteral("no answer");
        }
        return QString::fromUtf8(peer.readLine()).trimmed();
    }
    static bool stopPeer(QProcess &peer)
    {
        peer.closeWriteChannel();
        return peer.waitForFinished(30000) && peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0;
    }
    static QString valueIn(const QString &file)
    {
        SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
        return QString::fromStdString(db.execAndGet("SELECT v FROM t").getString());
    }
    static void makeArchive(const QString &file, const char *value)
    {
        SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE t(v TEXT)");
        db.exec(std::string("INSERT INTO t VALUES('") + value + "')");
    }
    static QString modeName(int mode) { return mode == YearLock::Exclusive ? "exclusive" : "shared"; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFileInfo(QStringLiteral(CS_YEARLOCK_PEER)).isFile());
    }

    // The other process holds the lock; this one asks for it.
    void heldByAnotherProcess_data()
    {
        QTest::addColumn<int>("peerMode");
        QTest::addColumn<QString>("peerProgram");
        QTest::addColumn<int>("ownMode");
        QTest::addColumn<bool>("granted");
        QTest::newRow("shared beside shared") << int(YearLock::Shared) << "centroservizi" << int(YearLock::Shared) << true;
        QTest::newRow("exclusive refused by a shared holder")
            << int(YearLock::Shared) << "centroservizi" << int(YearLock::Exclusive) << false;
        QTest::newRow("shared refused by an exclusive holder")
            << int(YearLock::Exclusive) << "dezovudezura" << int(YearLock::Shared) << false;
        QTest::newRow("exclusive refused by an exclusive holder")
            << int(YearLock::Exclusive) << "dezovudezura" << int(YearLock::Exclusive) << false;
    }
    void heldByAnotherProcess()
    {
        QFETCH(int, peerMode);
        QFETCH(QString, peerProgram);
        QFETCH(int, ownMode);
        QFETCH(bool, granted);
        QProcess peer;
        QCOMPARE(startPeer(peer, {modeName(peerMode), archive(), peerProgram}), QStringLiteral("pronto"));

        YearLock lock;
        QString holder, error;
        QCOMPARE(lock.tryLock(archive(), YearLock::Mode(ownMode), QStringLiteral("prova"), &holder, &error), granted);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(lock.isLocked(), granted);
        // A shared holder beside another rewrites the same text; refused,
        // the holder's name is read through the other's lock.
        if (!granted)
            QCOMPARE(holder, peerProgram);
        lock.unlock();

        // Gone, the other process leaves the lock free for anyone.
        QVERIFY(stopPeer(peer));
        QVERIFY(lock.tryLock(archive(), YearLock::Exclusive, QStringLiteral("prova"), &holder, &error));
    }

    // This process holds the lock; the other asks for it.
    void refusedToAnotherProcess_data()
    {
        QTest::addColumn<int>("ownMode");
        QTest::addColumn<QString>("ownProgram");
        QTest::addColumn<int>("peerMode");
        QTest::addColumn<QString>("peerProgram");
        QTest::addColumn<QString>("answer");
        QTest::newRow("year open, repair refused") << int(YearLock::Shared) << "centroservizi"
            << int(YearLock::Exclusive) << "dezovudezura" << "rifiutato centroservizi";
        QTest::newRow("year open, second program beside it") << int(YearLock::Shared) << "centroservizi"
            << int(YearLock::Shared) << "centroservizi" << "pronto";
        QTest::newRow("under repair, program refused") << int(YearLock::Exclusive) << "dezovudezura"
            << int(YearLock::Shared) << "centroservizi" << "rifiutato dezovudezura";
    }
    void refusedToAnotherProcess()
    {
        QFETCH(int, ownMode);
        QFETCH(QString, ownProgram);
        QFETCH(int, peerMode);
        QFETCH(QString, peerProgram);
        QFETCH(QString, answer);
        YearLock lock;
        QString holder;
        QVERIFY(lock.tryLock(archive(), YearLock::Mode(ownMode), ownProgram, &holder));
        QProcess peer;
        QCOMPARE(startPeer(peer, {modeName(peerMode), archive(), peerProgram}), answer);
        if (answer == QLatin1String("pronto")) {
            QVERIFY(stopPeer(peer));
        } else {
            QVERIFY(peer.waitForFinished(30000));
            QCOMPARE(peer.exitCode(), 3);
        }
    }

    // Killed, the holder has no chance to unlock: the system drops its lock.
    void killedHolderLeavesNoLock()
    {
        QProcess peer;
        QCOMPARE(startPeer(peer, {QStringLiteral("exclusive"), archive(), QStringLiteral("dezovudezura")}),
                 QStringLiteral("pronto"));
        YearLock lock;
        QString holder;
        QVERIFY(!lock.tryLock(archive(), YearLock::Shared, QStringLiteral("centroservizi"), &holder));
        peer.kill();
        QVERIFY(peer.waitForFinished(30000));
        QVERIFY(lock.tryLock(archive(), YearLock::Exclusive, QStringLiteral("centroservizi"), &holder));
    }

    // Raising a shared lock to exclusive while another process shares it is
    // refused, and the shared lock stays held meanwhile.
    void raiseRefusedWhileAnotherProcessShares()
    {
        YearLock lock;
        QString holder, error;
        QVERIFY(lock.tryLock(archive(), YearLock::Shared, QStringLiteral("centroservizi"), &holder));
        QProcess peer;
        QCOMPARE(startPeer(peer, {QStringLiteral("shared"), archive(), QStringLiteral("centroservizi")}),
                 QStringLiteral("pronto"));
        QVERIFY(!lock.tryRaise(&holder, &error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(holder, QStringLiteral("centroservizi"));
        QVERIFY(lock.isLocked());
        {
            QProcess third;
            QCOMPARE(startPeer(third, {QStringLiteral("exclusive"), archive(), QStringLiteral("dezovudezura")}),
                     QStringLiteral("rifiutato centroservizi"));
            QVERIFY(third.waitForFinished(30000));
        }
        QVERIFY(stopPeer(peer));
        QVERIFY(lock.tryRaise(&holder, &error));
        lock.lower();
    }

    // An archive another program has open, replaced by a finished work file.
    void replaceArchiveAnotherProcessHasOpen()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("archivio.db"));
        const QString work = dir.filePath(QStringLiteral("archivio.db.nuovo"));
        makeArchive(target, "vecchio");
        makeArchive(work, "nuovo");
        QProcess peer;
        QCOMPARE(startPeer(peer, {QStringLiteral("open"), target}), QStringLiteral("pronto"));

        QString refused;
        try {
            store::ArchiveBuilder::putInPlace(work, target);
        } catch (const store::StoreError &e) {
            refused = e.message();
        }
#ifdef Q_OS_WIN
        // SQLite keeps the file open without letting it be deleted or
        // renamed over: the replacing fails, said so, and nothing moved.
        QVERIFY2(refused.startsWith(QStringLiteral("Impossibile mettere al suo posto l'archivio")), qPrintable(refused));
        QCOMPARE(valueIn(target), QStringLiteral("vecchio"));
        QVERIFY(QFileInfo::exists(work));
#else
        // The name now leads to the new file; the other program keeps
        // reading the one it opened.
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QCOMPARE(valueIn(target), QStringLiteral("nuovo"));
        QVERIFY(!QFileInfo::exists(work));
#endif
        peer.write("leggi\n");
        QCOMPARE(readLine(peer), QStringLiteral("vecchio"));
        QVERIFY(stopPeer(peer));

        // Once nobody has it open, the replacing goes through everywhere.
        if (QFileInfo::exists(work))
            store::ArchiveBuilder::putInPlace(work, target);
        QCOMPARE(valueIn(target), QStringLiteral("nuovo"));
        QVERIFY(!QFileInfo::exists(work));
    }
};

QTEST_GUILESS_MAIN(TestYearLockProcess)
#include "tst_yearlock_process.moc"
