// Lists follow other desks: a change committed by one desk reaches the
// listener of another desk through the server (LISTEN/NOTIFY on a real,
// throwaway PostgreSQL cluster, PgCluster.h), in the event loop, within a
// few seconds; only for the tables followed, and only once committed.
#include "PgCluster.h"

#include "store/ArchiveSettings.h"
#include "store/PgConnection.h"
#include "store/PgSchema.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/TableChangeListener.h"
#include "store/YearTransfer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace store;

class TestTableChanges : public QObject
{
    Q_OBJECT

    PgCluster m_cluster;

    ArchiveSettings settings() const
    {
        return m_cluster.officeSettings();
    }
    std::unique_ptr<PgConnection> desk(const QString &name)
    {
        return PgConnection::connect(settings(), name);
    }
    // The notice of a followed table the other desk changes last shows
    // that what came before it (and was not told) will not come.
    static constexpr int kFewSeconds = 5000;

private slots:
    void initTestCase()
    {
        const QString skip = PgCluster::unavailableReason();
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        qputenv("PGPASSFILE", QFile::encodeName(m_cluster.passwordFile()));
        auto c = desk("centroservizi@prova");
        YearTransfer::createYear(*c, "2026", QStringLiteral(CS_TEMPLATE_DB));
        YearTransfer::createYear(*c, "2025", QStringLiteral(CS_TEMPLATE_DB));
    }

    void cleanupTestCase() { m_cluster.stop(); }

    // What another desk does, and whether this desk's list of clients of
    // 2026 hears of it.
    void changesReachTheOtherDesk_data()
    {
        QTest::addColumn<QStringList>("statements"); // run by the other desk, each on its own
        QTest::addColumn<bool>("told");
        QTest::newRow("a client added")
            << QStringList{"INSERT INTO anno_2026.esercizio (\"Id_esercizio\", \"Ragione_sociale\") VALUES (1, 'NUOVO')"}
            << true;
        QTest::newRow("a client changed")
            << QStringList{"UPDATE anno_2026.esercizio SET \"Ragione_sociale\" = 'CAMBIATO' WHERE \"Id_esercizio\" = 1"}
            << true;
        QTest::newRow("a client deleted") << QStringList{"DELETE FROM anno_2026.esercizio WHERE \"Id_esercizio\" = 1"}
                                          << true;
        QTest::newRow("the clients emptied") << QStringList{"TRUNCATE anno_2026.esercizio"} << true;
        QTest::newRow("an update that finds no row")
            << QStringList{"UPDATE anno_2026.esercizio SET \"Ragione_sociale\" = 'X' WHERE \"Id_esercizio\" = -5"} << true;
        QTest::newRow("another table") << QStringList{"INSERT INTO anno_2026.\"MOV\" (\"Id\") VALUES (1)"} << false;
        QTest::newRow("the same table of another year")
            << QStringList{"INSERT INTO anno_2025.esercizio (\"Id_esercizio\") VALUES (1)"} << false;
        QTest::newRow("rolled back")
            << QStringList{"BEGIN", "INSERT INTO anno_2026.esercizio (\"Id_esercizio\") VALUES (2)", "ROLLBACK"} << false;
        QTest::newRow("several statements, one transaction")
            << QStringList{"BEGIN", "INSERT INTO anno_2026.esercizio (\"Id_esercizio\") VALUES (3)",
                           "INSERT INTO anno_2026.esercizio (\"Id_esercizio\") VALUES (4)",
                           "DELETE FROM anno_2026.esercizio WHERE \"Id_esercizio\" IN (3, 4)", "COMMIT"}
            << true;
    }
    void changesReachTheOtherDesk()
    {
        QFETCH(QStringList, statements);
        QFETCH(bool, told);
        TableChangeListener banco(settings(), "centroservizi@banco");
        banco.follow("2026", "esercizio");
        banco.follow("2026", "Mov_articoli"); // followed, never changed here
        QSignalSpy changed(&banco, &TableChangeListener::tableChanged);
        auto tecnico = desk("centroservizi@tecnico");
        for (const QString &sql : statements)
            tecnico->exec(sql);
        // A last change the list does follow: everything before it has
        // arrived (the server delivers in commit order) once it has.
        tecnico->exec("UPDATE anno_2026.\"Mov_articoli\" SET \"Qta\" = 1 WHERE false");
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty() && changed.last().at(1).toString() == "Mov_articoli", kFewSeconds);
        QList<QVariantList> expected;
        if (told)
            expected << QVariantList{QStringLiteral("2026"), QStringLiteral("esercizio")};
        expected << QVariantList{QStringLiteral("2026"), QStringLiteral("Mov_articoli")};
        QCOMPARE(QList<QVariantList>(changed), expected);
        QVERIFY(banco.isListening());
    }

    // A year made before the notices existed gets them when a desk adds
    // them (on opening it); a second time changes nothing.
    void olderYearsGetTheNotices()
    {
        auto c = desk("centroservizi@prova");
        for (const TableDef &t : archiveTables())
            c->exec(QStringLiteral("DROP TRIGGER %1 ON %2")
                        .arg(pgIdentifier(QLatin1String(pg::kNoticeFunction)), pg::qualifiedTable("2025", t.name)));
        TableChangeListener banco(settings(), "centroservizi@banco");
        banco.follow("2025", "articoli");
        QSignalSpy changed(&banco, &TableChangeListener::tableChanged);
        c->exec("DELETE FROM anno_2025.articoli");
        QVERIFY(pg::ensureChangeNotices(*c, "2025"));
        QVERIFY(!pg::ensureChangeNotices(*c, "2025"));
        c->exec("DELETE FROM anno_2025.articoli");
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, kFewSeconds);
        QCOMPARE(changed.first(), (QVariantList{QStringLiteral("2025"), QStringLiteral("articoli")}));
    }

    // Follow and unfollow; names compared without regard to case, as the
    // engine finds tables.
    void followedTables()
    {
        TableChangeListener banco(settings(), "centroservizi@banco");
        QVERIFY(!banco.follows("2026", "esercizio"));
        banco.follow("2026", "ESERCIZIO");
        QVERIFY(banco.follows("2026", "esercizio"));
        QVERIFY(!banco.follows("2025", "esercizio"));
        banco.unfollow("2026", "Esercizio");
        QVERIFY(!banco.follows("2026", "esercizio"));
        QVERIFY_THROWS_EXCEPTION(StoreError, banco.follow("26", "esercizio"));
    }

    // The session ended by the server (a restart, an administrator): the
    // desk is told its lists no longer follow the others.
    void lostSessionIsTold()
    {
        TableChangeListener banco(settings(), "centroservizi@banco");
        QSignalSpy lost(&banco, &TableChangeListener::listeningLost);
        QVERIFY(m_cluster.psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                               "WHERE application_name = 'centroservizi@banco [avvisi]'",
                               QString::fromLatin1(PgCluster::kDatabase)));
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, kFewSeconds);
        QVERIFY(!banco.isListening());
    }
};

QTEST_GUILESS_MAIN(TestTableChanges)
#include "tst_tablechanges.moc"
