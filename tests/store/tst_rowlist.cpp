/*
 * Exercises RowList over the esercizio table of a freshly copied archive, ordered by
 * Ragione_sociale. Each case builds a Fixture that inserts named rows with plain SQL, then
 * attaches the list with one column slot per table field. The case then drives restart, step,
 * widen, insert, erase and readAll while checking the scan position and the listed rowids. Names
 * are read back one rowid at a time, so the list's order can be compared with plain string lists.
 */
#include "ArchiveFixture.h"

#include "store/Archive.h"
#include "store/RowList.h"
#include "store/StoreError.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace store;

// The row list on its own, over the clients of a real archive, in name
// order: what the scan lists, how it widens, how the list is kept when rows
// come and go, and where a row that is not listed would stand.
class TestRowList : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        ArchiveFixture files;
        // Members are built in declaration order, so the archive opens the folder of the copy made
        // just above.
        std::shared_ptr<Archive> archive = Archive::open(files.folder());
        // A null result stops the test in the constructor, before any field is read.
        const TableDef *table = findTable(QStringLiteral("esercizio"));
        // One DataColumn per table field, filled in the constructor in field order.
        std::vector<DataColumn> columns;
        RowList list;

        explicit Fixture(const QStringList &names)
        {
            if (!table)
                qFatal("no table esercizio");
            // Each field takes its index as slot and slot + 1 as its second value; after the loop
            // slot holds the field count, which attach receives.
            int slot = 0;
            for (const FieldDef &f : table->fields) {
                columns.push_back(DataColumn{slot, slot + 1, f.type, f.name});
                ++slot;
            }
            // Ids start at 1 in the order the names are given, not in the alphabetical order the
            // list keeps.
            int id = 1;
            for (const QString &name : names)
                add(id++, name);
            // Attached only after the inserts, so the rows exist before any scan starts.
            list.attach(archive, table, slot, statements().sortKeyById());
        }
        // The destructor body runs before the members are destroyed, so the list is detached while
        // the archive member still exists.
        ~Fixture() { list.detach(); }

        // Writes straight to the table, outside the list, which is how the tests stand for another
        // program changing rows. Piva defaults to "1", the value the visibility case filters on.
        // Returns the new rowid.
        qint64 add(int id, const QString &name, const QString &piva = QStringLiteral("1"))
        {
            SQLite::Statement st(archive->db(),
                                 "INSERT INTO esercizio(Id_esercizio, Ragione_sociale, Piva) VALUES (?, ?, ?)");
            st.bind(1, id);
            st.bind(2, name.toStdString());
            st.bind(3, piva.toStdString());
            st.exec();
            return archive->db().getLastInsertRowid();
        }
        // Returns 0 when no row has that name.
        qint64 rowidOf(const QString &name)
        {
            SQLite::Statement st(archive->db(), "SELECT rowid FROM esercizio WHERE Ragione_sociale = ?");
            st.bind(1, name.toStdString());
            return st.executeStep() ? qint64(st.getColumn(0).getInt64()) : 0;
        }
        // Ordered by Ragione_sociale over every column; the default condition shows all rows.
        Statements statements(const SqlCondition &visible = {}) const
        {
            QStringList names;
            for (const DataColumn &c : columns)
                names << c.name;
            return Statements(*table, {QStringLiteral("Ragione_sociale")}, visible, names);
        }
        // Returns -1 when no column has that name.
        int slotOf(const QString &name) const
        {
            for (const DataColumn &c : columns)
                if (c.name == name)
                    return c.slot;
            return -1;
        }
        // One query per listed rowid; a rowid no longer in the table shows as "?".
        QStringList listedNames()
        {
            QStringList out;
            for (qint64 id : list.ids()) {
                SQLite::Statement st(archive->db(), "SELECT Ragione_sociale FROM esercizio WHERE rowid = ?");
                st.bind(1, static_cast<int64_t>(id));
                out << (st.executeStep() ? QString::fromStdString(st.getColumn(0).getString()) : QStringLiteral("?"));
            }
            return out;
        }
    };

private slots:
    // Before the first step the scan exists but stands on no row (-1). The step that finds no
    // further row ends the scan and marks the list complete.
    void theScanListsTheRowsInOrderAndCompletes()
    {
        Fixture fx({"Carli", "Alfa", "Bruni"});
        fx.list.restart(fx.statements(), fx.columns);
        QVERIFY(fx.list.hasScan());
        QVERIFY(fx.list.isEmpty());
        QCOMPARE(fx.list.scanRow(), -1);
        QVERIFY(fx.list.step());
        QCOMPARE(fx.list.scanRow(), 0);
        QVERIFY(fx.list.scanStandsOn(0));
        QVERIFY(!fx.list.isComplete());
        QVERIFY(fx.list.step());
        QVERIFY(fx.list.step());
        QCOMPARE(fx.list.scanRow(), 2);
        QVERIFY(fx.list.consistent());
        QVERIFY(!fx.list.step());
        QVERIFY(fx.list.isComplete());
        QVERIFY(!fx.list.hasScan());
        QCOMPARE(fx.list.scanRow(), -1);
        QVERIFY(fx.list.consistent());
        QCOMPARE(fx.listedNames(), (QStringList{"Alfa", "Bruni", "Carli"}));
        // positionOf gives the index of a rowid, or -1 for a rowid never listed.
        QCOMPARE(fx.list.positionOf(fx.rowidOf("Bruni")), 1);
        QCOMPARE(fx.list.positionOf(999), -1);

        // Read at once, the list is the same.
        const std::vector<qint64> stepped = fx.list.ids();
        // forget drops the rows and the completeness, so readAll has to rebuild the same order in
        // one call.
        fx.list.forget();
        QVERIFY(fx.list.isEmpty());
        QVERIFY(!fx.list.isComplete());
        fx.list.readAll(fx.statements());
        QVERIFY(fx.list.isComplete());
        QVERIFY(fx.list.ids() == stepped);
    }

    // Each column widened into an open scan gets the next scan column after the rowid at 0, in the
    // order widened: name 1, then piva 2. The scan keeps its row throughout.
    void theScanSelectsOnlyWhatIsRead()
    {
        Fixture fx({"Alfa", "Bruni", "Carli"});
        const int name = fx.slotOf("Ragione_sociale"), piva = fx.slotOf("Piva");
        fx.list.restart(fx.statements(), fx.columns);
        QCOMPARE(fx.list.scanColumn(name), -1);
        QVERIFY(fx.list.step());
        QVERIFY(fx.list.step());
        QVERIFY(fx.list.widen(name, fx.statements(), fx.columns));
        // Still on the second row, now with the name at its column.
        QVERIFY(fx.list.scanStandsOn(1));
        QCOMPARE(fx.list.scanColumn(name), 1);
        QCOMPARE(fx.list.scanColumn(piva), -1);
        QCOMPARE(fx.list.scan().value(1, FieldType::String).toString(), QStringLiteral("Bruni"));
        QVERIFY(fx.list.widen(piva, fx.statements(), fx.columns));
        QCOMPARE(fx.list.scanColumn(name), 1);
        QCOMPARE(fx.list.scanColumn(piva), 2);
        QVERIFY(fx.list.consistent());

        // A later scan selects what was read on earlier ones.
        fx.list.restart(fx.statements(), fx.columns);
        QVERIFY(fx.list.isHot(name) && fx.list.isHot(piva));
        QCOMPARE(fx.list.scanColumn(name), 1);
        QVERIFY(fx.list.step());
        QCOMPARE(fx.list.scan().value(1, FieldType::String).toString(), QStringLiteral("Alfa"));
    }

    void wideningAfterTheRowsChangedGivesUpTheScan()
    {
        Fixture fx({"Bruni", "Carli"});
        fx.list.restart(fx.statements(), fx.columns);
        QVERIFY(fx.list.step());
        QVERIFY(fx.list.step());
        // Alfa sorts before the two rows already stepped over, so the rows under the scan have
        // changed.
        fx.add(9, "Alfa"); // another program: now first in the order
        // widen reports false, drops the scan and leaves the list incomplete, yet consistent.
        QVERIFY(!fx.list.widen(fx.slotOf("Piva"), fx.statements(), fx.columns));
        QVERIFY(!fx.list.hasScan());
        QCOMPARE(fx.list.scanRow(), -1);
        QVERIFY(!fx.list.isComplete());
        QVERIFY(fx.list.consistent());
    }

    // Rows taken out of and put into the list keep the scan on its row.
    void eraseAndInsertKeepTheScanOnItsRow_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("scanRow"); // after the change; -1: scan gone

        // With the scan on row 2 of four, erasing row 0 moves it to 1 and erasing row 2 removes
        // it. Inserting at 0 or at 2 pushes it to 3.
        QTest::newRow("erase before") << false << 0 << 1;
        QTest::newRow("erase the scan's row") << false << 2 << -1;
        QTest::newRow("insert before") << true << 0 << 3;
        QTest::newRow("insert at the scan's row") << true << 2 << 3;
    }
    void eraseAndInsertKeepTheScanOnItsRow()
    {
        QFETCH(bool, insert);
        QFETCH(int, at);
        QFETCH(int, scanRow);
        Fixture fx({"Alfa", "Bruni", "Carli", "Dini"});
        fx.list.restart(fx.statements(), fx.columns);
        for (int i = 0; i < 3; ++i)
            QVERIFY(fx.list.step());
        // The rowid under the scan, to be found again at its new index.
        const qint64 scanned = fx.list.at(2);
        if (insert)
            fx.list.insert(at, 4242);
        else
            fx.list.erase(at);
        QCOMPARE(fx.list.scanRow(), scanRow);
        QVERIFY(fx.list.consistent());
        if (scanRow >= 0) {
            QCOMPARE(fx.list.at(scanRow), scanned);
            // Column 0 of the scan holds the rowid of its row.
            QCOMPARE(qint64(fx.list.scan().int64(0)), scanned);
        }
    }

    void insertionPoint_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("point");

        // The names are listed in order; each case then inserts one more row with id 100 and asks
        // where it would stand.
        const QStringList four{"Bruni", "Dini", "Ferri", "Gatti"};
        QTest::newRow("first") << four << "Alfa" << 0;
        QTest::newRow("between") << four << "Conti" << 1;
        QTest::newRow("before the last") << four << "Fiori" << 3;
        QTest::newRow("at the end") << four << "Zeta" << 4;
        QTest::newRow("empty list") << QStringList{} << "Alfa" << 0;
        // Bytes order, as SQLite's: capitals before small letters.
        QTest::newRow("case") << four << "bruni" << 4;
        // An equal name goes after the listed Dini at index 1, because the new row has the larger
        // rowid.
        QTest::newRow("equal name, later rowid") << four << "Dini" << 2;
    }
    void insertionPoint()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, name);
        QFETCH(int, point);
        Fixture fx(listed);
        fx.list.readAll(fx.statements());
        const qint64 row = fx.add(100, name);
        QCOMPARE(fx.list.insertionPoint(row), point);
        // A rowid that is in no row of the table gets 0.
        QCOMPARE(fx.list.insertionPoint(999999), 0); // no such row
    }

    // isVisible tests one rowid against the condition of the given statements, with no scan. Conti
    // has Piva 2, so the Piva = 1 condition hides it, and readAll under that condition lists only
    // Alfa and Bruni.
    void visibility()
    {
        Fixture fx({"Alfa", "Bruni"});
        const qint64 other = fx.add(3, "Conti", "2");
        const qint64 alfa = fx.rowidOf("Alfa");
        QVERIFY(fx.list.isVisible(fx.statements(), other));
        const SqlCondition piva{QStringLiteral("\"Piva\" = ?"), {QStringLiteral("1")}};
        QVERIFY(fx.list.isVisible(fx.statements(piva), alfa));
        QVERIFY(!fx.list.isVisible(fx.statements(piva), other));
        fx.list.readAll(fx.statements(piva));
        QCOMPARE(fx.listedNames(), (QStringList{"Alfa", "Bruni"}));
    }

    // On an empty table the first step ends the scan and completes the list at once.
    // setCompleteEmpty marks a forgotten list complete with no rows, and detach clears
    // completeness again.
    void detachedAndEmpty()
    {
        Fixture fx({});
        fx.list.restart(fx.statements(), fx.columns);
        QVERIFY(!fx.list.step());
        QVERIFY(fx.list.isComplete());
        QVERIFY(fx.list.isEmpty());
        fx.list.forget();
        fx.list.setCompleteEmpty();
        QVERIFY(fx.list.isComplete() && fx.list.isEmpty() && !fx.list.hasScan());
        fx.list.detach();
        QVERIFY(!fx.list.isComplete() && !fx.list.hasScan());
    }
};

QTEST_GUILESS_MAIN(TestRowList)
#include "tst_rowlist.moc"
