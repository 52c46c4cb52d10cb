/*
 * Drives each text-list window through its buttons and checks both what the window shows and what
 * ends up stored in its table. lists_data gives one row per list and is reused as data by most
 * tests, so each behaviour is checked on every list with that list's own caption, buttons and
 * messages. Each test gets a fresh RegistryFixture with its data module and a RecordingMessages
 * service that records messages and returns scripted answers. cleanup then demands that no window,
 * modal action or error message is left over. Windows run through WindowDriver::runWindow with a
 * callback acting on them.
 */
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "documents/DocumentMenus.h"
#include "documents/TextListForm.h"
#include "ui/DbGrid.h"
#include "ui/WindowRegistry.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

using namespace store;
using namespace WindowDriver;
using documents::TextList;

// Lets the TextList enum serve as a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(documents::TextList)

namespace {
// The texts of a list as stored, in the list's order (by description).
QStringList storedTexts(const QString &folder, const QString &table)
{
    // A separate cursor, opened on the table with the description index, reads what is stored
    // independently of the data module's cursors and their positions.
    Cursor c;
    c.setFolder(folder);
    c.setTableName(table);
    c.setIndexName("descr_index");
    c.open();
    QStringList texts;
    for (c.first(); !c.eof(); c.next())
        texts << c.fieldByName("Descrizione")->asString();
    return texts;
}

// Reads column 0 of each model row, the description as the grid shows it.
QStringList gridTexts(QWidget *w)
{
    auto *grid = child<ui::DbGrid>(w, "grid");
    QStringList texts;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        texts << grid->model()->index(r, 0).data().toString();
    return texts;
}

// Returns the texts of the named buttons in the given order, skipping any that are missing or
// hidden. Texts keep their capitals, so "Nuovo" and "nuovo" differ.
QStringList shownButtons(QWidget *w, const QList<const char *> &names)
{
    QStringList texts;
    for (const char *name : names) {
        auto *b = child<QPushButton>(w, name);
        if (b && !b->isHidden())
            texts << b->text();
    }
    return texts;
}

// Returns the object name of the stacked page now showing, "listButtons" or "editButtons" in these
// tests, or an empty string when there is no such widget or no current page.
QString buttonArea(QWidget *w)
{
    auto *area = child<QStackedWidget>(w, "buttonPages");
    return area && area->currentWidget() ? area->currentWidget()->objectName() : QString();
}
} // namespace

class TestTextLists : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    // Installs m_messages as the message service for one test; created in init and reset in
    // cleanup after m_fx.
    std::unique_ptr<ScopedMessageService> m_scope;
    // A fresh registry and archive per test, reset first in cleanup.
    std::unique_ptr<RegistryFixture> m_fx;

    // Opens the list through showTextList with no parent and runs action on the window; slot is
    // passed on, with -1 meaning none. Returns the window's result code.
    int runList(TextList list, const std::function<void(TextListForm *)> &action, int slot = -1)
    {
        return WindowDriver::runWindow<TextListForm>([&] { return showTextList(list, nullptr, slot); }, action);
    }

    void addText(const QString &cursorName, const QString &table, int id, const QString &text)
    {
        // The row is added through the fixture; refreshing the named cursor of the data module
        // makes it show the new row.
        m_fx->addRow(table, {{"Id", id}, {"Descrizione", text}});
        m_fx->dm().cursor(cursorName)->refresh();
    }

    // The eight lists as users know them: one row each, every test below
    // runs on all of them.
    static void lists_data()
    {
        QTest::addColumn<TextList>("list");
        QTest::addColumn<QString>("windowName");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("cursorName");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("listButtons");
        QTest::addColumn<QStringList>("editButtons");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("emptyText");
        QTest::addColumn<QString>("guard"); // empty: the window closes in any way
        QTest::addColumn<bool>("editableGrid");
        QTest::addColumn<bool>("focusOnEdit");
        // The list-mode buttons most lists show, in lower case and without "seleziona"; only the
        // two typical-text lists add "seleziona", and only they have an editable grid.
        const QStringList lower{"nuovo", "modifica", "elimina", "chiudi"};
        const QStringList okLower{"ok", "annulla"}, okUpper{"OK", "Annulla"};
        // Here upper means text is stored in capitals, emptyText is the message on OK with no
        // description, and guard is the message that refuses Escape or the title-bar close.
        QTest::newRow("diciture tipiche") << TextList::DicitureTipiche << "Tdiciture_tipicheform"
                                          << "diciture tipiche nei documenti:" << "Tabdiciture" << "diciture_tipiche"
                                          << QStringList{"nuovo", "modifica", "elimina", "seleziona", "chiudi"}
                                          << okUpper << true << "inserire la descrizione"
                                          << "per uscire usare i tasti seleziona o chiudi" << true << true;
        QTest::newRow("diciture tip2") << TextList::DicitureTip2 << "Tdiciture_tip2form" << "diciture_tip2form"
                                       << "Tabdiciture" << "diciture_tipiche"
                                       << QStringList{"nuovo", "modifica", "elimina", "seleziona", "chiudi"} << okLower
                                       << false << "inserire una descrizione"
                                       << "per uscire usare i tasti chiudi o seleziona" << true << true;
        QTest::newRow("stringa finale") << TextList::StringaFinale << "Tstringa_finaleform" << "stringa_finaleform"
                                        << "Tabstringa_finale" << "stringa_finale" << lower << okLower << true
                                        << "inserire la descrizione" << "per uscire usare il tasto chiudi" << false
                                        << true;
        QTest::newRow("trasporto a mezzo") << TextList::TrasportoAmezzo << "Ttrasporto_amezzoForm"
                                           << "trasporto_amezzoForm" << "Tabtrasporto" << "trasporto_mezzo" << lower
                                           << okLower << true << "inserire la descrizione"
                                           << "per uscire usare il tasto chiudi" << false << true;
        QTest::newRow("aspetto esteriore") << TextList::AspettoEsteriore << "Taspetto_esterioreform"
                                           << "Aspetto esteriore dei beni:" << "Tabaspetto" << "aspetto_esteriore"
                                           << lower << okLower << true << "inserire la descrizione"
                                           << "usare il tasto chiudi per uscire dalla finestra" << false << true;
        // Causale trasporto is the only list with no guard, and it neither turns text to capitals
        // nor moves focus to the description on editing.
        QTest::newRow("causale trasporto") << TextList::CausaleTrasporto << "Tcausale_trasportoForm"
                                           << "Causale trasporto:" << "Tabcausale" << "causale_trasporto" << lower
                                           << okLower << false << "inserire una descrizione" << QString() << false
                                           << false;
        // The carrier list capitalises "Nuovo" and "Modifica", unlike the other lists.
        QTest::newRow("vettore") << TextList::Vettore << "Tvettoreform" << "vettoreform" << "Tabvettore" << "vettore"
                                 << QStringList{"Nuovo", "Modifica", "elimina", "chiudi"} << okUpper << true
                                 << "inserire la descrizione" << "per uscire usare il tasto chiudi" << false << true;
        // This guard begins with a blank, and the expected text keeps it.
        QTest::newRow("varie annotazioni") << TextList::VarieAnnotazioni << "Tvarieannotazioniform"
                                           << "Varie e annotazioni:" << "Tabvarie_ann" << "varie_annotazioni" << lower
                                           << okUpper << true << "inserire una descrizione"
                                           << " usare il tasto chiudi per uscire" << false << true;
    }

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
    }

    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
        // Before the next test: no modal action may be left waiting or unused, no text-list window
        // left open, and no message of kind "error" recorded.
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        QCOMPARE(TextListFormRef, nullptr);
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    void opensAsItsListSays_data() { lists_data(); }
    void opensAsItsListSays()
    {
        QFETCH(TextList, list);
        QFETCH(QString, windowName);
        QFETCH(QString, caption);
        QFETCH(QStringList, listButtons);
        QFETCH(QStringList, editButtons);
        QFETCH(bool, editableGrid);
        runList(list, [&](TextListForm *w) {
            QCOMPARE(w->windowTitle(), caption);
            // Found by its own name while open, as the rules find windows.
            QCOMPARE(ui::WindowRegistry::find(windowName), static_cast<QWidget *>(w));
            QCOMPARE(page(w), QString("listPage"));
            QCOMPARE(buttonArea(w), QString("listButtons"));
            const QList<const char *> listNames{"nuovoButton", "modificaButton", "eliminaButton", "selezionaButton",
                                                "chiudiButton"};
            QCOMPARE(shownButtons(w, listNames), listButtons);
            QCOMPARE(shownButtons(w, {"okButton", "annullaButton"}), editButtons);
            // Only the two typical-text lists let the grid be edited.
            QCOMPARE(child<ui::DbGrid>(w, "grid")->isReadOnly(), !editableGrid);
            click(w, "chiudiButton");
        });
        // Once closed, the window is no longer found by its name.
        QCOMPARE(ui::WindowRegistry::find(windowName), nullptr);
    }

    // "nuovo" stores a text at its alphabetical place, capitals where the
    // list wants them; "modifica" corrects it in place.
    void newAndEdit_data() { lists_data(); }
    void newAndEdit()
    {
        QFETCH(TextList, list);
        QFETCH(QString, cursorName);
        QFETCH(QString, table);
        QFETCH(bool, upper);
        QFETCH(bool, focusOnEdit);
        // Ids 1 and 2 are taken, so the new row should get 3 and its text should sort between
        // these two.
        addText(cursorName, table, 1, "ALTRO");
        addText(cursorName, table, 2, "ZONA FRANCA");
        const QString typed = "Porto franco", stored = upper ? "PORTO FRANCO" : "Porto franco";
        const QString corrected = upper ? "PORTO ASSEGNATO" : "Porto assegnato";
        runList(list, [&](TextListForm *w) {
            auto *box = child<ui::DbEdit>(w, "descrizione");
            click(w, "nuovoButton");
            QCOMPARE(page(w), QString("editPage"));
            QCOMPARE(buttonArea(w), QString("editButtons"));
            // "nuovo" puts the data module's cursor into insert mode and switches to the edit page
            // and its buttons.
            QCOMPARE(m_fx->dm().cursor(cursorName)->state(), Cursor::State::Insert);
            if (focusOnEdit)
                QCOMPARE(w->focusWidget(), box);
            type(w, "descrizione", typed);
            // On a list with upper set, the box turns "Porto franco" into "PORTO FRANCO" as it is
            // typed.
            QCOMPARE(box->text(), stored);
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            QCOMPARE(buttonArea(w), QString("listButtons"));
            // The table read through its index and the grid both place the new text between ALTRO
            // and ZONA FRANCA.
            QCOMPARE(storedTexts(m_fx->folder(), table), (QStringList{"ALTRO", stored, "ZONA FRANCA"}));
            QCOMPARE(gridTexts(w), (QStringList{"ALTRO", stored, "ZONA FRANCA"}));

            // The new text is the current one: "modifica" works on it.
            QCOMPARE(m_fx->dm().cursor(cursorName)->fieldByName("Descrizione")->asString(), stored);
            click(w, "modificaButton");
            QCOMPARE(page(w), QString("editPage"));
            if (focusOnEdit)
                QCOMPARE(w->focusWidget(), box);
            type(w, "descrizione", "Porto assegnato");
            click(w, "okButton");
            QCOMPARE(storedTexts(m_fx->folder(), table), (QStringList{"ALTRO", corrected, "ZONA FRANCA"}));
            click(w, "chiudiButton");
        });
        // No message at all came up during the new and edit steps.
        QCOMPARE(m_messages.entries().size(), 0);
        // The new row got the next identifier.
        QVERIFY(m_fx->dm().cursor(cursorName)->locate("Descrizione", corrected));
        // The identifier after the highest stored one, 2.
        QCOMPARE(m_fx->dm().cursor(cursorName)->fieldByName("Id")->asInteger(), 3);
    }

    // "OK" with no description: the list's own words, the row stays in
    // editing; "annulla" then stores nothing.
    void emptyTextRefused_data() { lists_data(); }
    void emptyTextRefused()
    {
        QFETCH(TextList, list);
        QFETCH(QString, cursorName);
        QFETCH(QString, table);
        QFETCH(QString, emptyText);
        runList(list, [&](TextListForm *w) {
            click(w, "nuovoButton");
            click(w, "okButton");
            // The first OK on an empty description gives the list's message once and keeps the
            // cursor inserting.
            QCOMPARE(m_messages.texts(), QStringList{emptyText});
            QCOMPARE(page(w), QString("editPage"));
            QCOMPARE(m_fx->dm().cursor(cursorName)->state(), Cursor::State::Insert);
            // A text typed and wiped out again counts as none.
            type(w, "descrizione", "x");
            type(w, "descrizione", "");
            click(w, "okButton");
            // The second refusal adds a second copy of the same message.
            QCOMPARE(m_messages.texts(), (QStringList{emptyText, emptyText}));
            click(w, "annullaButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        // After annulla, the table is still empty.
        QCOMPARE(m_fx->storedCount(table), 0);
    }

    // "elimina" on an empty list says so; on a text it removes it at once,
    // asking nothing and saying nothing.
    void deleteText_data() { lists_data(); }
    void deleteText()
    {
        QFETCH(TextList, list);
        QFETCH(QString, cursorName);
        QFETCH(QString, table);
        runList(list, [&](TextListForm *w) {
            // On an empty table, "elimina" only says "archivio vuoto".
            click(w, "eliminaButton");
            QCOMPARE(m_messages.texts(), QStringList{"archivio vuoto"});
            click(w, "chiudiButton");
        });
        addText(cursorName, table, 1, "FRANCO DESTINO");
        addText(cursorName, table, 2, "FRANCO PARTENZA");
        // The first run's message is cleared, so the final check covers the second run alone.
        m_messages.clear();
        runList(list, [&](TextListForm *w) {
            // Moving the data module's cursor to its last row, FRANCO PARTENZA in description
            // order, chooses which text "elimina" removes.
            m_fx->dm().cursor(cursorName)->last();
            click(w, "eliminaButton");
            QCOMPARE(page(w), QString("listPage"));
            QCOMPARE(storedTexts(m_fx->folder(), table), QStringList{"FRANCO DESTINO"});
            QCOMPARE(gridTexts(w), QStringList{"FRANCO DESTINO"});
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
    }

    // Escape or the title bar's close button: refused with the list's words
    // on either page, or, for a list without a guard, the window closes and
    // a text being typed is given up.
    void closeGuard_data()
    {
        lists_data();
    }
    void closeGuard()
    {
        QFETCH(TextList, list);
        QFETCH(QString, cursorName);
        QFETCH(QString, table);
        QFETCH(QString, guard);
        // Four runs per list: list page or edit page, each closed by Escape or by the close
        // button.
        for (bool onEditPage : {false, true}) {
            for (bool byEscape : {false, true}) {
                m_messages.clear();
                bool refused = false;
                runList(list, [&](TextListForm *w) {
                    QVERIFY(activate(w));
                    if (onEditPage) {
                        click(w, "nuovoButton");
                        type(w, "descrizione", "DA NON TENERE");
                        // A text being typed is given up when the user says so.
                        m_messages.answer(MessageService::Answer::No);
                    }
                    // When the close is reported refused, annulla leaves the edit page if it is
                    // still showing and chiudi then closes the window.
                    refused = closeRefused(w, byEscape);
                    if (refused) {
                        if (w->isEditPageShowing())
                            click(w, "annullaButton");
                        click(w, "chiudiButton");
                    }
                });
                QCOMPARE(refused, !guard.isEmpty());
                // Once answered, the guard's words are not said again.
                const QStringList said = onEditPage ? QStringList{"Salvare le modifiche?"}
                                         : guard.isEmpty() ? QStringList()
                                                           : QStringList{guard};
                QCOMPARE(m_messages.texts(), said);
                // However the run ended, nothing typed was stored and the cursor is out of
                // editing.
                QVERIFY(!m_fx->dm().cursor(cursorName)->isEditing());
                QCOMPARE(m_fx->storedCount(table), 0);
            }
        }
    }

    // "seleziona" on the typical texts for documents fills the line being
    // edited: the text's identifier as its code, the text as its line. A
    // line not being edited takes nothing, and no error shows.
    void selectForADocumentLine_data()
    {
        QTest::addColumn<bool>("lineEditing");
        QTest::newRow("line being added") << true;
        QTest::newRow("no line being edited") << false;
    }
    void selectForADocumentLine()
    {
        QFETCH(bool, lineEditing);
        // Two texts with ids 4 and 7; the one with id 7 is selected, so Id_articolo must read 7.
        addText("Tabdiciture", "diciture_tipiche", 4, "ASSISTENZA TECNICA");
        addText("Tabdiciture", "diciture_tipiche", 7, "SOSTITUZIONE BATTERIA");
        Tdm &dm = m_fx->dm();
        dm.Tabdoc->append(); // stored at once, and left in editing
        if (lineEditing)
            dm.Tablinee_doc->append();
        const int result = WindowDriver::runWindow<TextListForm>([] { return showTdiciture_tipicheform(); },
                                                                 [&](TextListForm *w) {
                                                                     // Places Tabdiciture on id 7, the text that
                                                                     // "seleziona" is then expected to use.
                                                                     QVERIFY(dm.Tabdiciture->locate("Id", 7));
                                                                     click(w, "selezionaButton");
                                                                 });
        // In both rows the window closes accepted, whether or not a line took the text.
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dm.Tablinee_doc->isEditing(), lineEditing);
        if (lineEditing) {
            QCOMPARE(dm.Tablinee_doc->fieldByName("Id_articolo")->asInteger(), 7);
            QCOMPARE(dm.Tablinee_doc->fieldByName("Linea")->asString(), QString("SOSTITUZIONE BATTERIA"));
            // The filled line is cancelled, so the count below shows the selection itself stored
            // no line.
            dm.Tablinee_doc->cancel();
        }
        QCOMPARE(m_fx->storedCount("linee_doc"), 0);
        QVERIFY(m_messages.entries().isEmpty());
    }

    // "seleziona" on the typical texts for movements fills only the
    // invoicing text of the "diciture" button that opened the list.
    void selectForAMovement_data()
    {
        QTest::addColumn<int>("slot");
        // Rows Da_fatt1 to Da_fatt4 select one button each; -1 is opening with no button.
        for (int slot = 1; slot <= 4; ++slot)
            QTest::addRow("Da_fatt%d", slot) << slot;
        QTest::newRow("no button") << -1;
    }
    void selectForAMovement()
    {
        QFETCH(int, slot);
        addText("Tabdiciture", "diciture_tipiche", 1, "canone annuale di assistenza");
        Tdm &dm = m_fx->dm();
        dm.Tabmov->append();
        // Every invoicing text starts as "RIGA n", so a change shows exactly which slot was
        // filled.
        for (int n = 1; n <= 4; ++n)
            dm.Tabmov->fieldByName(QString("Da_fatt%1").arg(n))->setValue(QString("RIGA %1").arg(n));
        WindowDriver::runWindow<TextListForm>([&] { return showTdiciture_tip2form(slot); },
                                              [&](TextListForm *w) {
                                                  // The slot passed to showTdiciture_tip2form is the
                                                  // one the window reports.
                                                  QCOMPARE(w->invoiceSlot(), slot);
                                                  click(w, "selezionaButton");
                                              });
        // Only Da_fatt of the given slot takes the text; with -1, all four keep "RIGA n".
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(dm.Tabmov->fieldByName(QString("Da_fatt%1").arg(n))->asString(),
                     n == slot ? QString("canone annuale di assistenza") : QString("RIGA %1").arg(n));
        // The movement is cancelled, so nothing of it is stored.
        dm.Tabmov->cancel();
        QVERIFY(m_messages.entries().isEmpty());
    }

    // The document window's "Impostazioni" > "tabelle": each item opens its
    // list, and the window hears when the list has closed.
    void documentWindowMenu_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("windowName");
        QTest::newRow("stringa finale") << "stringafinale1" << "Tstringa_finaleform";
        QTest::newRow("trasporto a mezzo") << "trasportoamezzo1" << "Ttrasporto_amezzoForm";
        QTest::newRow("aspetto esteriore beni") << "aspettoesteriorebeni1" << "Taspetto_esterioreform";
        QTest::newRow("causale trasporto") << "causaletrasporto1" << "Tcausale_trasportoForm";
        QTest::newRow("varie annotazioni") << "varieannotazioni1" << "Tvarieannotazioniform";
        QTest::newRow("vettore") << "vettore1" << "Tvettoreform";
    }
    void documentWindowMenu()
    {
        QFETCH(QString, item);
        QFETCH(QString, windowName);
        // The menu is built under a plain widget that serves as the owner passed to
        // addTextListMenu.
        QWidget owner;
        QMenu impostazioni("Impostazioni", &owner);
        int closedNotices = 0;
        QString opened;
        // The callback runs when a list has closed; by then TextListFormRef must already be null,
        // and the count checks that it runs once per opening.
        QMenu *tabelle = documents::addTextListMenu(&impostazioni, &owner, [&] {
            QCOMPARE(TextListFormRef, nullptr);
            ++closedNotices;
        });
        QCOMPARE(tabelle->title(), QString("tabelle"));
        QStringList texts;
        for (QAction *a : tabelle->actions())
            texts << a->text();
        // Six items in this order; the two typical-text lists are not among them.
        QCOMPARE(texts, (QStringList{"stringa finale", "trasporto a mezzo", "aspetto esteriore beni",
                                     "causale trasporto", "varie annotazioni", "vettore"}));
        auto *action = tabelle->findChild<QAction *>(item);
        QVERIFY(action);
        // When the list appears as a modal, its object name is recorded and chiudi is clicked to
        // close it.
        ModalAction::whenShown([&](QWidget *w) {
            opened = w->objectName();
            QVERIFY(ModalAction::clickButton(w, "chiudiButton"));
        });
        // Triggering the item opens its list; the checks after it rely on the list having closed
        // by the time trigger returns.
        action->trigger();
        QCOMPARE(opened, windowName);
        QCOMPARE(closedNotices, 1);
    }
};

CS_UI_TEST_MAIN(TestTextLists)
#include "tst_textlists.moc"
