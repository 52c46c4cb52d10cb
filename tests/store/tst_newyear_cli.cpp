// "centroservizi --new-year" run as the program itself, with no display: its
// lines and exit statuses, the refusals that leave the data folder as it
// was, and a run killed half-way that leaves no year behind.
#include "RunProgram.h"
#include "store/CrashPoint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>

// Runs the built program as a separate process on a fresh copy of the data folder for each row,
// then checks its exit code, what it printed and which year folders exist.
class TestNewYearCli : public QObject
{
    Q_OBJECT

    // A data folder with the template, 2025 and 2026, each year a client of
    // its own.
    static QString makeData(const QTemporaryDir &dir)
    {
        const QString data = dir.path() + "/dati";
        // The template folder vuoto and the years 2025 and 2026 are each a copy of the template
        // archive.
        for (const char *folder : {"vuoto", "2025", "2026"}) {
            QDir().mkpath(data + "/" + folder);
            const QString file = data + "/" + folder + "/archivio.db";
            // An empty return tells the caller the fixture could not be built; both tests check
            // for it.
            if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), file))
                return {};
            // QFile::copy keeps the template's permissions, so owner read and write are set to let
            // SQLite write.
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // vuoto stays as copied. Each year gets one client named after its folder, so folder
            // "2025" gets Id_esercizio 2025 and 'CLIENTE 2025', which shows which year a new one
            // was copied from.
            if (QByteArray(folder) != "vuoto") {
                SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE);
                // as the program leaves a year it has opened
                db.exec("PRAGMA journal_mode=WAL");
                db.exec(QStringLiteral("INSERT INTO esercizio (Id_esercizio, Ragione_sociale) VALUES (%1, 'CLIENTE %1')")
                            .arg(QString::fromLatin1(folder))
                            .toStdString());
            }
        }
        return data;
    }

    // The SHA-256 of the file's bytes, or an empty array when the file cannot be opened.
    static QByteArray hash(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    }

    static QString clientOf(const QString &file)
    {
        SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
        // group_concat joins every name with commas, so a year that holds only the copied client
        // reads as just that name, such as "CLIENTE 2026".
        return QString::fromStdString(db.execAndGet("SELECT group_concat(Ragione_sociale) FROM esercizio").getString());
    }

private slots:
    void operations_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // 0 for success, 1 for a refused operation, 64 for wrong arguments, as the rows below
        // expect.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said"); // on stdout for 0, on stderr otherwise
        QTest::addColumn<QString>("created"); // the year folder that must exist after, or none
        QTest::addColumn<QString>("client");  // the client it holds

        // The "DATA" in the arguments is replaced per run by the fixture's folder. With no --from,
        // 2027 is made from 2026, the year before.
        QTest::newRow("from the year before") << QStringList{"--data", "DATA", "--new-year", "2027"} << 0
                                              << "  esercizio: 1 riga\n" << "2027" << "CLIENTE 2026";
        QTest::newRow("from a year given") << QStringList{"--data", "DATA", "--new-year", "2027", "--from", "2025"}
                                           << 0 << "Anno 2027 dai dati dell'anno 2025" << "2027" << "CLIENTE 2025";
        QTest::newRow("as --opt=value") << QStringList{"--data=DATA", "--new-year=2028", "--from=2026"} << 0
                                        << "Anno 2028 creato in" << "2028" << "CLIENTE 2026";
        QTest::newRow("an existing year") << QStringList{"--data", "DATA", "--new-year", "2026"} << 1
                                          << "L'anno 2026 esiste già" << "" << "";
        // 2030 with no 2029 is refused, because the default source is the year before.
        QTest::newRow("a missing earlier year") << QStringList{"--data", "DATA", "--new-year", "2030"} << 1
                                                << "L'archivio dell'anno 2029 non esiste" << "" << "";
        QTest::newRow("a missing data folder") << QStringList{"--data", "DATA/altrove", "--new-year", "2027"} << 1
                                               << "non esiste" << "" << "";
        // A two-digit year is an argument error, code 64, not a refusal.
        QTest::newRow("not a year") << QStringList{"--data", "DATA", "--new-year", "27"} << 64
                                    << "--new-year vuole un anno di quattro cifre, non \"27\"" << "" << "";
        QTest::newRow("no value") << QStringList{"--data", "DATA", "--new-year"} << 64
                                  << "--new-year vuole un valore" << "" << "";
        QTest::newRow("from a date") << QStringList{"--data", "DATA", "--new-year", "2027", "--from", "01/01/2026"}
                                     << 64 << "--from con --new-year vuole un anno di quattro cifre" << "" << "";
        QTest::newRow("from a later year") << QStringList{"--data", "DATA", "--new-year", "2027", "--from", "2027"}
                                           << 64 << "--from vuole un anno prima di 2027" << "" << "";
        QTest::newRow("with --year") << QStringList{"--data", "DATA", "--new-year", "2027", "--year", "2026"} << 64
                                     << "--new-year non vuole --year" << "" << "";
        QTest::newRow("with --to") << QStringList{"--data", "DATA", "--new-year", "2027", "--to", "2026"} << 64
                                   << "--to va solo con --einvoice" << "" << "";
        QTest::newRow("with a second operation")
            << QStringList{"--data", "DATA", "--new-year", "2027", "--backup", "DATA/copie"} << 64
            << "una sola operazione per volta" << "" << "";
        // Giving --new-year twice counts as two operations.
        QTest::newRow("repeated") << QStringList{"--data", "DATA", "--new-year", "2027", "--new-year", "2028"} << 64
                                  << "una sola operazione per volta" << "" << "";
    }

    void operations()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, said);
        QFETCH(QString, created);
        QFETCH(QString, client);

        QTemporaryDir dir;
        const QString data = makeData(dir);
        QVERIFY(!data.isEmpty());
        // Taken before the run, so any write to 2026 shows up even when 2026 is the source year.
        const QByteArray before2026 = hash(data + "/2026/archivio.db");
        // Replaces DATA inside longer arguments too, such as "--data=DATA" or "DATA/altrove".
        for (QString &a : arguments)
            a.replace("DATA", data);
        const ProgramResult r = runProgram(QStringLiteral(CS_PROGRAM), arguments);
        QCOMPARE(r.code, code);
        // On a failed match, both streams are printed, split by a dashed line.
        QVERIFY2((code == 0 ? r.out : r.err).contains(said), qPrintable(r.out + "\n---\n" + r.err));
        if (!created.isEmpty())
            QCOMPARE(clientOf(data + "/" + created + "/archivio.db"), client);
        // only the year asked for is new, and the earlier years are as they were
        QStringList expected{"2025", "2026", "vuoto"};
        // The one new folder allowed is the year that was asked for; refused rows expect only
        // 2025, 2026 and vuoto.
        if (!created.isEmpty())
            expected << created;
        expected.sort();
        // Lists files as well as folders, so leftovers such as a temporary file would also fail
        // the comparison.
        QStringList folders = QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(folders, expected);
        QCOMPARE(hash(data + "/2026/archivio.db"), before2026);
    }

    // Killed while copying the tables, and again once the new archive is
    // complete but not yet in place: no year folder either time, the
    // earlier year untouched, and the next run goes through.
    void killedHalfWay_data()
    {
        QTest::addColumn<QString>("point");
        // The crash point is named through CS_CRASH_AT in the child's environment; the program
        // exits with store::kCrashExitCode when it reaches that point.
        QTest::newRow("during the copy") << "nuovoanno.tabella";
        QTest::newRow("before the rename") << "nuovoanno.pronto";
    }

    void killedHalfWay()
    {
        QFETCH(QString, point);
        QTemporaryDir dir;
        const QString data = makeData(dir);
        const QByteArray before = hash(data + "/2026/archivio.db");
        const ProgramResult killed = runProgram(QStringLiteral(CS_PROGRAM), {"--data", data, "--new-year", "2027"},
                                                {{QStringLiteral("CS_CRASH_AT"), point}});
        QCOMPARE(killed.code, store::kCrashExitCode);
        // Neither crash point leaves a 2027 folder.
        QVERIFY(!QFileInfo::exists(data + "/2027"));
        QCOMPARE(hash(data + "/2026/archivio.db"), before);

        // The second run has no CS_CRASH_AT, so it completes on the folder the killed run left.
        const ProgramResult again = runProgram(QStringLiteral(CS_PROGRAM), {"--data", data, "--new-year", "2027"});
        QCOMPARE(again.code, 0);
        QCOMPARE(clientOf(data + "/2027/archivio.db"), QString("CLIENTE 2026"));
        // what the killed run left behind is gone
        QVERIFY(!QFileInfo::exists(data + "/2027.nuovo"));
    }
};

QTEST_GUILESS_MAIN(TestNewYearCli)
#include "tst_newyear_cli.moc"
