/*
 * Qt Test cases that drive the payment-terms register window through WindowDriver, against a fresh
 * registry fixture whose tipi_pagamento table is emptied first. Each case opens the window with
 * runWindow, clicks and types into it, and checks the visible page, the button set, the recorded
 * messages and the rows as stored, read back through a separate cursor. init installs the message
 * scope before building the fixture. cleanup tears both down and then checks that no modal action
 * is left open, the window reference is cleared and no error was reported. Further cases cover the
 * document's payment combo box and the "Impostazioni" menu that opens the registers.
 */
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "documents/DocumentMenus.h"
#include "documents/PaymentTerms.h"
#include "documents/Ttipo_pagForm.h"
#include "documents/Ttipodocform.h"
#include "ui/DbGrid.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

using namespace store;
using namespace WindowDriver;

namespace {
// Message expected when "OK" is pressed while the description is still empty.
const QString kEmpty = "Inserire la descrizione";

// Returns the object name of the page currently shown by the "buttonPages" stacked widget. It
// returns an empty string when that widget is missing or has no current page, so a comparison
// fails instead of crashing.
QString buttonArea(QWidget *w)
{
    auto *area = child<QStackedWidget>(w, "buttonPages");
    return area && area->currentWidget() ? area->currentWidget()->objectName() : QString();
}
} // namespace

class TestTtipo_pagForm : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    // Held by unique_ptr so that init builds a new registry for every case and cleanup can drop it
    // before its checks.
    std::unique_ptr<RegistryFixture> m_fx;

    // Opens the window through showTtipo_pagForm and hands it to action, returning what
    // WindowDriver::runWindow returns.
    int runWindow(const std::function<void(Ttipo_pagForm *)> &action)
    {
        return WindowDriver::runWindow<Ttipo_pagForm>([] { return showTtipo_pagForm(); }, action);
    }

    // After inserting the row, refreshes the data module's shared tabtipo_pag cursor so that an
    // open window sees it. Without the refresh the grid would still show the old rows.
    void addTerm(int id, const QString &text, int instalments = 1)
    {
        m_fx->addRow("tipi_pagamento", {{"Id", id}, {"Descrizione", text}, {"N_rate", instalments}});
        m_fx->dm().tabtipo_pag->refresh();
    }

    // Reads through a cursor of its own on the fixture folder, so it sees what was posted, not the
    // shared cursor's position. It returns an invalid QVariant when no row has that Id.
    QVariant stored(int id, const QString &field)
    {
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("tipi_pagamento");
        c.open();
        if (!c.locate("Id", id))
            return QVariant();
        return c.fieldByName(field)->value();
    }

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
        // The cases start from no row, not from those a new year ships.
        m_fx->emptyTable("tipi_pagamento");
    }

    void cleanup()
    {
        m_fx.reset();
        // The fixture goes first, while the recording scope is still installed, so messages raised
        // during teardown are still captured.
        m_scope.reset();
        // Every modal handler registered during the case must have run, and none may be left
        // behind.
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        // Closing the window must clear the global reference to it.
        QCOMPARE(Ttipo_pagFormRef, nullptr);
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    void opensOnTheList()
    {
        addTerm(1, "RIMESSA DIRETTA", 1);
        runWindow([&](Ttipo_pagForm *w) {
            QCOMPARE(w->windowTitle(), QString("Tipi di Pagamento"));
            QCOMPARE(page(w), QString("listPage"));
            QCOMPARE(buttonArea(w), QString("listButtons"));
            auto *grid = child<ui::DbGrid>(w, "grid");
            QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QString("Descrizione"));
            QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QString("Rate"));
            // Row 0, column "Rate" shows the single instalment given to addTerm.
            QCOMPARE(grid->model()->index(0, 1).data().toString(), QString("1"));
            // Terms are never deleted here.
            QCOMPARE(w->findChild<QPushButton *>("eliminaButton"), nullptr);
            click(w, "chiudiButton");
        });
    }

    // "OK" without a description: refused, and the term stays in editing
    // with what was typed; with one it is stored.
    void emptyDescriptionRefused()
    {
        runWindow([&](Ttipo_pagForm *w) {
            click(w, "nuovoButton");
            QCOMPARE(page(w), QString("editPage"));
            QCOMPARE(buttonArea(w), QString("editButtons"));
            QCOMPARE(w->focusWidget(), child<QWidget>(w, "descrizione"));
            type(w, "nRate", "2");
            click(w, "okButton");
            // Only the empty-description message is recorded, and no row is stored.
            QCOMPARE(m_messages.texts(), QStringList{kEmpty});
            QCOMPARE(page(w), QString("editPage"));
            // The shared cursor stays in Insert, which is why the "2" typed into nRate is still
            // shown.
            QCOMPARE(m_fx->dm().tabtipo_pag->state(), Cursor::State::Insert);
            QCOMPARE(child<ui::DbEdit>(w, "nRate")->text(), QString("2"));
            QCOMPARE(m_fx->storedCount("tipi_pagamento"), 0);
            type(w, "descrizione", "bonifico 30 gg");
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            QCOMPARE(buttonArea(w), QString("listButtons"));
            click(w, "chiudiButton");
        });
        // The table started empty, so the first term gets Id 1, and the typed text is stored in
        // upper case.
        QCOMPARE(stored(1, "Descrizione").toString(), QString("BONIFICO 30 GG"));
        QCOMPARE(stored(1, "N_rate").toInt(), 2);
    }

    // Every instalment box writes its own field, and shows it again.
    void twelveInstalmentsRoundTrip()
    {
        addTerm(1, "RIMESSA DIRETTA");
        // Amounts use a decimal comma: for n = 3, amount gives "30,25" and days gives "90", stored
        // as 30.25 and 90.
        auto amount = [](int n) { return QString("%1,25").arg(10 * n); };
        auto days = [](int n) { return QString::number(30 * n); };
        runWindow([&](Ttipo_pagForm *w) {
            click(w, "nuovoButton");
            type(w, "descrizione", "RATEALE 12 MESI");
            type(w, "nRate", "12");
            for (int n = 1; n <= 12; ++n) {
                type(w, qPrintable(QString("rata%1").arg(n)), amount(n));
                type(w, qPrintable(QString("ng%1").arg(n)), days(n));
            }
            click(w, "okButton");
            QCOMPARE(m_messages.texts(), QStringList());
            click(w, "chiudiButton");
        });
        // The next identifier after the stored term.
        QCOMPARE(stored(2, "Descrizione").toString(), QString("RATEALE 12 MESI"));
        QCOMPARE(stored(2, "N_rate").toInt(), 12);
        for (int n = 1; n <= 12; ++n) {
            QCOMPARE(stored(2, QString("Rata%1").arg(n)).toDouble(), 10.0 * n + 0.25);
            QCOMPARE(stored(2, QString("Ng%1").arg(n)).toDouble(), 30.0 * n);
            // The Data fields are never typed into, so they stay null and read as an invalid
            // QVariant.
            QVERIFY(!stored(2, QString("Data%1").arg(n)).isValid());
        }
        runWindow([&](Ttipo_pagForm *w) {
            // Moves the shared cursor onto the new term, so that "modifica" edits Id 2 rather than
            // Id 1.
            QVERIFY(m_fx->dm().tabtipo_pag->locate("Id", 2));
            click(w, "modificaButton");
            for (int n = 1; n <= 12; ++n) {
                QCOMPARE(child<ui::DbEdit>(w, qPrintable(QString("rata%1").arg(n)))->text(), amount(n));
                QCOMPARE(child<ui::DbEdit>(w, qPrintable(QString("ng%1").arg(n)))->text(), days(n));
            }
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
    }

    // Four rows, one for each pairing of page and way of closing. The refusal message depends only
    // on the page.
    void closeGuard_data()
    {
        QTest::addColumn<bool>("onEditPage");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<QString>("said");
        const QString list = "usare il tasto chiudi per uscire dalla finestra";
        const QString edit = "Terminare la fase di inserimento, prima di chiudere";
        QTest::newRow("list, Escape") << false << true << list;
        QTest::newRow("list, close box") << false << false << list;
        QTest::newRow("edit, Escape") << true << true << edit;
        QTest::newRow("edit, close box") << true << false << edit;
    }
    void closeGuard()
    {
        QFETCH(bool, onEditPage);
        QFETCH(bool, byEscape);
        QFETCH(QString, said);
        runWindow([&](Ttipo_pagForm *w) {
            QVERIFY(activate(w));
            if (onEditPage)
                click(w, "nuovoButton");
            // byEscape chooses between pressing Escape and using the window's close box.
            QVERIFY(closeRefused(w, byEscape));
            QCOMPARE(m_messages.texts(), QStringList{said});
            if (onEditPage)
                click(w, "annullaButton");
            click(w, "chiudiButton");
        });
        // The new term was cancelled, so nothing reaches the table.
        QCOMPARE(m_fx->storedCount("tipi_pagamento"), 0);
    }

    // What the document's payment box offers: the terms' descriptions in
    // order, each once; a new term is offered as soon as it is stored.
    void paymentTermsOffered()
    {
        addTerm(1, "RIMESSA DIRETTA");
        addTerm(2, "BONIFICO 30 GG DF");
        addTerm(3, "RIMESSA DIRETTA");
        // A row with no description is left out of the offered list. Duplicates appear once, and
        // the list is sorted.
        m_fx->addRow("tipi_pagamento", {{"Id", 4}});
        QCOMPARE(documents::paymentTermDescriptions(m_fx->folder()),
                 (QStringList{"BONIFICO 30 GG DF", "RIMESSA DIRETTA"}));
        runWindow([&](Ttipo_pagForm *w) {
            click(w, "nuovoButton");
            type(w, "descrizione", "contrassegno");
            click(w, "okButton");
            click(w, "chiudiButton");
        });
        QComboBox box;
        box.setEditable(true);
        box.setEditText("ASSEGNO BANCARIO");
        // The box starts editable, with text that matches no stored term.
        documents::offerPaymentTerms(&box, m_fx->folder());
        QStringList items;
        for (int i = 0; i < box.count(); ++i)
            items << box.itemText(i);
        QCOMPARE(items, (QStringList{"BONIFICO 30 GG DF", "CONTRASSEGNO", "RIMESSA DIRETTA"}));
        // The document's own text stays, though no term has it.
        QCOMPARE(box.currentText(), QString("ASSEGNO BANCARIO"));
        QVERIFY(box.isEditable());
    }

    // The document register's "Impostazioni" opens both registers.
    void documentRegisterMenu_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("windowClass");
        // Each row pairs the menu action's object name with the window class it must open.
        QTest::newRow("tipi documento") << "tipidocumento1" << "Ttipodocform";
        QTest::newRow("tipi di pagamento") << "tipidipagamento1" << "Ttipo_pagForm";
    }
    void documentRegisterMenu()
    {
        QFETCH(QString, item);
        QFETCH(QString, windowClass);
        QWidget owner;
        QMenu impostazioni("Impostazioni", &owner);
        documents::addDocumentRegisterSettings(&impostazioni, &owner);
        QStringList texts;
        for (QAction *a : impostazioni.actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{"tipi documento", "tipi di pagamento"}));
        QString opened;
        // When the modal window appears, records its class name and closes it with its own
        // chiudiButton, so trigger() returns.
        ModalAction::whenShown([&](QWidget *w) {
            opened = QString::fromLatin1(w->metaObject()->className());
            QVERIFY(ModalAction::clickButton(w, "chiudiButton"));
        });
        impostazioni.findChild<QAction *>(item)->trigger();
        QCOMPARE(opened, windowClass);
        // The document-types window must also clear its global reference once it is closed.
        QCOMPARE(TtipodocformRef, nullptr);
    }
};

// Builds the test executable's main for this class with the UI test setup.
CS_UI_TEST_MAIN(TestTtipo_pagForm)
#include "tst_ttipo_pagform.moc"
