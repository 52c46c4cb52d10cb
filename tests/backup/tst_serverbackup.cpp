// Copies of the years on the office's server and their restore, on a real
// PostgreSQL cluster started by the test itself (PgCluster.h): a year copied
// and restored row for row, the restore refused while a desk is in the year,
// dumps that are not a year of ours refused before anything runs, a restore
// the server refuses half way leaving the year as it was, and
// "centroservizi --backup / --restore" acting on the server when the INI
// file says so. Without the server's programs every case is skipped with
// the reason.
#include "PgCluster.h"
#include "RunProgram.h"
#include "YearFixture.h"

#include "backup/ServerBackup.h"
#include "backup/ZipFile.h"
#include "store/PgConnection.h"
#include "store/PgSchema.h"
#include "store/Schema.h"
#include "store/ServerYearLock.h"
#include "store/StoreError.h"
#include "store/YearTransfer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace store;

namespace {

// Every row of every table of a server year, as the server prints it.
QMap<QString, QStringList> serverRows(PgConnection &c, const QString &schema)
{
    QMap<QString, QStringList> out;
    for (const TableDef &t : archiveTables()) {
        const PgResult r = c.exec(QStringLiteral("SELECT t::text FROM %1.%2 t ORDER BY rowid")
                                      .arg(pgIdentifier(schema), pgIdentifier(t.name)));
        QStringList rows;
        for (int i = 0; i < r.rows(); ++i)
            rows << r.text(i, 0);
        out.insert(t.name, rows);
    }
    return out;
}

bool schemaExists(PgConnection &c, const QString &schema)
{
    return c.exec(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = $1"), {PgParam::text(schema)}).rows() > 0;
}

qint64 count(PgConnection &c, const QString &sql)
{
    return c.exec(sql).raw(0, 0).toLongLong();
}

} // namespace

class TestServerBackup : public QObject
{
    Q_OBJECT

    PgCluster m_cluster;
    QTemporaryDir m_dir;

    ArchiveSettings settings() const
    {
        return m_cluster.officeSettings();
    }
    std::unique_ptr<PgConnection> desk(const QString &name = QStringLiteral("centroservizi@banco"))
    {
        return PgConnection::connect(settings(), name);
    }
    // A year on the server from a filled SQLite year.
    void filledYear(const QString &year)
    {
        const QString folder = m_dir.filePath("fixture-" + year);
        QDir().mkpath(folder);
        const QString file = folder + "/archivio.db";
        QFile::remove(file);
        QVERIFY(QFile::copy(QStringLiteral(CS_TEMPLATE_DB), file));
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        yearfixture::fillEveryTable(file);
        auto c = desk();
        YearTransfer::toServer(file, *c, year, true);
    }
    // pg_dump of whatever `schemas` hold, as the office's user, into a copy
    // file whose manifest says it holds `year` of the server.
    QString craftedCopy(const QString &name, const QStringList &schemas, const QString &year)
    {
        const QString dump = m_dir.filePath(name + ".dump");
        QStringList arguments{"--format=custom", "--no-owner", "--no-privileges", "--no-password",
                              "--file=" + dump, "-h", m_cluster.socketFolder(), "-p", QString::number(m_cluster.port()),
                              "-U", PgCluster::kOfficeUser, "-d", PgCluster::kDatabase};
        for (const QString &s : schemas)
            arguments << "--schema=" + s;
        QProcess p;
        p.start(backup::ServerBackup::clientProgram("pg_dump"), arguments);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning() << p.readAllStandardError();
            return {};
        }
        const QString copy = m_dir.filePath(name + ".zip");
        QFile::remove(copy);
        const QJsonObject manifest{{"programma", "centroservizi"}, {"versione", "prova"}, {"schema", kSchemaVersion},
                                   {"data", "2026-12-17T10:00:00.000"}, {"automatica", false},
                                   {"motore", "postgresql"}, {"anni", QJsonArray{QJsonObject{{"anno", year}}}},
                                   {"id", name}};
        backup::ZipWriter zip(copy);
        zip.addData("manifest.json", QJsonDocument(manifest).toJson());
        zip.addFile(backup::ServerBackup::dumpEntry(year), dump);
        zip.close();
        return copy;
    }

private slots:
    void initTestCase()
    {
        const QString skip = PgCluster::unavailableReason();
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        if (backup::ServerBackup::clientProgram("pg_dump").isEmpty())
            QSKIP("pg_dump non installato (pacchetto postgresql-client-15)");
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        qputenv("PGPASSFILE", QFile::encodeName(m_cluster.passwordFile()));
    }

    void cleanupTestCase() { m_cluster.stop(); }

    // A copy, rows changed and deleted on the server, the copy restored:
    // every table row for row as it was copied, the year replaced kept
    // aside, the change notices in place, new rows numbered after the
    // restored ones.
    void copyAndRestoreRowForRow()
    {
        filledYear("2026");
        auto c = desk();
        const QMap<QString, QStringList> before = serverRows(*c, "anno_2026");
        QVERIFY(before.value("MOV").size() >= 4);

        backup::ServerBackup backup(settings(), "centroservizi@banco");
        QCOMPARE(backup.years(), QStringList{"2026"});
        const QString copy = backup.makeCopy(m_dir.filePath("copie"), {"2026"});
        const backup::CopyInfo info = backup::ArchiveBackup::readCopy(copy);
        QCOMPARE(info.engine, QStringLiteral("postgresql"));
        QCOMPARE(info.years, QStringList{"2026"});
        QCOMPARE(info.schemaVersion, kSchemaVersion);
        QCOMPARE(backup::ArchiveBackup::listCopies(m_dir.filePath("copie")).size(), 1);

        c->exec("UPDATE anno_2026.esercizio SET \"Ragione_sociale\" = 'CAMBIATO'");
        c->exec("DELETE FROM anno_2026.\"MOV\"");
        c->exec("INSERT INTO anno_2026.\"COMUNI\" DEFAULT VALUES");
        const QMap<QString, QStringList> changed = serverRows(*c, "anno_2026");
        QVERIFY(changed != before);

        const QString kept = backup.restore(copy, "2026");
        QVERIFY2(kept.startsWith("anno_2026_prima_del_ripristino_"), qPrintable(kept));
        const QMap<QString, QStringList> after = serverRows(*c, "anno_2026");
        for (const TableDef &t : archiveTables())
            QCOMPARE(after.value(t.name), before.value(t.name));
        QCOMPARE(serverRows(*c, kept), changed);
        QVERIFY(!schemaExists(*c, "anno_2026_ripristino"));
        QCOMPARE(pg::serverYears(*c), QStringList{"2026"});
        QCOMPARE(pg::yearVersion(*c, "2026"), kSchemaVersion);
        QVERIFY(!pg::ensureChangeNotices(*c, "2026")); // all there already

        const qint64 last = count(*c, "SELECT max(rowid) FROM anno_2026.\"MOV\"");
        QCOMPARE(count(*c, "INSERT INTO anno_2026.\"MOV\" DEFAULT VALUES RETURNING rowid"), last + 1);
        pg::dropYear(*c, "2026");
        c->exec("DROP SCHEMA " + pgIdentifier(kept) + " CASCADE");
    }

    // A restore needs the year alone: refused, naming the desk, while one is
    // in it, and the year untouched; run once the desk has left.
    void restoreWaitsForTheDesks()
    {
        filledYear("2027");
        backup::ServerBackup backup(settings(), "centroservizi@amministrazione");
        const QString copy = backup.makeCopy(m_dir.filePath("copie"), {"2027"});
        auto c = desk();
        c->exec("DELETE FROM anno_2027.esercizio");

        auto tecnico = desk("centroservizi@tecnico");
        ServerYearLock in(*tecnico);
        QString refusal;
        QVERIFY(in.tryLock("2027", ServerYearLock::Shared, {}, &refusal));
        QString message;
        try {
            backup.restore(copy, "2027");
        } catch (const StoreError &e) {
            message = e.message();
        }
        QVERIFY2(message.startsWith("L'anno 2027 è in uso da centroservizi@tecnico"), qPrintable(message));
        QVERIFY2(message.contains("ripristino di una copia vuole l'anno tutto per sé"), qPrintable(message));
        QCOMPARE(count(*c, "SELECT count(*) FROM anno_2027.esercizio"), 0);

        in.unlock();
        QVERIFY(backup.restore(copy, "2027").startsWith("anno_2027_prima_del_ripristino_"));
        QVERIFY(count(*c, "SELECT count(*) FROM anno_2027.esercizio") > 0);
        c->exec("DO $$ DECLARE s text; BEGIN FOR s IN SELECT nspname FROM pg_namespace WHERE nspname LIKE 'anno_2027%' "
                "LOOP EXECUTE format('DROP SCHEMA %I CASCADE', s); END LOOP; END $$");
    }

    // What a restore file holds is checked before anything reaches the
    // server: one year's schema, the program's tables, each with its rows,
    // nothing else. The year on the server stays as it was.
    void foreignDumpsAreRefused_data()
    {
        QTest::addColumn<QStringList>("setup");   // SQL run on a scratch year 2031 before the dump
        QTest::addColumn<QStringList>("schemas"); // what pg_dump takes
        QTest::addColumn<QString>("said");
        QTest::newRow("another year") << QStringList{} << QStringList{"anno_2031"} << "non contiene lo schema anno_2028";
        QTest::newRow("a table of its own")
            << QStringList{"CREATE TABLE anno_2031.intruso (x int)"} << QStringList{"anno_2031"}
            << "la tabella anno_2028.intruso, che il programma non conosce";
        QTest::newRow("a table missing") << QStringList{"DROP TABLE anno_2031.\"MOV\""} << QStringList{"anno_2031"}
                                         << "manca la tabella MOV";
        QTest::newRow("a view") << QStringList{"CREATE VIEW anno_2031.vista AS SELECT 1 AS x"}
                                << QStringList{"anno_2031"} << "oggetti che la copia di un anno non ha (VIEW";
        QTest::newRow("a second schema")
            << QStringList{"CREATE SCHEMA estraneo", "CREATE TABLE estraneo.t (x int)"}
            << QStringList{"anno_2031", "estraneo"} << "contiene anche lo schema estraneo";
    }
    void foreignDumpsAreRefused()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, schemas);
        QFETCH(QString, said);
        auto c = desk();
        YearTransfer::createYear(*c, "2031", QStringLiteral(CS_TEMPLATE_DB));
        for (const QString &sql : setup)
            c->exec(sql);
        // The year restored is 2028, as the manifest says; anno_2031 is what
        // the dump holds, renamed where the case needs it.
        if (QString(QTest::currentDataTag()) != QLatin1String("another year"))
            c->exec("ALTER SCHEMA anno_2031 RENAME TO anno_2028");
        QStringList taken = schemas;
        if (QString(QTest::currentDataTag()) != QLatin1String("another year"))
            taken.replaceInStrings("anno_2031", "anno_2028");
        const QString copy = craftedCopy(QTest::currentDataTag(), taken, "2028");
        QVERIFY(!copy.isEmpty());
        c->exec("DROP SCHEMA IF EXISTS anno_2031 CASCADE");
        c->exec("DROP SCHEMA IF EXISTS anno_2028 CASCADE");
        c->exec("DROP SCHEMA IF EXISTS estraneo CASCADE");

        YearTransfer::createYear(*c, "2028", QStringLiteral(CS_TEMPLATE_DB));
        c->exec("INSERT INTO anno_2028.esercizio (\"Id_esercizio\", \"Ragione_sociale\") VALUES (7, 'RESTA')");
        const QMap<QString, QStringList> before = serverRows(*c, "anno_2028");
        backup::ServerBackup backup(settings(), "centroservizi@banco");
        QString message;
        try {
            backup.restore(copy, "2028");
        } catch (const StoreError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains("non contiene l'anno 2028 come lo scrive il programma"), qPrintable(message));
        QVERIFY2(message.contains(said), qPrintable(message));
        QCOMPARE(serverRows(*c, "anno_2028"), before);
        QCOMPARE(pg::serverYears(*c), QStringList{"2028"});
        QCOMPARE(count(*c, "SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'anno\\_%'"), 1);
        pg::dropYear(*c, "2028");
    }

    // Rows the server will not take (a date that is none, in a table
    // restored after others): nothing of the restore stays.
    void refusedRowsLeaveTheYearWhole()
    {
        auto c = desk();
        YearTransfer::createYear(*c, "2029", QStringLiteral(CS_TEMPLATE_DB));
        c->exec("ALTER TABLE anno_2029.\"MOV\" ALTER COLUMN \"Data\" TYPE text");
        c->exec("INSERT INTO anno_2029.\"MOV\" (\"Id\", \"Data\") VALUES (1, '31/02/2029')");
        const QString copy = craftedCopy("refused-rows", {"anno_2029"}, "2029");
        QVERIFY(!copy.isEmpty());
        pg::dropYear(*c, "2029");
        YearTransfer::createYear(*c, "2029", QStringLiteral(CS_TEMPLATE_DB));
        c->exec("INSERT INTO anno_2029.esercizio (\"Id_esercizio\", \"Ragione_sociale\") VALUES (7, 'RESTA')");
        const QMap<QString, QStringList> before = serverRows(*c, "anno_2029");

        backup::ServerBackup backup(settings(), "centroservizi@banco");
        QString message;
        try {
            backup.restore(copy, "2029");
        } catch (const StoreError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains("il server rifiuta le righe della tabella MOV"), qPrintable(message));
        QCOMPARE(serverRows(*c, "anno_2029"), before);
        QVERIFY(!schemaExists(*c, "anno_2029_ripristino"));
        QCOMPARE(count(*c, "SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'anno\\_2029%'"), 1);
        pg::dropYear(*c, "2029");
    }

    // A copy of archives on disk is not restored onto the server, nor a
    // server copy into the data folder.
    void enginesDoNotMix()
    {
        filledYear("2030");
        backup::ServerBackup server(settings(), "centroservizi@banco");
        const QString copy = server.makeCopy(m_dir.filePath("copie"), {"2030"});
        backup::ArchiveBackup disk(m_dir.filePath("dati/"));
        QString message;
        try {
            disk.restore(copy, "2030");
        } catch (const StoreError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains("è di anni sul server PostgreSQL"), qPrintable(message));
        QVERIFY(!QFile::exists(m_dir.filePath("dati/2030/archivio.db")));
        auto c = desk();
        pg::dropYear(*c, "2030");
    }

    // "centroservizi --backup" and "--restore" beside an INI file that keeps
    // the years on the server; no password on the command line of the
    // tools (the password file gives it).
    void commandLineActsOnTheServer()
    {
        filledYear("2032");
        QDir().mkpath(m_dir.filePath("install"));
        const QString program = m_dir.filePath("install/centroservizi");
        QFile::remove(program);
        QVERIFY(QFile::copy(QStringLiteral(CS_PROGRAM), program));
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        QFile ini(m_dir.filePath("install/centroservizi.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Directory]\nDirBase=" + QDir::toNativeSeparators(m_dir.filePath("dati") + "/").toUtf8() + "\n"
                  + m_cluster.iniSection().toUtf8());
        ini.close();
        const QMap<QString, QString> env{{"PGPASSFILE", m_cluster.passwordFile()}};

        const QString dest = m_dir.filePath("copie-cli");
        ProgramResult r = runProgram(program, {"--backup", dest, "--year", "2032"}, env);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains("Copia dell'anno 2032 dal server"), qPrintable(r.out));
        QVERIFY2(r.out.contains("Copia terminata"), qPrintable(r.out));
        const QList<backup::CopyInfo> copies = backup::ArchiveBackup::listCopies(dest);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().engine, QStringLiteral("postgresql"));

        auto c = desk();
        const QMap<QString, QStringList> before = serverRows(*c, "anno_2032");
        c->exec("DELETE FROM anno_2032.esercizio");
        r = runProgram(program, {"--restore", copies.first().path, "--year", "2032"}, env);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains("Anno 2032 ripristinato sul server"), qPrintable(r.out));
        QCOMPARE(serverRows(*c, "anno_2032"), before);

        // A year the server lacks, and a wrong password: said, exit 1.
        r = runProgram(program, {"--backup", dest, "--year", "2040"}, env);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("L'anno 2040 non è sul server"), qPrintable(r.err));
        QTemporaryDir other;
        QFile wrong(other.filePath("pgpass"));
        QVERIFY(wrong.open(QIODevice::WriteOnly));
        wrong.write("*:*:*:ufficio:sbagliata\n");
        wrong.close();
        wrong.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        r = runProgram(program, {"--backup", dest}, {{"PGPASSFILE", wrong.fileName()}});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("la password dell'utente ufficio non è quella giusta"), qPrintable(r.err));
        c->exec("DO $$ DECLARE s text; BEGIN FOR s IN SELECT nspname FROM pg_namespace WHERE nspname LIKE 'anno_2032%' "
                "LOOP EXECUTE format('DROP SCHEMA %I CASCADE', s); END LOOP; END $$");
    }
};

QTEST_GUILESS_MAIN(TestServerBackup)
#include "tst_serverbackup.moc"
