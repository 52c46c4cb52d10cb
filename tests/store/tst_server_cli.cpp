// "centroservizi --to-server / --from-server" run as the program itself,
// beside an INI file of its own that names a throwaway PostgreSQL cluster
// (PgCluster.h): a year there and back, the refusals, the usage errors.
#include "PgCluster.h"
#include "RunProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>

class TestServerCli : public QObject
{
    Q_OBJECT

    PgCluster m_cluster;
    QTemporaryDir m_dir;
    QString m_program;

    QString data() const { return m_dir.filePath("dati"); }
    QString other() const { return m_dir.filePath("altro"); }

    // Replaces the INI beside the copied program: DirBase points at the data folder with a
    // trailing separator in native form, and the caller's bytes are appended unchanged, so they
    // must already be whole INI lines with their section header. Failing to open it fails the
    // current test and returns early.
    void writeIni(const QByteArray &archivio)
    {
        QFile ini(m_dir.filePath("install/centroservizi.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Directory]\nDirBase=" + QDir::toNativeSeparators(data() + "/").toUtf8() + "\n" + archivio);
    }

    // Gives a data folder the "vuoto/archivio.db" the program expects, copied from the template
    // database; QFile::copy refuses an existing target, so this is called once per folder.
    static bool addTemplate(const QString &folder)
    {
        QDir().mkpath(folder + "/vuoto");
        return QFile::copy(QStringLiteral(CS_TEMPLATE_DB), folder + "/vuoto/archivio.db");
    }

    // Reads one archive's esercizio rows as "Id:Ragione_sociale" pairs joined by '|' in Id order,
    // for example "1:Caffè dell'Aquila di Niccolò|2:Ottica «Più»" for the two rows inserted in
    // initTestCase, so two archives compare as one string.
    static QString clients(const QString &file)
    {
        SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
        return QString::fromStdString(
            db.execAndGet("SELECT group_concat(Id_esercizio || ':' || Ragione_sociale, '|') FROM "
                          "(SELECT * FROM esercizio ORDER BY Id_esercizio)")
                .getString());
    }

    ProgramResult run(QStringList arguments, const QString &passwordFile = QString())
    {
        // The placeholders DATA and OTHER are swapped for the real folders anywhere in each
        // argument, including inside a "--year=" style argument.
        for (QString &a : arguments)
            a.replace("DATA", data()).replace("OTHER", other());
        // PGPASSFILE defaults to the cluster's password file; any non-null path overrides it,
        // which is how serverProblemsAreSaid points it at a file that does not exist.
        return runProgram(m_program, arguments,
                          {{"PGPASSFILE", passwordFile.isNull() ? m_cluster.passwordFile() : passwordFile}});
    }

private slots:
    void initTestCase()
    {
        // A non-empty reason means no cluster can run here, so the whole test case is skipped
        // rather than failed.
        const QString skip = PgCluster::unavailableReason();
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        // The program beside an INI file of its own, as an office installs it.
        QDir().mkpath(m_dir.filePath("install"));
        m_program = m_dir.filePath("install/centroservizi");
        QVERIFY(QFile::copy(QStringLiteral(CS_PROGRAM), m_program));
        // Makes sure the owner can execute the copied program.
        QFile::setPermissions(m_program, QFile::permissions(m_program) | QFileDevice::ExeOwner);
        writeIni(m_cluster.iniSection().toUtf8());

        QVERIFY(addTemplate(data()));
        QVERIFY(addTemplate(other()));
        // Only DATA gets a 2026 year; OTHER stays without one so that --from-server can create it
        // there.
        QDir().mkpath(data() + "/2026");
        const QString year = data() + "/2026/archivio.db";
        QVERIFY(QFile::copy(QStringLiteral(CS_TEMPLATE_DB), year));
        // Owner read and write are needed before the database is opened read-write for the inserts
        // below.
        QFile::setPermissions(year, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        SQLite::Database db(year.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA journal_mode=WAL");
        // Apostrophes, accented letters and guillemets in both columns check that the text
        // survives the trip to the server and back byte for byte, as compared in thereAndBack.
        db.exec("INSERT INTO esercizio (Id_esercizio, Ragione_sociale, Comune) VALUES "
                "(1, 'Caffè dell''Aquila di Niccolò', 'L''AQUILA'), (2, 'Ottica «Più»', 'FORLÌ')");
    }

    void cleanupTestCase() { m_cluster.stop(); }

    // Each row gives the arguments and a piece of text the program's error output must contain.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("no year") << QStringList{"--data", "DATA", "--to-server"} << "--to-server vuole un solo --year";
        QTest::newRow("two years") << QStringList{"--year", "2025", "--year", "2026", "--from-server"}
                                   << "--from-server vuole un solo --year";
        QTest::newRow("not a year") << QStringList{"--year", "26", "--to-server"}
                                    << "--year vuole un anno di quattro cifre, non \"26\"";
        QTest::newRow("both ways") << QStringList{"--year", "2026", "--to-server", "--from-server"}
                                   << "una sola operazione per volta";
        QTest::newRow("replace from the server") << QStringList{"--year", "2026", "--from-server", "--replace"}
                                                 << "--replace con --from-server non c'è";
        QTest::newRow("a value") << QStringList{"--year", "2026", "--to-server=si"} << "--to-server non vuole un valore";
        QTest::newRow("another operation") << QStringList{"--year", "2026", "--to-server", "--backup", "x"}
                                           << "--backup non va con --to-server o --from-server";
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const ProgramResult r = run(arguments);
        // Usage errors exit with 64, apart from the 1 used when the program refuses an operation.
        QCOMPARE(r.code, 64);
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        QVERIFY2(r.err.contains("--to-server [--replace]"), qPrintable(r.err)); // the usage text follows
    }

    // To the server, refused a second time, replaced, and back into a new
    // archive with the same clients; the archive there already is kept.
    void thereAndBack()
    {
        // The server is named as socket folder, port and database, the form every server message
        // in these tests uses.
        const QString server = QStringLiteral("%1:%2/%3").arg(m_cluster.socketFolder()).arg(m_cluster.port()).arg(PgCluster::kDatabase);
        ProgramResult r = run({"--data", "DATA", "--year", "2026", "--to-server"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains("Anno 2026 copiato sul server " + server + "."), qPrintable(r.out));
        QVERIFY2(r.out.contains("\n  esercizio: 2 righe\n"), qPrintable(r.out));

        // The "--year=2026" form is accepted here, unlike the "=" value refused on --to-server in
        // usageErrors.
        r = run({"--data", "DATA", "--year=2026", "--to-server"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("L'anno 2026 è già sul server " + server + ": non viene toccato."), qPrintable(r.err));

        // With --replace the year already on the server is overwritten instead of refused.
        r = run({"--data", "DATA", "--year", "2026", "--to-server", "--replace"});
        QVERIFY2(r.code == 0, qPrintable(r.err));

        r = run({"--data", "OTHER", "--year", "2026", "--from-server"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains("\n  esercizio: 2 righe\n"), qPrintable(r.out));
        // The archive rebuilt in OTHER must hold the same clients as the one sent from DATA.
        QCOMPARE(clients(other() + "/2026/archivio.db"), clients(data() + "/2026/archivio.db"));
        QCOMPARE(clients(other() + "/2026/archivio.db"),
                 QStringLiteral("1:Caffè dell'Aquila di Niccolò|2:Ottica «Più»"));

        // DATA already has a 2026 archive, so bringing it back there is refused.
        r = run({"--data", "DATA", "--year", "2026", "--from-server"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("esiste già: non viene toccato"), qPrintable(r.err));

        r = run({"--data", "OTHER", "--year", "2031", "--from-server"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("L'anno 2031 non è sul server " + server), qPrintable(r.err));
        // A year missing on the server must leave no archive file behind.
        QVERIFY(!QFile::exists(other() + "/2031/archivio.db"));

        // No local 2031 archive exists to send.
        r = run({"--data", "DATA", "--year", "2031", "--to-server"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("non esiste"), qPrintable(r.err));
    }

    void serverProblemsAreSaid()
    {
        // No password for the office's user.
        ProgramResult r = run({"--data", "DATA", "--year", "2026", "--to-server"}, m_dir.filePath("nessuna"));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Impossibile collegarsi al server %1:%2/%3: manca la password")
                                    .arg(m_cluster.socketFolder())
                                    .arg(m_cluster.port())
                                    .arg(PgCluster::kDatabase)),
                 qPrintable(r.err));

        // An INI file that names no server.
        writeIni("[Archivio]\nMotore=sqlite\n");
        r = run({"--data", "DATA", "--year", "2026", "--to-server"});
        // The cluster's INI is restored before the checks, because a failing QCOMPARE returns at
        // once and would otherwise leave the serverless INI in place.
        writeIni(m_cluster.iniSection().toUtf8());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("non indica un server"), qPrintable(r.err));
    }
};

// The test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestServerCli)
#include "tst_server_cli.moc"
