// Years on the office's server, on a real PostgreSQL cluster started by the
// test itself (PgCluster.h): connecting as a desk does, a year's schema
// made from the template, a SQLite year moved to the server and back row for
// row, and the year lock between desks. Without the server's programs every
// case is reported skipped with the reason.
#include "PgCluster.h"
#include "YearFixture.h"

#include "store/ArchiveSettings.h"
#include "store/PgConnection.h"
#include "store/PgSchema.h"
#include "store/Schema.h"
#include "store/ServerYearLock.h"
#include "store/StoreError.h"
#include "store/YearLock.h"
#include "store/YearTransfer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

using namespace store;
using namespace yearfixture;

namespace {

qint64 serverRows(PgConnection &c, const QString &year, const QString &table)
{
    return c.exec("SELECT count(*) FROM " + pg::qualifiedTable(year, table)).raw(0, 0).toLongLong();
}

} // namespace

class TestPgStore : public QObject
{
    Q_OBJECT

    PgCluster m_cluster;
    QString m_skip;

    ArchiveSettings settings() const
    {
        return m_cluster.officeSettings();
    }
    std::unique_ptr<PgConnection> desk(const QString &name = QStringLiteral("centroservizi@banco"))
    {
        return PgConnection::connect(settings(), name);
    }
    // A year folder with a copy of the template, filled.
    static QString fixtureYear(const QTemporaryDir &dir, const QString &year)
    {
        QDir().mkpath(dir.filePath(year));
        const QString file = dir.filePath(year + "/archivio.db");
        if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), file))
            return {};
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        fillEveryTable(file);
        return file;
    }

private slots:
    void initTestCase()
    {
        m_skip = PgCluster::unavailableReason();
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        qInfo("cluster started in %lld ms", m_cluster.startMilliseconds());
        qputenv("PGPASSFILE", QFile::encodeName(m_cluster.passwordFile()));
    }

    void cleanupTestCase() { m_cluster.stop(); }

    void connectionProblemsNameTheServer_data()
    {
        QTest::addColumn<QByteArray>("passwordLine"); // written to the password file; empty: no file
        QTest::addColumn<bool>("wrongPort");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("said");
        QTest::newRow("no password") << QByteArray() << false << "centro" << "manca la password dell'utente ufficio";
        QTest::newRow("wrong password") << QByteArray("*:*:*:ufficio:sbagliata\n") << false << "centro"
                                        << "la password dell'utente ufficio non è quella giusta";
        QTest::newRow("server not there") << QByteArray("*:*:*:ufficio:x\n") << true << "centro"
                                          << "il server non risponde";
        QTest::newRow("database not there") << QByteArray() << false << "altrove" << "il database altrove non esiste";
    }
    void connectionProblemsNameTheServer()
    {
        QFETCH(QByteArray, passwordLine);
        QFETCH(bool, wrongPort);
        QFETCH(QString, database);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString passFile = dir.filePath("pgpass");
        if (!passwordLine.isEmpty()) {
            QFile f(passFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(passwordLine);
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        // A database not there is told once the password is right.
        const QByteArray saved = qgetenv("PGPASSFILE");
        if (database == "centro")
            qputenv("PGPASSFILE", QFile::encodeName(passFile));
        ArchiveSettings s = settings();
        s.database = database;
        if (wrongPort)
            s.port = PgCluster::freePort();
        QString message;
        try {
            PgConnection::connect(s, "prova");
        } catch (const StoreError &e) {
            message = e.message();
        }
        qputenv("PGPASSFILE", saved);
        QVERIFY2(message.startsWith(QStringLiteral("Impossibile collegarsi al server %1: ").arg(s.serverName())),
                 qPrintable(message));
        QVERIFY2(message.contains(said), qPrintable(message));
    }

    void newYearHasTheTemplatesTablesAndRows()
    {
        auto c = desk();
        const QStringList before = pg::serverYears(*c);
        QVERIFY(!before.contains("2030"));
        YearTransfer::createYear(*c, "2030", QStringLiteral(CS_TEMPLATE_DB));
        QCOMPARE(pg::serverYears(*c), QStringList(before) << "2030");
        QVERIFY(pg::yearExists(*c, "2030"));
        QCOMPARE(pg::yearVersion(*c, "2030"), kSchemaVersion);

        SQLite::Database templ(CS_TEMPLATE_DB, SQLite::OPEN_READONLY);
        qint64 total = 0;
        for (const TableDef &t : archiveTables()) {
            const qint64 expected = templ.execAndGet(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(t.name).toStdString()).getInt64();
            QCOMPARE(serverRows(*c, "2030", t.name), expected);
            total += expected;
        }
        QVERIFY(total > 1000); // the municipalities at least

        // A row added on the server is numbered after the template's.
        const QString comuni = pg::qualifiedTable("2030", "COMUNI");
        const qint64 max = c->exec("SELECT max(rowid) FROM " + comuni).raw(0, 0).toLongLong();
        const qint64 added = c->exec("INSERT INTO " + comuni + " DEFAULT VALUES RETURNING rowid").raw(0, 0).toLongLong();
        QCOMPARE(added, max + 1);

        // Not a second time.
        QVERIFY_THROWS_EXCEPTION(StoreError, YearTransfer::createYear(*c, "2030", QStringLiteral(CS_TEMPLATE_DB)));
        pg::dropYear(*c, "2030");
        QVERIFY(!pg::serverYears(*c).contains("2030"));
    }

    // Every table, texts with apostrophes and accents, pictures, dates,
    // decimals, nulls, and rowids with a gap: the same after the journey.
    void yearThereAndBackIsRowForRowEqual()
    {
        QTemporaryDir dir;
        const QString original = fixtureYear(dir, "2026");
        QVERIFY(!original.isEmpty());
        auto c = desk();
        const QList<TransferCount> there = YearTransfer::toServer(original, *c, "2026", false);
        QCOMPARE(there.size(), archiveTables().size());

        const QString back = dir.filePath("ritorno/2026/archivio.db");
        const QList<TransferCount> again = YearTransfer::fromServer(*c, "2026", QStringLiteral(CS_TEMPLATE_DB), back);
        QCOMPARE(again.size(), there.size());

        SQLite::Database a(original.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Database b(back.toStdString(), SQLite::OPEN_READONLY);
        for (int i = 0; i < archiveTables().size(); ++i) {
            const TableDef &t = archiveTables().at(i);
            const Dump before = dumpTable(a, t);
            QVERIFY2(before.size() >= 4, qPrintable(t.name)); // the fixture reached it
            QCOMPARE(there.at(i).rows, qint64(before.size()));
            QCOMPARE(again.at(i).rows, qint64(before.size()));
            const Dump after = dumpTable(b, t);
            QCOMPARE(after.size(), before.size());
            for (int r = 0; r < before.size(); ++r)
                QCOMPARE(after.at(r), before.at(r));
        }
        QCOMPARE(b.execAndGet("PRAGMA user_version").getInt(), kSchemaVersion);
        QCOMPARE(QString::fromStdString(b.execAndGet("PRAGMA integrity_check").getString()), QStringLiteral("ok"));
        QCOMPARE(QString::fromStdString(b.execAndGet("PRAGMA journal_mode").getString()), QStringLiteral("wal"));
        QVERIFY(!QFile::exists(back + ".dal-server"));

        // The server's own reading of the types, not only the text going through.
        const PgResult typed = c->exec(QStringLiteral("SELECT pg_typeof(\"Data\")::text FROM %1 LIMIT 1")
                                           .arg(pg::qualifiedTable("2026", "MOV")));
        QCOMPARE(typed.rows(), 1);
        QCOMPARE(typed.text(0, 0), QStringLiteral("date"));

        // An archive there already is not overwritten.
        QVERIFY_THROWS_EXCEPTION(StoreError, YearTransfer::fromServer(*c, "2026", QStringLiteral(CS_TEMPLATE_DB), back));
        pg::dropYear(*c, "2026");
    }

    // A year the server has is refused unless replaced; a copy that fails
    // half-way leaves the server's year as it was.
    void copyIsOneTransaction()
    {
        QTemporaryDir dir;
        const QString file = fixtureYear(dir, "2027");
        auto c = desk();
        YearTransfer::toServer(file, *c, "2027", false);
        const qint64 clients = serverRows(*c, "2027", "esercizio");

        QString message;
        try {
            YearTransfer::toServer(file, *c, "2027", false);
        } catch (const StoreError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains("L'anno 2027 è già sul server"), qPrintable(message));

        {
            SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE);
            db.exec("INSERT INTO esercizio (Id_esercizio, Ragione_sociale) VALUES (90001, 'NUOVO')");
        }
        YearTransfer::toServer(file, *c, "2027", true);
        QCOMPARE(serverRows(*c, "2027", "esercizio"), clients + 1);

        // A date the server cannot read, in a table copied after others:
        // nothing of the replacement stays, the year before it is whole.
        {
            SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE);
            db.exec("DELETE FROM esercizio WHERE Id_esercizio = 90001");
            db.exec("UPDATE MOV SET \"Data\" = '31/02/2027'");
        }
        message.clear();
        try {
            YearTransfer::toServer(file, *c, "2027", true);
        } catch (const StoreError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains("Tabella MOV, riga"), qPrintable(message));
        QCOMPARE(serverRows(*c, "2027", "esercizio"), clients + 1);
        QVERIFY(pg::yearExists(*c, "2027"));
        pg::dropYear(*c, "2027");
    }

    // Desks hold a year shared; work that needs it alone is refused while
    // another desk is in it, naming that desk, and runs once it has left.
    void yearLockBetweenDesks()
    {
        auto banco = desk("centroservizi@banco");
        auto tecnico = desk("centroservizi@tecnico");
        auto amministrazione = desk("centroservizi@amministrazione");
        ServerYearLock a(*banco), b(*tecnico), c(*amministrazione);
        QString refusal;
        QVERIFY(a.tryLock("2026", ServerYearLock::Shared, {}, &refusal));
        QVERIFY(b.tryLock("2026", ServerYearLock::Shared, {}, &refusal));

        QVERIFY(!c.tryLock("2026", ServerYearLock::Exclusive, "svuotamento", &refusal));
        QVERIFY2(refusal.contains("centroservizi@banco") && refusal.contains("centroservizi@tecnico"), qPrintable(refusal));
        QVERIFY2(refusal.contains("svuotamento vuole l'anno tutto per sé"), qPrintable(refusal));
        QVERIFY2(refusal.contains(settings().serverName()), qPrintable(refusal));
        QVERIFY(!c.isLocked());

        // Another year is free.
        QVERIFY(c.tryLock("2025", ServerYearLock::Exclusive, "importazione", &refusal));
        c.unlock();

        a.unlock();
        QVERIFY(!c.tryLock("2026", ServerYearLock::Exclusive, "svuotamento", &refusal));
        QVERIFY2(!refusal.contains("centroservizi@banco") && refusal.contains("centroservizi@tecnico"), qPrintable(refusal));

        // A desk that goes (or crashes) lets go with its session.
        b.unlock();
        QVERIFY(c.tryLock("2026", ServerYearLock::Exclusive, "svuotamento", &refusal));

        // The desks coming in meanwhile are told what holds the year.
        QVERIFY(!a.tryLock("2026", ServerYearLock::Shared, {}, &refusal));
        QVERIFY2(refusal.contains("centroservizi@amministrazione [svuotamento]"), qPrintable(refusal));
        QVERIFY2(refusal.startsWith("L'anno 2026 è occupato da"), qPrintable(refusal));
        c.unlock();
        QCOMPARE(amministrazione->applicationName(), QStringLiteral("centroservizi@amministrazione"));
        QVERIFY(a.tryLock("2026", ServerYearLock::Shared, {}, &refusal));
    }

    // Each work that needs the year alone is refused while a desk is in it,
    // and the desk coming in while the work runs is told which work it is.
    void everyExclusiveWorkIsNamed_data()
    {
        QTest::addColumn<int>("work");
        QTest::addColumn<QString>("name");
        using W = ServerYearLock::Work;
        QTest::newRow("emptying") << int(W::Emptying) << "svuotamento dell'anno";
        QTest::newRow("import") << int(W::Import) << "importazione";
        QTest::newRow("restore") << int(W::Restore) << "ripristino di una copia";
        QTest::newRow("conversion") << int(W::Conversion) << "conversione";
        QTest::newRow("carry-over") << int(W::CarryOver) << "riporto nel nuovo anno";
    }
    void everyExclusiveWorkIsNamed()
    {
        QFETCH(int, work);
        QFETCH(QString, name);
        auto banco = desk("centroservizi@banco");
        auto amministrazione = desk("centroservizi@amministrazione");
        ServerYearLock in(*banco), alone(*amministrazione);
        QString refusal;
        QVERIFY(in.tryLock("2026", ServerYearLock::Shared, {}, &refusal));
        QVERIFY(!alone.tryLock("2026", ServerYearLock::Work(work), &refusal));
        QCOMPARE(refusal, QStringLiteral("L'anno 2026 è in uso da centroservizi@banco sul server %1: %2 vuole l'anno "
                                         "tutto per sé. Chiudere l'anno nelle altre postazioni e riprovare.")
                              .arg(settings().serverName(), name));
        in.unlock();
        QVERIFY(alone.tryLock("2026", ServerYearLock::Work(work), &refusal));
        QVERIFY(!in.tryLock("2026", ServerYearLock::Shared, {}, &refusal));
        QCOMPARE(refusal, QStringLiteral("L'anno 2026 è occupato da centroservizi@amministrazione [%1] sul server %2: "
                                         "attendere la fine e riprovare.")
                              .arg(name, settings().serverName()));
    }

    void sessionEndReleasesTheYear()
    {
        auto other = desk("centroservizi@tecnico");
        auto lock = std::make_unique<ServerYearLock>(*other);
        QString refusal;
        QVERIFY(lock->tryLock("2026", ServerYearLock::Shared, {}, &refusal));
        auto mine = desk("centroservizi@banco");
        ServerYearLock exclusive(*mine);
        QVERIFY(!exclusive.tryLock("2026", ServerYearLock::Exclusive, "ripristino", &refusal));
        // The desk's process ends without unlocking: only its session closes.
        lock.release(); // never unlocks: as a crash would leave it
        other.reset();
        // The server ends the session a moment after the desk has gone.
        bool taken = false; // QTRY_VERIFY evaluates once more after success
        QTRY_VERIFY_WITH_TIMEOUT(taken = taken || exclusive.tryLock("2026", ServerYearLock::Exclusive, "ripristino", &refusal),
                                 10000);
    }

    // A desk in the year may raise its own hold to do exclusive work, as
    // the lock file allows; while it does, a second desk cannot come in.
    void aDeskRaisesItsOwnHold()
    {
        auto mine = desk("centroservizi@banco");
        ServerYearLock open(*mine), work(*mine);
        QString refusal;
        QVERIFY(open.tryLock("2026", ServerYearLock::Shared, {}, &refusal));
        QVERIFY(work.tryLock("2026", ServerYearLock::Exclusive, "riporto dell'anno", &refusal));
        auto other = desk("centroservizi@tecnico");
        ServerYearLock theirs(*other);
        QVERIFY(!theirs.tryLock("2026", ServerYearLock::Shared, {}, &refusal));
        QVERIFY2(refusal.contains("[riporto dell'anno]"), qPrintable(refusal));
        work.unlock();
        QVERIFY(theirs.tryLock("2026", ServerYearLock::Shared, {}, &refusal));
    }

    // Two desks that number a row alike: the identifier's unique index on
    // the server refuses the second, which the next-id routine's retry
    // relies on; rows without an identifier get rowids of their own.
    void twoDesksNeverShareAnIdentifier()
    {
        auto banco = desk("centroservizi@banco");
        auto tecnico = desk("centroservizi@tecnico");
        YearTransfer::createYear(*banco, "2029", QStringLiteral(CS_TEMPLATE_DB));
        const QString clients = pg::qualifiedTable("2029", "esercizio");
        const QString insert = "INSERT INTO " + clients + " (\"Id_esercizio\", \"Ragione_sociale\") VALUES ($1, $2)";
        banco->begin();
        banco->exec(insert, {PgParam::number(1), PgParam::text(QStringLiteral("BANCO"))});
        tecnico->begin();
        // Once the first desk has committed, the same number from the second is refused.
        banco->commit();
        QString state;
        try {
            tecnico->exec(insert, {PgParam::number(1), PgParam::text(QStringLiteral("TECNICO"))});
        } catch (const PgError &e) {
            state = e.sqlState();
        }
        tecnico->rollback();
        QCOMPARE(state, QStringLiteral("23505"));
        QCOMPARE(banco->exec("SELECT \"Ragione_sociale\" FROM " + clients).text(0, 0), QStringLiteral("BANCO"));

        const QString comuni = pg::qualifiedTable("2029", "COMUNI");
        const qint64 a = banco->exec("INSERT INTO " + comuni + " DEFAULT VALUES RETURNING rowid").raw(0, 0).toLongLong();
        const qint64 b = tecnico->exec("INSERT INTO " + comuni + " DEFAULT VALUES RETURNING rowid").raw(0, 0).toLongLong();
        QCOMPARE(b, a + 1);
        pg::dropYear(*banco, "2029");
    }

    // Moving a year to the server needs it alone, on both sides.
    void moveRefusedWhileTheYearIsInUse()
    {
        QTemporaryDir dir;
        const QString file = fixtureYear(dir, "2028");
        auto c = desk();
        YearTransfer::toServer(file, *c, "2028", false);

        auto other = desk("centroservizi@tecnico");
        ServerYearLock theirs(*other);
        QString refusal;
        QVERIFY(theirs.tryLock("2028", ServerYearLock::Shared, {}, &refusal));
        QString message;
        try {
            YearTransfer::toServer(file, *c, "2028", true);
        } catch (const StoreError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains("centroservizi@tecnico") && message.contains("trasferimento sul server"),
                 qPrintable(message));
        theirs.unlock();

        // The archive open in a program on this computer.
        YearLock fileLock;
        QVERIFY(fileLock.tryLock(file, YearLock::Shared, "centroservizi", nullptr));
        message.clear();
        try {
            YearTransfer::toServer(file, *c, "2028", true);
        } catch (const StoreError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains("è in uso da centroservizi"), qPrintable(message));
        fileLock.unlock();
        YearTransfer::toServer(file, *c, "2028", true);
        pg::dropYear(*c, "2028");
    }
};

QTEST_GUILESS_MAIN(TestPgStore)
#include "tst_pgstore.moc"
