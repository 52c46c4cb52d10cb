// The due date of a meter's periodic verification, on the month-end cases
// and on each fact that moves it.

#include "verifications/DueDate.h"

#include <QTest>

using verifications::MeterFacts;
using verifications::MeterKind;

// QTest::addColumn needs MeterKind registered as a metatype to carry it in test data.
Q_DECLARE_METATYPE(MeterKind)

class TestDueDate : public QObject
{
    Q_OBJECT

    static QDate d(const char *text) { return QDate::fromString(QLatin1String(text), QStringLiteral("dd/MM/yyyy")); }

private slots:
    void dueDate_data()
    {
        QTest::addColumn<MeterKind>("kind");
        QTest::addColumn<QDate>("activation");
        QTest::addColumn<QDate>("verified");
        QTest::addColumn<QDate>("trigger");
        QTest::addColumn<bool>("retired");
        QTest::addColumn<QDate>("due");
        const auto RT = MeterKind::TelematicRegister;
        const auto MF = MeterKind::FiscalMeter;
        // A null date means the fact is unknown; as the expected value it means never due.
        const QDate none;
        auto row = [&](const char *name, MeterKind k, QDate a, QDate v, QDate t, bool r, QDate due) {
            QTest::newRow(name) << k << a << v << t << r << due;
        };
        // Month ends: the due day is the last day of the start month, one or
        // two years on, whatever the start day.
        row("RT activated 31/01", RT, d("31/01/2024"), none, none, false, d("31/01/2026"));
        // 29/02/2024 plus two years lands in February 2026, which has 28 days.
        row("RT activated 29/02, common year on", RT, d("29/02/2024"), none, none, false, d("28/02/2026"));
        row("MF activated 29/02, common year on", MF, d("29/02/2024"), none, none, false, d("28/02/2025"));
        // February 2028 has 29 days, so the due day is the 29th even though the start day was the
        // 28th.
        row("MF activated 28/02, leap year on", MF, d("28/02/2027"), none, none, false, d("29/02/2028"));
        row("RT activated 29/02, leap year on", RT, d("29/02/2028"), none, none, false, d("28/02/2030"));
        row("RT activated 01/03: March, not February", RT, d("01/03/2024"), none, none, false, d("31/03/2026"));
        row("MF activated 31/12", MF, d("31/12/2024"), none, none, false, d("31/12/2025"));
        row("MF activated 30/04", MF, d("30/04/2025"), none, none, false, d("30/04/2026"));
        // Start day 1 still goes to month end: January 2025 plus two years gives 31/01/2027.
        row("RT activated 01/01", RT, d("01/01/2025"), none, none, false, d("31/01/2027"));
        // The last verification restarts the period from the day it was done.
        row("verified on time", RT, d("15/06/2022"), d("20/06/2024"), none, false, d("30/06/2026"));
        row("verified late restarts from its day", RT, d("15/06/2022"), d("10/09/2024"), none, false,
            d("30/09/2026"));
        // Verified before its 30/06/2025 due date, the meter now counts from 02/03/2025, and one
        // year on is 31/03/2026.
        row("verified early restarts from its day", MF, d("15/06/2024"), d("02/03/2025"), none, false,
            d("31/03/2026"));
        row("verified without a known activation", MF, none, d("31/05/2025"), none, false, d("31/05/2026"));
        // A verification dated before the activation is ignored: 10/10/2025 plus two years gives
        // 31/10/2027.
        row("a verification before the activation counts for nothing", RT, d("10/10/2025"), d("01/01/2020"), none,
            false, d("31/10/2027"));
        // Nothing to count from, or out of use: never due.
        row("no activation, no verification", MF, none, none, none, false, none);
        // Retirement wins over a known verification.
        row("retired", RT, d("01/01/2024"), d("05/01/2025"), none, true, none);
        // A missing seal or reset counters after the last verification: due
        // on the day it was found.
        row("seal missing after the verification", RT, d("01/02/2024"), d("10/02/2025"), d("05/06/2025"), false,
            d("05/06/2025"));
        row("counters reset, no verification yet", MF, d("01/02/2025"), none, d("20/11/2025"), false,
            d("20/11/2025"));
        // The verification of 10/07/2025 comes after the trigger and restarts two years:
        // 31/07/2027.
        row("trigger already cleared by a later verification", RT, d("01/02/2024"), d("10/07/2025"),
            d("05/06/2025"), false, d("31/07/2027"));
        // On the same day the verification wins over the trigger.
        row("trigger on the verification's own day", RT, d("01/02/2024"), d("10/07/2025"), d("10/07/2025"), false,
            d("31/07/2027"));
        // A trigger before the activation is ignored: 01/02/2025 plus one year gives 28/02/2026.
        row("trigger before the activation", MF, d("01/02/2025"), none, d("20/01/2025"), false, d("28/02/2026"));
        // Retirement also wins over a trigger.
        row("retired with a trigger", RT, d("01/02/2024"), none, d("05/06/2025"), true, none);
    }
    void dueDate()
    {
        QFETCH(MeterKind, kind);
        QFETCH(QDate, activation);
        QFETCH(QDate, verified);
        QFETCH(QDate, trigger);
        QFETCH(bool, retired);
        QFETCH(QDate, due);
        MeterFacts facts;
        facts.kind = kind;
        facts.activation = activation;
        facts.lastVerification = verified;
        facts.earlyTrigger = trigger;
        facts.retired = retired;
        QCOMPARE(verifications::dueDate(facts), due);
    }

    void kindCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<MeterKind>("kind");
        QTest::addColumn<int>("years");
        QTest::newRow("RT") << "RT" << MeterKind::TelematicRegister << 2;
        // Codes are matched after trimming and without regard to case.
        QTest::newRow("rt typed small") << " rt " << MeterKind::TelematicRegister << 2;
        QTest::newRow("MF") << "MF" << MeterKind::FiscalMeter << 1;
        // An empty code falls back to a fiscal meter with a one-year period.
        QTest::newRow("not stated") << "" << MeterKind::FiscalMeter << 1;
    }
    void kindCodes()
    {
        QFETCH(QString, code);
        QFETCH(MeterKind, kind);
        QFETCH(int, years);
        QCOMPARE(verifications::kindFromCode(code), kind);
        QCOMPARE(verifications::periodYears(kind), years);
        // kindCode and kindFromCode must round-trip each kind.
        QCOMPARE(verifications::kindFromCode(verifications::kindCode(kind)), kind);
    }
};

// The test runs without an application object.
QTEST_APPLESS_MAIN(TestDueDate)
#include "tst_duedate.moc"
