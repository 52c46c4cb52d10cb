// The monthly run from a scheduler: centroservizi --due over a range, with
// the CSV and the letters, and the mistakes it refuses before doing anything.

#include "DueFixture.h"
#include "RunProgram.h"

#include <QFile>
#include <QProcess>
#include <QTest>

class TestDueCli : public QObject
{
    Q_OBJECT

    static QDate d(const char *text) { return QDate::fromString(QLatin1String(text), QStringLiteral("dd/MM/yyyy")); }

private slots:
    void monthlyRun()
    {
        DueFixture fx(2026);
        // The late verification of MF0000001 is written to the 2025 archive, so that year's folder
        // must exist before record() opens it.
        fx.addYear(2025);
        const int bar = fx.client("BAR CENTRALE");
        const int shop = fx.client("MERCERIA ÀNGELA");
        const int model = fx.model("RCH", "ONDA");
        const int tech = fx.technician("ROSSI", "MARIO");
        fx.meter(bar, model, "RT0000001", "RT", d("10/03/2024"));   // 31/03/2026
        fx.meter(shop, model, "MF0000001", "MF", d("01/01/2024"));  // verified late: 31/03/2026
        // Activation 01/01/2024 alone would make this fiscal meter due 31/01/2025; the positive
        // periodic verification of 25/03/2025 restarts its one-year period, giving 31/03/2026
        // inside the range.
        fx.record(shop, model, tech, "MF0000001", "5", "0", d("25/03/2025"), 2025);
        // Activated 01/04/2025 with a one-year period it falls due 30/04/2026, after --to, so the
        // run must leave it out.
        fx.meter(shop, model, "MF0000002", "MF", d("01/04/2025"));  // 30/04/2026, outside
        const QString csv = fx.base() + "marzo.csv", pdf = fx.base() + "marzo.pdf";
        const ProgramResult r = runProgram(QStringLiteral(CS_PROGRAM),
                                           {"--data", fx.base(), "--year", "2026", "--due", "--from", "01/03/2026",
                                            "--to", "31/03/2026", "--csv", csv, "--letters", pdf});
        QCOMPARE(r.code, 0);
        // Only the two March meters count; on failure both outputs are printed.
        QVERIFY2(r.out.contains("Misuratori in scadenza: 2"), qPrintable(r.out + r.err));
        QVERIFY(r.out.contains("31/03/2026  BAR CENTRALE  RT RCH ONDA  matricola RT0000001"));
        QVERIFY(r.out.contains("MERCERIA ÀNGELA"));
        QVERIFY(!r.out.contains("MF0000002"));
        // One letter per client: the bar and the shop each get one.
        QVERIFY(r.out.contains("Lettere di sollecito: 2"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.startsWith("\xEF\xBB\xBF"));
        // Three line ends: the title row plus one row per due meter.
        QCOMPARE(text.count('\n'), 3);
        QProcess p;
        p.start("pdftotext", {pdf, "-"});
        QVERIFY(p.waitForFinished(30000));
        // pdftotext ends each page with a form feed, so two form feeds mean two pages, one letter
        // each.
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).count(QLatin1Char('\f')), 2);
    }

    void refusedBeforeDoingAnything_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Usage mistakes end with code 64; a missing archive of the year ends with 1, as the last
        // row shows.
        QTest::newRow("no range") << QStringList{"--year", "2026", "--due"} << 64 << "--due vuole --from e --to";
        QTest::newRow("no year") << QStringList{"--due", "--from", "01/03/2026", "--to", "31/03/2026"} << 64
                                 << "--due vuole un solo --year";
        // 31/02/2026 is not a calendar date, so it fails to parse.
        QTest::newRow("a date that is not one")
            << QStringList{"--year", "2026", "--due", "--from", "31/02/2026", "--to", "31/03/2026"} << 64
            << "--from vuole una data gg/mm/aaaa";
        QTest::newRow("letters without the list")
            << QStringList{"--year", "2026", "--backup", "OUT", "--letters", "x.pdf"} << 64
            << "--csv e --letters vanno solo con --due";
        // The fixture only holds the 2026 archive.
        QTest::newRow("a year that is not there")
            << QStringList{"--year", "2019", "--due", "--from", "01/03/2019", "--to", "31/03/2019"} << 1
            << "L'archivio dell'anno 2019 non esiste";
    }
    void refusedBeforeDoingAnything()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        DueFixture fx(2026);
        // Every row runs against the fixture's data folder, and its message is looked for on
        // standard error.
        const ProgramResult r = runProgram(QStringLiteral(CS_PROGRAM), QStringList{"--data", fx.base()} + arguments);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestDueCli)
#include "tst_due_cli.moc"
