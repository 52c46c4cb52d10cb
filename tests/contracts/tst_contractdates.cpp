/*
 * Checks contracts::endDate against fixed start dates and durations. It also checks that the
 * durations contracts::durations lists give, in order, the expected ends from one start, and that
 * a missing or unknown input gives an invalid date.
 */
#include "contracts/ContractDates.h"

#include <QTest>

// The end date a duration gives: months carried into the next year, and
// a day the end month lacks moved to that month's last day.
class TestContractDates : public QObject
{
    Q_OBJECT
private slots:
    void endDate_data();
    void endDate();
    void everyDurationFromOneStart_data();
    void everyDurationFromOneStart();
    void nothingWithoutAStartOrDuration();
};

// 30/08 and 31/08 plus 6 MESI both land on 28/02/2027, so two starts can share one end. Starting a
// year later, 31/08 gives 29/02/2028 instead.
void TestContractDates::endDate_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QDate>("end");
    QTest::newRow("15/03 1 MESE") << QDate(2026, 3, 15) << "1 MESE" << QDate(2026, 4, 15);
    QTest::newRow("15/11 2 MESI into next year") << QDate(2026, 11, 15) << "2 MESI" << QDate(2027, 1, 15);
    QTest::newRow("01/12 1 MESE into next year") << QDate(2026, 12, 1) << "1 MESE" << QDate(2027, 1, 1);
    QTest::newRow("31/10 3 MESI into January") << QDate(2026, 10, 31) << "3 MESI" << QDate(2027, 1, 31);
    QTest::newRow("31/08 6 MESI common year") << QDate(2026, 8, 31) << "6 MESI" << QDate(2027, 2, 28);
    QTest::newRow("31/08 6 MESI leap year") << QDate(2027, 8, 31) << "6 MESI" << QDate(2028, 2, 29);
    QTest::newRow("30/08 6 MESI") << QDate(2026, 8, 30) << "6 MESI" << QDate(2027, 2, 28);
    QTest::newRow("31/03 1 MESE") << QDate(2026, 3, 31) << "1 MESE" << QDate(2026, 4, 30);
    // A 29 February start moved by whole years keeps the month and falls back to the 28th in a
    // common year.
    QTest::newRow("29/02 12 MESI") << QDate(2028, 2, 29) << "12 MESI" << QDate(2029, 2, 28);
    QTest::newRow("29/02 24 MESI") << QDate(2028, 2, 29) << "24 MESI" << QDate(2030, 2, 28);
    QTest::newRow("29/01 1 MESE leap") << QDate(2028, 1, 29) << "1 MESE" << QDate(2028, 2, 29);
}

void TestContractDates::endDate()
{
    QFETCH(QDate, start);
    QFETCH(QString, duration);
    QFETCH(QDate, end);
    QCOMPARE(contracts::endDate(start, duration), end);
}

// Building the rows also asserts that durations() has exactly six entries, so a duration added
// there fails here until its end is listed.
void TestContractDates::everyDurationFromOneStart_data()
{
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QDate>("end");
    // A start on 31 July is used because one month on has 31 days but two months on September has
    // 30, so the clamp shows up.
    const QDate start(2026, 7, 31);
    // These ends make the durations, in order, 1, 2, 3, 6, 12 and 24 months.
    const QList<QDate> ends{QDate(2026, 8, 31), QDate(2026, 9, 30), QDate(2026, 10, 31),
                            QDate(2027, 1, 31), QDate(2027, 7, 31), QDate(2028, 7, 31)};
    QCOMPARE(contracts::durations().size(), ends.size());
    for (int i = 0; i < ends.size(); ++i)
        QTest::newRow(qPrintable(contracts::durations().at(i))) << contracts::durations().at(i) << ends.at(i);
}

void TestContractDates::everyDurationFromOneStart()
{
    QFETCH(QString, duration);
    QFETCH(QDate, end);
    QCOMPARE(contracts::endDate(QDate(2026, 7, 31), duration), end);
}

void TestContractDates::nothingWithoutAStartOrDuration()
{
    // An invalid start, an empty duration and a duration not among the listed ones (5 MESI) each
    // give an invalid date.
    QVERIFY(!contracts::endDate(QDate(), QStringLiteral("1 MESE")).isValid());
    QVERIFY(!contracts::endDate(QDate(2026, 1, 1), QString()).isValid());
    QVERIFY(!contracts::endDate(QDate(2026, 1, 1), QStringLiteral("5 MESI")).isValid());
}

// No QApplication is built, because endDate needs no GUI.
QTEST_APPLESS_MAIN(TestContractDates)
#include "tst_contractdates.moc"
