/*
 * Runs the built program as a child process, once per table row, and checks its exit code, a line
 * of its output and what its data folder or destination folder looks like afterwards. Each row's
 * arguments use the placeholders DATA, DEST and COPY; operations() builds a fresh data folder and
 * a real copy for every row and swaps in their paths before running. Exit code 0 means success, 1
 * a failed operation and 64 a usage error. The last test runs a copy of the program beside an INI
 * file that supplies the data folder.
 */
#include "BackupFixture.h"
#include "RunProgram.h"

#include <QtTest>

// "centroservizi --backup" and "--restore" run as the program itself, with
// no display at all: their exit statuses, their lines and what they leave
// in the data folder.
class TestBackupCli : public QObject
{
    Q_OBJECT

    static QStringList expand(const QStringList &arguments, const QMap<QString, QString> &values)
    {
        // Replaces every placeholder inside each argument, not just whole arguments, so
        // "DATA/altrove" becomes the data path plus "/altrove"; replacements run in key order,
        // each on the result of the previous one.
        QStringList expanded;
        for (QString a : arguments) {
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                a.replace(it.key(), it.value());
            expanded << a;
        }
        return expanded;
    }

private slots:
    void operations_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        // Which stream is searched follows from the exit code alone: stdout when it is 0, stderr
        // otherwise.
        QTest::addColumn<QString>("output"); // a line on stdout (success) or stderr (failure)
        // "copy:" followed by the expected years means exactly one zip in DEST; "restored" and
        // "none" are checked against the 2024 archive or the folder snapshot.
        QTest::addColumn<QString>("change"); // what the data folder shows afterwards

        QTest::newRow("backup of every year") << QStringList{"--data", "DATA", "--backup", "DEST"} << 0
                                              << "Copia terminata" << "copy:2024,2025";
        QTest::newRow("backup of one year") << QStringList{"--data", "DATA", "--backup", "DEST", "--year", "2025"} << 0
                                            << "Copia dell'archivio dell'anno 2025" << "copy:2025";
        QTest::newRow("backup of a missing year")
            << QStringList{"--data", "DATA", "--backup", "DEST", "--year", "2023"} << 1
            << "L'archivio dell'anno 2023 non esiste" << "none";
        QTest::newRow("backup of a missing data folder")
            << QStringList{"--data", "DATA/altrove", "--backup", "DEST"} << 1 << "non esiste" << "none";
        QTest::newRow("restore") << QStringList{"--data", "DATA", "--restore", "COPY", "--year", "2024"} << 0
                                 << "Archivio dell'anno 2024 ripristinato" << "restored";
        QTest::newRow("restore of a year the copy lacks")
            << QStringList{"--data", "DATA", "--restore", "COPY", "--year", "2025"} << 1
            << "non contiene l'anno 2025" << "none";
        QTest::newRow("restore of a file that is no copy")
            << QStringList{"--data", "DATA", "--restore", "DATA/2024/archivio.db", "--year", "2024"} << 1
            << "non è una copia di salvataggio leggibile" << "none";
        QTest::newRow("restore of a year another process holds")
            << QStringList{"--data", "DATA", "--restore", "COPY", "--year", "2024", "HOLD"} << 1
            << "è aperto da centroservizi" << "none";
        QTest::newRow("restore without a year") << QStringList{"--data", "DATA", "--restore", "COPY"} << 64
                                                << "--restore vuole un solo --year" << "none";
        QTest::newRow("restore of two years")
            << QStringList{"--restore", "COPY", "--year", "2024", "--year", "2025"} << 64
            << "--restore vuole un solo --year" << "none";
        QTest::newRow("a year of two digits") << QStringList{"--data", "DATA", "--backup", "DEST", "--year", "24"}
                                              << 64 << "quattro cifre" << "none";
        QTest::newRow("unknown argument") << QStringList{"--data", "DATA", "--backup", "DEST", "--tutto"} << 64
                                          << "argomento sconosciuto: --tutto" << "none";
        QTest::newRow("two operations") << QStringList{"--backup", "DEST", "--restore", "COPY", "--year", "2024"}
                                        << 64 << "una sola operazione" << "none";
        QTest::newRow("no operation") << QStringList{"--data", "DATA"} << 64 << "manca l'operazione" << "none";
        QTest::newRow("option without value") << QStringList{"--data", "DATA", "--backup"} << 64
                                              << "--backup vuole un valore" << "none";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "uso: centroservizi" << "none";

        // A mistyped or unknown argument never opens the window (a scheduled
        // script would wait for it forever): 64 and the usage. "--opt=value"
        // is read as "--opt value".
        QTest::newRow("mistyped operation alone") << QStringList{"--bakup", "DEST"} << 64
                                                  << "argomento sconosciuto: --bakup" << "none";
        QTest::newRow("mistyped operation with =") << QStringList{"--data=DATA", "--bakup=DEST"} << 64
                                                   << "argomento sconosciuto: --bakup=" << "none";
        QTest::newRow("a word alone") << QStringList{"backup"} << 64 << "argomento sconosciuto: backup" << "none";
        QTest::newRow("an unknown single-dash option") << QStringList{"-backup", "DEST"} << 64
                                                        << "argomento sconosciuto: -backup" << "none";
        QTest::newRow("empty argument") << QStringList{""} << 64 << "argomento sconosciuto" << "none";
        // Alone, -platform asks for a value; beside an operation (next row) the same option is
        // unknown.
        QTest::newRow("Qt option without its value") << QStringList{"-platform"} << 64 << "-platform vuole un valore"
                                                      << "none";
        QTest::newRow("Qt option beside an operation")
            << QStringList{"--data", "DATA", "--backup", "DEST", "-platform", "offscreen"} << 64
            << "argomento sconosciuto: -platform" << "none";
        QTest::newRow("every value with =") << QStringList{"--data=DATA", "--backup=DEST"} << 0 << "Copia terminata"
                                            << "copy:2024,2025";
        QTest::newRow("year with =") << QStringList{"--data=DATA", "--backup", "DEST", "--year=2025"} << 0
                                     << "Copia dell'archivio dell'anno 2025" << "copy:2025";
        QTest::newRow("restore with =") << QStringList{"--data=DATA", "--restore=COPY", "--year=2024"} << 0
                                        << "Archivio dell'anno 2024 ripristinato" << "restored";
        QTest::newRow("empty value with =") << QStringList{"--data", "DATA", "--backup="} << 64
                                            << "--backup vuole un valore" << "none";
        QTest::newRow("year with = of two digits") << QStringList{"--data=DATA", "--backup=DEST", "--year=24"} << 64
                                                   << "quattro cifre" << "none";
        QTest::newRow("help with a value") << QStringList{"--help=si"} << 64 << "--help non vuole un valore" << "none";
        QTest::newRow("value missing before the next option")
            << QStringList{"--data", "--backup", "DEST"} << 64 << "--data vuole un valore" << "none";
        QTest::newRow("year missing at the end") << QStringList{"--data", "DATA", "--backup", "DEST", "--year"} << 64
                                                 << "--year vuole un valore" << "none";
    }

    void operations()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, output);
        QFETCH(QString, change);

        // 2024 ends with technicians 1–9, while the copy holds only 1–7, so a restore shows up as
        // the loss of 8 and 9.
        DataFolder data;
        data.addYear("2024");
        data.addYear("2025");
        addTechnicians(data.yearFolder("2024"), 1, 7);
        QTemporaryDir dest;
        QTemporaryDir copies;
        const QString copy = backup::ArchiveBackup(data.base()).makeCopy(copies.path(), {"2024"});
        addTechnicians(data.yearFolder("2024"), 8, 9);

        std::shared_ptr<store::Archive> held;
        // removeAll also drops the marker from the list before expansion, so the program never
        // sees it.
        if (arguments.removeAll("HOLD") > 0)
            held = store::Archive::open(data.yearFolder("2024"));
        // With the archive held no snapshot is taken, since reading it would race the open handle;
        // the "none" check then falls back to technician ids.
        const auto before = held ? QMap<QString, QByteArray>() : data.snapshot();
        // chopped(1) drops the last character of base(), so that "DATA/altrove" does not end up
        // with a doubled separator.
        const QStringList args = expand(arguments, {{"DATA", data.base().chopped(1)}, {"DEST", dest.path()}, {"COPY", copy}});

        const ProgramResult r = runProgram(QStringLiteral(CS_PROGRAM), args);
        QCOMPARE(r.code, code);
        QVERIFY2((code == 0 ? r.out : r.err).contains(output), qPrintable(r.out + r.err));
        // A usage error must still print the usage after its message and write nothing to stdout.
        if (code == 64) { // the usage follows the problem, and nothing was done
            QVERIFY2(r.err.contains("uso: centroservizi"), qPrintable(r.err));
            QVERIFY(r.out.isEmpty());
        }
        // Released only after the run is checked, so the held archive spans the whole run, and
        // before the folder is read below.
        held.reset();

        const QStringList zips = QDir(dest.path()).entryList({"*.zip"});
        if (change.startsWith("copy:")) {
            QCOMPARE(zips.size(), 1);
            const backup::CopyInfo info = backup::ArchiveBackup::readCopy(dest.filePath(zips.first()));
            // For example "copy:2024,2025" gives mid(5) "2024,2025", which splits into
            // {"2024","2025"}, the years the zip records.
            QCOMPARE(info.years, change.mid(5).split(','));
            // One line a step, the last one naming the copy.
            QVERIFY(r.out.trimmed().split('\n').last().contains(zips.first()));
            QVERIFY(r.err.isEmpty());
        } else {
            QVERIFY(zips.isEmpty());
        }
        if (change == "restored") {
            // After a restore 2024 holds the copy's rows 1–7 and passes the integrity check, and
            // exactly one earlier archive is kept beside it with rows 1–9.
            QCOMPARE(technicianIds(data.archive("2024")), range(1, 7));
            QCOMPARE(integrity(data.archive("2024")), QStringLiteral("ok"));
            const QStringList kept = QDir(data.yearFolder("2024")).entryList({"archivio.db.prima-del-ripristino-*"});
            QCOMPARE(kept.size(), 1);
            QCOMPARE(technicianIds(data.yearFolder("2024") + "/" + kept.first()), range(1, 9));
        } else if (change == "none" && !before.isEmpty()) {
            // Byte-for-byte compare of the whole data folder: a failed or refused operation must
            // change nothing.
            QCOMPARE(data.snapshot(), before);
        } else if (change == "none") {
            // The held case: the rows 1–9 written after the copy are still in the 2024 archive.
            QCOMPARE(technicianIds(data.archive("2024")), range(1, 9));
        }
    }

    void withoutDataTheIniFileSays()
    {
        // The program beside an INI file of its own, as an office installs it.
        QTemporaryDir install;
        const QString program = install.filePath("centroservizi");
        QVERIFY(QFile::copy(QStringLiteral(CS_PROGRAM), program));
        // The copy may lose the owner-execute bit, so it is added back before the program is run
        // from the new folder.
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        DataFolder data;
        data.addYear("2024");
        {
            QFile ini(install.filePath("centroservizi.INI"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // Native separators are written, as an installed INI would have them; no --data is
            // passed below, so the data folder comes only from DirBase.
            ini.write("[Directory]\nDirBase=" + QDir::toNativeSeparators(data.base()).toUtf8() + "\n");
        }
        QTemporaryDir dest;
        const ProgramResult r = runProgram(program, {"--backup", dest.path()});
        QCOMPARE(r.code, 0);
        // The program names the data folder it used, in native form, on stdout.
        QVERIFY2(r.out.contains(QDir::toNativeSeparators(data.base())), qPrintable(r.out));
        const QList<backup::CopyInfo> copies = backup::ArchiveBackup::listCopies(dest.path());
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().years, QStringList{"2024"});
    }
};

// A main that builds no GUI application, since the program under test is started as a separate
// process.
QTEST_GUILESS_MAIN(TestBackupCli)
#include "tst_backup_cli.moc"
