#include "BackupFixture.h"

#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/YearLock.h"

#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

// Copies and restores of year archives on real archive files: a copy
// taken while the program writes, the kept archive, every refusal leaving
// the data folder as it was, old archives brought up to date, the list of
// copies and the automatic copies.
class TestBackup : public QObject
{
    Q_OBJECT

    // Restores `copy` into a data folder that has never held the year, as
    // on a new machine, and returns the restored archive.
    static QString restoreElsewhere(DataFolder &target, const QString &copy, const QString &year)
    {
        backup::ArchiveBackup(target.base()).restore(copy, year);
        return target.archive(year);
    }

    // Writes a copy into `dest` whose 2024 archive is `archiveBytes`.
    static QString forgedCopy(const QString &dest, const QByteArray &manifestText, const QString &entry,
                              const QString &archiveFile)
    {
        const QString path = dest + QStringLiteral("/forged.zip");
        backup::ZipWriter zip(path);
        if (!manifestText.isEmpty())
            zip.addData(QStringLiteral("manifest.json"), manifestText);
        if (!archiveFile.isEmpty())
            zip.addFile(entry, archiveFile);
        zip.close();
        return path;
    }

private slots:
    void copyTakenWhileTheProgramWrites()
    {
        DataFolder data;
        data.addYear("2024");
        QTemporaryDir dest;
        // The program holds the year open (and its lock) for the whole copy.
        auto archive = store::Archive::open(data.yearFolder("2024"));
        {
            store::Transaction t(archive);
            addTechnicians(*archive, 1, 300);
            t.commit();
        }
        // Rows committed between the copy's steps, each on its own (a
        // bounded number, so that a copy that starts over at each write
        // still ends, and shows the rows it should not hold).
        int written = 0;
        RecordingReporter reporter;
        reporter.atProgress = [&] {
            if (reporter.lines.size() == 1 && written < 40) { // still copying pages
                addTechnicians(*archive, 1001 + written, 1001 + written);
                ++written;
            }
        };
        backup::ArchiveBackup backup(data.base());
        backup.setReporter(&reporter);
        backup.setPagesPerStep(4);
        const QString copy = backup.makeCopy(dest.path(), {"2024"});
        QVERIFY2(written > 10, "the copy should have taken many steps");
        QCOMPARE(technicianIds(data.archive("2024")).size(), 300 + written);

        DataFolder other;
        const QString restored = restoreElsewhere(other, copy, "2024");
        QCOMPARE(integrity(restored), QStringLiteral("ok"));
        // The copy is the archive as it stood when the copy began.
        QCOMPARE(technicianIds(restored), range(1, 300));
    }

    void copyLeavesOutRowsNotCommitted()
    {
        DataFolder data;
        data.addYear("2024");
        QTemporaryDir dest;
        addTechnicians(data.yearFolder("2024"), 1, 50);
        auto archive = store::Archive::open(data.yearFolder("2024"));
        // A transaction of the program is open for the whole copy: the copy
        // neither waits for it nor takes its rows.
        auto open = std::make_unique<store::Transaction>(archive);
        addTechnicians(*archive, 51, 80);
        backup::ArchiveBackup backup(data.base());
        backup.setPagesPerStep(4);
        const QString copy = backup.makeCopy(dest.path(), {"2024"});
        open->commit();
        open.reset();

        DataFolder other;
        const QString restored = restoreElsewhere(other, copy, "2024");
        QCOMPARE(integrity(restored), QStringLiteral("ok"));
        QCOMPARE(technicianIds(restored), range(1, 50));
        QCOMPARE(technicianIds(data.archive("2024")), range(1, 80));
    }

    void noCopyOfAYearUnderRepair()
    {
        DataFolder data;
        data.addYear("2024");
        QTemporaryDir dest;
        // The repair utility rewrites the year: a copy now would catch it
        // half done.
        YearLock repair;
        QVERIFY(repair.tryLock(QFileInfo(data.archive("2024")).canonicalFilePath(), YearLock::Exclusive,
                               "dezovudezura", nullptr));
        try {
            backup::ArchiveBackup(data.base()).makeCopy(dest.path(), {"2024"});
            QFAIL("the copy should have been refused");
        } catch (const store::StoreError &e) {
            QVERIFY2(e.message().contains("è in riparazione con dezovudezura"), qPrintable(e.message()));
        }
        QVERIFY(QDir(dest.path()).isEmpty());
        repair.unlock();
        QVERIFY(QFileInfo::exists(backup::ArchiveBackup(data.base()).makeCopy(dest.path(), {"2024"})));
    }

    void restoreKeepsTheReplacedArchive()
    {
        DataFolder data;
        data.addYear("2024");
        QTemporaryDir dest;
        addTechnicians(data.yearFolder("2024"), 1, 10);
        RecordingReporter reporter;
        backup::ArchiveBackup backup(data.base());
        backup.setReporter(&reporter);
        const QString copy = backup.makeCopy(dest.path(), {"2024"});
        addTechnicians(data.yearFolder("2024"), 11, 25);
        const QByteArray before = DataFolder::hash(data.archive("2024"));

        const QString kept = backup.restore(copy, "2024");
        QVERIFY(!kept.isEmpty());
        QCOMPARE(QFileInfo(kept).dir(), QFileInfo(data.archive("2024")).dir());
        QCOMPARE(DataFolder::hash(kept), before);
        QCOMPARE(technicianIds(kept), range(1, 25));
        QCOMPARE(technicianIds(data.archive("2024")), range(1, 10));
        QCOMPARE(integrity(data.archive("2024")), QStringLiteral("ok"));
        QVERIFY(reporter.lines.join('\n').contains(QDir::toNativeSeparators(kept)));
        // The program opens the restored year as it opens any other.
        auto reopened = store::Archive::open(data.yearFolder("2024"));
        QCOMPARE(reopened->integrityCheck(), QStringLiteral("ok"));
        // Nothing of the work aside is left in the data folder.
        QCOMPARE(QDir(data.base()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"2024"});
    }

    void restoreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a zip") << "notZip" << "2024" << "non è una copia di salvataggio leggibile";
        QTest::newRow("zip of something else") << "foreignZip" << "2024" << "non è una copia di salvataggio del programma";
        QTest::newRow("manifest of another program") << "foreignManifest" << "2024"
                                                     << "non è una copia di salvataggio del programma";
        QTest::newRow("damaged bytes") << "damagedEntry" << "2024" << "è danneggiato";
        QTest::newRow("archive not a database") << "garbageDb" << "2024" << "è danneggiato";
        QTest::newRow("database not an archive") << "notAnArchive" << "2024" << "non è un archivio del programma";
        QTest::newRow("newer schema") << "newerSchema" << "2024" << "versione più recente del programma";
        QTest::newRow("year not in the copy") << "valid" << "2023" << "non contiene l'anno 2023";
        QTest::newRow("year open in the program") << "openByProgram" << "2024"
                                                  << "è aperto da centroservizi: chiuderlo prima";
    }

    void restoreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, year);
        QFETCH(QString, message);
        DataFolder data;
        data.addYear("2024");
        addTechnicians(data.yearFolder("2024"), 1, 5);
        QTemporaryDir dest;
        QTemporaryDir work;
        backup::ArchiveBackup backup(data.base());

        QString copy;
        const QString archiveEntry = QStringLiteral("2024/archivio.db");
        const QString sample = work.filePath("sample.db");
        if (kind == "notZip") {
            copy = dest.filePath("copia.zip");
            QFile f(copy);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("questo non è uno zip\n");
        } else if (kind == "foreignZip") {
            QFile f(sample);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("lettera");
            f.close();
            copy = forgedCopy(dest.path(), {}, "leggimi.txt", sample);
        } else if (kind == "foreignManifest") {
            copy = forgedCopy(dest.path(), manifest({"2024"}, 1, "altroprogramma"), archiveEntry, data.archive("2024"));
        } else if (kind == "damagedEntry") {
            addTechnicians(data.yearFolder("2024"), 6, 3000); // enough bytes to hit the archive's
            copy = backup.makeCopy(dest.path(), {"2024"});
            QFile f(copy);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(f.size() / 2);
            f.write(QByteArray(64, '\x5a'));
        } else if (kind == "garbageDb") {
            QFile f(sample);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, '\x17'));
            f.close();
            copy = forgedCopy(dest.path(), manifest({"2024"}, 1), archiveEntry, sample);
        } else if (kind == "notAnArchive") {
            {
                SQLite::Database db(sample.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                db.exec("CREATE TABLE clienti (nome TEXT)");
            }
            copy = forgedCopy(dest.path(), manifest({"2024"}, 0), archiveEntry, sample);
        } else if (kind == "newerSchema") {
            QVERIFY(QFile::copy(data.archive("2024"), sample));
            {
                SQLite::Database db(sample.toStdString(), SQLite::OPEN_READWRITE);
                db.exec("PRAGMA user_version=" + std::to_string(store::kSchemaVersion + 1));
            }
            copy = forgedCopy(dest.path(), manifest({"2024"}, store::kSchemaVersion + 1), archiveEntry, sample);
        } else {
            copy = backup.makeCopy(dest.path(), {"2024"});
        }
        std::shared_ptr<store::Archive> held;
        if (kind == "openByProgram")
            held = store::Archive::open(data.yearFolder("2024"));

        const QList<int> rowsBefore = technicianIds(data.archive("2024"));
        held.reset(); // the snapshot reads files, so the archive is closed meanwhile
        const auto before = data.snapshot();
        if (kind == "openByProgram")
            held = store::Archive::open(data.yearFolder("2024"));
        try {
            backup.restore(copy, year);
            QFAIL("the restore should have been refused");
        } catch (const store::StoreError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            // libzip's and SQLite's own words never reach the user in English.
            for (const char *english : {"Not a zip archive", "file is not a database", "database disk image is malformed",
                                        "Zip archive inconsistent", "CRC error", "Read error", "No such file"})
                QVERIFY2(!e.message().contains(QLatin1String(english), Qt::CaseInsensitive), qPrintable(e.message()));
        }
        held.reset();
        QCOMPARE(data.snapshot(), before);
        QCOMPARE(technicianIds(data.archive("2024")), rowsBefore);
    }

    void olderArchiveIsUpgradedOnRestore()
    {
        DataFolder old;
        old.addYear("2024");
        {
            SQLite::Database db(old.archive("2024").toStdString(), SQLite::OPEN_READWRITE);
            db.exec("DROP TABLE vettore");
            db.exec("PRAGMA user_version=0");
        }
        QTemporaryDir dest;
        const QString copy = backup::ArchiveBackup(old.base()).makeCopy(dest.path(), {"2024"});
        QCOMPARE(backup::ArchiveBackup::readCopy(copy).schemaVersion, 0);

        DataFolder data;
        RecordingReporter reporter;
        backup::ArchiveBackup backup(data.base());
        backup.setReporter(&reporter);
        backup.restore(copy, "2024");
        SQLite::Database db(data.archive("2024").toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(db.execAndGet("PRAGMA user_version").getInt(), store::kSchemaVersion);
        QVERIFY(db.tableExists("vettore"));
        QCOMPARE(integrity(data.archive("2024")), QStringLiteral("ok"));
        QVERIFY(reporter.lines.join('\n').contains("Aggiornamento dell'archivio dalla versione 0"));
    }

    void listsTheCopiesOfAFolder()
    {
        DataFolder data;
        data.addYear("2024");
        data.addYear("2025");
        QDir().mkpath(data.yearFolder("2026")); // a year folder with no archive
        QDir().mkpath(data.base() + "vuoto");
        backup::ArchiveBackup backup(data.base());
        QCOMPARE(backup.years(), QStringList({"2024", "2025"}));

        QTemporaryDir dest;
        const QString first = backup.makeCopy(dest.path(), {"2024"});
        QTest::qWait(5); // the dates order the list
        const QString second = backup.makeCopy(dest.path(), {"2025", "2024"});
        QVERIFY(first != second);
        QFile note(dest.filePath("nota.zip"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("non è una copia");
        note.close();

        const QList<backup::CopyInfo> copies = backup::ArchiveBackup::listCopies(dest.path());
        QCOMPARE(copies.size(), 2);
        QCOMPARE(copies.at(0).path, second);
        QCOMPARE(copies.at(0).years, QStringList({"2024", "2025"}));
        QCOMPARE(copies.at(1).path, first);
        QCOMPARE(copies.at(1).years, QStringList{"2024"});
        for (const backup::CopyInfo &copy : copies) {
            QCOMPARE(copy.size, QFileInfo(copy.path).size());
            QCOMPARE(copy.programVersion, QStringLiteral("1.020"));
            QCOMPARE(copy.schemaVersion, store::kSchemaVersion);
            QVERIFY(copy.date.isValid());
            QVERIFY(!copy.automatic);
        }
        QVERIFY(QFileInfo(first).fileName().startsWith("copia-"));
    }

    // A copy never takes a name that is already there, whoever made it, and
    // leaves every other file of the folder as it was; it says it is done
    // only for the file it wrote and read back.
    void aNameInUseIsNeverTaken()
    {
        DataFolder data;
        data.addYear("2025");
        QTemporaryDir dest;
        // Every name the copy could be given in the next minute is taken:
        // half by files of others, half by a run that holds the name.
        const QDateTime now = QDateTime::currentDateTime();
        QMap<QString, QByteArray> others;
        std::vector<std::unique_ptr<QLockFile>> held;
        for (int s = 0; s < 60; ++s) {
            const QString name = "copia-2025-" + now.addSecs(s).toString("yyyyMMdd-HHmmss") + ".zip";
            if (s % 2 == 0) {
                QFile f(dest.filePath(name));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("di un altro");
                f.close();
                others.insert(name, DataFolder::hash(dest.filePath(name)));
            } else {
                held.push_back(std::make_unique<QLockFile>(dest.filePath(name + ".lock")));
                QVERIFY(held.back()->tryLock(0));
            }
        }
        RecordingReporter reporter;
        backup::ArchiveBackup backup(data.base());
        backup.setReporter(&reporter);
        const QString made = backup.makeCopy(dest.path(), {"2025"});
        QVERIFY2(QFileInfo(made).fileName().endsWith("-2.zip"), qPrintable(made));
        QCOMPARE(backup::ArchiveBackup::readCopy(made).years, QStringList{"2025"});
        QCOMPARE(reporter.lines.last(), QStringLiteral("Copia terminata: %1 (%2)")
                                            .arg(QDir::toNativeSeparators(made),
                                                 QLocale().formattedDataSize(QFileInfo(made).size(), 1,
                                                                             QLocale::DataSizeTraditionalFormat)));
        QVERIFY(reporter.lines.contains("Verifica di " + QDir::toNativeSeparators(made)));
        for (auto it = others.cbegin(); it != others.cend(); ++it)
            QCOMPARE(DataFolder::hash(dest.filePath(it.key())), it.value());
        // The names held by a live run are left to it, even empty.
        for (const auto &lock : held)
            QVERIFY(lock->isLocked());
        QCOMPARE(QDir(dest.path()).entryList({"*.zip"}).size(), int(others.size()) + 1);
    }

    void automaticCopiesKeepTheLastTenOfAYear()
    {
        DataFolder data;
        data.addYear("2024");
        data.addYear("2025");
        backup::ArchiveBackup backup(data.base());
        const QDateTime of2025 = backup::ArchiveBackup::readCopy(backup.automaticCopy("2025")).date;
        // Copies are told apart by their dates: within one second a name
        // freed by the pruning may be given again.
        QList<QDateTime> made;
        for (int i = 0; i < backup::ArchiveBackup::kAutomaticKept + 2; ++i) {
            const QString path = backup.automaticCopy("2024");
            QCOMPARE(QFileInfo(path).dir().absolutePath(), QDir(data.base() + "copie").absolutePath());
            made.prepend(backup::ArchiveBackup::readCopy(path).date); // newest first
        }

        QList<QDateTime> left2024;
        QList<QDateTime> left2025;
        for (const backup::CopyInfo &copy : backup::ArchiveBackup::listCopies(backup.automaticFolder())) {
            QVERIFY(copy.automatic);
            (copy.years == QStringList{"2024"} ? left2024 : left2025) << copy.date;
        }
        QCOMPARE(left2025, QList<QDateTime>{of2025});
        QCOMPARE(left2024, made.mid(0, backup::ArchiveBackup::kAutomaticKept));
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
