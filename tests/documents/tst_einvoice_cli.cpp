// "centroservizi --einvoice" run as the program itself, with no display: the
// files it writes, its lines and exit statuses, and the refusals that leave
// nothing written.
#include "EInvoiceFixture.h"
#include "RunProgram.h"
#include "UiTestMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestEInvoiceCli : public QObject
{
    Q_OBJECT

    static ProgramResult run(QStringList arguments, const QString &data, const QString &output)
    {
        for (QString &a : arguments)
            a.replace("DATA", data).replace("OUT", output);
        return runProgram(QStringLiteral(CS_PROGRAM), arguments);
    }

private slots:
    void operations_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said"); // on stdout for 0, on stderr otherwise
        QTest::addColumn<int>("files");

        const QStringList base{"--data", "DATA", "--year", "2024", "--einvoice", "OUT"};
        QTest::newRow("every invoice of the year, one refused")
            << base << 1 << "Fattura n. 2 del 20/05/2026: non scritta.\n  - Totale documento: 1,00 memorizzato" << 3;
        QTest::newRow("a range")
            << base + QStringList{"--from", "01/03/2026", "--to", "31/03/2026"} << 0 << "Scritte 1, non scritte 0." << 1;
        QTest::newRow("a range with the credit note")
            << base + QStringList{"--from", "01/04/2026"} << 1 << "Fattura n. 2 del 20/05/2026: non scritta." << 2;
        QTest::newRow("nothing in the range")
            << base + QStringList{"--to", "01/01/2026"} << 0 << "Nessuna fattura nel periodo." << 0;
        QTest::newRow("a missing year") << QStringList{"--data", "DATA", "--year", "2023", "--einvoice", "OUT"} << 1
                                        << "L'archivio dell'anno 2023 non esiste" << 0;
        QTest::newRow("a date that is not one") << base + QStringList{"--from", "31/02/2026"} << 64
                                                << "--from vuole una data gg/mm/aaaa, non \"31/02/2026\"" << 0;
        QTest::newRow("from after to") << base + QStringList{"--from", "02/03/2026", "--to", "01/03/2026"} << 64
                                       << "--from viene dopo --to" << 0;
        QTest::newRow("without a year") << QStringList{"--data", "DATA", "--einvoice", "OUT"} << 64
                                        << "--einvoice vuole un solo --year" << 0;
        QTest::newRow("a range without the operation")
            << QStringList{"--data", "DATA", "--year", "2024", "--backup", "OUT", "--from", "01/03/2026"} << 64
            << "--from e --to vanno solo con --einvoice" << 0;
    }
    void operations()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, said);
        QFETCH(int, files);

        QTemporaryDir out;
        const QString output = out.path() + "/fatture elettroniche d'aprile";
        QString data;
        {
            Office office;
            office.makeDocument({{"RIPARAZIONE", true, 1, 61}}, 0, 0, "BONIFICO", QDate(2026, 3, 15));
            office.makeDocument({{"STORNO", true, 1, 10}}, office.creditNote, 0, "", QDate(2026, 4, 2));
            const int wrong = office.makeDocument({{"KIT", true, 2, 9.9}}, 0, 0, "", QDate(2026, 5, 20));
            office.makeDocument({{"CONSEGNA", true, 1, 1}}, office.transport, 0, "", QDate(2026, 5, 21));
            office.makeDocument({{"CAVO", true, 1, 5}}, 0, 0, "", QDate(2026, 6, 1));
            office.setRow("doc", "Id", wrong, {{"Totale_docE", 1.0}});
            // the archive outlives the fixture, so the program finds it alone
            data = out.path() + "/dati";
            QDir().mkpath(data + "/2024");
            // (with its write-ahead log, where the last writes still are)
            for (const char *file : {"archivio.db", "archivio.db-wal"})
                if (QFile::exists(office.folder() + file))
                    QVERIFY(QFile::copy(office.folder() + file, data + "/2024/" + file));
        }
        const ProgramResult r = run(arguments, data, output);
        QCOMPARE(r.code, code);
        QVERIFY2((code == 0 ? r.out : r.err).contains(said), qPrintable(r.out + "\n---\n" + r.err));
        const QStringList written = QDir(output).entryList({"*.xml"}, QDir::Files);
        QCOMPARE(written.size(), files);
        for (const QString &name : written)
            QVERIFY2(r.out.contains(name), qPrintable(r.out));
    }
};

CS_UI_TEST_MAIN(TestEInvoiceCli)
#include "tst_einvoice_cli.moc"
