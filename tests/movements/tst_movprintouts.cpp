/*
 * Prints the movement list, the appointment list and the work sheet from fixture data and checks
 * their text line by line. printedLines writes a report to a PDF in a temporary folder and reads
 * it back through pdftotext in layout mode, so each printed row becomes one line with single
 * spaces between columns. addThree sets up three movements on consecutive days, and each test
 * starts from a fresh fixture. makerWebAddress is replaced in init by a fixed address so the
 * footer can be checked, and the saved function is put back in cleanup.
 */
#include "MovementFixture.h"
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "movements/MovListPage.h"
#include "movements/MovPrintouts.h"
#include "movements/TMOVForm.h"

#include <QPrintPreviewDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace store;
using namespace movements;

namespace {
const QDate kDay(2006, 3, 14);
const QString kSite = QStringLiteral("www.esempio-assistenza.it");

// The printed lines of every page, blanks between columns made single.
QStringList printedLines(reports::Report &report, QString *error = nullptr)
{
    // The temporary folder and the PDF inside it are removed when this function returns, so any
    // copy to keep has to be made before then.
    QTemporaryDir dir;
    const QString pdf = dir.path() + "/stampa.pdf";
    // If writePdf fails, the result is an empty list and the reason goes to error, so callers that
    // check the line count show the failure.
    if (!report.writePdf(pdf, error))
        return {};
    // If CS_KEEP_PDF names a folder, the PDF is copied there under the test function and data tag,
    // with spaces made underscores, for inspection by hand.
    if (const QString keep = qEnvironmentVariable("CS_KEEP_PDF"); !keep.isEmpty())
        QFile::copy(pdf, keep + "/mov-" + QString(QTest::currentTestFunction()) + "-"
                             + QString(QTest::currentDataTag()).replace(' ', '_') + ".pdf");
    QProcess p;
    // The -layout option keeps the columns of a row on one output line, and "-" sends the text to
    // standard output instead of a file.
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(60000);
    QStringList out;
    // Blank lines are dropped and simplified() trims each line and collapses runs of whitespace,
    // which is why the expected strings use single spaces.
    for (const QString &l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (!l.trimmed().isEmpty())
            out << l.simplified();
    return out;
}

// Returns the index of the first line at or after from that starts with start, or -1 if no line
// does.
int indexOf(const QStringList &lines, const QString &start, int from = 0)
{
    for (int i = from; i < lines.size(); ++i)
        if (lines[i].startsWith(start))
            return i;
    return -1;
}
} // namespace

class TestMovPrintouts : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<MovementFixture> m_fx;
    std::function<QString()> m_savedSite;

    // Movement 1 is an intervention on kDay, 2 a repair the next day with an appointment on kDay
    // plus three and a technician's report, 3 a done sale two days after. Only movement 2's done
    // flag follows the argument, so tests can print it done or not.
    void addThree(bool appointmentDone)
    {
        m_fx->addMovement(1, MovementFixture::kIntervento, kDay,
                          {{"Segnalazione", "NON STAMPA"}, {"Accordi", "MATTINA"}, {"Parlato_con", "SIG. VERDI"}});
        m_fx->addMovement(2, MovementFixture::kRiparazione, kDay.addDays(1),
                          {{"Appuntamento", true}, {"Data_app", kDay.addDays(3)}, {"Segnalazione", "CARTA INCEPPATA"},
                           {"ID_TECNICO", MovementFixture::kRossi}, {"Nota1", "CITOFONO ROTTO"},
                           {"INDIRIZZO", "VIA ROMA 1"}, {"COMUNE", "ROMA"}, {"Evasa_sn", appointmentDone},
                           {"Rapp1", "PULITA LA TESTINA"}, {"Rapp2", "PROVATO SCONTRINO"}});
        m_fx->addMovement(3, MovementFixture::kVendita, kDay.addDays(2),
                          {{"Segnalazione", "CONSEGNA"}, {"Evasa_sn", true}, {"ID_ESERCIZIO", MovementFixture::kBeta}});
        m_fx->refreshAll();
    }

private slots:
    void initTestCase()
    {
        // Every test reads its PDF through pdftotext, so without it the whole case is skipped
        // instead of failing.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh installs it");
    }
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<MovementFixture>();
        // The current function is saved before it is replaced, so that cleanup, and
        // defaultWebAddress when it needs the real default, can put it back.
        m_savedSite = makerWebAddress;
        makerWebAddress = [] { return kSite; };
    }
    void cleanup()
    {
        makerWebAddress = m_savedSite;
        m_fx.reset();
        m_scope.reset();
    }

    // Each movement of the list in date order, its three lines framed under
    // the four columns; "EVASA" only for the done ones; the footer's address.
    void movementsList()
    {
        addThree(false);
        TPrn_elencomov report(m_fx->dm(), QStringLiteral("Tutti i movimenti"));
        const QStringList lines = printedLines(report);
        QVERIFY2(lines.size() >= 13, qPrintable(lines.join('\n')));
        QCOMPARE(lines[0], QStringLiteral("Elenco Movimenti: Tutti i movimenti"));
        QCOMPARE(lines[1], QStringLiteral("Data data app. Tecnico Ragione sociale"));
        QCOMPARE(lines[2], QStringLiteral("Ora Ora app. Segnalazione Parlato con"));
        QCOMPARE(lines[3], QStringLiteral("Evasa Accordi Recapito Urgente"));
        // The dates are kDay plus zero, one and two days, so finding them in increasing line order
        // shows the list is sorted by date.
        const int first = indexOf(lines, "14/03/2006"), second = indexOf(lines, "15/03/2006"),
                  third = indexOf(lines, "16/03/2006");
        QVERIFY(first > 3 && second > first && third > second);
        QCOMPARE(lines[first], QStringLiteral("14/03/2006 ALFA SRL"));
        QCOMPARE(lines[first + 1], QStringLiteral("09:01 NON STAMPA SIG. VERDI"));
        QCOMPARE(lines[first + 2], QStringLiteral("MATTINA"));
        // Movement 2 prints its appointment date, kDay plus three, in the second column and its
        // technician before the client.
        QCOMPARE(lines[second], QStringLiteral("15/03/2006 17/03/2006 ROSSI MARIO 12 ALFA SRL"));
        QCOMPARE(lines[third], QStringLiteral("16/03/2006 BETA SNC"));
        // Only movement 3 is done here (addThree(false) leaves movement 2 not done and movement 1
        // has no done flag), so "EVASA" appears once, on the third line of its block.
        QCOMPARE(lines[third + 2], QStringLiteral("EVASA"));
        QCOMPARE(lines.count("EVASA"), 1);
        QCOMPARE(lines.last(), kSite);
    }

    // Only the appointment prints; a done one is followed by its report.
    void appointmentsOnly_data()
    {
        QTest::addColumn<bool>("done");
        QTest::newRow("not done") << false;
        QTest::newRow("done") << true;
    }
    void appointmentsOnly()
    {
        QFETCH(bool, done);
        addThree(done);
        TPrn_appuntamenti report(m_fx->dm(), QStringLiteral("dal 14/03/2006"));
        const QStringList lines = printedLines(report);
        const QString all = lines.join('\n');
        QVERIFY2(!lines.isEmpty(), "no PDF text");
        QCOMPARE(lines[0], QStringLiteral("Appuntamenti dal : dal 14/03/2006"));
        QVERIFY2(all.contains("CARTA INCEPPATA"), qPrintable(all));
        QVERIFY(all.contains("CITOFONO ROTTO"));
        QVERIFY(all.contains("VIA ROMA 1"));
        // Only movement 2 has an appointment, so the report texts of movement 1 and movement 3
        // must not appear.
        QVERIFY2(!all.contains("NON STAMPA") && !all.contains("CONSEGNA"), qPrintable(all));
        QVERIFY2(all.contains("EVASA") == done, qPrintable(all));
        const int report0 = indexOf(lines, "Rapporto tecnico:");
        // The "Rapporto tecnico:" block appears only when the appointment is done, and then after
        // its date line with the two report lines right below.
        QCOMPARE(report0 >= 0, done);
        if (done) {
            QVERIFY(report0 > indexOf(lines, "15/03/2006"));
            QCOMPARE(lines[report0 + 1], QStringLiteral("PULITA LA TESTINA"));
            QCOMPARE(lines[report0 + 2], QStringLiteral("PROVATO SCONTRINO"));
        }
        QVERIFY(!all.contains("PULITA") || done);
        QCOMPARE(lines.last(), kSite);
    }

    // A list with no movements still prints its title, headings and footer.
    void emptyLists_data()
    {
        QTest::addColumn<bool>("appointments");
        QTest::newRow("movements") << false;
        QTest::newRow("appointments") << true;
    }
    void emptyLists()
    {
        QFETCH(bool, appointments);
        std::unique_ptr<reports::Report> report;
        if (appointments)
            report = std::make_unique<TPrn_appuntamenti>(m_fx->dm(), QString());
        else
            report = std::make_unique<TPrn_elencomov>(m_fx->dm(), QString());
        const QStringList lines = printedLines(*report);
        QVERIFY2(lines.size() >= 4, qPrintable(lines.join('\n')));
        // With an empty subtitle the title ends in "dal :" or "Elenco Movimenti:", because
        // simplified() trims the trailing space.
        QCOMPARE(lines[0], appointments ? QStringLiteral("Appuntamenti dal :") : QStringLiteral("Elenco Movimenti:"));
        QVERIFY(lines[1].startsWith("Data"));
        QCOMPARE(lines.last(), kSite);
        QCOMPARE(report->pageCount(), 1);
    }

    // Without a setting the footer carries the default address.
    void defaultWebAddress()
    {
        // Putting the saved function back undoes init's replacement, so the footer shows
        // kDefaultWebAddress.
        makerWebAddress = m_savedSite;
        TPrn_elencomov report(m_fx->dm(), QString());
        QCOMPARE(printedLines(report).last(), kDefaultWebAddress);
    }

    // The work sheet of the current movement: header areas, one detail line
    // per article line between the headings and the footer, the signatures.
    void workSheet_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::newRow("two lines") << 2;
        QTest::newRow("no lines") << 0;
    }
    void workSheet()
    {
        QFETCH(int, lineCount);
        addThree(true);
        // This article line belongs to movement 1; the sheet for movement 2 must leave it out.
        m_fx->addRow("Mov_articoli", {{"Id", 80}, {"Id_mov", 1}, {"Descrizione", "ALTRO MOVIMENTO"}, {"Qta", 9}});
        if (lineCount == 2) {
            m_fx->addRow("Mov_articoli", {{"Id", 81}, {"Id_mov", 2}, {"Descrizione", "ROTOLO CARTA"},
                                          {"Barcode", "8001"}, {"Qta", 3}, {"Prezzo_vend", 1.5}, {"Iva", 20}});
            m_fx->addRow("Mov_articoli", {{"Id", 82}, {"Id_mov", 2}, {"Descrizione", "TESTINA"}, {"Qta", 1},
                                          {"Prezzo_vend", 40}, {"Iva", 20}});
        }
        m_fx->refreshAll();
        Cursor *mov = m_fx->dm().Tabmov;
        QVERIFY(mov->locate("Id", 2));
        TPrn_fogliolavoro report(m_fx->dm());
        const QStringList lines = printedLines(report);
        const QString all = lines.join('\n');
        QVERIFY2(!lines.isEmpty(), "no PDF text");
        QCOMPARE(lines[0], QStringLiteral("Foglio di lavoro"));
        QVERIFY2(all.contains("RIPARAZIONE"), qPrintable(all));
        QVERIFY(all.contains("ROSSI MARIO 12"));
        QVERIFY(all.contains("CITOFONO ROTTO"));
        const int headings = indexOf(lines, "Descrizione Barcode Quantita Prezzo Iva");
        const int footer = indexOf(lines, "Rapporto tecnico:");
        QVERIFY2(headings > 0 && footer > headings, qPrintable(all));
        // Lines strictly between the headings and the footer are the detail lines: with two
        // articles the headings sit at h and the footer at h + 3, so 3 - 1 = 2.
        QCOMPARE(footer - headings - 1, lineCount);
        if (lineCount == 2) {
            QVERIFY2(lines[headings + 1].startsWith("ROTOLO CARTA 8001 3"), qPrintable(lines[headings + 1]));
            QVERIFY2(lines[headings + 2].startsWith("TESTINA 1"), qPrintable(lines[headings + 2]));
        }
        QVERIFY(!all.contains("ALTRO MOVIMENTO"));
        QCOMPARE(lines[footer + 1], QStringLiteral("PULITA LA TESTINA"));
        QVERIFY(all.contains("+ gli importi degli articoli usati e sopra elencati"));
        // The two signature lines, each 40 underscores, end up on one text line separated by a
        // single space.
        QVERIFY(all.contains(QString(40, '_') + " " + QString(40, '_')));
        // The signatures close the sheet, so here the last line is not the web address.
        QCOMPARE(lines.last(), QStringLiteral("firma tecnico firma cliente"));
        // The printout leaves the register on the movement it printed.
        QCOMPARE(mov->fieldByName("Id")->asInteger(), 2);
    }

    // Each print button of a list page opens its printout in the preview,
    // which offers the PDF copy.
    void buttonsOpenThePreview_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("stampa elenco") << "stampaElencoButton";
        QTest::newRow("stampa appuntamenti") << "stampaAppuntamentiButton";
        QTest::newRow("stampa foglio di lavoro") << "stampaFoglioButton";
    }
    void buttonsOpenThePreview()
    {
        QFETCH(QString, button);
        addThree(false);
        bool previewed = false, hasSave = false;
        WindowDriver::runWindow<TMOVForm>([] { return showTMOVForm(); },
                                          [&](TMOVForm *w) {
                                              // The handler is installed before the click and is
                                              // limited to QPrintPreviewDialog; rejecting the
                                              // dialog lets the click return so the form can be
                                              // closed.
                                              ModalAction::whenShown([&](QWidget *modal) {
                                                  previewed = qobject_cast<QPrintPreviewDialog *>(modal) != nullptr;
                                                  if (!previewed)
                                                      qWarning() << "came up:" << modal->metaObject()->className();
                                                  // The preview is expected to offer the PDF copy
                                                  // through a child action named actionSavePdf.
                                                  hasSave = modal->findChild<QAction *>("actionSavePdf") != nullptr;
                                                  qobject_cast<QDialog *>(modal)->reject();
                                              }, "QPrintPreviewDialog");
                                              WindowDriver::click(w->generalPage(), qPrintable(button));
                                              w->chiudi();
                                          });
        QVERIFY(previewed);
        QVERIFY(hasSave);
    }
};

CS_UI_TEST_MAIN(TestMovPrintouts)
#include "tst_movprintouts.moc"
