#include "BackupFixture.h"
#include "RunProgram.h"

#include "store/CrashPoint.h"

#include <QtTest>
#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

// "centroservizi --backup" and "--restore" ended at each named step as a
// power cut would end them (the program's crash points), and two copies
// into one folder at once: what is left must be whole, no committed row
// may be lost, and the next run must work and clear what the killed one
// left, saying so.
class TestBackupCrash : public QObject
{
    Q_OBJECT

    int m_cases = 0;
    int m_survived = 0;
    int m_lostRows = 0;

    static ProgramResult run(const QStringList &arguments, const QMap<QString, QString> &extra = {})
    {
        return runProgram(QStringLiteral(CS_PROGRAM), arguments, extra);
    }

    static QStringList entries(const QString &folder, const QStringList &patterns,
                               QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
    {
        return QDir(folder).entryList(patterns, filters, QDir::Name);
    }

    // The file a "Copia terminata: FILE (size)" line names.
    static QString finishedCopy(const QString &out)
    {
        static const QRegularExpression line(QStringLiteral("Copia terminata: (.+) \\([^)]*\\)\\n?$"));
        const QRegularExpressionMatch m = line.match(out.trimmed().split('\n').last());
        return m.hasMatch() ? QDir::fromNativeSeparators(m.captured(1)) : QString();
    }

    // Rows committed by a connection that closes without a checkpoint: they
    // live only in the archive's -wal, as after a program that was killed.
    static void commitIntoLogOnly(const QString &archive, int from, int to)
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(archive.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
        for (int id = from; id <= to; ++id) {
            const QByteArray sql = QStringLiteral("INSERT INTO tecnici (Id_tecnico, Cognome, Nome) VALUES (%1, 'VERDI', 'LUCA')")
                                       .arg(id)
                                       .toUtf8();
            QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        sqlite3_close(db);
    }

private slots:
    void cleanupTestCase()
    {
        qInfo("crash cases: %d, survived (whole, next run fine): %d, committed rows lost: %d", m_cases, m_survived,
              m_lostRows);
    }

    void copyKilled_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<QStringList>("left"); // what the killed run leaves: work, empty, temp, whole
        QTest::newRow("pages copied aside") << "copia.pagine" << QStringList{"work"};
        QTest::newRow("name taken") << "copia.riservata" << QStringList{"work", "empty"};
        QTest::newRow("zip half written") << "copia.zip" << QStringList{"work", "empty", "temp"};
        QTest::newRow("zip in place, not checked") << "copia.scritta" << QStringList{"work", "whole"};
    }

    void copyKilled()
    {
        QFETCH(QString, point);
        QFETCH(QStringList, left);
        ++m_cases;
        DataFolder data;
        data.addYear("2024");
        data.addYear("2025");
        addTechnicians(data.yearFolder("2024"), 1, 3000); // a zip big enough to be caught half written
        const auto before = data.snapshot();
        QTemporaryDir dest;
        const QStringList args{"--data", data.base(), "--backup", dest.path()};

        const ProgramResult killed = run(args, {{"CS_CRASH_AT", point}});
        QCOMPARE(killed.code, store::kCrashExitCode);
        QVERIFY(!killed.out.contains("Copia terminata"));
        // The archives are as they were; the point was really reached.
        for (const QString &year : {QStringLiteral("2024"), QStringLiteral("2025")}) {
            QCOMPARE(integrity(data.archive(year)), QStringLiteral("ok"));
            QCOMPARE(DataFolder::hash(data.archive(year)), before.value(year + "/archivio.db"));
        }
        QCOMPARE(entries(data.base(), {"copia-in-corso-*"}).size(), 1);
        QCOMPARE(entries(dest.path(), {"copia-*.zip.??????"}, QDir::Files).size(), left.contains("temp") ? 1 : 0);
        const QStringList zips = entries(dest.path(), {"*.zip"}, QDir::Files);
        QCOMPARE(zips.size(), left.contains("empty") || left.contains("whole") ? 1 : 0);
        if (left.contains("empty"))
            QCOMPARE(QFileInfo(dest.filePath(zips.first())).size(), 0);
        if (left.contains("whole"))
            QCOMPARE(backup::ArchiveBackup::readCopy(dest.filePath(zips.first())).years, QStringList({"2024", "2025"}));

        // The next run clears what the killed one left, and says so.
        const ProgramResult again = run(args);
        QCOMPARE(again.code, 0);
        QVERIFY2(again.err.isEmpty(), qPrintable(again.err));
        QVERIFY2(again.out.contains(QRegularExpression("Eliminata la cartella .*copia-in-corso-\\w{6} lasciata da una copia interrotta")),
                 qPrintable(again.out));
        QCOMPARE(again.out.contains("Eliminata la copia vuota"), left.contains("empty"));
        QCOMPARE(again.out.contains("Eliminato il file temporaneo"), left.contains("temp"));
        QCOMPARE(entries(data.base(), {"copia-in-corso-*"}), QStringList());
        // As before, but for the year locks the copy took (they stay by design).
        QMap<QString, QByteArray> now = data.snapshot();
        now.removeIf([&](const auto &entry) { return entry.key().endsWith(".lock") && !before.contains(entry.key()); });
        QCOMPARE(now, before);
        // Only copies remain in the folder: no temporary file, no lock, no empty name.
        const QStringList after = entries(dest.path(), {});
        QCOMPARE(after.size(), left.contains("whole") ? 2 : 1);
        for (const QString &name : after) {
            QVERIFY2(name.endsWith(".zip"), qPrintable(name));
            QCOMPARE(backup::ArchiveBackup::readCopy(dest.filePath(name)).years, QStringList({"2024", "2025"}));
        }
        QVERIFY(after.contains(QFileInfo(finishedCopy(again.out)).fileName()));
        ++m_survived;
    }

    void restoreKilled_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<bool>("replaced"); // the year holds the copy's archive after the kill
        QTest::newRow("copy's archive taken out") << "ripristino.estratto" << false;
        QTest::newRow("copy's archive checked") << "ripristino.controllato" << false;
        QTest::newRow("current archive settled") << "ripristino.chiuso" << false;
        QTest::newRow("current archive kept") << "ripristino.conservato" << false;
        QTest::newRow("log and index gone") << "ripristino.pronto" << false;
        QTest::newRow("archive replaced") << "ripristino.sostituito" << true;
    }

    void restoreKilled()
    {
        QFETCH(QString, point);
        QFETCH(bool, replaced);
        ++m_cases;
        DataFolder data;
        data.addYear("2024");
        addTechnicians(data.yearFolder("2024"), 1, 7);
        QTemporaryDir copies;
        const QString copy = backup::ArchiveBackup(data.base()).makeCopy(copies.path(), {"2024"});
        addTechnicians(data.yearFolder("2024"), 8, 9);
        // The last 100 commits are only in the log, as a killed program leaves them.
        commitIntoLogOnly(data.archive("2024"), 1001, 1100);
        QVERIFY(QFileInfo(data.archive("2024") + "-wal").size() > 0);
        const QList<int> oldRows = range(1, 9) + range(1001, 1100);
        const QList<int> newRows = range(1, 7);
        QCOMPARE(technicianIds(data.archive("2024")), oldRows);
        const QStringList args{"--data", data.base(), "--restore", copy, "--year", "2024"};

        const ProgramResult killed = run(args, {{"CS_CRASH_AT", point}});
        QCOMPARE(killed.code, store::kCrashExitCode);
        QCOMPARE(entries(data.base(), {"ripristino-in-corso-*"}).size(), 1);
        QCOMPARE(integrity(data.archive("2024")), QStringLiteral("ok"));
        const QList<int> afterKill = technicianIds(data.archive("2024"));
        if (afterKill != (replaced ? newRows : oldRows)) {
            int lost = 0;
            for (int id : oldRows)
                lost += afterKill.contains(id) ? 0 : 1;
            m_lostRows += replaced ? 0 : lost;
            QFAIL(qPrintable(QStringLiteral("the year is neither old nor new whole after a kill at %1: %2 rows")
                                 .arg(point)
                                 .arg(afterKill.size())));
        }
        // A kept archive is always a whole one.
        for (const QString &kept : entries(data.yearFolder("2024"), {"archivio.db.prima-del-ripristino-*"}))
            if (!kept.endsWith("-wal") && !kept.endsWith("-shm"))
                QCOMPARE(technicianIds(data.yearFolder("2024") + "/" + kept), oldRows);

        const ProgramResult again = run(args);
        QCOMPARE(again.code, 0);
        QVERIFY2(again.err.isEmpty(), qPrintable(again.err));
        QVERIFY2(again.out.contains(QRegularExpression(
                     "Eliminata la cartella .*ripristino-in-corso-\\w{6} lasciata da un ripristino interrotto")),
                 qPrintable(again.out));
        QCOMPARE(entries(data.base(), {"ripristino-in-corso-*"}), QStringList());
        QCOMPARE(technicianIds(data.archive("2024")), newRows);
        QCOMPARE(integrity(data.archive("2024")), QStringLiteral("ok"));
        // No committed row lost: the old year, all of it, is kept beside.
        bool oldKept = false;
        for (const QString &kept : entries(data.yearFolder("2024"), {"archivio.db.prima-del-ripristino-*"}))
            if (!kept.endsWith("-wal") && !kept.endsWith("-shm"))
                oldKept = oldKept || technicianIds(data.yearFolder("2024") + "/" + kept) == oldRows;
        if (!oldKept)
            m_lostRows += 100;
        QVERIFY2(oldKept, "the year's last commits are in no kept archive");
        ++m_survived;
    }

    // Two copies into one folder at the same moment: the first stops once
    // it has taken its name, the second runs whole meanwhile, then the
    // first goes on. Each must end with a file of its own, checked.
    void twoCopiesAtOnce_data()
    {
        QTest::addColumn<QString>("firstYear");
        QTest::addColumn<QString>("secondYear");
        QTest::newRow("2025 and 2026") << "2025" << "2026";
        QTest::newRow("2025 twice") << "2025" << "2025";
    }

    void twoCopiesAtOnce()
    {
        QFETCH(QString, firstYear);
        QFETCH(QString, secondYear);
#ifndef Q_OS_UNIX
        QSKIP("the first copy is held with SIGSTOP");
#else
        DataFolder data;
        data.addYear("2025");
        data.addYear("2026");
        QTemporaryDir dest;

        QProcess first;
        first.setProcessEnvironment(scriptEnvironment({{"CS_PAUSE_AT", "copia.riservata"}, {"CS_PAUSE_MS", "1000"}}));
        first.start(QStringLiteral(CS_PROGRAM), {"--data", data.base(), "--backup", dest.path(), "--year", firstYear});
        QVERIFY(first.waitForStarted());
        QString firstOut;
        while (!firstOut.contains("Scrittura di") && first.state() == QProcess::Running) {
            first.waitForReadyRead(5000);
            firstOut += QString::fromUtf8(first.readAllStandardOutput());
        }
        QVERIFY2(firstOut.contains("Scrittura di"), qPrintable(firstOut));
        // Held where it stands (it has its name, nothing written yet) until the second is over.
        ::kill(pid_t(first.processId()), SIGSTOP);
        const ProgramResult second = run({"--data", data.base(), "--backup", dest.path(), "--year", secondYear});
        ::kill(pid_t(first.processId()), SIGCONT);
        QVERIFY(first.waitForFinished(120000));
        firstOut += QString::fromUtf8(first.readAllStandardOutput());
        const QString firstErr = QString::fromUtf8(first.readAllStandardError());

        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.code, 0);
        QVERIFY2(firstErr.isEmpty() && second.err.isEmpty(), qPrintable(firstErr + second.err));
        // The second left the first's work alone: it was alive.
        QVERIFY2(!second.out.contains("Eliminat"), qPrintable(second.out));
        const QString firstCopy = finishedCopy(firstOut);
        const QString secondCopy = finishedCopy(second.out);
        QVERIFY2(!firstCopy.isEmpty() && !secondCopy.isEmpty(), qPrintable(firstOut + second.out));
        QVERIFY(firstCopy != secondCopy);
        // Each names the file it wrote, checked in place.
        QVERIFY(firstOut.contains("Scrittura di " + QDir::toNativeSeparators(firstCopy)));
        QVERIFY(second.out.contains("Verifica di " + QDir::toNativeSeparators(secondCopy)));
        QCOMPARE(backup::ArchiveBackup::readCopy(firstCopy).years, QStringList{firstYear});
        QCOMPARE(backup::ArchiveBackup::readCopy(secondCopy).years, QStringList{secondYear});
        QVERIFY(QFileInfo(firstCopy).fileName().startsWith("copia-" + firstYear + "-"));
        // Nothing else is left in the folder.
        QStringList expected{QFileInfo(firstCopy).fileName(), QFileInfo(secondCopy).fileName()};
        expected.sort();
        QCOMPARE(entries(dest.path(), {}), expected);
#endif
    }
};

QTEST_GUILESS_MAIN(TestBackupCrash)
#include "tst_backup_crash.moc"
