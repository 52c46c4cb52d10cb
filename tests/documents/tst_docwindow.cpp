/*
 * Drives the document window over a newly appended document and checks its line pages and line
 * checks. It also checks the totals and VAT summary its rules fill in, and the payment, carrier
 * and date boxes of its closing texts. Each test builds its own InvoicingFixture. inWindow appends
 * a document of type 1, runs the window with the test's action and ends it with "&Ok", then leaves
 * the document cursor browsing so later checks read the stored values. The lines page is a stacked
 * widget whose current page tells the list from the edit page. Values come from the grids' models,
 * the boxes' texts and the document's fields.
 */
#include "InvoicingFixture.h"
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "documents/Tprop_fatturaForm.h"
#include "ui/DbCheckBox.h"
#include "ui/DbComboBox.h"
#include "ui/DbGrid.h"

#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

using namespace WindowDriver;
using store::RecordingMessages;

// The document window over a document the test has just made, as the
// register makes one: lines, their checks and the totals the rules compute.
class TestDocWindow : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    // Made in init and dropped in cleanup, so each test records its own messages.
    std::unique_ptr<store::ScopedMessageService> m_scope;

    // A new document (stored by its insert rule) with the window run over it;
    // "&Ok" closes it and the document is posted as the register would.
    static void inWindow(InvoicingFixture &fx, const std::function<void(Tprop_fatturaForm *)> &action)
    {
        store::Tdm &dm = fx.dm();
        // The document is appended and given type 1 before the window opens on it.
        dm.Tabdoc->append();
        dm.Tabdoc->fieldByName("Id_tipodoc")->setValue(1);
        runWindow<Tprop_fatturaForm>([] { return showTprop_fatturaForm(); },
                                     [&](Tprop_fatturaForm *w) {
                                         action(w);
                                         // Runs after the action whatever it did, so the window is
                                         // always closed through "&Ok".
                                         click(w, "okButton");
                                     });
        // Once the window is gone, the document cursor is left browsing, so the values read after
        // it are those stored.
        dm.Tabdoc->checkBrowseMode();
    }

    static QString linesState(Tprop_fatturaForm *w)
    {
        // Returns the object name of the page shown: "linesListPage" for the list, "lineEditPage"
        // while a line is being edited.
        return child<QStackedWidget>(w, "linesPages")->currentWidget()->objectName();
    }

    // Only text, quantity, price and rate are typed. Unit, discount and the counted check keep
    // what a new line proposes.
    static void addLine(Tprop_fatturaForm *w, const QString &text, const QString &qty, const QString &price,
                        const QString &vat)
    {
        click(w, "nuovaRigaButton");
        type(w, "linea", text);
        type(w, "quantita", qty);
        type(w, "prezzoE", price);
        type(w, "ivaRiga", vat);
        click(w, "rigaOkButton");
    }

    static double docValue(InvoicingFixture &fx, const char *name)
    {
        // Reads the current document row. It is used both while the window is open and after
        // inWindow has left the cursor browsing.
        return fx.dm().Tabdoc->fieldByName(QLatin1String(name))->asFloat();
    }

private slots:
    void init()
    {
        // A new recorder replaces the previous test's entries and answers.
        m_messages = RecordingMessages();
        m_scope = std::make_unique<store::ScopedMessageService>(&m_messages);
    }
    void cleanup()
    {
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
    }

    void newLineProposesTheSettingsRate_data()
    {
        QTest::addColumn<QVariant>("settingsRate");
        QTest::addColumn<QString>("proposed");
        // The proposed rate is shown without decimals: 22.0 appears as "22".
        QTest::newRow("the ordinary 22") << QVariant(22.0) << QStringLiteral("22");
        QTest::newRow("a rate changed in the settings") << QVariant(10.0) << QStringLiteral("10");
        // An invalid value leaves the settings field empty, and so leaves the new line's rate box
        // empty.
        QTest::newRow("no rate in the settings: none proposed") << QVariant() << QString();
    }
    void newLineProposesTheSettingsRate()
    {
        QFETCH(QVariant, settingsRate);
        QFETCH(QString, proposed);
        InvoicingFixture fx;
        store::Cursor &settings = *fx.dm().Tabimpostazioni;
        // The settings table may have no row yet. In that case one is appended; otherwise the
        // existing row is edited.
        if (settings.isEmpty())
            settings.append();
        else
            settings.edit();
        settings.fieldByName("Iva_default")->setValue(settingsRate);
        settings.post();
        inWindow(fx, [&](Tprop_fatturaForm *w) {
            QCOMPARE(linesState(w), QStringLiteral("linesListPage"));
            click(w, "nuovaRigaButton");
            QCOMPARE(linesState(w), QStringLiteral("lineEditPage"));
            // Besides the rate, a new line proposes unit PZ, discount 0 and the counted check set.
            QCOMPARE(child<ui::DbEdit>(w, "um")->text(), QStringLiteral("PZ"));
            QCOMPARE(child<ui::DbEdit>(w, "ivaRiga")->text(), proposed);
            QCOMPARE(child<ui::DbEdit>(w, "scontoP")->text(), QStringLiteral("0"));
            QVERIFY(child<ui::DbCheckBox>(w, "xtotale")->isChecked());
            click(w, "rigaAnnullaButton");
            QCOMPARE(linesState(w), QStringLiteral("linesListPage"));
        });
        // Annulla on the only line leaves no line stored.
        QCOMPARE(fx.count("linee_doc"), 0);
    }

    void countedLineChecks_data()
    {
        QTest::addColumn<QString>("emptied");
        QTest::addColumn<QString>("message");
        // Each row empties one box of an otherwise complete counted line. Discount and rate are
        // emptied from their proposed values.
        QTest::newRow("quantity") << "quantita" << "campo quantita vuoto";
        QTest::newRow("price") << "prezzoE" << "campo prezzo vuoto";
        QTest::newRow("discount") << "scontoP" << "campo sconto vuoto";
        QTest::newRow("vat") << "ivaRiga" << "campo iva vuoto";
    }
    void countedLineChecks()
    {
        QFETCH(QString, emptied);
        QFETCH(QString, message);
        InvoicingFixture fx;
        inWindow(fx, [&](Tprop_fatturaForm *w) {
            click(w, "nuovaRigaButton");
            type(w, "linea", "RIGA");
            type(w, "quantita", "1");
            type(w, "prezzoE", "5");
            // The box is emptied after the others are filled, so it is the only value missing.
            type(w, qPrintable(emptied), QString());
            click(w, "rigaOkButton");
            QCOMPARE(m_messages.textsOf("warning"), QStringList{message});
            // A refused line keeps the edit page open until Annulla.
            QCOMPARE(linesState(w), QStringLiteral("lineEditPage"));
            click(w, "rigaAnnullaButton");
        });
        QCOMPARE(fx.count("linee_doc"), 0);
    }

    // "&Ok" takes a line still being typed with the document, through the
    // line's own checks; any other close drops it. Either way the shared
    // line cursor is left browsing.
    void aLineStillBeingTypedWhenTheWindowCloses_data()
    {
        QTest::addColumn<QString>("closeWith");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("storedLines");
        QTest::addColumn<QStringList>("warnings");
        // A price of 5 makes the line complete; an empty price fails the line's price check.
        QTest::newRow("ok keeps it") << "okButton" << "5" << 1 << QStringList();
        QTest::newRow("ok refuses an incomplete one") << "okButton" << "" << 0 << QStringList{"campo prezzo vuoto"};
        QTest::newRow("annulla drops it") << "annullaButton" << "5" << 0 << QStringList();
    }
    void aLineStillBeingTypedWhenTheWindowCloses()
    {
        QFETCH(QString, closeWith);
        QFETCH(QString, price);
        QFETCH(int, storedLines);
        QFETCH(QStringList, warnings);
        InvoicingFixture fx;
        store::Tdm &dm = fx.dm();
        dm.Tabdoc->append();
        dm.Tabdoc->fieldByName("Id_tipodoc")->setValue(1);
        // The document's Id is taken before the window opens, so its lines can be counted
        // afterwards.
        const int doc = dm.Tabdoc->fieldByName("Id")->asInteger();
        bool stayedOpen = false;
        runWindow<Tprop_fatturaForm>([] { return showTprop_fatturaForm(); },
                                     [&](Tprop_fatturaForm *w) {
                                         click(w, "nuovaRigaButton");
                                         type(w, "linea", "CAVO SERIALE");
                                         type(w, "quantita", "2");
                                         type(w, "prezzoE", price);
                                         click(w, qPrintable(closeWith));
                                         // The window still being visible after the button means
                                         // the close was refused. The test then closes it with
                                         // Annulla.
                                         stayedOpen = w->isVisible();
                                         if (stayedOpen)
                                             click(w, "annullaButton");
                                     });
        // The window stays open only when the line's check warned.
        QCOMPARE(stayedOpen, !warnings.isEmpty());
        QCOMPARE(m_messages.textsOf("warning"), warnings);
        // The shared line cursor must be browsing whichever way the window closed.
        QVERIFY(!dm.Tablinee_doc->isEditing());
        dm.Tabdoc->checkBrowseMode();
        QCOMPARE(fx.lines(doc).size(), storedLines);
        // 2 × 5 = 10, plus 22% VAT, is 12.2. So the kept line uses a 22% rate without one being
        // typed. With no line, the total is 0.
        QCOMPARE(docValue(fx, "Totale_docE"), storedLines ? 12.2 : 0.0);
    }

    // The unit amount the rules compute is shown on grey; the rest plain.
    void theComputedUnitAmountIsGrey()
    {
        InvoicingFixture fx;
        inWindow(fx, [&](Tprop_fatturaForm *w) {
            addLine(w, "CAVO", "2", "5", "22");
            const QAbstractItemModel *m = child<ui::DbGrid>(w, "linesGrid")->model();
            // The column is found by its header, so the check does not depend on column positions.
            int importo = -1;
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Importo"))
                    importo = c;
            QVERIFY(importo >= 0);
            // Light grey 0xc0c0c0 marks the computed unit amount.
            QCOMPARE(m->index(0, importo).data(Qt::BackgroundRole).value<QColor>(), QColor(0xc0, 0xc0, 0xc0));
            // The column just before it has no background set.
            QVERIFY(!m->index(0, importo - 1).data(Qt::BackgroundRole).isValid());
        });
    }

    // Each line shows its total as the printed document does, quantity
    // times the unit amount, on grey as every computed value; a descriptive
    // line has none.
    void eachLineShowsItsTotal()
    {
        InvoicingFixture fx;
        inWindow(fx, [&](Tprop_fatturaForm *w) {
            click(w, "nuovaRigaButton");
            type(w, "linea", "RULLO CARTA");
            type(w, "quantita", "3");
            type(w, "prezzoE", "10,01");
            type(w, "scontoP", "10");
            click(w, "rigaOkButton");
            addLine(w, "CAVO", "2", "5", "22");
            click(w, "nuovaRigaButton");
            type(w, "linea", "SOLO TESTO");
            // The counted check starts set, so one click makes the line descriptive.
            QTest::mouseClick(child<ui::DbCheckBox>(w, "xtotale"), Qt::LeftButton);
            click(w, "rigaOkButton");
            const QAbstractItemModel *m = child<ui::DbGrid>(w, "linesGrid")->model();
            int total = -1, unit = -1;
            for (int c = 0; c < m->columnCount(); ++c) {
                const QString title = m->headerData(c, Qt::Horizontal).toString();
                if (title == QStringLiteral("Totale"))
                    total = c;
                if (title == QStringLiteral("Importo"))
                    unit = c;
            }
            // The total column must come after the unit column.
            QVERIFY(total > unit && unit >= 0);
            QCOMPARE(m->rowCount(), 3);
            QStringList shown, units;
            for (int r = 0; r < 3; ++r) {
                shown << m->index(r, total).data().toString();
                units << m->index(r, unit).data().toString();
            }
            // 3 x 10,01 less 10% is 27,027: 27,03, whose unit amount is 9,01.
            QCOMPARE(shown, (QStringList{"27,03", "10,00", ""}));
            QCOMPARE(units, (QStringList{"9,01", "5,00", ""}));
            QCOMPARE(m->index(0, total).data(Qt::BackgroundRole).value<QColor>(), QColor(0xc0, 0xc0, 0xc0));
            // 27,03 + 10,00 from the two counted lines. The descriptive line adds nothing.
            QCOMPARE(child<ui::DbEdit>(w, "importoDoc")->text(), QStringLiteral("37,03"));
        });
    }

    // The payment box offers the payment terms of the year, those a new year
    // starts with included, alphabetical; a choice is the document's text.
    void paymentBoxOffersTheYearsTerms()
    {
        InvoicingFixture fx;
        inWindow(fx, [&](Tprop_fatturaForm *w) {
            auto *pagamento = child<QComboBox>(w, "pagamento");
            QStringList offered;
            for (int i = 0; i < pagamento->count(); ++i)
                offered << pagamento->itemText(i);
            // Five terms, sorted alphabetically.
            QCOMPARE(offered, (QStringList{"BONIFICO 30 GG D.F.", "BONIFICO 60 GG F.M.", "CONTANTI",
                                           "RIBA 30/60 GG F.M.", "RIMESSA DIRETTA"}));
            // A new document starts with no term chosen.
            QCOMPARE(pagamento->currentText(), QString());
            pagamento->setCurrentIndex(3);
            // Qt sends textActivated only for a user's choice, not for setCurrentIndex, so the
            // test emits it to act as the user.
            emit pagamento->textActivated(pagamento->currentText());
        });
        // Read after "&Ok": the chosen term is now the document's text.
        QCOMPARE(fx.dm().Tabdoc->fieldByName("Tipopagamento")->asString(), QStringLiteral("RIBA 30/60 GG F.M."));
    }

    void descriptiveLineAndDeletingTheLastCountedOne()
    {
        InvoicingFixture fx;
        inWindow(fx, [&](Tprop_fatturaForm *w) {
            addLine(w, "PEZZO", "2", "10", "22");
            // 2 × 10 = 20, plus 22%, is 24,40.
            QCOMPARE(child<ui::DbEdit>(w, "totaleDoc")->text(), QStringLiteral("24,40"));
            click(w, "nuovaRigaButton");
            type(w, "linea", "SOLO TESTO");
            // A quantity is typed before the line is made descriptive, so the click is seen to
            // empty it.
            type(w, "quantita", "3");
            QTest::mouseClick(child<ui::DbCheckBox>(w, "xtotale"), Qt::LeftButton);
            // Making the line descriptive empties unit, quantity, price, discount and rate.
            for (const char *box : {"um", "quantita", "prezzoE", "scontoP", "ivaRiga"})
                QVERIFY2(child<ui::DbEdit>(w, box)->text().isEmpty(), box);
            click(w, "rigaOkButton");
            QCOMPARE(linesState(w), QStringLiteral("linesListPage"));
            // The descriptive line leaves the totals of the counted line unchanged.
            QCOMPARE(docValue(fx, "Totale_docE"), 24.4);
            QCOMPARE(docValue(fx, "Importo_docE"), 20.0);

            // The counted line goes; the descriptive one stays and counts for nothing.
            store::Cursor &lines = *fx.dm().Tablinee_doc;
            // Moves the line cursor to PEZZO, so "elimina riga" removes that line and not the
            // descriptive one.
            QVERIFY(lines.locate("Linea", "PEZZO"));
            click(w, "eliminaRigaButton");
            // Only the descriptive line remains, and every total falls to zero.
            QCOMPARE(lines.recordCount(), 1);
            QCOMPARE(docValue(fx, "Totale_docE"), 0.0);
            QCOMPARE(docValue(fx, "Importo_docE"), 0.0);
            QCOMPARE(docValue(fx, "Iva_docE"), 0.0);
            QCOMPARE(child<ui::DbEdit>(w, "totaleDoc")->text(), QStringLiteral("0,00"));
        });
        const int doc = fx.dm().Tabdoc->fieldByName("Id")->asInteger();
        const auto lines = fx.lines(doc);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].text, QStringLiteral("SOLO TESTO"));
        QVERIFY(!lines[0].counted);
        // The descriptive line's quantity and rate are stored as null.
        QCOMPARE(fx.stored("linee_doc", "Linea", "SOLO TESTO", "Quantita"), QVariant());
        QCOMPARE(fx.stored("linee_doc", "Linea", "SOLO TESTO", "Iva_riga"), QVariant());
    }

    void fiveRatesSummary()
    {
        InvoicingFixture fx;
        inWindow(fx, [&](Tprop_fatturaForm *w) {
            // Each line is 100 at its own rate, 500 in all. VAT is 4 + 10 + 22 + 5 + 0 = 41.
            addLine(w, "A", "1", "100", "4");
            addLine(w, "B", "1", "100", "10");
            addLine(w, "C", "1", "100", "22");
            addLine(w, "D", "1", "100", "5");
            addLine(w, "E", "1", "100", "0");
            QCOMPARE(child<ui::DbEdit>(w, "importoDoc")->text(), QStringLiteral("500,00"));
            QCOMPARE(child<ui::DbEdit>(w, "ivaDoc")->text(), QStringLiteral("41,00"));
        });
        // Four slots hold the rates in the order the lines were added. The 0% line's rate is not
        // among them.
        const QList<double> rates{docValue(fx, "Iva1_"), docValue(fx, "Iva2_"), docValue(fx, "Iva3_"),
                                  docValue(fx, "Iva4_")};
        QCOMPARE(rates, (QList<double>{4, 10, 22, 5}));
        // The third slot holds the 22% line: 100 taxed 22.
        QCOMPARE(docValue(fx, "Imp3"), 100.0);
        QCOMPARE(docValue(fx, "Iva3"), 22.0);
        // 500 + 41 = 541.
        QCOMPARE(docValue(fx, "Totale_docE"), 541.0);
    }

    // A line's nature is chosen on its edit page from the natures the
    // exchange system accepts (none, first), stored with the line and shown
    // in the list; "Annulla" keeps the one stored; a line made descriptive
    // keeps none.
    void lineNature_data()
    {
        QTest::addColumn<QString>("first");  // chosen on the new line; "-" chooses nothing
        QTest::addColumn<QString>("second"); // chosen on "modifica riga"; "-" no second edit
        QTest::addColumn<QString>("button"); // closes the second edit
        QTest::addColumn<bool>("descriptive"); // the second edit makes the line descriptive
        QTest::addColumn<QString>("stored");
        // Each row types a 0% line of 50 and chooses its first nature, then edits it when second
        // or descriptive asks.
        QTest::newRow("exempt line") << "N4" << "-" << "" << false << "N4";
        QTest::newRow("sub-code") << "N2.2" << "-" << "" << false << "N2.2";
        QTest::newRow("none chosen") << "-" << "-" << "" << false << "";
        QTest::newRow("changed") << "N4" << "N3.1" << "rigaOkButton" << false << "N3.1";
        // An empty second code picks the empty choice, taking the nature away.
        QTest::newRow("taken away") << "N7" << "" << "rigaOkButton" << false << "";
        // N6.9 is chosen and then given up, so N4 stays.
        QTest::newRow("change given up") << "N4" << "N6.9" << "rigaAnnullaButton" << false << "N4";
        // Made descriptive, the line loses its nature and counts for nothing.
        QTest::newRow("made descriptive") << "N5" << "-" << "rigaOkButton" << true << "";
    }
    void lineNature()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, button);
        QFETCH(bool, descriptive);
        QFETCH(QString, stored);
        InvoicingFixture fx;
        inWindow(fx, [&](Tprop_fatturaForm *w) {
            auto *nature = child<ui::DbComboBox>(w, "natura");
            click(w, "nuovaRigaButton");
            // No nature on a new line; then every nature the exchange accepts.
            QCOMPARE(nature->currentIndex(), 0);
            QCOMPARE(nature->currentText(), QString());
            // 22 entries: the empty choice first, then the natures.
            QCOMPARE(nature->count(), 22);
            QCOMPARE(nature->itemText(3), QStringLiteral("N2.2 - Non soggette - altri casi"));
            type(w, "linea", "ESENTE");
            type(w, "quantita", "1");
            type(w, "prezzoE", "50");
            type(w, "ivaRiga", "0");
            if (first != "-")
                QVERIFY(chooseCode(w, "natura", first));
            click(w, "rigaOkButton");
            QCOMPARE(linesState(w), QStringLiteral("linesListPage"));
            if (second != "-" || descriptive) {
                click(w, "modificaRigaButton");
                // The box's item data is the code, empty when none was chosen.
                QCOMPARE(nature->currentData().toString(), first == "-" ? QString() : first);
                if (second != "-")
                    QVERIFY(chooseCode(w, "natura", second));
                if (descriptive)
                    QTest::mouseClick(child<ui::DbCheckBox>(w, "xtotale"), Qt::LeftButton);
                click(w, qPrintable(button));
                QCOMPARE(linesState(w), QStringLiteral("linesListPage"));
            }
            auto *grid = child<ui::DbGrid>(w, "linesGrid");
            // Natura is the last column of the lines grid.
            const int column = grid->model()->columnCount() - 1;
            QCOMPARE(grid->model()->headerData(column, Qt::Horizontal).toString(), QStringLiteral("Natura"));
            QCOMPARE(grid->model()->index(0, column).data().toString(), stored);
        });
        // What the grid showed must match what is stored.
        QCOMPARE(fx.stored("linee_doc", "Linea", "ESENTE", "Natura").toString(), stored);
        // The 0% line adds its 50 to the total unless it was made descriptive.
        QCOMPARE(docValue(fx, "Totale_docE"), descriptive ? 0.0 : 50.0);
        QCOMPARE(m_messages.entries().size(), 0);
    }

    void closingTextsPaymentAndStamps()
    {
        InvoicingFixture fx;
        fx.addRow("vettore", {{"Id", 1}, {"Descrizione", "CORRIERE ESPRESSO"}});
        fx.addRow("vettore", {{"Id", 2}, {"Descrizione", "MITTENTE"}});
        // The payment table is emptied, so the box offers only the one term added.
        fx.emptyTable("tipi_pagamento");
        fx.addRow("tipi_pagamento", {{"Id", 1}, {"Descrizione", "RIMESSA DIRETTA"}});
        // Reread after the rows are added, so the window's boxes see them.
        fx.reread();
        inWindow(fx, [&](Tprop_fatturaForm *w) {
            auto *vettore = child<QComboBox>(w, "vettore");
            QCOMPARE(vettore->count(), 2);
            QCOMPARE(vettore->itemText(0), QStringLiteral("CORRIERE ESPRESSO"));
            vettore->setCurrentIndex(1);
            // Emitted by hand, since setCurrentIndex sends no textActivated.
            emit vettore->textActivated(vettore->currentText());
            auto *pagamento = child<QComboBox>(w, "pagamento");
            QCOMPARE(pagamento->count(), 1);
            // The only term is taken by emitting its text, without changing the index.
            emit pagamento->textActivated(pagamento->itemText(0));
            // The button fills the departure date with today's date, shown as dd/MM/yyyy.
            click(w, "dataPartenzaButton");
            QCOMPARE(child<ui::DbEdit>(w, "dataPartenza")->text(), QDate::currentDate().toString("dd/MM/yyyy"));
        });
        // Carrier, term and date are read from the document after "&Ok".
        QCOMPARE(fx.dm().Tabdoc->fieldByName("Vettore")->asString(), QStringLiteral("MITTENTE"));
        QCOMPARE(fx.dm().Tabdoc->fieldByName("Tipopagamento")->asString(), QStringLiteral("RIMESSA DIRETTA"));
        QCOMPARE(fx.dm().Tabdoc->fieldByName("Data_partenza")->asDate(), QDate::currentDate());
    }
};

CS_UI_TEST_MAIN(TestDocWindow)
#include "tst_docwindow.moc"
