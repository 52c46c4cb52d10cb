// A desk's open lists follow the other desks of a year on the office's
// server: a client another desk adds, renames or deletes shows in the list
// within seconds, without the user asking for it, and a row this desk is
// typing is left alone. The server is a throwaway cluster (PgCluster.h).
#include "PgCluster.h"

#include "store/ArchiveSettings.h"
#include "store/Cursor.h"
#include "store/DataSource.h"
#include "store/PgArchive.h"
#include "store/PgConnection.h"
#include "store/YearTransfer.h"
#include "ui/CursorTableModel.h"

#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace store;

namespace {

// Each desk gets its own cursor on the table, set to the folder its archive reports, so a test's
// two cursors reach the same year through separate archives.
std::unique_ptr<Cursor> openOn(const std::shared_ptr<Archive> &desk, const QString &table)
{
    auto c = std::make_unique<Cursor>();
    c->setFolder(desk->path());
    c->setTableName(table);
    c->open();
    return c;
}

// Appends one row with the given id and company name and posts it straight away, so each call is
// one finished change for the other desk's list to pick up.
void addClient(Cursor &c, int id, const QString &name)
{
    c.append();
    c.fieldByName("Id_esercizio")->setValue(id);
    c.fieldByName("Ragione_sociale")->setAsString(name);
    c.post();
}

// Reads the text of column 0 for every row, which in these tests is the only column added,
// Ragione_sociale; rows "ZANNI" and "BIANCHI" give ["BIANCHI", "ZANNI"].
QStringList namesShown(const QAbstractItemModel &model)
{
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r)
        names << model.index(r, 0).data().toString();
    names.sort(); // whatever the cursor's order
    return names;
}

} // namespace

// Each test creates a year of its own on the one cluster, so rows posted by one test never show in
// another test's list.
class TestFollowDesks : public QObject
{
    Q_OBJECT

    PgCluster m_cluster;
    // Used only to create years; it is opened once the cluster runs and released before the
    // cluster stops.
    std::unique_ptr<PgConnection> m_setup;
    // Each test takes the next number, 2040, then 2041, and so on, so every year is created fresh
    // from the template.
    int m_nextYear = 2040;

    ArchiveSettings settings() const
    {
        return m_cluster.officeSettings();
    }

private slots:
    // When no cluster can be made, the whole test is skipped. PGPASSFILE is set before the first
    // connect so that every later connection finds its password in the cluster's file.
    void initTestCase()
    {
        const QString skip = PgCluster::unavailableReason();
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        qputenv("PGPASSFILE", QFile::encodeName(m_cluster.passwordFile()));
        m_setup = PgConnection::connect(settings(), QStringLiteral("preparazione"));
    }

    void cleanupTestCase()
    {
        // The connection goes before the cluster stops, so it is never left open against a stopped
        // server.
        m_setup.reset();
        m_cluster.stop();
    }

    void listShowsWhatAnotherDeskDoes()
    {
        const QString year = QString::number(m_nextYear++);
        YearTransfer::createYear(*m_setup, year, QStringLiteral(CS_TEMPLATE_DB));
        // Two archives on the same year under different names stand for two desks of the office.
        auto front = ServerYears::open(settings(), year, QStringLiteral("banco"));
        auto office = ServerYears::open(settings(), year, QStringLiteral("amministrazione"));

        auto mine = openOn(front, "esercizio");
        DataSource source(mine.get());
        ui::CursorTableModel model;
        model.setDataSource(&source);
        model.addColumn("Ragione_sociale");
        QTableView view;
        view.setModel(&model);
        view.resize(600, 300);
        view.show();
        // A year fresh from the template holds no clients, so every row that shows up later comes
        // from the other desk.
        QCOMPARE(model.rowCount(), 0);

        auto theirs = openOn(office, "esercizio");
        addClient(*theirs, 1, "D'ANGELO SRL");
        addClient(*theirs, 2, "BIANCHI");
        // The macro polls for up to five seconds and spins the event loop between checks. Nothing
        // in the test asks the model to reload, so the rows can only arrive through the follow
        // mechanism.
        QTRY_COMPARE_WITH_TIMEOUT(namesShown(model), QStringList({"BIANCHI", "D'ANGELO SRL"}), 5000);

        // A rename and a delete reach the list too.
        QVERIFY(theirs->locate("Id_esercizio", 2));
        theirs->edit();
        theirs->fieldByName("Ragione_sociale")->setAsString("ZANNI");
        theirs->post();
        QTRY_COMPARE_WITH_TIMEOUT(namesShown(model), QStringList({"D'ANGELO SRL", "ZANNI"}), 5000);
        QVERIFY(theirs->locate("Id_esercizio", 1));
        theirs->deleteRow();
        QTRY_COMPARE_WITH_TIMEOUT(namesShown(model), QStringList({"ZANNI"}), 5000);
        // The cursor under the list follows as well: after the delete, its current row is the only
        // one left.
        QCOMPARE(mine->fieldByName("Ragione_sociale")->asString(), QString("ZANNI"));
    }

    void rowBeingTypedIsLeftAlone()
    {
        const QString year = QString::number(m_nextYear++);
        YearTransfer::createYear(*m_setup, year, QStringLiteral(CS_TEMPLATE_DB));
        auto front = ServerYears::open(settings(), year, QStringLiteral("banco"));
        auto office = ServerYears::open(settings(), year, QStringLiteral("amministrazione"));
        // ROSSI is posted before this desk opens its cursor, so the list starts with one row.
        auto theirs = openOn(office, "esercizio");
        addClient(*theirs, 1, "ROSSI");

        auto mine = openOn(front, "esercizio");
        DataSource source(mine.get());
        ui::CursorTableModel model;
        model.setDataSource(&source);
        model.addColumn("Ragione_sociale");
        QCOMPARE(model.rowCount(), 1);

        // The cursor stays in Edit with a typed, unposted name while the other desk adds VERDI.
        mine->edit();
        mine->fieldByName("Ragione_sociale")->setAsString("ROSSI MARIO");
        addClient(*theirs, 2, "VERDI");
        // Long enough for the notice to arrive and settle.
        QTest::qWait(1500);
        // The notice from the other desk neither takes the cursor out of Edit nor overwrites the
        // typed value.
        QCOMPARE(mine->state(), Cursor::State::Edit);
        QCOMPARE(mine->fieldByName("Ragione_sociale")->asString(), QString("ROSSI MARIO"));
        mine->post();
        // Back in browse, the next change of the other desk shows both.
        addClient(*theirs, 3, "AZZURRI");
        // VERDI was posted while this desk was editing, yet it is in the list too, next to the
        // posted rename.
        QTRY_COMPARE_WITH_TIMEOUT(namesShown(model), QStringList({"AZZURRI", "ROSSI MARIO", "VERDI"}), 5000);
    }

    void sqliteYearNeedsNoServer()
    {
        // Nothing to follow on a data folder's year: the list works as ever.
        QTemporaryDir dir;
        // The archive is a copy of the template in a temporary folder, with no server involved.
        QVERIFY(QFile::copy(QStringLiteral(CS_TEMPLATE_DB), dir.filePath("archivio.db")));
        // QFile::copy keeps the source's permissions, so owner read and write are set to let the
        // cursor post to the copy.
        QFile::setPermissions(dir.filePath("archivio.db"), QFile::ReadOwner | QFile::WriteOwner);
        auto c = std::make_unique<Cursor>();
        c->setFolder(dir.path());
        c->setTableName("esercizio");
        c->open();
        DataSource source(c.get());
        ui::CursorTableModel model;
        model.setDataSource(&source);
        model.addColumn("Ragione_sociale");
        QVERIFY(!c->archive()->onServer());
        // A local archive has nothing to follow: a do-nothing callback is accepted and the call
        // returns 0.
        QCOMPARE(c->archive()->followChanges("esercizio", [](const QString &) {}), 0);
        addClient(*c, 1, "ROSSI");
        // Compared at once, with no wait: the posted row is in the list without any notice.
        QCOMPARE(namesShown(model), QStringList({"ROSSI"}));
    }
};

QTEST_MAIN(TestFollowDesks)
#include "tst_followdesks.moc"
