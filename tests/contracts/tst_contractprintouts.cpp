/*
 * Prints a contract and the contract list from the contracts window and from the contract-types
 * window, and checks that each preview shows one page. It then writes the same report to a PDF and
 * reads its text back with pdftotext. The text is collapsed to single spaces before searching, so
 * an expected piece can span layout columns, as in "Matricola: Descrizione: Importo: 360,00". Each
 * test starts from fillContracts' data, and cleanup fails it if a modal handler was left over or
 * an error was recorded. Every test is skipped where pdftotext is missing.
 */
#include "ContractFixture.h"
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "contracts/TELENCO_CONTRATTIFORM.h"
#include "contracts/Tprn_contratto.h"
#include "registries/Openers.h"
#include "registries/TtipicontrattiForm.h"
#include "store/Field.h"

#include <QComboBox>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace store;
using namespace WindowDriver;

// The contract and the contract list printouts, read back from their PDF
// copy, as the contracts window and the contract-types window leave the
// data module's rows.
class TestContractPrintouts : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;
    // One folder for the whole class; each pagesOf call overwrites printout.pdf in it.
    QTemporaryDir m_dir;

    // The text of each page, as pdftotext reads it.
    QStringList pagesOf(reports::Report &report)
    {
        const QString pdf = m_dir.path() + "/printout.pdf";
        // A failed writePdf returns no pages, so the size checks fail instead of reading an older
        // file.
        if (!report.writePdf(pdf))
            return {};
        // With CS_KEEP_PDF set, a copy is kept in that folder, named after the test function and
        // data tag with spaces as underscores, e.g. contractFromTheWindow-with_its_machine.pdf.
        if (const QString keep = qEnvironmentVariable("CS_KEEP_PDF"); !keep.isEmpty())
            QFile::copy(pdf, keep + "/" + QString(QTest::currentTestFunction()) + "-"
                                 + QString(QTest::currentDataTag()).replace(' ', '_') + ".pdf");
        QProcess p;
        // -layout keeps the columns in place, and "-" sends the text to standard output, with
        // pages separated by form feeds.
        p.start("pdftotext", {"-layout", pdf, "-"});
        p.waitForFinished(60000);
        QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QChar('\f'));
        // A trailing form feed leaves an empty last piece, which is dropped so a one-page PDF
        // gives one entry.
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }

    // Pages the preview of a printout shows, closing it.
    static void expectPreview(int *pages)
    {
        // Must be registered before the print button is clicked. The handler renders the preview
        // so pageCount is current, stores the count and rejects the dialog, so the click returns
        // without printing.
        ModalAction::whenShown(
            [pages](QWidget *modal) {
                auto *preview = modal->findChild<QPrintPreviewWidget *>();
                preview->updatePreview();
                *pages = preview->pageCount();
                static_cast<QDialog *>(modal)->reject();
            },
            "QPrintPreviewDialog");
    }

    // simplified() turns every run of whitespace, newlines included, into one space.
    static QString squeezed(const QString &text) { return text.simplified(); }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh installs it");
    }

    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
        fillContracts(*m_fx);
    }

    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    void contractFromTheWindow_data()
    {
        // absent lists text that must not appear: the other client for contract 1, and for
        // contract 3 any machine or type-1 text, since it has no line and its type has no texts.
        QTest::addColumn<int>("contract");
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("with its machine")
            << 1
            << QStringList{"CONTRATTO DI ASSISTENZA", "CLIENTE: BAR SPORT", "P.IVA: " + RegistryFixture::piva(1111111111),
                           "INDIRIZZO: VIA ROMA 1", "CAP: 20121", "COMUNE: MILANO", "PROV.: MI",
                           "VALIDITA CONTRATTO:", "dal: 01/01/2026", "al: 01/07/2026", "DURATA: 6 MESI",
                           "Matricola: MAT000001", "Descrizione: NETTUNA 200", "Importo: 120,00",
                           "Contratto di assistenza annuale sul misuratore fiscale", "Verificazione periodica",
                           "Carta termica e materiali di consumo", "Il cliente segnala i guasti entro tre giorni",
                           "Foro competente: Milano", "Timbro e Firma cliente"}
            << QStringList{"TABACCHI"};
        QTest::newRow("without a machine")
            << 3
            << QStringList{"CONTRATTO DI MANUTENZIONE", "CLIENTE: BAR SPORT", "dal: 01/10/2026", "al: 01/10/2027",
                           "DURATA: 12 MESI", "Matricola: Descrizione: Importo: 360,00", "Timbro e Firma cliente"}
            << QStringList{"MAT00", "NETTUNA", "Verificazione"};
    }

    void contractFromTheWindow()
    {
        QFETCH(int, contract);
        QFETCH(QStringList, printed);
        QFETCH(QStringList, absent);
        int previewPages = -1;
        QVariant typeShown, clientShown;
        WindowDriver::runWindow<TELENCO_CONTRATTIFORM>([] { return showTELENCO_CONTRATTIFORM(); },
                                                       [&](TELENCO_CONTRATTIFORM *w) {
            QVERIFY(m_fx->dm().Tabcontratti->locate("ID", contract));
            // Other rows current before: the printout reads the contract's
            // own by its id, and leaves these where they are.
            m_fx->dm().tab_tipicontratti->last();
            m_fx->dm().Tabesercizio->last();
            // The ids current before printing, compared afterwards to show the printout left them
            // in place.
            typeShown = m_fx->dm().tab_tipicontratti->fieldByName("Id")->value();
            clientShown = m_fx->dm().Tabesercizio->fieldByName("Id_esercizio")->value();
            expectPreview(&previewPages);
            click(w, "stampaContrattoButton");
            QCOMPARE(m_fx->dm().tab_tipicontratti->fieldByName("Id")->value(), typeShown);
            QCOMPARE(m_fx->dm().Tabesercizio->fieldByName("Id_esercizio")->value(), clientShown);
            click(w, "chiudiButton");
        });
        QCOMPARE(previewPages, 1);
        // The same printout, by the id the window passes it.
        Tprn_contratto report(m_fx->dm().Tabcontratti->folder(), contract);
        const QStringList pages = pagesOf(report);
        QCOMPARE(pages.size(), 1);
        const QString text = squeezed(pages.front());
        for (const QString &p : printed)
            QVERIFY2(text.contains(p), qPrintable(p + " not in: " + text));
        for (const QString &a : absent)
            QVERIFY2(!text.contains(a), qPrintable(a + " in: " + text));
    }

    void listFollowsTheWindowsFilter()
    {
        int previewPages = -1;
        WindowDriver::runWindow<TELENCO_CONTRATTIFORM>([] { return showTELENCO_CONTRATTIFORM(); },
                                                       [&](TELENCO_CONTRATTIFORM *w) {
            // The filter text is set directly on the combo's edit field, and filtraButton applies
            // it.
            child<QComboBox>(w, "tipoFiltro")->setEditText("MANUTENZIONE");
            click(w, "filtraButton");
            expectPreview(&previewPages);
            click(w, "stampaElencoButton");
            click(w, "chiudiButton");
        });
        QCOMPARE(previewPages, 1);
        // The filter stays after the window closed, as the printout reads it.
        Tprn_elecontratti report(m_fx->dm());
        const QStringList pages = pagesOf(report);
        QCOMPARE(pages.size(), 1);
        const QString text = squeezed(pages.front());
        for (const QString p : {"Elenco contratti:", "Ragione sociale", "tipo contratto:", "scade il :",
                                 "TABACCHI ROSSI", "VIA PO 3", "1 MESE", "15/04/2026", "240,00", "MAT000003",
                                 "BAR SPORT", "12 MESI", "01/10/2027", "360,00"})
            QVERIFY2(text.contains(p), qPrintable(p + " not in: " + text));
        // MANUTENZIONE appears twice, once for each of contracts 2 and 3, the only contracts of
        // type 2.
        QCOMPARE(text.count("MANUTENZIONE"), 2);
        // Each contract with its own line: contract 3 has none.
        QCOMPARE(text.count("MAT000003"), 1);
        QCOMPARE(text.count("NETTUNA 200"), 1);
        for (const char *a : {"ASSISTENZA", "MAT000001", "6 MESI"})
            QVERIFY2(!text.contains(QLatin1String(a)), qPrintable(QLatin1String(a) + " in: " + text));
        // By end date: the April contract first.
        QVERIFY(text.indexOf("TABACCHI ROSSI") < text.indexOf("BAR SPORT"));
    }

    void emptyListStillPrints()
    {
        // No contract has client 99, so the filter leaves no rows.
        m_fx->dm().Tabcontratti->applyFilter("[ID_CLIENTE]='99'");
        Tprn_elecontratti report(m_fx->dm());
        const QStringList pages = pagesOf(report);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.front().contains("Elenco contratti:"));
        // No duration text is printed, so no contract row appeared while the heading still did.
        QVERIFY(!pages.front().contains("MESI"));
    }

    void sampleFromTheContractTypesWindow()
    {
        // printSample is reset to null after the window closes, so later tests do not see the hook
        // installed here.
        contracts::installSamplePrint();
        int previewPages = -1;
        bool enabled = false;
        // Whatever contract and client are current print with the type shown.
        QVERIFY(m_fx->dm().Tabcontratti->locate("ID", 2));
        QVERIFY(m_fx->dm().Tabesercizio->locate("Id_esercizio", 2));
        WindowDriver::runWindow<TtipicontrattiForm>([] { return showTtipicontrattiForm(); },
                                                    [&](TtipicontrattiForm *w) {
            // Type 1 is made current inside the window, while contract 2 and client 2 were made
            // current before it opened.
            QVERIFY(m_fx->dm().tab_tipicontratti->locate("Id", 1));
            enabled = child<QPushButton>(w, "stampaButton")->isEnabled();
            expectPreview(&previewPages);
            click(w, "stampaButton");
            click(w, "chiudiButton");
        });
        // Reset before the checks, so a failing check cannot leave the hook set.
        TtipicontrattiForm::printSample = nullptr;
        QVERIFY(enabled);
        QCOMPARE(previewPages, 1);
        QVERIFY(m_fx->dm().tab_tipicontratti->locate("Id", 1));
        // What the sample prints: the type shown, with the contract and the
        // client current.
        Tprn_contratto report(m_fx->dm().Tabcontratti->folder(), Tprn_contratto::Subject{2, 2, 1});
        // value(0) gives an empty string when no page came back, so the checks fail rather than
        // crash.
        const QString text = squeezed(pagesOf(report).value(0));
        // Type 1's name and texts appear together with contract 2's client, start date and serial,
        // the mix the state above gives.
        for (const QString p : {"CONTRATTO DI ASSISTENZA", "CLIENTE: TABACCHI ROSSI", "dal: 15/03/2026",
                                 "Matricola: MAT000003", "Verificazione periodica"})
            QVERIFY2(text.contains(p), qPrintable(p + " not in: " + text));
    }
};

CS_UI_TEST_MAIN(TestContractPrintouts)
#include "tst_contractprintouts.moc"
