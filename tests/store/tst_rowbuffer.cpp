#include "store/EngineStatement.h"
#include "store/RowBuffer.h"

#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <stdexcept>

using namespace store;

// The row buffer on its own, over a small table in memory: three data
// columns in slots 0, 1 and 3, and a slot (2) that a lookup or calculated
// field would hold, which no statement fills.
class TestRowBuffer : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        SQLite::Database db{":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE};
        std::vector<DataColumn> columns{{0, 1, FieldType::Integer, QStringLiteral("n")},
                                        {1, 2, FieldType::String, QStringLiteral("s")},
                                        {3, 3, FieldType::String, QStringLiteral("t")}};
        Fixture()
        {
            db.exec("CREATE TABLE r(n INTEGER, s TEXT, t TEXT)");
            db.exec("INSERT INTO r(rowid, n, s, t) VALUES (7, 1, 'uno', 'primo'), (8, 2, 'due', 'secondo')");
        }
        // A statement standing on a row: rowid, then every data column.
        std::unique_ptr<SqliteStatement> row(qint64 rowid)
        {
            auto st = std::make_unique<SqliteStatement>(db, "SELECT rowid, n, s, t FROM r WHERE rowid = ?");
            st->bindRowId(1, rowid);
            if (!st->step())
                qFatal("no row %lld", rowid);
            return st;
        }
    };

    static QString flags(const RowBuffer &b)
    {
        QString out;
        for (int i = 0; i < b.size(); ++i)
            out += b.has(i) ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    }

private slots:
    void readAllTakesEveryDataColumnAndNothingElse()
    {
        Fixture fx;
        RowBuffer b;
        b.reset(4);
        b.set(2, QStringLiteral("stale lookup"));
        b.setCalcValid(true);
        b.readAll(*fx.row(8), fx.columns, 8);
        QCOMPARE(b.rowid(), qint64(8));
        QCOMPARE(flags(b), QStringLiteral("1101"));
        QCOMPARE(b.value(0).toLongLong(), 2);
        QCOMPARE(b.value(1).toString(), QStringLiteral("due"));
        QCOMPARE(b.value(3).toString(), QStringLiteral("secondo"));
        // The previous row's lookup and calculation do not carry over.
        QVERIFY(!b.value(2).isValid());
        QVERIFY(!b.calcValid());
        QVERIFY(!b.fromScan());
    }

    void clearEmptyAndNew()
    {
        Fixture fx;
        RowBuffer b;
        b.reset(4);
        b.readAll(*fx.row(7), fx.columns, 7);
        b.clear();
        QCOMPARE(b.rowid(), qint64(7)); // the row is still the one meant
        QCOMPARE(flags(b), QStringLiteral("0000"));
        for (int i = 0; i < 4; ++i)
            QVERIFY(!b.value(i).isValid());

        b.readAll(*fx.row(7), fx.columns, 7);
        b.empty();
        QCOMPARE(b.rowid(), qint64(0));
        QCOMPARE(flags(b), QStringLiteral("0000"));

        // A new row has every data field present and empty, so nothing is
        // read for it from anywhere.
        b.readAll(*fx.row(7), fx.columns, 7);
        b.startNew(fx.columns);
        QCOMPARE(b.rowid(), qint64(0));
        QCOMPARE(flags(b), QStringLiteral("1101"));
        QVERIFY(!b.value(1).isValid());
    }

    // The scan selects some columns; the others must come from a read by
    // rowid before the scan moves.
    void takeFromScan_data()
    {
        QTest::addColumn<QList<int>>("selected"); // slots the scan selects
        QTest::addColumn<QList<int>>("readFirst"); // slots read off the scan before it moves
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("present");

        QTest::newRow("all selected") << QList<int>{0, 1, 3} << QList<int>{} << false << "1101";
        QTest::newRow("one not selected") << QList<int>{0, 3} << QList<int>{} << true << "1001";
        QTest::newRow("none selected") << QList<int>{} << QList<int>{} << true << "0000";
        QTest::newRow("already read") << QList<int>{0, 1, 3} << QList<int>{1} << false << "1101";
        QTest::newRow("read, rest not selected") << QList<int>{1} << QList<int>{1} << true << "0100";
    }
    void takeFromScan()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, readFirst);
        QFETCH(bool, missing);
        QFETCH(QString, present);

        Fixture fx;
        // The scan's own column list: rowid, then the selected columns.
        QStringList names;
        std::vector<int> scanColumns(4, -1);
        int column = 1;
        for (const DataColumn &c : fx.columns)
            if (selected.contains(c.slot)) {
                names << c.name;
                scanColumns[size_t(c.slot)] = column++;
            }
        SqliteStatement scan(fx.db, ("SELECT rowid" + QString(names.isEmpty() ? "" : ", " + names.join(", "))
                                     + " FROM r WHERE rowid = 8").toStdString());
        QVERIFY(scan.step());

        RowBuffer b;
        b.reset(4);
        b.readAll(*fx.row(7), fx.columns, 7);
        b.followScan(8);
        QVERIFY(b.fromScan());
        QCOMPARE(b.rowid(), qint64(8));
        QCOMPARE(flags(b), QStringLiteral("0000"));
        for (int slot : readFirst)
            for (const DataColumn &c : fx.columns)
                if (c.slot == slot)
                    b.readFromScan(scan, scanColumns[size_t(slot)], c);

        QCOMPARE(b.takeFromScan(scan, scanColumns, fx.columns), missing);
        QVERIFY(!b.fromScan());
        QCOMPARE(flags(b), present);
        if (present[1] == QLatin1Char('1'))
            QCOMPARE(b.value(1).toString(), QStringLiteral("due"));

        // What the scan did not select comes by rowid, without overwriting
        // what it did.
        b.fillMissing(fx.row(8).get(), fx.columns);
        QCOMPARE(flags(b), QStringLiteral("1101"));
        QCOMPARE(b.value(0).toLongLong(), 2);
        QCOMPARE(b.value(1).toString(), QStringLiteral("due"));
        QCOMPARE(b.value(3).toString(), QStringLiteral("secondo"));
    }

    void fillMissingForAGoneRowLeavesItEmpty()
    {
        Fixture fx;
        RowBuffer b;
        b.reset(4);
        b.followScan(9); // deleted by another program meanwhile
        b.set(1, QStringLiteral("read before"));
        b.fillMissing(nullptr, fx.columns);
        QCOMPARE(flags(b), QStringLiteral("1101"));
        QVERIFY(!b.value(0).isValid());
        QCOMPARE(b.value(1).toString(), QStringLiteral("read before"));
    }

    // Reading another row for a grid puts the current one back exactly,
    // also when the reading throws half-way.
    void swapPutsTheRowBack_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("normal") << false;
        QTest::newRow("throwing") << true;
    }
    void swapPutsTheRowBack()
    {
        QFETCH(bool, throws);
        Fixture fx;
        RowBuffer b;
        b.reset(4);
        b.readAll(*fx.row(7), fx.columns, 7);
        b.set(1, QStringLiteral("typed, not posted"));
        b.set(2, QStringLiteral("looked up"));
        b.setCalcValid(true);
        const RowBuffer::Saved before = b.save();
        try {
            RowBuffer::Swap swap(b);
            b.readAll(*fx.row(8), fx.columns, 8);
            QCOMPARE(b.value(1).toString(), QStringLiteral("due"));
            if (throws)
                throw std::runtime_error("lookup failed");
            b.forget(3);
        } catch (const std::runtime_error &) {
            QVERIFY(throws);
        }
        QCOMPARE(b.rowid(), qint64(7));
        QCOMPARE(b.values(), before.values);
        QCOMPARE(flags(b), QStringLiteral("1111"));
        QVERIFY(b.calcValid());
        QVERIFY(!b.fromScan());
    }
};

QTEST_GUILESS_MAIN(TestRowBuffer)
#include "tst_rowbuffer.moc"
