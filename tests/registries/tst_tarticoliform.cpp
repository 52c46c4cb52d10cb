/*
 * Drives the articles window through Qt Test. Each slot opens the window with runWindow, acts on
 * its widgets by object name, and then checks the shared articles cursor and the stored rows. init
 * builds a fresh fixture before every slot, with the same clients, models, suppliers, settings row
 * and five articles, and refreshes the shared cursors so the window sees those rows. cleanup drops
 * the fixture and the message scope, then checks that no modal handler is pending or abandoned,
 * that the window reference is cleared and that no error message was recorded. Modal dialogs are
 * answered ahead of time with ModalAction::whenShown, keyed by the dialog's class name, because
 * the click that opens them blocks until they close. Messages go to a RecordingMessages sink, so
 * tests compare their kinds and texts and choose the answer to questions.
 */
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "registries/OpenersArticoli.h"
#include "registries/TSELtipoartForm.h"
#include "registries/TarticoliForm.h"
#include "ui/DbEdit.h"
#include "ui/DbGrid.h"
#include "ui/DbLookupCombo.h"
#include "ui/MessageBoxService.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QRadioButton>

using namespace store;
using namespace WindowDriver;

namespace {
// The rows of every test: two clients, two meter models, two suppliers and
// five articles, one simple and four meters.
//   CARTA TERMICA   simple, in stock, supplier 1
//   MAT000001       model 1, client 1, under assistance, supplier 2
//   MAT000002       model 2, no owner, in stock, supplier 1
//   MAT000003       model 1, client 2
//   MAT000004       model 1, client 1, in stock
const QStringList kAll{"CARTA TERMICA", "MAT000001", "MAT000002", "MAT000003", "MAT000004"};
} // namespace

// Per-slot state lives in members that init recreates and cleanup resets. Helpers that only need
// the window are static, so they can also be called from inside modal handlers.
class TestTarticoliForm : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    // While this object lives, m_messages receives every message the window raises. cleanup resets
    // it after the fixture, so the sink stays installed while the fixture is torn down.
    std::unique_ptr<ScopedMessageService> m_scope;
    // Rebuilt by init for every slot, so rows added by one test never reach the next. Its dm()
    // cursors are the ones whose filter and position the tests read after acting on the window.
    std::unique_ptr<RegistryFixture> m_fx;

    // Opens the window with showTarticoliForm and runs `action` on it. No test here uses the
    // returned value.
    int runWindow(const std::function<void(TarticoliForm *)> &action)
    {
        return WindowDriver::runWindow<TarticoliForm>([] { return showTarticoliForm(); }, action);
    }

    // Fills in what tests usually leave out: Id_esercizio -1 when no owner is given, and false for
    // each of the three flags. Without those values a filter such as [Assistenza_sn]='false' would
    // have nothing to match on articles given no flag. For example, addArticle(4, ...) stores
    // Assistenza_sn and Giacenza_sn as false.
    void addArticle(int id, const QVariantMap &values)
    {
        QVariantMap row = values;
        // The id argument overrides any Id already in `values`.
        row["Id"] = id;
        // -1 is the no-owner id. stockFollowsTheOwner expects the same -1 on a new meter that has
        // no owner.
        if (!row.contains("Id_esercizio"))
            row["Id_esercizio"] = -1;
        for (const char *flag : {"Assistenza_sn", "Giacenza_sn", "VF"})
            if (!row.contains(flag))
                row[flag] = false;
        m_fx->addRow("articoli", row);
    }

    // Reads through a cursor of its own, opened on the fixture's folder, so the result does not
    // depend on the window cursor's position or filter. It returns the string "absent" when no row
    // has the id, and deleteChecks compares against that string.
    QVariant stored(int id, const QString &field)
    {
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("articoli");
        c.open();
        if (!c.locate("Id", id))
            return QStringLiteral("absent");
        return c.fieldByName(field)->value();
    }

    // What the grid lists: the serial number, or the description of an
    // article without one.
    static QStringList listed(TarticoliForm *w)
    {
        // Column 2 holds the serial number and column 3 the description, matching the header
        // titles that listColumnsAndMenu checks.
        auto *grid = child<ui::DbGrid>(w, "grid");
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QString serial = grid->model()->index(r, 2).data().toString();
            out << (serial.isEmpty() ? grid->model()->index(r, 3).data().toString() : serial);
        }
        // Sorted so that comparisons ignore the grid's row order. kAll is already sorted, so it
        // compares directly.
        out.sort();
        return out;
    }

    // Types into a box of the panel. The box completes a name being typed
    // with the first it begins; unless `complete`, Delete drops that part,
    // so the box holds what was typed.
    static void typeInBox(TarticoliForm *w, const char *box, const QString &text, bool complete = false)
    {
        // selectAll first, so the typed text replaces whatever the box held before.
        auto *combo = child<QComboBox>(w, box);
        combo->lineEdit()->setFocus();
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), text);
        // Typing "NETT" makes the box show "NETTUNA 200" with the completed tail added. Delete
        // removes that tail and leaves "NETT", which is how the partial-name rows of
        // filterExpressions get a name that matches no row.
        if (!complete)
            QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
    }

    // Chooses the line showing `shown` in a lookup box, as a click in its
    // list does.
    static bool choose(TarticoliForm *w, const char *box, const QString &shown)
    {
        // findText matches the whole shown text. When the name is not in the list, the helper
        // returns false without changing the selection.
        auto *combo = child<ui::DbLookupCombo>(w, box);
        const int at = combo->findText(shown);
        if (at < 0)
            return false;
        combo->setCurrentIndex(at);
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction.
        // Emitting it by hand runs whatever the window connected to a click in the list.
        emit combo->activated(at);
        return true;
    }

    // "Nuovo Articolo" through the kind dialog, answered with `serial`.
    static void newArticle(TarticoliForm *w, bool serial)
    {
        // The handler is registered before the click because the dialog is modal, so the click
        // does not return until the dialog closes. When `serial` is false the simple radio stays
        // chosen, since the dialog opens with it checked, as kindDialog shows.
        ModalAction::whenShown(
            [serial](QWidget *dialog) {
                if (serial)
                    QTest::mouseClick(child<QRadioButton>(dialog, "matricolaRadio"), Qt::LeftButton);
                QVERIFY(ModalAction::clickButton(dialog, "okButton"));
            },
            "TSELtipoartForm");
        click(w, "nuovoArticoloButton");
    }

    static QString focusName(QWidget *window)
    {
        // Returns the object name of the focused widget, or an empty string when nothing in the
        // window has focus.
        QWidget *f = window->focusWidget();
        // An editable box's focus is on its line edit.
        if (f && qobject_cast<QComboBox *>(f->parentWidget()))
            f = f->parentWidget();
        return f ? f->objectName() : QString();
    }

private slots:
    // m_messages is cleared rather than recreated, because the member lives for the whole test
    // object. The scope is installed before the fixture is built, so messages raised during setup
    // already go to the sink.
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
        // Client 1 gets a town, province and postcode, which stockFollowsTheOwner expects to be
        // copied onto a meter given that owner. Client 2 gets only its name and piva.
        m_fx->addClient(1, "BAR SPORT", RegistryFixture::piva(1111111111), "MILANO", "MI", "20121");
        m_fx->addClient(2, "TABACCHI ROSSI", RegistryFixture::piva(2222222222));
        m_fx->addRow("ms", {{"Id_ms", 1}, {"Marchio_ms", "OLIVETTI"}, {"Denominazione_ms", "NETTUNA 200"}});
        m_fx->addRow("ms", {{"Id_ms", 2}, {"Marchio_ms", "RCH"}, {"Denominazione_ms", "ONDA"}});
        m_fx->addRow("fornitori", {{"Id_fornitore", 1}, {"Ragione_sociale", "ALFA FORNITURE"}});
        m_fx->addRow("fornitori", {{"Id_fornitore", 2}, {"Ragione_sociale", "BETA RICAMBI"}});
        // The one settings row, with an assistance cost of its own.
        m_fx->emptyTable("impostazioni");
        // Iva_default 22 becomes a new article's Iva. Costo_ass 80 becomes Prezzo_ass once a meter
        // gets an owner, as stockFollowsTheOwner checks.
        m_fx->addRow("impostazioni", {{"Iva_default", 22.0}, {"Costo_ass", 80.0}});
        // Ids 1 to 5 follow the list in kAll's comment. The first article a test posts therefore
        // gets id 6, which serialNumberLength and confirmChecks rely on.
        addArticle(1, {{"Descrizione", "CARTA TERMICA"}, {"Qta", 10}, {"Giacenza_sn", true}, {"Id_fornitore", 1},
                       {"Barcode", "8001234567890"}});
        addArticle(2, {{"Id_ms", 1}, {"Matricola", "MAT000001"}, {"Qta", 1}, {"Id_esercizio", 1},
                       {"Assistenza_sn", true}, {"Id_fornitore", 2}});
        addArticle(3, {{"Id_ms", 2}, {"Matricola", "MAT000002"}, {"Qta", 1}, {"Giacenza_sn", true}, {"Id_fornitore", 1}});
        addArticle(4, {{"Id_ms", 1}, {"Matricola", "MAT000003"}, {"Qta", 1}, {"Id_esercizio", 2}});
        addArticle(5, {{"Id_ms", 1}, {"Matricola", "MAT000004"}, {"Qta", 1}, {"Id_esercizio", 1}, {"Giacenza_sn", true}});
        Tdm &dm = m_fx->dm();
        // Refreshed so that every cursor the window reads for its grid, lookups and panel lists
        // holds the rows just added.
        for (Cursor *c : {dm.Tabesercizio, dm.Tab_ese2, dm.Tabms, dm.TabFornitori, dm.Tabforn2, dm.Tabimpostazioni,
                          dm.Tabarticoli})
            c->refresh();
    }

    void cleanup()
    {
        // The checks below run after the fixture and scope are gone. They fail the slot if a
        // registered modal handler never fired or was abandoned, if the window reference is still
        // set, or if any error was recorded.
        m_fx.reset();
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        QCOMPARE(TarticoliFormRef, nullptr);
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    // Checks the list page as shown: the title, the eight column titles in order, all five
    // articles, the looked-up names on one meter's row, the Tutti choice, the menu texts and the
    // panel lists.
    void listColumnsAndMenu()
    {
        runWindow([&](TarticoliForm *w) {
            QCOMPARE(w->windowTitle(), QString("Elenco articoli e parco macchine:"));
            QCOMPARE(page(w), QString("listPage"));
            auto *grid = child<ui::DbGrid>(w, "grid");
            QStringList titles;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                titles << grid->model()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(titles, (QStringList{"Quantità", "Misuratore", "Matricola", "Descrizione", "Ragione sociale",
                                          "Codice a barre", "Fornitore", "Azzeramenti"}));
            QCOMPARE(listed(w), kAll);
            // The looked-up names of model, owner and supplier.
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                if (grid->model()->index(r, 2).data().toString() == "MAT000001") {
                    // On MAT000001's row, Id_ms 1 shows as NETTUNA 200 in column 1, Id_esercizio 1
                    // as BAR SPORT in column 4, and Id_fornitore 2 as BETA RICAMBI in column 6.
                    QCOMPARE(grid->model()->index(r, 1).data().toString(), QString("NETTUNA 200"));
                    QCOMPARE(grid->model()->index(r, 4).data().toString(), QString("BAR SPORT"));
                    QCOMPARE(grid->model()->index(r, 6).data().toString(), QString("BETA RICAMBI"));
                }
            QVERIFY(child<QRadioButton>(w, "tuttiRadio")->isChecked());
            QStringList items;
            for (const char *a : {"actionTipiMisuratori", "actionElencoEsercizi", "actionElencoFornitori"})
                items << child<QAction>(w, a)->text();
            QCOMPARE(items, (QStringList{"tipi di misuratori", "Elenco Esercizi", "Elenco Fornitori"}));
            // The panel's lists, in the order of the shared tables.
            auto itemsOf = [&](const char *box) {
                QStringList out;
                auto *c = child<QComboBox>(w, box);
                for (int i = 0; i < c->count(); ++i)
                    out << c->itemText(i);
                return out;
            };
            QCOMPARE(itemsOf("filtroRagioneSociale"), (QStringList{"BAR SPORT", "TABACCHI ROSSI"}));
            QCOMPARE(itemsOf("filtroTipoMisuratore"), (QStringList{"NETTUNA 200", "ONDA"}));
            QCOMPARE(itemsOf("filtroFornitore"), (QStringList{"ALFA FORNITURE", "BETA RICAMBI"}));
            click(w, "chiudiButton");
        });
        // Showing and closing the window must not produce any message of any kind.
        QVERIFY(m_messages.entries().isEmpty());
    }

    // The expression is rebuilt from the panel at every change, its terms in
    // the order choice, meter model, supplier, client.
    void filterExpressions_data()
    {
        // Each row gives a radio to click (empty for none), the texts typed into the three boxes,
        // the filter text the articles cursor must then carry, and the articles the grid must
        // list.
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QStringList>("shown");
        // An empty expression means the cursor must not be filtered at all, and filterExpressions
        // checks filtered() for that.
        QTest::newRow("Tutti") << "tuttiRadio" << "" << "" << "" << "" << kAll;
        QTest::newRow("con contratto") << "conContrattoRadio" << "" << "" << "" << "[Assistenza_sn]='true'"
                                       << QStringList{"MAT000001"};
        QTest::newRow("senza contratto")
            << "senzaContrattoRadio" << "" << "" << "" << "[Assistenza_sn]='false'"
            << QStringList{"CARTA TERMICA", "MAT000002", "MAT000003", "MAT000004"};
        // The stock and serial terms use lower-case field names. The expected texts are compared
        // exactly, so the case matters.
        QTest::newRow("in giacenza") << "inGiacenzaRadio" << "" << "" << "" << "[giacenza_sn]='true'"
                                     << QStringList{"CARTA TERMICA", "MAT000002", "MAT000004"};
        QTest::newRow("con matricola") << "conMatricolaRadio" << "" << "" << "" << "[matricola]<>''"
                                       << QStringList{"MAT000001", "MAT000002", "MAT000003", "MAT000004"};
        QTest::newRow("senza matricola") << "senzaMatricolaRadio" << "" << "" << "" << "[matricola]=''"
                                         << QStringList{"CARTA TERMICA"};
        // Typing ONDA selects model 2, so the term carries the id 2 and not the name.
        QTest::newRow("meter model alone") << "" << "ONDA" << "" << "" << "[Id_ms]='2'" << QStringList{"MAT000002"};
        QTest::newRow("supplier alone") << "" << "" << "BETA RICAMBI" << "" << "[Id_fornitore]='2'"
                                        << QStringList{"MAT000001"};
        // The text typed in small letters still finds TABACCHI ROSSI. filterExpressions then
        // expects the box to show the name in capitals.
        QTest::newRow("client alone, typed in small letters")
            << "" << "" << "" << "tabacchi rossi" << "[Id_esercizio]='2'" << QStringList{"MAT000003"};
        // Terms are joined with " and ". Model 1, client 1 and the stock flag leave only
        // MAT000004, because MAT000001 has the same model and client but is not in stock.
        QTest::newRow("in giacenza, model and client")
            << "inGiacenzaRadio" << "NETTUNA 200" << "" << "BAR SPORT"
            << "[giacenza_sn]='true' and [Id_ms]='1' and [Id_esercizio]='1'" << QStringList{"MAT000004"};
        QTest::newRow("all four")
            << "conMatricolaRadio" << "NETTUNA 200" << "BETA RICAMBI" << "BAR SPORT"
            << "[matricola]<>'' and [Id_ms]='1' and [Id_fornitore]='2' and [Id_esercizio]='1'"
            << QStringList{"MAT000001"};
        // A name that is no row's shows nothing rather than whatever row the
        // table stands on.
        QTest::newRow("partial client name") << "" << "" << "" << "BAR" << "[Id_esercizio]='-100'" << QStringList();
        // Without completion a prefix is not a match, so NETTUNA gives the -100 id just as an
        // unknown name does.
        QTest::newRow("partial model name") << "" << "NETTUNA" << "" << "" << "[Id_ms]='-100'" << QStringList();
        QTest::newRow("unknown client") << "" << "" << "" << "BARISTA" << "[Id_esercizio]='-100'" << QStringList();
        // An unmatched supplier still keeps the choice's term in front of the -100 term.
        QTest::newRow("unknown supplier, with a choice")
            << "inGiacenzaRadio" << "" << "ALFA" << "" << "[giacenza_sn]='true' and [Id_fornitore]='-100'"
            << QStringList();
    }

    void filterExpressions()
    {
        QFETCH(QString, choice);
        QFETCH(QString, model);
        QFETCH(QString, supplier);
        QFETCH(QString, client);
        QFETCH(QString, expression);
        QFETCH(QStringList, shown);
        // Inputs are applied in the order choice, model, supplier, client. The expected expression
        // has its terms in that same order because the window rebuilds it from the whole panel
        // after every change.
        runWindow([&](TarticoliForm *w) {
            QVERIFY(activate(w));
            if (!choice.isEmpty())
                QTest::mouseClick(child<QRadioButton>(w, choice.toLatin1().constData()), Qt::LeftButton);
            if (!model.isEmpty())
                typeInBox(w, "filtroTipoMisuratore", model);
            if (!supplier.isEmpty())
                typeInBox(w, "filtroFornitore", supplier);
            if (!client.isEmpty())
                typeInBox(w, "filtroRagioneSociale", client);
            Cursor *articles = m_fx->dm().Tabarticoli;
            // filtered() and filter() are checked separately: the text alone says nothing if the
            // filter is switched off.
            QCOMPARE(articles->filtered(), !expression.isEmpty());
            if (!expression.isEmpty())
                QCOMPARE(articles->filter(), expression);
            QCOMPARE(listed(w), shown);
            // The box ends up showing the matched client's stored name in capitals, not the text
            // as typed.
            if (!client.isEmpty())
                QCOMPARE(child<QComboBox>(w, "filtroRagioneSociale")->currentText(), client.toUpper());
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
    }

    // The box completes a name as it is typed; the completed name is the
    // one the filter takes.
    void completedNameFilters()
    {
        runWindow([&](TarticoliForm *w) {
            QVERIFY(activate(w));
            // With complete=true the completed tail stays, so the filter takes model 1. Compare
            // the "partial model name" row of filterExpressions, where "NETTUNA" without
            // completion gives -100.
            typeInBox(w, "filtroTipoMisuratore", "NETT", true);
            QCOMPARE(child<QComboBox>(w, "filtroTipoMisuratore")->currentText(), QString("NETTUNA 200"));
            QCOMPARE(m_fx->dm().Tabarticoli->filter(), QString("[Id_ms]='1'"));
            QCOMPARE(listed(w), (QStringList{"MAT000001", "MAT000003", "MAT000004"}));
            click(w, "chiudiButton");
        });
    }

    // "Annulla filtro" lists every article again and empties the panel.
    void annullaFiltro()
    {
        runWindow([&](TarticoliForm *w) {
            QVERIFY(activate(w));
            QTest::mouseClick(child<QRadioButton>(w, "conMatricolaRadio"), Qt::LeftButton);
            typeInBox(w, "filtroTipoMisuratore", "NETTUNA 200");
            typeInBox(w, "filtroFornitore", "BETA RICAMBI");
            typeInBox(w, "filtroRagioneSociale", "BAR SPORT");
            // All four terms together leave only MAT000001 before the reset.
            QCOMPARE(listed(w), QStringList{"MAT000001"});
            click(w, "annullaFiltroButton");
            QVERIFY(!m_fx->dm().Tabarticoli->filtered());
            QCOMPARE(listed(w), kAll);
            QVERIFY(child<QRadioButton>(w, "tuttiRadio")->isChecked());
            for (const char *box : {"filtroRagioneSociale", "filtroTipoMisuratore", "filtroFornitore"})
                QVERIFY2(child<QComboBox>(w, box)->currentText().isEmpty(), box);
            // The panel works again from there.
            QTest::mouseClick(child<QRadioButton>(w, "inGiacenzaRadio"), Qt::LeftButton);
            // Only the stock term comes back, which shows the emptied boxes add no term of their
            // own.
            QCOMPARE(m_fx->dm().Tabarticoli->filter(), QString("[giacenza_sn]='true'"));
            click(w, "chiudiButton");
        });
    }

    // Showing the window switches off the filter another window left on the
    // articles, and closing it, however, switches off its own.
    void filterOffWhenShownAndClosed_data()
    {
        // The four ways out are the button, close(), Escape, and close() while an article is being
        // edited.
        QTest::addColumn<int>("how");
        QTest::newRow("Chiudi") << 0;
        QTest::newRow("close box") << 1;
        QTest::newRow("Escape") << 2;
        QTest::newRow("close box on the edit page") << 3;
    }
    void filterOffWhenShownAndClosed()
    {
        QFETCH(int, how);
        Cursor *articles = m_fx->dm().Tabarticoli;
        // Set before the window opens, standing for a filter another window left on the shared
        // articles cursor.
        articles->applyFilter("[Id_esercizio]='2'");
        runWindow([&](TarticoliForm *w) {
            QVERIFY(!articles->filtered());
            QCOMPARE(listed(w), kAll);
            // The window's own filter, which every way of closing must switch off.
            QTest::mouseClick(child<QRadioButton>(w, "conContrattoRadio"), Qt::LeftButton);
            QVERIFY(articles->filtered());
            switch (how) {
            case 0:
                click(w, "chiudiButton");
                break;
            case 1:
                QVERIFY(w->close());
                break;
            case 2:
                QTest::keyClick(w, Qt::Key_Escape);
                break;
            case 3:
                click(w, "modificaArticoloButton");
                QCOMPARE(page(w), QString("editPage"));
                QVERIFY(w->close());
                break;
            }
        });
        QVERIFY(!articles->filtered());
        // Closing from the edit page must also end the edit. This is checked after every way of
        // closing.
        QVERIFY(!articles->isEditing());
        QVERIFY(m_messages.entries().isEmpty());
    }

    // The contract and movement windows open the window through an opener
    // that puts their filter back, on or off, as they had it.
    void openerPutsTheCallersFilterBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("on");
        // The -100 id is what the window writes when a name matches nothing. The caller's text is
        // put back even then.
        QTest::newRow("a client's machines") << "[Id_esercizio]='1'" << true;
        QTest::newRow("no client chosen") << "[Id_esercizio]='-100'" << true;
        QTest::newRow("a filter switched off") << "[Id_esercizio]='2'" << false;
    }
    void openerPutsTheCallersFilterBack()
    {
        QFETCH(QString, text);
        QFETCH(bool, on);
        Cursor *articles = m_fx->dm().Tabarticoli;
        // Text and switch are set separately, so the third row can keep a text while the filter is
        // off.
        articles->setFilter(text);
        articles->setFiltered(on);
        // recordCount must match afterwards, which shows that the restored filter really applies
        // and not only its text.
        const int before = articles->recordCount();
        WindowDriver::runWindow<TarticoliForm>([] { return showTarticoliFormKeepingFilter(); },
                                               [&](TarticoliForm *w) {
                                                   // Changing the filter inside the window is what the
                                                   // opener must undo on closing.
                                                   QTest::mouseClick(child<QRadioButton>(w, "senzaMatricolaRadio"),
                                                                     Qt::LeftButton);
                                                   QCOMPARE(listed(w), QStringList{"CARTA TERMICA"});
                                                   click(w, "chiudiButton");
                                               });
        QCOMPARE(articles->filter(), text);
        QCOMPARE(articles->filtered(), on);
        QCOMPARE(articles->recordCount(), before);
        // The main window's opener leaves it off.
        articles->applyFilter(text);
        runWindow([&](TarticoliForm *w) { click(w, "chiudiButton"); });
        QVERIFY(!articles->filtered());
    }

    // A meter enters in stock with no owner; an owner chosen and confirmed
    // takes it out, with the owner's data copied; clearing the owner later
    // does not put it back.
    void stockFollowsTheOwner()
    {
        // Taken from the cursor after OK, because the window assigns the new row's id.
        int id = 0;
        runWindow([&](TarticoliForm *w) {
            QVERIFY(activate(w));
            newArticle(w, true);
            // 1 is the serial kind, the value kindChooserReturnsTheKind expects for the serial
            // radio.
            QCOMPARE(w->articleKind(), 1);
            QCOMPARE(page(w), QString("editPage"));
            QVERIFY(w->serialLayout());
            QVERIFY(child<QGroupBox>(w, "ownerGroup")->isVisible());
            QVERIFY(child<QWidget>(w, "serialPart")->isVisible());
            QVERIFY(!child<QWidget>(w, "simplePart")->isVisible());
            // A new meter starts on the model box. The owner box stays locked until the owner
            // group's "modifica" is clicked.
            QCOMPARE(focusName(w), QString("tipoMisuratore"));
            QVERIFY(!child<QWidget>(w, "owner")->isEnabled());
            QVERIFY(choose(w, "tipoMisuratore", "ONDA"));
            // Typed in small letters. It is expected back in capitals from storage below.
            type(w, "matricola", "new00001");
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            // After OK the cursor stands on the row just posted, so its Id is the new article's
            // id.
            id = m_fx->dm().Tabarticoli->fieldByName("Id")->asInteger();
            click(w, "chiudiButton");
        });
        // init's rows hold ids 1 to 5, so a posted article must have a higher id.
        QVERIFY(id > 5);
        QCOMPARE(stored(id, "Matricola").toString(), QString("NEW00001"));
        QCOMPARE(stored(id, "Giacenza_sn").toBool(), true);
        QCOMPARE(stored(id, "Qta").toInt(), 1);
        QCOMPARE(stored(id, "Iva").toDouble(), 22.0);
        // Saved with the no-owner id -1 and Giacenza_sn true, so a meter with no owner counts as
        // in stock.
        QCOMPARE(stored(id, "Id_esercizio").toInt(), -1);

        runWindow([&](TarticoliForm *w) {
            QVERIFY(activate(w));
            // locate moves the shared cursor, so "Modifica Articolo" edits this row.
            QVERIFY(m_fx->dm().Tabarticoli->locate("Id", id));
            click(w, "modificaArticoloButton");
            QVERIFY(w->serialLayout());
            auto *owner = child<ui::DbLookupCombo>(w, "owner");
            QVERIFY(!owner->isEnabled());
            // While locked, the owner box's disabled base colour is grey (128,128,128). Unlocking
            // it gives a white base and a button colour that is not that grey.
            QCOMPARE(owner->palette().color(QPalette::Disabled, QPalette::Base), QColor(128, 128, 128));
            click(w, "modificaOwnerButton");
            QVERIFY(owner->isEnabled());
            QCOMPARE(owner->palette().color(QPalette::Base), QColor(Qt::white));
            QVERIFY(owner->palette().color(QPalette::Button) != QColor(128, 128, 128));
            owner->setFocus();
            QVERIFY(choose(w, "owner", "BAR SPORT"));
            // Focus leaves the owner box before the check that the client's town has been copied
            // into comune.
            child<QWidget>(w, "indirizzo")->setFocus();
            QCOMPARE(child<ui::DbEdit>(w, "comune")->text(), QString("MILANO"));
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        // Confirming with an owner stores the client id, clears the stock flag, copies the
        // client's fields and takes the settings' assistance cost of 80.
        QCOMPARE(stored(id, "Id_esercizio").toInt(), 1);
        QCOMPARE(stored(id, "Giacenza_sn").toBool(), false);
        QCOMPARE(stored(id, "Piva").toString(), RegistryFixture::piva(1111111111));
        QCOMPARE(stored(id, "Comune").toString(), QString("MILANO"));
        QCOMPARE(stored(id, "Provincia").toString(), QString("MI"));
        QCOMPARE(stored(id, "Cap").toString(), QString("20121"));
        QCOMPARE(stored(id, "Indirizzo").toString(), QString("VIA ROMA 1"));
        QCOMPARE(stored(id, "Prezzo_ass").toDouble(), 80.0);

        runWindow([&](TarticoliForm *w) {
            QVERIFY(m_fx->dm().Tabarticoli->locate("Id", id));
            // No activate here. The buttons are clicked directly, so nothing depends on keyboard
            // focus.
            click(w, "modificaArticoloButton");
            // Locked, "Pulisci" leaves the owner alone.
            click(w, "pulisciOwnerButton");
            QCOMPARE(child<ui::DbLookupCombo>(w, "owner")->currentText(), QString("BAR SPORT"));
            click(w, "modificaOwnerButton");
            // Once unlocked, "Pulisci" empties both the owner box and the fields copied from the
            // client.
            click(w, "pulisciOwnerButton");
            QCOMPARE(child<ui::DbLookupCombo>(w, "owner")->currentText(), QString());
            QCOMPARE(child<ui::DbEdit>(w, "piva")->text(), QString());
            click(w, "okButton");
            click(w, "chiudiButton");
        });
        // A cleared owner is stored as null, not as -1, and Giacenza_sn stays false: clearing the
        // owner does not put the meter back in stock.
        QVERIFY(stored(id, "Id_esercizio").isNull());
        for (const char *f : {"Piva", "Indirizzo", "Cap", "Comune", "Provincia"})
            QVERIFY2(stored(id, f).toString().isEmpty(), f);
        QCOMPARE(stored(id, "Giacenza_sn").toBool(), false);
        QVERIFY(m_messages.entries().isEmpty());
    }

    // "modifica" of the owner group: a simple article cannot belong to a
    // client; a meter's owner box opens.
    void ownerModifica_data()
    {
        QTest::addColumn<int>("article");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<bool>("opened");
        // Article 1 has no serial number. The window answers with kNotAssociable and keeps the
        // owner box locked.
        QTest::newRow("simple article") << 1 << QStringList{TarticoliForm::kNotAssociable} << false;
        // Article 3 is the meter with no owner, MAT000002.
        QTest::newRow("meter") << 3 << QStringList() << true;
    }
    void ownerModifica()
    {
        QFETCH(int, article);
        QFETCH(QStringList, said);
        QFETCH(bool, opened);
        runWindow([&](TarticoliForm *w) {
            QVERIFY(m_fx->dm().Tabarticoli->locate("Id", article));
            click(w, "modificaArticoloButton");
            QCOMPARE(w->serialLayout(), article != 1);
            // Called directly, as the owner group's "modifica" button would call it.
            w->modificaOwner();
            QCOMPARE(m_messages.textsOf("information"), said);
            QCOMPARE(child<QWidget>(w, "owner")->isEnabled(), opened);
            // Opening a meter's owner box also fills Prezzo_ass in the row being edited. For a
            // simple article it stays null.
            QCOMPARE(m_fx->dm().Tabarticoli->fieldByName("Prezzo_ass")->isNull(), !opened);
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
        // "Annulla" posted nothing, so the stored Prezzo_ass is null in both rows.
        QVERIFY(stored(article, "Prezzo_ass").isNull());
    }

    // The checks of "OK" in their order, each with its box; what passes is
    // posted, an empty quantity as 1.
    void confirmChecks_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("matricola");
        QTest::addColumn<QString>("descrizione");
        QTest::addColumn<QString>("qta");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("storedQta");
        // For a meter the model is checked before the serial number. With neither, or with the
        // serial only, the message names the model and focus goes to its box.
        QTest::newRow("serial: nothing") << true << "" << "" << "" << "" << TarticoliForm::kNoMeterModel
                                         << "tipoMisuratore" << 0;
        QTest::newRow("serial: serial number only")
            << true << "" << "X1" << "" << "" << TarticoliForm::kNoMeterModel << "tipoMisuratore" << 0;
        QTest::newRow("serial: model only") << true << "ONDA" << "" << "" << "" << TarticoliForm::kNoSerial
                                            << "matricola" << 0;
        // With the quantity left empty, a meter is stored with Qta 1. storedQta is only compared
        // when said is empty.
        QTest::newRow("serial: both, quantity 1") << true << "ONDA" << "X1" << "" << "" << "" << "" << 1;
        // For a simple article the description is checked before the quantity.
        QTest::newRow("simple: nothing") << false << "" << "" << "" << "" << TarticoliForm::kNoDescription
                                         << "descrizione" << 0;
        QTest::newRow("simple: quantity only") << false << "" << "" << "" << "4" << TarticoliForm::kNoDescription
                                               << "descrizione" << 0;
        // A simple article with no quantity is refused rather than given 1.
        QTest::newRow("simple: description only")
            << false << "" << "" << "ROTOLO" << "" << TarticoliForm::kNoQuantity << "qta" << 0;
        QTest::newRow("simple: both") << false << "" << "" << "ROTOLO" << "4" << "" << "" << 4;
    }
    void confirmChecks()
    {
        QFETCH(bool, serial);
        QFETCH(QString, model);
        QFETCH(QString, matricola);
        QFETCH(QString, descrizione);
        QFETCH(QString, qta);
        QFETCH(QString, said);
        QFETCH(QString, focus);
        QFETCH(int, storedQta);
        // Counted from storage, so the count rises only when a row is really posted.
        const int before = m_fx->storedCount("articoli");
        runWindow([&](TarticoliForm *w) {
            QVERIFY(activate(w));
            newArticle(w, serial);
            QCOMPARE(w->serialLayout(), serial);
            QCOMPARE(child<QWidget>(w, "ownerGroup")->isVisible(), serial);
            QCOMPARE(focusName(w), QString(serial ? "tipoMisuratore" : "descrizione"));
            if (!model.isEmpty())
                QVERIFY(choose(w, "tipoMisuratore", model));
            if (!matricola.isEmpty())
                type(w, "matricola", matricola);
            if (!descrizione.isEmpty())
                type(w, "descrizione", descrizione);
            if (!qta.isEmpty())
                type(w, "qta", qta);
            click(w, "okButton");
            // Exactly one information message when a check fails, and none when the article is
            // posted.
            QCOMPARE(m_messages.textsOf("information"), said.isEmpty() ? QStringList() : QStringList{said});
            if (!said.isEmpty()) {
                QCOMPARE(page(w), QString("editPage"));
                QCOMPARE(focusName(w), focus);
                // A refused OK leaves the edit page open, so "Annulla" is needed to get back to
                // the list.
                click(w, "annullaButton");
            }
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        QCOMPARE(m_fx->storedCount("articoli"), before + (said.isEmpty() ? 1 : 0));
        // With five stored rows, the posted article's id is 6, that is before + 1.
        if (said.isEmpty())
            QCOMPARE(stored(before + 1, "Qta").toInt(), storedQta);
    }

    // The kind dialog: simple chosen when shown, each click tells the
    // window; anything but "OK" adds nothing.
    void kindDialog()
    {
        const int before = m_fx->storedCount("articoli");
        runWindow([&](TarticoliForm *w) {
            QList<int> kinds;
            ModalAction::whenShown(
                [&](QWidget *dialog) {
                    QCOMPARE(dialog->windowTitle(), QString("SELtipoartForm"));
                    QVERIFY(child<QRadioButton>(dialog, "sempliceRadio")->isChecked());
                    QCOMPARE(child<QRadioButton>(dialog, "sempliceRadio")->text(), QString("Articolo sermplice"));
                    // articleKind is read from the window while the dialog is still open, so each
                    // radio click must reach the window at once.
                    kinds << w->articleKind();
                    QTest::mouseClick(child<QRadioButton>(dialog, "matricolaRadio"), Qt::LeftButton);
                    kinds << w->articleKind();
                    QTest::mouseClick(child<QRadioButton>(dialog, "sempliceRadio"), Qt::LeftButton);
                    kinds << w->articleKind();
                    QVERIFY(ModalAction::clickButton(dialog, "annullaButton"));
                },
                "TSELtipoartForm");
            click(w, "nuovoArticoloButton");
            // The window hears 0 when the dialog shows, 1 after the serial radio and 0 again after
            // the simple one.
            QCOMPARE(kinds, (QList<int>{0, 1, 0}));
            QCOMPARE(page(w), QString("listPage"));
            // "Annulla" must leave the cursor out of edit mode as well as on the list page.
            QVERIFY(!m_fx->dm().Tabarticoli->isEditing());
            click(w, "chiudiButton");
        });
        QCOMPARE(m_fx->storedCount("articoli"), before);
    }

    // The kind dialog alone: it returns the kind confirmed (-1 for
    // "Annulla"), tells the opener each kind shown, simple first, and is
    // gone afterwards.
    void kindChooserReturnsTheKind_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("heard");
        // The first 0 is reported when the dialog shows. In the simple row the second 0 comes from
        // clicking the simple radio, which is already checked.
        QTest::newRow("simple") << "sempliceRadio" << "okButton" << 0 << QList<int>{0, 0};
        QTest::newRow("serial") << "matricolaRadio" << "okButton" << 1 << QList<int>{0, 1};
        // The last kind heard is 1, but "Annulla" makes the function return -1.
        QTest::newRow("serial, then Annulla") << "matricolaRadio" << "annullaButton" << -1 << QList<int>{0, 1};
    }
    void kindChooserReturnsTheKind()
    {
        QFETCH(QString, radio);
        QFETCH(QString, button);
        QFETCH(int, kind);
        QFETCH(QList<int>, heard);
        ModalAction::whenShown(
            [&](QWidget *dialog) {
                QTest::mouseClick(child<QRadioButton>(dialog, qPrintable(radio)), Qt::LeftButton);
                QVERIFY(ModalAction::clickButton(dialog, button));
            },
            "TSELtipoartForm");
        QList<int> told;
        // Called without a parent window. The callback collects each kind the dialog reports.
        QCOMPARE(chooseArticleKind(nullptr, [&](int shown) { told << shown; }), kind);
        QCOMPARE(told, heard);
        // Once the dialog closes, its global reference must be cleared.
        QCOMPARE(TSELtipoartFormRef, nullptr);
    }

    // The registers' F8 and F9 would add an article without asking its
    // kind, or edit one in whatever layout showed last: here they do nothing.
    void registerKeysDoNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("F8") << int(Qt::Key_F8);
        QTest::newRow("F9") << int(Qt::Key_F9);
    }
    void registerKeysDoNothing()
    {
        QFETCH(int, key);
        runWindow([&](TarticoliForm *w) {
            QVERIFY(activate(w));
            child<QWidget>(w, "grid")->setFocus();
            // Sent to whatever has focus, which is the grid after the setFocus above.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            QCOMPARE(page(w), QString("listPage"));
            QVERIFY(!m_fx->dm().Tabarticoli->isEditing());
            click(w, "chiudiButton");
        });
        QCOMPARE(ModalAction::pending(), 0);
        // Still the five articles of init.
        QCOMPARE(m_fx->storedCount("articoli"), kAll.size());
    }

    // Nine characters at most, in capitals; the rest cannot be typed.
    void serialNumberLength_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Small letters are stored in capitals: "ab1234567" is shown as "AB1234567".
        QTest::newRow("nine") << "ab1234567" << "AB1234567";
        // Twelve characters typed, nine kept: "AB1234567890" is shown as "AB1234567".
        QTest::newRow("twelve") << "AB1234567890" << "AB1234567";
        QTest::newRow("short") << "z9" << "Z9";
    }
    void serialNumberLength()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        runWindow([&](TarticoliForm *w) {
            QVERIFY(activate(w));
            newArticle(w, true);
            typePending(w, "matricola", typed);
            QCOMPARE(child<ui::DbEdit>(w, "matricola")->text(), shown);
            QVERIFY(choose(w, "tipoMisuratore", "ONDA"));
            click(w, "okButton");
            click(w, "chiudiButton");
        });
        // Id 6 is the first id after init's five articles.
        QCOMPARE(stored(6, "Matricola").toString(), shown);
    }

    // "Modifica Articolo" chooses the layout from the row; with no article
    // it does nothing.
    void modificaLayout_data()
    {
        QTest::addColumn<int>("article");
        QTest::addColumn<bool>("serial");
        QTest::newRow("simple") << 1 << false;
        QTest::newRow("meter") << 2 << true;
        // A meter that also has a description still opens the serial layout.
        QTest::newRow("meter with a description too") << 7 << true;
        // 0 stands for no article: the list is emptied and then "Modifica" is clicked.
        QTest::newRow("no article") << 0 << false;
    }
    void modificaLayout()
    {
        QFETCH(int, article);
        QFETCH(bool, serial);
        // Article 7 is added in every row so that ids stay the same. The refresh lets the cursor
        // see it.
        addArticle(7, {{"Id_ms", 2}, {"Matricola", "MAT000007"}, {"Descrizione", "CASSA USATA"}});
        m_fx->dm().Tabarticoli->refresh();
        // A filter on an id that does not exist, set before opening. The window switches it off,
        // so the empty list must come from the panel.
        if (article == 0)
            m_fx->dm().Tabarticoli->applyFilter("[Id]='999'");
        runWindow([&](TarticoliForm *w) {
            QVERIFY(activate(w));
            if (article == 0) {
                // The window switched the filter off; an empty list then.
                QTest::mouseClick(child<QRadioButton>(w, "conContrattoRadio"), Qt::LeftButton);
                // No article with a contract has supplier 1, so nothing is listed.
                typeInBox(w, "filtroFornitore", "ALFA FORNITURE");
                QCOMPARE(listed(w), QStringList());
                click(w, "modificaArticoloButton");
                QCOMPARE(page(w), QString("listPage"));
                // "Elimina" on an empty list must raise no question; the empty message list
                // checked below confirms it.
                click(w, "eliminaButton");
            } else {
                QVERIFY(m_fx->dm().Tabarticoli->locate("Id", article));
                click(w, "modificaArticoloButton");
                QCOMPARE(page(w), QString("editPage"));
                QVERIFY(m_fx->dm().Tabarticoli->isEditing());
                QCOMPARE(w->serialLayout(), serial);
                QCOMPARE(child<QWidget>(w, "ownerGroup")->isVisible(), serial);
                QCOMPARE(focusName(w), QString(serial ? "tipoMisuratore" : "descrizione"));
                QVERIFY(!child<QWidget>(w, "owner")->isEnabled());
                click(w, "annullaButton");
            }
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
    }

    // "Elimina": a serial number named by a contract line, a movement or a
    // movement line keeps the article, whatever filter the other windows
    // left on their tables; an article without one goes.
    void deleteChecks_data()
    {
        QTest::addColumn<int>("article");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("said");
        // Every row starts with the same question. A No answer ends there without any further
        // message.
        const QString q = TarticoliForm::kDeleteQuestion;
        QTest::newRow("contract line hidden by a filter")
            << 3 << "contract" << true << QStringList{"question:" + q, "warning:" + TarticoliForm::kUsedInContract};
        QTest::newRow("movement") << 3 << "movement" << true
                                  << QStringList{"question:" + q, "warning:" + TarticoliForm::kUsedInMovement};
        QTest::newRow("movement line")
            << 3 << "line" << true << QStringList{"question:" + q, "warning:" + TarticoliForm::kUsedInMovementLine};
        // With all three references present, only the contract is reported, so the contract is
        // checked first.
        QTest::newRow("contract first of all")
            << 3 << "all" << true << QStringList{"question:" + q, "warning:" + TarticoliForm::kUsedInContract};
        QTest::newRow("unused meter") << 3 << "" << true
                                      << QStringList{"question:" + q, "information:" + TarticoliForm::kDeleted};
        // Rows with an empty or missing serial number must not count as references to an article
        // that has none.
        QTest::newRow("simple article beside movements without serial number")
            << 1 << "unnumbered" << true << QStringList{"question:" + q, "information:" + TarticoliForm::kDeleted};
        QTest::newRow("answered No") << 3 << "" << false << QStringList{"question:" + q};
    }
    void deleteChecks()
    {
        QFETCH(int, article);
        QFETCH(QString, reference);
        QFETCH(bool, yes);
        QFETCH(QStringList, said);
        // MAT000002 is article 3, and every reference row names this serial.
        const QString serial = "MAT000002";
        Tdm &dm = m_fx->dm();
        if (reference == "contract" || reference == "all") {
            m_fx->addRow("ele_contratti", {{"ID", 1}, {"ID_CLIENTE", 1}});
            m_fx->addRow("LINEE_CONTRATTI", {{"ID", 1}, {"ID_ELENCO", 1}, {"MATRICOLA", serial}});
            // Contract 2 names no serial. Filtering the contracts cursor onto it hides contract
            // 1's line from that window, yet deletion must still find that line.
            m_fx->addRow("ele_contratti", {{"ID", 2}, {"ID_CLIENTE", 2}});
            // The contracts window stands on another contract.
            dm.Tabcontratti->refresh();
            dm.Tabcontratti->applyFilter("[ID]='2'");
            dm.Tablcontratti->refresh();
        }
        if (reference == "movement" || reference == "all")
            m_fx->addRow("MOV", {{"Id", 1}, {"MATRICOLA_MS", serial}});
        if (reference == "line" || reference == "all")
            m_fx->addRow("Mov_articoli", {{"Id", 1}, {"Id_mov", 1}, {"Matricola", serial}});
        if (reference == "unnumbered") {
            m_fx->addRow("MOV", {{"Id", 1}, {"MATRICOLA_MS", ""}});
            m_fx->addRow("MOV", {{"Id", 2}});
            m_fx->addRow("Mov_articoli", {{"Id", 1}, {"Id_mov", 1}, {"Descrizione", "CARTA TERMICA"}});
            m_fx->addRow("LINEE_CONTRATTI", {{"ID", 1}, {"ID_ELENCO", 1}, {"MATRICOLA", ""}});
        }
        // The answer recorded for the question "Elimina" asks.
        m_messages.answer(yes);
        // The article goes exactly when the last expected message is the "deleted" information.
        const bool goes = said.last().startsWith("information:");
        runWindow([&](TarticoliForm *w) {
            QVERIFY(dm.Tabarticoli->locate("Id", article));
            // Cleared after opening, so only the messages raised by "Elimina" are compared.
            m_messages.clear();
            click(w, "eliminaButton");
            QStringList seen;
            for (const auto &e : m_messages.entries())
                seen << e.kind + ":" + e.text;
            QCOMPARE(seen, said);
            // The grid drops the row as soon as it is deleted.
            QCOMPARE(listed(w).size(), kAll.size() - (goes ? 1 : 0));
            click(w, "chiudiButton");
        });
        QCOMPARE(stored(article, "Id").toString() == "absent", goes);
        QCOMPARE(m_fx->storedCount("articoli"), kAll.size() - (goes ? 1 : 0));
    }

    // Search as typed (prefix) and "Trova" (exact), on the chosen field.
    void search_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<int>("found");
        // The prefix search ignores case: "mat000003" finds MAT000003, which is id 4.
        QTest::newRow("serial prefix") << "Matricola" << "mat000003" << false << 4;
        QTest::newRow("serial exact") << "Matricola" << "MAT000004" << true << 5;
        // An exact search with only a prefix finds nothing, and the cursor stays on article 3.
        QTest::newRow("serial exact, a prefix only") << "Matricola" << "MAT00000" << true << 0;
        QTest::newRow("description prefix") << "descrizione" << "CARTA" << false << 1;
        QTest::newRow("barcode exact") << "barcode" << "8001234567890" << true << 1;
        QTest::newRow("nothing matches") << "Matricola" << "ZZZ" << false << 0;
    }
    void search()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, exact);
        QFETCH(int, found);
        runWindow([&](TarticoliForm *w) {
            Cursor *articles = m_fx->dm().Tabarticoli;
            // Starting on article 3 shows whether a search moved the cursor. A found value of 0
            // means it must not move.
            QVERIFY(articles->locate("Id", 3));
            child<QComboBox>(w, "searchField")->setCurrentText(field);
            auto *text = child<QLineEdit>(w, "searchText");
            if (exact) {
                // Put there at once, so that no search as typed runs first.
                const QSignalBlocker quiet(text);
                text->setText(typed);
                click(w, "findButton");
            } else {
                text->setFocus();
                // Keys are typed one by one, so the search as typed runs on each prefix.
                QTest::keyClicks(text, typed);
            }
            QCOMPARE(articles->fieldByName("Id")->asInteger(), found ? found : 3);
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
    }

    // The menu's windows open over this one; the meter models and suppliers
    // come back into the panel's lists, the clients do not.
    void settingsMenu_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("refilled");
        QTest::newRow("tipi di misuratori") << "actionTipiMisuratori" << "TmisuratoriForm" << "ms"
                                            << "filtroTipoMisuratore" << true;
        QTest::newRow("Elenco Fornitori") << "actionElencoFornitori" << "TfornitoriForm" << "fornitori"
                                          << "filtroFornitore" << true;
        QTest::newRow("Elenco Esercizi") << "actionElencoEsercizi" << "TesercizioForm" << "esercizio"
                                         << "filtroRagioneSociale" << false;
    }
    void settingsMenu()
    {
        QFETCH(QString, action);
        QFETCH(QString, windowClass);
        QFETCH(QString, table);
        QFETCH(QString, box);
        QFETCH(bool, refilled);
        Tdm &dm = m_fx->dm();
        runWindow([&](TarticoliForm *w) {
            auto *list = child<QComboBox>(w, box.toLatin1().constData());
            const int before = list->count();
            bool over = false;
            ModalAction::whenShown(
                [&](QWidget *opened) {
                    // The window opened from the menu must have this window as its parent.
                    over = opened->parentWidget() == w;
                    // A row added meanwhile, as the window would add it.
                    const QString name = table == "ms" ? "Denominazione_ms" : "Ragione_sociale";
                    m_fx->addRow(table, {{name, "NUOVO NOME"}});
                    // Refreshed so the shared cursors already hold the new row when the opened
                    // window closes.
                    for (Cursor *c : {dm.Tabms, dm.Tabforn2, dm.Tabesercizio})
                        c->refresh();
                    QVERIFY(ModalAction::clickButton(opened, "chiudiButton"));
                },
                windowClass.toLatin1().constData());
            child<QAction>(w, action.toLatin1().constData())->trigger();
            QVERIFY(over);
            // The models and suppliers boxes gain the new name once the window closes. The clients
            // box keeps its count.
            QCOMPARE(list->count(), before + (refilled ? 1 : 0));
            QCOMPARE(list->findText("NUOVO NOME") >= 0, refilled);
            if (table == "ms") {
                // The edit page's model box lists it as well.
                QVERIFY(child<QComboBox>(w, "tipoMisuratore")->findText("NUOVO NOME") >= 0);
            }
            click(w, "chiudiButton");
        });
    }

    // "Stampa" shows the article list in the preview, which offers its PDF copy.
    void stampaShowsThePreview()
    {
        int pages = -1;
        bool hasSave = false;
        runWindow([&](TarticoliForm *w) {
            ModalAction::whenShown(
                [&](QWidget *modal) {
                    // updatePreview lays the pages out now, so pageCount gives a real figure: the
                    // five articles fit on one page.
                    if (auto *preview = modal->findChild<QPrintPreviewWidget *>()) {
                        preview->updatePreview();
                        pages = preview->pageCount();
                    }
                    // The save action is looked up by its object name among the preview dialog's
                    // children.
                    hasSave = modal->findChild<QAction *>("actionSavePdf") != nullptr;
                    // reject closes the preview without printing, which ends the modal call that
                    // "Stampa" started.
                    static_cast<QDialog *>(modal)->reject();
                },
                "QPrintPreviewDialog");
            click(w, "stampaButton");
            click(w, "chiudiButton");
        });
        QCOMPARE(pages, 1);
        QVERIFY(hasSave);
    }
};

CS_UI_TEST_MAIN(TestTarticoliForm)
#include "tst_tarticoliform.moc"
