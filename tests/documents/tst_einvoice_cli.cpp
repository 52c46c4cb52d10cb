// "centroservizi --einvoice" run as the program itself, with no display: the
// files it writes, its lines and exit statuses, and the refusals that leave
// nothing written.
#include "EInvoiceFixture.h"
#include "RunProgram.h"
#include "UiTestMain.h"

#include "store/CrashPoint.h"
#include "store/Cursor.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestEInvoiceCli : public QObject
{
    Q_OBJECT

    static ProgramResult run(QStringList arguments, const QString &data, const QString &output)
    {
        // Each argument is rewritten in place, so a row can name the archive and the output folder
        // before either exists; "DATA" and "OUT" are swapped for the real paths made in
        // operations().
        for (QString &a : arguments)
            a.replace("DATA", data).replace("OUT", output);
        // CS_PROGRAM is the program under test, run as a separate process, so exit codes and both
        // output streams are those a user would see.
        return runProgram(QStringLiteral(CS_PROGRAM), arguments);
    }

private slots:
    // The rows share one archive built in operations(): five documents dated 15/03, 02/04, 20/05,
    // 21/05 and 01/06/2026, where the one of 20/05 carries a stored total that does not match its
    // lines.
    void operations_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said"); // on stdout for 0, on stderr otherwise
        QTest::addColumn<int>("files");

        const QStringList base{"--data", "DATA", "--year", "2024", "--einvoice", "OUT"};
        // With no range all five documents are considered; the row expects three files, the
        // refusal of the mismatched invoice on stderr with its stored total, and exit code 1
        // because something was refused.
        QTest::newRow("every invoice of the year, one refused")
            << base << 1 << "Fattura n. 2 del 20/05/2026: non scritta.\n  - Totale documento: 1,00 memorizzato" << 3;
        // Only the document of 15/03 falls in March, so one file is written and the run exits 0.
        QTest::newRow("a range")
            << base + QStringList{"--from", "01/03/2026", "--to", "31/03/2026"} << 0 << "Scritte 1, non scritte 0." << 1;
        // From 01/04 the range starts after the first document; the mismatched invoice is still
        // inside it, so the run exits 1 with two files written.
        QTest::newRow("a range with the credit note")
            << base + QStringList{"--from", "01/04/2026"} << 1 << "Fattura n. 2 del 20/05/2026: non scritta." << 2;
        // The range ends on 01/01/2026, before the earliest document (15/03/2026), so an empty
        // range is reported on stdout and is not an error.
        QTest::newRow("nothing in the range")
            << base + QStringList{"--to", "01/01/2026"} << 0 << "Nessuna fattura nel periodo." << 0;
        // Only a 2024 folder is ever created under the data folder, so asking for 2023 finds no
        // archive.
        QTest::newRow("a missing year") << QStringList{"--data", "DATA", "--year", "2023", "--einvoice", "OUT"} << 1
                                        << "L'archivio dell'anno 2023 non esiste" << 0;
        // 31/02/2026 has the right shape but is no calendar date, so parsing it must fail rather
        // than roll over into March.
        QTest::newRow("a date that is not one") << base + QStringList{"--from", "31/02/2026"} << 64
                                                << "--from vuole una data gg/mm/aaaa, non \"31/02/2026\"" << 0;
        QTest::newRow("from after to") << base + QStringList{"--from", "02/03/2026", "--to", "01/03/2026"} << 64
                                       << "--from viene dopo --to" << 0;
        // These refusals are all checked with zero files, so the argument checks must come before
        // anything is written.
        QTest::newRow("without a year") << QStringList{"--data", "DATA", "--einvoice", "OUT"} << 64
                                        << "--einvoice vuole un solo --year" << 0;
        // --again and --from/--to are refused when combined with --backup, so they belong to
        // --einvoice alone.
        QTest::newRow("again without the operation")
            << QStringList{"--data", "DATA", "--year", "2024", "--backup", "OUT", "--again"} << 64
            << "--again va solo con --einvoice" << 0;
        QTest::newRow("a range without the operation")
            << QStringList{"--data", "DATA", "--year", "2024", "--backup", "OUT", "--from", "01/03/2026"} << 64
            << "--from e --to vanno solo con --einvoice" << 0;
    }
    // An archive of the year 2024 in `dir`/dati with `count` invoices that
    // pass every check, one a day from the 1st of March; its data folder.
    static QString dataWithInvoices(const QString &dir, int count)
    {
        // Each invoice gets a different price on its first line (10, 11, 12, … for count 3) and
        // its own day, 01/03, 02/03, 03/03, so no two documents are alike.
        Office office;
        for (int i = 0; i < count; ++i)
            office.makeDocument({{"RIPARAZIONE", true, 1, 10.0 + i}, {"ROTOLO", true, 3, 1.07}}, 0, 0, "BONIFICO",
                                QDate(2026, 3, 1).addDays(i));
        const QString data = dir + "/dati";
        QDir().mkpath(data + "/2024");
        // The write-ahead log is copied when present so recent writes are not lost; a missing file
        // is skipped, while a failed copy aborts the whole test run through qFatal.
        for (const char *file : {"archivio.db", "archivio.db-wal"})
            if (QFile::exists(office.folder() + file) && !QFile::copy(office.folder() + file, data + "/2024/" + file))
                qFatal("cannot copy the archive");
        return data;
    }

    // The invoice number written in each file of the folder.
    static QStringList numbersIn(const QString &folder)
    {
        QStringList numbers;
        // Only .xml files are read; a file that cannot be opened or has no <Numero> puts a marker
        // string in the list instead, so the later comparison fails and names the file.
        for (const QString &name : QDir(folder).entryList({"*.xml"}, QDir::Files)) {
            QFile f(QDir(folder).filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                return {"unreadable " + name};
            const auto m = QRegularExpression("<Numero>([0-9]+)</Numero>").match(QString::fromUtf8(f.readAll()));
            numbers << (m.hasMatch() ? m.captured(1) : "none in " + name);
        }
        // The numbers are sorted as strings, so "10" comes before "2"; callers sort their expected
        // list the same way.
        numbers.sort();
        return numbers;
    }

    // "S IT..._24001.xml" for every recorded file, by document.
    static QMap<int, QStringList> recorded(const QString &data)
    {
        // Reads the archive table directly after the program has exited, so the checks see what
        // was committed, not what was printed.
        store::Cursor c;
        c.setFolder(data + "/2024/");
        c.setTableName("file_fe");
        c.open();
        QMap<int, QStringList> out;
        // Rows are grouped by document id in the order the cursor returns them;
        // aRerunWritesOnlyWhatHasNoFile relies on that order to find the earlier file first.
        for (c.first(); !c.eof(); c.next())
            out[c.fieldByName("Id_doc")->asInteger()]
                << c.fieldByName("Stato")->asString() + " " + c.fieldByName("Nome_file")->asString();
        return out;
    }

    static ProgramResult runKilledAt(const QByteArray &point, const QStringList &arguments)
    {
        // The crash point travels to the child process as the CS_CRASH_AT variable, so the same
        // binary stops at the named point.
        return runProgram(QStringLiteral(CS_PROGRAM), arguments, {{QStringLiteral("CS_CRASH_AT"), QString::fromUtf8(point)}});
    }

    // A batch run again writes only the invoices that have no file; with
    // --again, all of them once more.
    void aRerunWritesOnlyWhatHasNoFile()
    {
        QTemporaryDir dir;
        const QString data = dataWithInvoices(dir.path(), 3);
        const QString output = dir.path() + "/fatture";
        const QStringList arguments{"--data", data, "--year", "2024", "--einvoice", output};
        ProgramResult r = runProgram(QStringLiteral(CS_PROGRAM), arguments);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Scritte 3, non scritte 0."), qPrintable(r.out + r.err));
        // entryList sorts by name by default, so first[1] is the second name, which the later
        // check expects to belong to invoice 2.
        const QStringList first = QDir(output).entryList({"*.xml"}, QDir::Files);
        QCOMPARE(first.size(), 3);

        r = runProgram(QStringLiteral(CS_PROGRAM), arguments);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Scritte 0, non scritte 0.\nLasciate com'erano 3 fatture che hanno già il file "
                                "(--again per scriverle di nuovo)."),
                 qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains("Fattura n. 2 del 02/03/2026: già scritta nel file " + first[1] + " del "),
                 qPrintable(r.out));
        // The second run must leave the folder exactly as the first left it: same names, none
        // added.
        QCOMPARE(QDir(output).entryList({"*.xml"}, QDir::Files), first);

        r = runProgram(QStringLiteral(CS_PROGRAM), arguments + QStringList{"--again"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Scritte 3, non scritte 0."), qPrintable(r.out + r.err));
        // --again keeps the three earlier files and adds three new ones, so the folder holds six.
        QCOMPARE(QDir(output).entryList({"*.xml"}, QDir::Files).size(), 6);
        // each document's current file is the newest, the first ones kept as earlier
        const auto files = recorded(data);
        QCOMPARE(files.size(), 3);
        for (const QStringList &rows : files) {
            QCOMPARE(rows.size(), 2);
            // For each document the older row must be marked R and the newer S, so the earlier
            // file stays recorded while the new one becomes current.
            QVERIFY(rows[0].startsWith("R ") && rows[1].startsWith("S "));
        }
    }

    // The batch killed where a power cut could stop it, through the real
    // program: the run again writes every invoice that had no whole file,
    // and no invoice twice. The points: the files numbered and announced
    // but none written; a file in its folder but not yet recorded as
    // written; between two documents; after the seventh of twelve.
    void aKilledBatchRunAgainWritesEachInvoiceOnce_data()
    {
        QTest::addColumn<QByteArray>("point");
        QTest::addColumn<int>("filesLeft");
        QTest::addColumn<QString>("settled"); // what the run again says of the killed one's rows
        // filesLeft is how many .xml files the killed run leaves: none when it stops right after
        // numbering, one when it stops after a file or between the first two documents, seven
        // after the seventh.
        QTest::newRow("numbered, nothing written") << QByteArray("einvoice-recorded") << 0
                                                   << "era stata interrotta prima che il file fosse completo";
        QTest::newRow("a file written, not recorded") << QByteArray("einvoice-file-written") << 1
                                                      << "di una scrittura interrotta è completo e resta il suo";
        QTest::newRow("between two documents") << QByteArray("einvoice-between-documents") << 1
                                               << "era stata interrotta prima che il file fosse completo";
        QTest::newRow("after the seventh") << QByteArray("einvoice-after-document-7") << 7
                                           << "era stata interrotta prima che il file fosse completo";
    }
    void aKilledBatchRunAgainWritesEachInvoiceOnce()
    {
        QFETCH(QByteArray, point);
        QFETCH(int, filesLeft);
        QFETCH(QString, settled);
        QTemporaryDir dir;
        const QString data = dataWithInvoices(dir.path(), 12);
        const QString output = dir.path() + "/fatture";
        const QStringList arguments{"--data", data, "--year", "2024", "--einvoice", output};

        const ProgramResult killed = runKilledAt(point, arguments);
        // A run that reached its crash point exits with kCrashExitCode; any other code means the
        // point was never reached and the row tests nothing.
        QCOMPARE(killed.code, int(store::kCrashExitCode));
        QCOMPARE(QDir(output).entryList({"*.xml"}, QDir::Files).size(), filesLeft);

        const ProgramResult again = runProgram(QStringLiteral(CS_PROGRAM), arguments);
        QCOMPARE(again.code, 0);
        QVERIFY2(again.out.contains(settled), qPrintable(again.out));
        // every invoice in exactly one file, and nothing else in the folder
        QStringList expected;
        for (int n = 1; n <= 12; ++n)
            expected << QString::number(n);
        // Sorted as strings to match numbersIn, so 1 to 12 compare in the order "1", "10", "11",
        // "12", "2", …
        expected.sort();
        QCOMPARE(numbersIn(output), expected);
        // Hidden files are counted too, so a partial or temporary file left by the killed run, or
        // a second copy of an invoice, would push the count above 12.
        QCOMPARE(QDir(output).entryList(QDir::Files | QDir::Hidden).size(), 12);
        // each document has one file recorded, the one in the folder, and no
        // row is left half-way
        const auto files = recorded(data);
        QCOMPARE(files.size(), 12);
        QSet<QString> names;
        for (const QStringList &rows : files) {
            QCOMPARE(rows.size(), 1);
            QVERIFY2(rows[0].startsWith("S "), qPrintable(rows[0]));
            // mid(2) drops the two-character state prefix, leaving the file name recorded in the
            // archive.
            QVERIFY(QFile::exists(QDir(output).filePath(rows[0].mid(2))));
            names.insert(rows[0]);
        }
        // Twelve distinct names means no two documents were recorded against the same file.
        QCOMPARE(names.size(), 12);

        // a third run writes nothing
        const ProgramResult third = runProgram(QStringLiteral(CS_PROGRAM), arguments);
        QCOMPARE(third.code, 0);
        QVERIFY2(third.out.contains("Lasciate com'erano 12 fatture"), qPrintable(third.out));
        QCOMPARE(QDir(output).entryList({"*.xml"}, QDir::Files).size(), 12);
    }

    void operations()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, said);
        QFETCH(int, files);

        QTemporaryDir out;
        // The output folder does not exist beforehand and its name holds spaces and an apostrophe,
        // so the program has to create it and cope with such paths.
        const QString output = out.path() + "/fatture elettroniche d'aprile";
        QString data;
        {
            Office office;
            office.makeDocument({{"RIPARAZIONE", true, 1, 61}}, 0, 0, "BONIFICO", QDate(2026, 3, 15));
            office.makeDocument({{"STORNO", true, 1, 10}}, office.creditNote, 0, "", QDate(2026, 4, 2));
            const int wrong = office.makeDocument({{"KIT", true, 2, 9.9}}, 0, 0, "", QDate(2026, 5, 20));
            office.makeDocument({{"CONSEGNA", true, 1, 1}}, office.transport, 0, "", QDate(2026, 5, 21));
            office.makeDocument({{"CAVO", true, 1, 5}}, 0, 0, "", QDate(2026, 6, 1));
            // The stored total of the invoice of 20/05 is overwritten with 1.0 while its lines
            // come to 2 × 9.9, which is the mismatch the refusal rows expect.
            office.setRow("doc", "Id", wrong, {{"Totale_docE", 1.0}});
            // the archive outlives the fixture, so the program finds it alone
            data = out.path() + "/dati";
            QDir().mkpath(data + "/2024");
            // (with its write-ahead log, where the last writes still are)
            for (const char *file : {"archivio.db", "archivio.db-wal"})
                if (QFile::exists(office.folder() + file))
                    QVERIFY(QFile::copy(office.folder() + file, data + "/2024/" + file));
        }
        // Launched only after the Office scope has closed, so the program reads the copied archive
        // alone.
        const ProgramResult r = run(arguments, data, output);
        QCOMPARE(r.code, code);
        QVERIFY2((code == 0 ? r.out : r.err).contains(said), qPrintable(r.out + "\n---\n" + r.err));
        const QStringList written = QDir(output).entryList({"*.xml"}, QDir::Files);
        QCOMPARE(written.size(), files);
        // Every file written must also be named on stdout, even in runs that exit 1.
        for (const QString &name : written)
            QVERIFY2(r.out.contains(name), qPrintable(r.out));
    }

    // "--einvoice-receipts": the receipts of a folder recorded against the
    // files the year wrote, a file that is no receipt named on standard
    // error, the standing kept in the archive; the year is required.
    void receiptsFromTheCommandLine()
    {
        QTemporaryDir dir;
        const QString data = dataWithInvoices(dir.path(), 2);
        const QString output = dir.path() + "/fatture";
        ProgramResult r = runProgram(QStringLiteral(CS_PROGRAM), {"--data", data, "--year", "2024", "--einvoice", output});
        QCOMPARE(r.code, 0);
        const QStringList files = QDir(output).entryList({"*.xml"}, QDir::Files);
        QCOMPARE(files.size(), 2);
        const QString inbox = dir.path() + "/ricevute";
        QVERIFY(QDir().mkpath(inbox));
        // The receipt's name is the first file's name up to its first dot plus "_RC_001.xml", and
        // its NomeFile element names the same file, which ties it to that invoice.
        QFile receipt(inbox + "/" + files[0].section('.', 0, 0) + "_RC_001.xml");
        QVERIFY(receipt.open(QIODevice::WriteOnly));
        receipt.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<types:RicevutaConsegna xmlns:types=\"http://www.fatturapa.gov.it/sdi/messaggi/v1.0\" "
                      "versione=\"1.0\"><IdentificativoSdI>4455667</IdentificativoSdI><NomeFile>" +
                      files[0].toUtf8() +
                      "</NomeFile><DataOraRicezione>2026-04-02T18:30:00+02:00</DataOraRicezione>"
                      "<DataOraConsegna>2026-04-03T09:15:00+02:00</DataOraConsegna><Destinatario><Codice>M5UXCR</Codice>"
                      "<Descrizione>BAR</Descrizione></Destinatario><MessageId>1</MessageId>"
                      "</types:RicevutaConsegna>\n");
        receipt.close();
        // A plain-text file in the same folder must be counted as unrecognised and reported,
        // without stopping the run or changing its exit code.
        QFile other(inbox + "/altro.txt");
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("appunti");
        other.close();
        r = runProgram(QStringLiteral(CS_PROGRAM), {"--data", data, "--year", "2024", "--einvoice-receipts", inbox});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(files[0] + " (" + QFileInfo(receipt).fileName() + "): consegnata il 03/04/2026"),
                 qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains("Ricevute lette 1, già lette prima 0, file non riconosciuti 1."), qPrintable(r.out));
        QVERIFY2(r.err.contains("Non letto: altro.txt: non è un file XML"), qPrintable(r.err));
        store::Cursor c;
        c.setFolder(data + "/2024/");
        c.setTableName("file_fe");
        c.open();
        QStringList standing;
        for (c.first(); !c.eof(); c.next())
            standing << c.fieldByName("Nome_file")->asString() + " " + c.fieldByName("Esito_sdi")->asString();
        standing.sort();
        // Only the first file has a receipt, so the second keeps its plain sent state.
        QCOMPARE(standing, (QStringList{files[0] + " consegnata il 03/04/2026", files[1] + " inviata"}));

        // Without --year the receipts operation is refused with the same usage code as --einvoice.
        r = runProgram(QStringLiteral(CS_PROGRAM), {"--data", data, "--einvoice-receipts", inbox});
        QCOMPARE(r.code, 64);
        QVERIFY2(r.err.contains("--einvoice-receipts vuole un solo --year"), qPrintable(r.err));
    }
};

CS_UI_TEST_MAIN(TestEInvoiceCli)
#include "tst_einvoice_cli.moc"
