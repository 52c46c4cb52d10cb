/*
 * Tests the printed sales document from end to end. Each test opens a fresh archive from
 * ArchiveFixture and builds one document through the Tdm data module with makeDocument. It then
 * writes the document to PDF with Tprn_doc and reads the pages back as text with pdftotext, so the
 * checks are on what a reader sees. The tests cover page breaks and the continuation mark, the VAT
 * summary, line formats, the issuer block from the settings, the preview dialog and the stamp duty
 * note. Settings and document-type changes are made on the same Tdm before the report is
 * constructed from it.
 */
#include "../store/ArchiveFixture.h"

#include "ModalAction.h"
#include "UiTestMain.h"
#include "documents/Tprn_doc.h"
#include "store/Tdm.h"
#include "store/Values.h"

#include <QAction>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace store;

// The printed document, rendered to PDF and read back as text.
class TestPrnDoc : public QObject
{
    Q_OBJECT

    struct Line
    {
        // Text printed on the line; it is the only value written for a line whose counted is
        // false.
        QString text;
        // Quantity, unit price and percentage discount; they are written to the line only when
        // counted is true.
        double qty = 1, price = 0, discount = 0;
        // VAT rate in percent, written to Iva_riga; the stamp duty tests use 0 for a line that
        // carries a Natura code instead.
        int vat = 20;
        // Written to Xtotale: true makes a priced line, false a descriptive one that carries only
        // its text.
        bool counted = true;
    };

    // A document of the given lines, posted through the data module so the
    // record rules compute line and document totals.
    static void makeDocument(Tdm &dm, const QList<Line> &lines, bool withLogo = false)
    {
        // The logo is stored as PNG bytes in the settings field Logo_fatt before the document
        // exists, so the report built afterwards can read it from the settings.
        if (withLogo) {
            QImage logo(200, 80, QImage::Format_RGB32);
            logo.fill(Qt::darkBlue);
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            logo.save(&buf, "PNG");
            dm.Tabimpostazioni->edit();
            dm.Tabimpostazioni->fieldByName("Logo_fatt")->setValue(png);
            dm.Tabimpostazioni->post();
        }
        // The document type and the business are posted first because the document takes their
        // identifiers. Tabtipodoc2 and tabese3 are refreshed after each post so they are read
        // again with the new row in place.
        dm.Tab_tipodoc->append();
        dm.Tab_tipodoc->fieldByName("Descrizione")->setAsString("FATTURA");
        dm.Tab_tipodoc->post();
        dm.Tabtipodoc2->refresh();
        dm.Tabesercizio->append();
        dm.Tabesercizio->fieldByName("Ragione_sociale")->setAsString("BAR SPORT DI ROSSI");
        dm.Tabesercizio->post();
        dm.tabese3->refresh();

        dm.Tabdoc->append();
        // The client is the business just posted, so the header prints BAR SPORT DI ROSSI, which
        // pagesAndContinuationMark looks for on every page.
        dm.Tabdoc->fieldByName("Id_cliente")->setValue(dm.Tabesercizio->fieldByName("Id_esercizio")->asInteger());
        dm.Tabdoc->fieldByName("Id_tipodoc")->setValue(dm.Tab_tipodoc->fieldByName("Id")->asInteger());
        dm.Tabdoc->fieldByName("Data_doc")->setValue(QDate(2024, 3, 15));
        dm.Tabdoc->fieldByName("Indirizzo")->setAsString("VIA ROMA 1");
        dm.Tabdoc->fieldByName("Cap")->setAsString("20121");
        dm.Tabdoc->fieldByName("Comune")->setAsString("MILANO");
        dm.Tabdoc->fieldByName("Provincia")->setAsString("MI");
        dm.Tabdoc->fieldByName("Piva")->setAsString("00743110157");
        dm.Tabdoc->fieldByName("Tipopagamento")->setAsString("RIMESSA DIRETTA");
        dm.Tabdoc->fieldByName("Stringa_finale")->setAsString("GRAZIE PER LA PREFERENZA");
        dm.Tabdoc->fieldByName("Vettore")->setAsString("CORRIERE ESPRESSO");
        // The document is posted before any line is appended, so every line is added under a
        // stored document.
        dm.Tabdoc->post();
        for (const Line &l : lines) {
            dm.Tablinee_doc->append();
            dm.Tablinee_doc->fieldByName("Linea")->setAsString(l.text);
            // A descriptive line sets only Linea and Xtotale; its unit, quantity, price and VAT
            // keep the values a new row starts with.
            dm.Tablinee_doc->fieldByName("Xtotale")->setValue(l.counted);
            if (l.counted) {
                dm.Tablinee_doc->fieldByName("UM")->setAsString("PZ");
                dm.Tablinee_doc->fieldByName("Quantita")->setValue(l.qty);
                dm.Tablinee_doc->fieldByName("PrezzoE")->setValue(l.price);
                dm.Tablinee_doc->fieldByName("ScontoP")->setValue(l.discount);
                dm.Tablinee_doc->fieldByName("Iva_riga")->setValue(l.vat);
            }
            dm.Tablinee_doc->post();
        }
        // Leaves Tabdoc out of any edit state before the report reads it.
        dm.Tabdoc->checkBrowseMode();
    }

    // Text of each page of the printout, as pdftotext reads it.
    static QStringList renderPages(Tprn_doc &report, const QString &dir)
    {
        // The PDF goes under a fixed name in the fixture's base folder, where
        // issuerFromTheSettings reads it again for pdfimages and topOf.
        const QString pdf = dir + "/doc.pdf";
        // A failed write returns no pages, so the caller's page-count comparison fails.
        if (!report.writePdf(pdf))
            return {};
        // CS_KEEP_PDF names a folder where the rendered documents are kept
        // for a person to look at.
        if (const QString keep = qEnvironmentVariable("CS_KEEP_PDF"); !keep.isEmpty())
            QFile::copy(pdf, keep + "/" + QString(QTest::currentTestFunction()) + "-"
                                 + QString(QTest::currentDataTag()).replace(' ', '_') + ".pdf");
        // Waits up to 60 seconds. With -layout, columns keep their horizontal places, and "-"
        // sends the text to standard output.
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        p.waitForFinished(60000);
        QString text = QString::fromUtf8(p.readAllStandardOutput());
        // pdftotext ends each page with a form feed. Splitting on it gives one string per page
        // plus an empty tail, which the next step drops.
        QStringList pages = text.split(QChar('\f'));
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }

    // Builds n priced lines, "ARTICOLO 1" to "ARTICOLO n", each one piece at 10,00 with no
    // discount at the given VAT rate; n of 0 gives an empty list.
    static QList<Line> numbered(int n, int vat = 20)
    {
        QList<Line> out;
        for (int i = 1; i <= n; ++i)
            out.append(Line{QString("ARTICOLO %1").arg(i), 1, 10, 0, vat, true});
        return out;
    }

private slots:
    void initTestCase()
    {
        // Without pdftotext every test would read empty text, so the whole case is skipped here.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh installs it");
    }

    // The rows sit on the page limits: 25 lines fit one page, 26 need a second, 80 spill onto a
    // third, and a document without lines still prints one page.
    void pagesAndContinuationMark_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pages");
        QTest::newRow("25 lines, one page") << 25 << 1;
        QTest::newRow("26 lines") << 26 << 2;
        QTest::newRow("80 lines") << 80 << 3;
        QTest::newRow("no lines") << 0 << 1;
    }
    void pagesAndContinuationMark()
    {
        QFETCH(int, lines);
        QFETCH(int, pages);
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        makeDocument(dm, numbered(lines));
        Tprn_doc report(dm);
        const QStringList text = renderPages(report, fx.base());
        QCOMPARE(text.size(), pages);
        for (int i = 0; i < pages; ++i) {
            QVERIFY2(text[i].contains(QString("Pagina:")), qPrintable(text[i]));
            // Every page except the last ends with "SEGUE ==>>"; with 3 pages the mark is on pages
            // 1 and 2 only.
            QCOMPARE(text[i].contains("SEGUE ==>>"), i < pages - 1);
            QVERIFY(text[i].contains("BAR SPORT DI ROSSI")); // the header on every page
        }
        // Every line printed once, and the closing block only on the last page.
        for (int i = 1; i <= lines; ++i)
            QCOMPARE(text.join("\n").count(QRegularExpression(QString("ARTICOLO %1\\b").arg(i))), 1);
        // Counted over all pages joined, the document total appears exactly once. The checks that
        // follow put the total, the carrier's signature and the closing text on the last page.
        QCOMPARE(text.join("\n").count("Tot. Documento:"), 1);
        QVERIFY(text.last().contains("Tot. Documento:"));
        QVERIFY(text.last().contains("Firma del Vettore:"));
        QVERIFY(text.last().contains("GRAZIE PER LA PREFERENZA"));
        // The static formula must agree with the pages actually rendered: up to 25 lines give 1
        // page, 26 to 71 give 2, and more give 3 for these rows.
        QCOMPARE(Tprn_doc::expectedPages(lines), lines <= 25 ? 1 : (lines <= 71 ? 2 : 3));
    }

    void expectedPagesFormula()
    {
        // These are boundary pairs of lines and pages. They fit 25 lines on the first page and 46
        // on each later one: 71 = 25 + 46 is the last count on 2 pages, and 118 is the first count
        // on 4.
        const QList<QPair<int, int>> cases{{0, 1}, {25, 1}, {26, 2}, {71, 2}, {72, 3}, {117, 3}, {118, 4}};
        for (const auto &[lines, pages] : cases)
            QCOMPARE(Tprn_doc::expectedPages(lines), pages);
    }

    // Each rate becomes one line of one piece at 10,00, so a rate's taxable amount is 10,00 times
    // the number of lines at that rate.
    void vatSummary_data()
    {
        QTest::addColumn<QList<int>>("rates");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("total");
        // Three lines at 20%: taxable 30,00, tax 6,00, total 36,00.
        QTest::newRow("all at 20") << QList<int>{20, 20, 20} << QStringList{"IVA 20% Imponibile: 30,00 Imposta 6,00"}
                                   << "36,00";
        // Only four summary rows are printed for five rates, yet the total counts all five lines:
        // 50,00 taxable plus 2,00 + 1,00 + 0,40 + 2,20 + 0,50 of tax gives 56,10.
        QTest::newRow("five rates, four rows")
            << QList<int>{20, 10, 4, 22, 5}
            << QStringList{"IVA 20% Imponibile: 10,00 Imposta 2,00", "IVA 10% Imponibile: 10,00 Imposta 1,00",
                           "IVA 4% Imponibile: 10,00 Imposta 0,40", "IVA 22% Imponibile: 10,00 Imposta 2,20"}
            << "56,10";
    }
    void vatSummary()
    {
        QFETCH(QList<int>, rates);
        QFETCH(QStringList, rows);
        QFETCH(QString, total);
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        QList<Line> lines;
        for (int r : rates)
            lines.append(Line{QString("RIGA IVA %1").arg(r), 1, 10, 0, r, true});
        makeDocument(dm, lines);
        Tprn_doc report(dm);
        const QStringList text = renderPages(report, fx.base());
        QCOMPARE(text.size(), 1);
        // Columns of right-aligned numbers come back with varying blanks.
        const QString simplified = text[0].simplified().replace(" %", "%");
        for (const QString &row : rows)
            QVERIFY2(simplified.contains(row), qPrintable(row + "\n" + text[0]));
        QCOMPARE(simplified.count("Imponibile: "), rows.size()); // the other slots are blank rows
        // Once simplified, the euro sign stands one blank before the total.
        QVERIFY2(simplified.contains("Tot. Documento: € " + total), qPrintable(text[0]));
    }

    void lineValuesAndFormats()
    {
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        // The first line gives 2 x 617,25 = 1.234,50, which shows the thousands separator. The
        // third has a fractional quantity and a 10% discount, and the logo is turned on.
        makeDocument(dm, {Line{"GRANDE IMPIANTO", 2, 617.25, 0, 20, true},
                          Line{"SOLO DESCRIZIONE", 0, 0, 0, 0, false},
                          Line{"CON SCONTO", 2.5, 10, 10, 10, true}},
                     true);
        Tprn_doc report(dm);
        const QStringList text = renderPages(report, fx.base());
        QCOMPARE(text.size(), 1);
        const QStringList printed = text[0].split('\n');
        // Returns the first printed row that holds the text, with blanks collapsed, or an empty
        // string when no row does.
        auto lineOf = [&](const QString &what) {
            for (const QString &l : printed)
                if (l.contains(what))
                    return l.simplified();
            return QString();
        };
        // After the text come unit, quantity, price, discount, net unit price, line total and VAT
        // rate, each formatted as on the printout.
        QCOMPARE(lineOf("GRANDE IMPIANTO").section("GRANDE IMPIANTO", 1).trimmed(),
                 QString("PZ 2 617,25 0 617,25 1.234,50 20"));
        // A descriptive line has its text and nothing else.
        QVERIFY(lineOf("SOLO DESCRIZIONE").endsWith("SOLO DESCRIZIONE"));
        // 2,5 x 10 less 10% = 22,50; unit 9,00.
        QCOMPARE(lineOf("CON SCONTO").section("CON SCONTO", 1).trimmed(), QString("PZ 2,5 10,00 10 9,00 22,50 10"));
        // Taxable total is 1.234,50 + 22,50 = 1.257,00; the descriptive line adds nothing.
        QVERIFY(text[0].simplified().contains("Tot. imponibile € 1.257,00"));
    }

    // Where the first word of `text` is printed on page 1: its top in
    // points from the page's top edge, as pdftotext -bbox reads it; -1 when
    // it is not printed.
    static double topOf(const QString &pdf, const QString &word)
    {
        // With -bbox, pdftotext writes an HTML page in which each word is an element carrying its
        // box; -f 1 -l 1 limits the output to page 1.
        QProcess p;
        p.start("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
        p.waitForFinished(60000);
        const QString html = QString::fromUtf8(p.readAllStandardOutput());
        // Group 1 captures yMin and group 2 the word's text. The first exact match of the whole
        // word wins, so the same word printed higher on the page hides later ones.
        const QRegularExpression w(QStringLiteral("<word [^>]*yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
        for (auto it = w.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(2) == word)
                return m.captured(1).toDouble();
        }
        return -1;
    }

    // The document says who issues it, from the settings' fiscal data: as
    // its heading without a logo, under the logo with one; a company's tax
    // code that is its partita IVA is said once.
    void issuerFromTheSettings_data()
    {
        QTest::addColumn<bool>("logo");
        QTest::addColumn<QVariantMap>("fiscal");
        QTest::addColumn<QStringList>("printed"); // the issuer's lines, in order; empty: none
        // A company: Fe_denominazione names it and only Fe_piva is given, so its tax line reads
        // "P. IVA e C.F." followed by one number.
        const QVariantMap company{{"Fe_denominazione", "CENTRO ASSISTENZA REGISTRATORI SRL"},
                                  {"Fe_piva", "01114601006"},
                                  {"Fe_indirizzo", "VIA DEI MILLE"},
                                  {"Fe_numero_civico", "12/B"},
                                  {"Fe_cap", "20121"},
                                  {"Fe_comune", "MILANO"},
                                  {"Fe_provincia", "MI"}};
        // Without a logo, the street and the town take a line each, making four lines in all.
        const QStringList companyLines{"CENTRO ASSISTENZA REGISTRATORI SRL", "VIA DEI MILLE, 12/B", "20121 MILANO (MI)",
                                       "P. IVA e C.F.: 01114601006"};
        // A sole trader: the surname comes before the name, and a partita IVA apart from the
        // codice fiscale puts both on one line.
        const QVariantMap trader{{"Fe_cognome", "VERDI"},   {"Fe_nome", "GIUSEPPE"}, {"Fe_piva", "00743110157"},
                                 {"Fe_codice_fiscale", "VRDGPP70C03L219K"}, {"Fe_indirizzo", "CORSO ITALIA"},
                                 {"Fe_cap", "10121"},       {"Fe_comune", "TORINO"},  {"Fe_provincia", "TO"}};
        QTest::newRow("company, no logo") << false << company << companyLines;
        // Under the logo, the street and the town share a line joined by " - ", making three
        // lines.
        QTest::newRow("company under its logo")
            << true << company
            << QStringList{"CENTRO ASSISTENZA REGISTRATORI SRL", "VIA DEI MILLE, 12/B - 20121 MILANO (MI)",
                           "P. IVA e C.F.: 01114601006"};
        QTest::newRow("sole trader, no logo")
            << false << trader
            << QStringList{"VERDI GIUSEPPE", "CORSO ITALIA", "10121 TORINO (TO)", "P. IVA: 00743110157 C.F.: VRDGPP70C03L219K"};
        QTest::newRow("sole trader under the logo")
            << true << trader
            << QStringList{"VERDI GIUSEPPE", "CORSO ITALIA - 10121 TORINO (TO)", "P. IVA: 00743110157 C.F.: VRDGPP70C03L219K"};
        // With no fiscal data, nothing of the issuer is printed, only the logo.
        QTest::newRow("no fiscal data, logo only") << true << QVariantMap{} << QStringList{};
    }
    void issuerFromTheSettings()
    {
        QFETCH(bool, logo);
        QFETCH(QVariantMap, fiscal);
        QFETCH(QStringList, printed);
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        dm.Tabimpostazioni->edit();
        // Each key in the row's map is a settings field name; an empty map leaves the settings as
        // the fixture made them.
        for (auto it = fiscal.begin(); it != fiscal.end(); ++it)
            dm.Tabimpostazioni->fieldByName(it.key())->setValue(it.value());
        dm.Tabimpostazioni->post();
        makeDocument(dm, numbered(2), logo);
        Tprn_doc report(dm);
        const QStringList text = renderPages(report, fx.base());
        QCOMPARE(text.size(), 1);
        const QStringList rows = text[0].split('\n');
        // The issuer's lines come first, one under the other, in the order given.
        int at = -1;
        for (const QString &line : printed) {
            int found = -1;
            // The search starts on the row after the previous match. When the line is missing,
            // found stays -1, and since at starts at -1 the check below also fails for a missing
            // first line.
            for (int r = at + 1; r < rows.size() && found < 0; ++r)
                if (rows[r].simplified().contains(line))
                    found = r;
            QVERIFY2(found > at, qPrintable(line + "\n" + text[0]));
            at = found;
        }
        const QString pdf = fx.base() + "/doc.pdf";
        // The logo is printed once, or not at all.
        QProcess images;
        images.start("pdfimages", {"-list", pdf});
        images.waitForFinished(60000);
        const QStringList listed = QString::fromUtf8(images.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // pdfimages -list prints two heading lines and then one line per image, so the image count
        // is the line count less two, clamped at 0 when nothing is printed.
        QCOMPARE(qMax(0, int(listed.size()) - 2), logo ? 1 : 0);
        if (printed.isEmpty()) {
            QVERIFY(!text[0].contains("P. IVA e C.F."));
            QVERIFY(!text[0].contains("P. IVA: "));
            return;
        }
        // The first word of the issuer's first line, such as "CENTRO" or "VERDI", locates the
        // block.
        const double nameTop = topOf(pdf, printed[0].section(' ', 0, 0));
        const double typeTop = topOf(pdf, "FATTURA");
        QVERIFY(nameTop > 0 && typeTop > 0);
        // 10 mm of margin; the logo takes the first 18 mm of the header.
        const double mm = 72 / 25.4;
        if (logo)
            QVERIFY2(nameTop >= (10 + 18) * mm - 0.5, qPrintable(QString::number(nameTop / mm)));
        else
            QVERIFY2(nameTop < (10 + 6) * mm, qPrintable(QString::number(nameTop / mm)));
        // All of it above the document's type, number and date.
        QVERIFY(nameTop < typeTop);
    }

    void previewShowsThePagesAndOffersPdf()
    {
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        makeDocument(dm, numbered(30));
        Tprn_doc report(dm);
        int previewPages = -1;
        bool hasSave = false;
        // Registers what to do with the QPrintPreviewDialog when it appears as a modal; the
        // callback rejects it so that report.preview() can come back.
        ModalAction::whenShown(
            [&](QWidget *modal) {
                auto *preview = modal->findChild<QPrintPreviewWidget *>();
                if (preview) {
                    // The page count is read only after updatePreview has laid the pages out.
                    preview->updatePreview();
                    previewPages = preview->pageCount();
                }
                // Offering PDF means the dialog holds an action named actionSavePdf.
                hasSave = modal->findChild<QAction *>("actionSavePdf") != nullptr;
                static_cast<QDialog *>(modal)->reject();
            },
            "QPrintPreviewDialog");
        report.preview();
        QCOMPARE(ModalAction::abandoned(), 0);
        // 30 lines take 2 pages, the same count the written PDF would have.
        QCOMPARE(previewPages, 2);
        QVERIFY(hasSave);
        // Printing walked the lines; the document's current line is where it was.
        QCOMPARE(dm.Tablinee_doc->recNo(), 29);
    }

    // An invoice that owes the stamp duty says how it was paid; one that
    // owes none, or a document that is no invoice, says nothing of it. The
    // stamp charged to the client is a line of the document and part of the
    // total printed.
    void stampDutyNote_data()
    {
        QTest::addColumn<QString>("kind");   // of the type; empty: no invoice
        QTest::addColumn<QString>("nature"); // of the 0% line
        QTest::addColumn<double>("price");
        QTest::addColumn<bool>("charged");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("total"); // "Tot. Documento"
        // The note expected when the stamp duty is due; with charging on, the clause saying it is
        // billed to the client is added.
        const QString paid = "Imposta di bollo di € 2,00 assolta in modo virtuale ai sensi del D.M. 17/06/2014";
        // A TD01 invoice with an N4 line at 100,00 owes the stamp; charging it to the client adds
        // 2,00, giving 102,00.
        QTest::newRow("exempt, over the threshold") << "TD01" << "N4" << 100.0 << false << paid << "100,00";
        QTest::newRow("charged to the client") << "TD01" << "N4" << 100.0 << true << paid + ", addebitata al cliente"
                                               << "102,00";
        // At 50,00 the document is under the threshold: no note, and no charge even with charging
        // on.
        QTest::newRow("under the threshold") << "TD01" << "N4" << 50.0 << false << "" << "50,00";
        QTest::newRow("under the threshold, charging on") << "TD01" << "N4" << 50.0 << true << "" << "50,00";
        // An N3.1 line at 100,00, and a type without Tipo_fe, both print no note and leave the
        // total unchanged.
        QTest::newRow("an export") << "TD01" << "N3.1" << 100.0 << false << "" << "100,00";
        QTest::newRow("an export, charging on") << "TD01" << "N3.1" << 100.0 << true << "" << "100,00";
        QTest::newRow("no invoice") << "" << "N4" << 100.0 << false << "" << "100,00";
        QTest::newRow("no invoice, charging on") << "" << "N4" << 100.0 << true << "" << "100,00";
    }
    void stampDutyNote()
    {
        QFETCH(QString, kind);
        QFETCH(QString, nature);
        QFETCH(double, price);
        QFETCH(bool, charged);
        QFETCH(QString, note);
        QFETCH(QString, total);
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        dm.Tabimpostazioni->edit();
        // Fe_bollo_addebito in the settings turns charging to the client on or off before the
        // document is made.
        dm.Tabimpostazioni->fieldByName("Fe_bollo_addebito")->setValue(charged);
        dm.Tabimpostazioni->post();
        makeDocument(dm, {Line{"RIPARAZIONE", 1, price, 0, 0, true}});
        // The type and the line are changed after makeDocument: Tipo_fe makes the type an invoice,
        // and Natura gives the 0% line its exemption code.
        dm.Tab_tipodoc->edit();
        dm.Tab_tipodoc->fieldByName("Tipo_fe")->setAsString(kind);
        dm.Tab_tipodoc->post();
        // Tablinee_doc still stands on the only line, the one makeDocument posted.
        dm.Tablinee_doc->edit();
        dm.Tablinee_doc->fieldByName("Natura")->setAsString(nature);
        dm.Tablinee_doc->post();
        Tprn_doc report(dm);
        const QString text = renderPages(report, fx.base()).join("\n").simplified();
        QVERIFY2(text.contains("GRAZIE PER LA PREFERENZA"), qPrintable(text));
        if (note.isEmpty())
            QVERIFY2(!text.contains("Imposta di bollo"), qPrintable(text));
        else
            QVERIFY2(text.contains(note), qPrintable(text));
        const auto printed = QRegularExpression("Tot\\. Documento: € ([0-9.,]+)").match(text);
        QVERIFY2(printed.hasMatch(), qPrintable(text));
        QCOMPARE(printed.captured(1), total);
        // The stored Totale_docE, formatted as on paper, must equal the printed total, so a
        // charged stamp is part of the document's own total. The check after this one counts the
        // stamp's printed line by its full row of values, because the note also contains "Imposta
        // di bollo".
        QCOMPARE(store::formatNumber(dm.Tabdoc->fieldByName("Totale_docE")->asFloat(), "#,##0.00"), total);
        // The charged line, beside the note that names the stamp too.
        QCOMPARE(int(text.count(QRegularExpression("Imposta di bollo 1 2,00 0 2,00 2,00 0"))),
                 note.endsWith("addebitata al cliente") ? 1 : 0);
    }
};

CS_UI_TEST_MAIN(TestPrnDoc)
#include "tst_prn_doc.moc"
