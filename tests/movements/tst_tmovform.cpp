/*
 * Drives the movement register window TMOVForm with Qt Test, against a fresh MovementFixture
 * database built for each test. Each test seeds rows, opens the window in one mode through run(),
 * and works it by object name through its list pages, its entry page and its verification page. It
 * then checks the stored rows, the ids left on the shared Tabmov cursor, the filter line and the
 * messages recorded by RecordingMessages. init pins TMOVForm::today to 14 March 2006 and points
 * TMOVForm::lastFilterText at a member, so dates and filter texts are fixed and can be checked.
 * cleanup undoes this in reverse order.
 */
#include "MovementFixture.h"
#include "RecordingMessages.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "documents/EInvoice.h"
#include "documents/Invoicing.h"
#include "movements/MovListPage.h"
#include "movements/TMOVForm.h"
#include "store/Archive.h"
#include "ui/DbComboBox.h"
#include "ui/DbDateEdit.h"
#include "ui/DbGrid.h"
#include "ui/DbLookupCombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>

using namespace store;
using namespace WindowDriver;

namespace {
// Every default date and every day filter in these tests comes from this value, for example the
// "14/03/2006" passed to movements::startFilter.
const QDate kToday(2006, 3, 14);
// The one warning that each failed client check on the verification page shares: unknown client,
// and empty VAT number, municipality, province or address.
const QString kClientData = QStringLiteral("Inserire correttamente i dati dell\"Esercizio.");
// What the user reads when the meter a cancelled sale took is not among the articles.
const QString kNotInArticles =
    QStringLiteral("Il misuratore con matricola \"%1\" non è tra gli articoli: non è stato rimesso in magazzino.");

// Shorthand for WindowDriver::child: finds the widget of type T with object name `name` under
// `root`.
template<class T>
T *in(QWidget *root, const char *name)
{
    return child<T>(root, name);
}

// Chooses an item of a drop-down as a click on it would.
void choose(QComboBox *box, const QString &text)
{
    // findText gives -1 for a text that is not in the list, so the QVERIFY2 failure names the text
    // that was not found.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt raises only for user choices.
    // Emitting it runs the handlers a real click would.
    emit box->activated(index);
}

// Both page lookups search the whole form by object name. They return null if no such child
// exists.
QWidget *entryPage(TMOVForm *w)
{
    return w->findChild<QWidget *>(QStringLiteral("entryPage"));
}
QWidget *verificationPage(TMOVForm *w)
{
    return w->findChild<QWidget *>(QStringLiteral("verificationPage"));
}
} // namespace

// Test class for TMOVForm. It owns a message recorder, the message-service scope that routes the
// form's messages to it, a per-test fixture, and the string that receives the last applied filter
// text.
class TestTMOVForm : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    // Made in init and dropped in cleanup after the fixture, so the form's messages reach
    // m_messages for the whole test.
    std::unique_ptr<ScopedMessageService> m_scope;
    // Rebuilt in init, so no test sees another test's rows.
    std::unique_ptr<MovementFixture> m_fx;
    // TMOVForm writes the applied filter text here through TMOVForm::lastFilterText while init has
    // the pointer set.
    QString m_lastFilter;

    // Runs the register in a mode (nullptr: whole register); `action` drives it.
    void run(TMOVForm::Mode mode, const std::function<void(TMOVForm *)> &action)
    {
        // showTMOVForm gets no parent and options holding only the mode. The second lambda runs
        // while the window is shown.
        WindowDriver::runWindow<TMOVForm>([mode] { return showTMOVForm(nullptr, {mode}); },
                                          [&](TMOVForm *w) {
                                              action(w);
                                              // Closes a window the test left open. It cancels
                                              // whichever edit is in progress (entry first, then
                                              // verification) and then closes, because a window in
                                              // mid-edit does not allow closing (see closeGuards).
                                              if (w->isVisible() && !w->isCloseAllowed()) {
                                                  if (w->currentPage() == entryPage(w))
                                                      w->annulla();
                                                  if (w->currentPage() == verificationPage(w))
                                                      w->annullaAe();
                                                  w->chiudi();
                                              }
                                          });
    }

    // Collects the Id of every row the shared Tabmov cursor currently shows, under whatever filter
    // the form applied. The cursor is left at eof.
    QList<int> shownIds()
    {
        QList<int> ids;
        Cursor *mov = m_fx->dm().Tabmov;
        mov->first();
        while (!mov->eof()) {
            ids << mov->fieldByName("Id")->asInteger();
            mov->next();
        }
        // Sorted so that the comparisons do not depend on the cursor's row order.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Texts recorded for one message kind, such as "warning", "information", "question" or
    // "error", in the order they came.
    QStringList seen(const QString &kind) const { return m_messages.textsOf(kind); }

    // A sale whose meter came from stock: the article SN1 is taken by it.
    void addSaleFromStock(int id)
    {
        // Article 40 with serial SN1 is given to client Alfa and marked not in stock, as a sale
        // from stock leaves it.
        m_fx->addRow("articoli", {{"Id", 40}, {"Matricola", "SN1"}, {"Descrizione", "NETTUNA 200"},
                                  {"Id_esercizio", MovementFixture::kAlfa}, {"Giacenza_sn", false},
                                  {"Piva", "01234567890"}, {"Comune", "ROMA"}});
        // Sale `id` carries SN1 taken from stock, with the fixture's meter model.
        m_fx->addMovement(id, MovementFixture::kVendita, kToday,
                          {{"MATRICOLA_MS", "SN1"}, {"Dal_magazzino_sn", true}, {"ID_MS", MovementFixture::kModel}});
        m_fx->addRow("misurazioni", {{"ID_MISURAZIONI", 70}, {"Id_mov", id}, {"ID_ESERCIZIO", MovementFixture::kAlfa},
                                     {"ID_MS", MovementFixture::kModel}, {"ID_TECNICO", MovementFixture::kRossi}});
        m_fx->addRow("Mov_articoli", {{"Id", 80}, {"Id_mov", id}, {"Descrizione", "ROTOLO"}, {"Qta", 3}});
        // Reloads the fixture's cursors so the form sees the new rows.
        m_fx->refreshAll();
    }

    // What stock says of the article SN1.
    struct Stock
    {
        // Id_esercizio, Giacenza_sn and Piva of article SN1, read back from storage.
        QVariant client, inStock, piva;
    };
    Stock stock()
    {
        // Each value is read from the stored articoli row whose Matricola is SN1.
        return {m_fx->stored("articoli", "Matricola", "SN1", "Id_esercizio"),
                m_fx->stored("articoli", "Matricola", "SN1", "Giacenza_sn"),
                m_fx->stored("articoli", "Matricola", "SN1", "Piva")};
    }

    // The entry of a new sale takes SN1 from stock, as "Seleziona articolo" does.
    void takeSN1(TMOVForm *)
    {
        // Writes onto the movement being entered, so a new entry must already be open (after
        // "nuovoButton").
        Cursor *mov = m_fx->dm().Tabmov;
        mov->fieldByName("MATRICOLA_MS")->setValue("SN1");
        mov->fieldByName("Dal_magazzino_sn")->setAsBoolean(true);
        // The article goes through its own cursor and is posted at once. It then holds the same
        // state as in addSaleFromStock: client Alfa, not in stock, VAT number set.
        Cursor art;
        art.setFolder(m_fx->folder());
        art.setTableName("articoli");
        art.open();
        QVERIFY(art.locate("Matricola", "SN1"));
        art.edit();
        art.fieldByName("Id_esercizio")->setValue(MovementFixture::kAlfa);
        art.fieldByName("Giacenza_sn")->setAsBoolean(false);
        art.fieldByName("Piva")->setValue("01234567890");
        art.post();
    }

private slots:
    // Clears the messages, then installs the recorder, builds the fixture and fixes today's date
    // and the filter sink before any window opens.
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<MovementFixture>();
        TMOVForm::today = [] { return kToday; };
        m_lastFilter.clear();
        TMOVForm::lastFilterText = &m_lastFilter;
    }
    void cleanup()
    {
        // The fixture goes first, then the message scope. The filter pointer is nulled so that no
        // later form writes into this test's string.
        m_fx.reset();
        m_scope.reset();
        TMOVForm::lastFilterText = nullptr;
    }

    // --- list pages ---------------------------------------------------------

    void filterThroughThePanel_data()
    {
        // Columns: the list page's object name, the four date boxes in the order dataDal, dataAl,
        // appDal, appAl, the client, technician and kind texts, the name of the evasion radio
        // button, whether "Pulisci" is pressed first, the expected filter text, and the ids that
        // must be shown.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("technician");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("evasion");
        QTest::addColumn<bool>("pulisciFirst");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QList<int>>("shown");
        const QStringList march{"01/03/2006", "31/03/2006", "01/03/2006", "31/03/2006"};
        // Every condition set at once. Client ALFA SRL becomes id 12, technician ROSSI MARIO 12
        // becomes id 3 and VENDITA becomes kind 2. Only movement 1 passes all of them: a sale of 2
        // March, appointment on 20 March, Rossi, not done.
        QTest::newRow("the full example")
            << "generalPage" << march << "ALFA SRL" << "ROSSI MARIO 12" << "VENDITA" << "evasioniNonEvasi" << false
            << "([data]>='01/03/2006') and ([data]<='31/03/2006') and([data_app]>='01/03/2006') and "
               "([data_app]<='31/03/2006') and([id_esercizio]='12') and([id_tecnico]='3') and([id_tipomov]='2') "
               "and([evasa_sn]='false')"
            << QList<int>{1};
        // Only the appointment range is given. Movement 1 (appointment 20/3) and movement 3
        // (appointment 1/3, at the inclusive lower bound) match; 2 and 4 have no appointment.
        QTest::newRow("appointment dates alone")
            << "generalPage" << QStringList{"", "", "01/03/2006", "31/03/2006"} << "" << "" << "" << "evasioniTutti"
            << false << "([data_app]>='01/03/2006') and ([data_app]<='31/03/2006')" << QList<int>{1, 3};
        // A date range with only one of its two boxes filled adds no condition, so the filter is
        // empty and all four movements show.
        QTest::newRow("one box of a group") << "generalPage" << QStringList{"01/03/2006", "", "", ""} << "" << ""
                                            << "" << "evasioniTutti" << false << "" << QList<int>{1, 2, 3, 4};
        // Movement 2 is the only one with Evasa_sn set.
        QTest::newRow("Evasi alone") << "generalPage" << QStringList{"", "", "", ""} << "" << "" << ""
                                     << "evasioniEvasi" << false << "([evasa_sn]='true')" << QList<int>{2};
        // "Pulisci" clears what was typed on the sales page, so "Filtra" keeps only that page's
        // own kind condition and shows the two sales, 1 and 4.
        QTest::newRow("Pulisci then Filtra on the sales page")
            << "salesPage" << march << "BETA SNC" << "" << "" << "evasioniEvasi" << true << "([id_tipomov]='2')"
            << QList<int>{1, 4};
        // A client text that matches no client gives the empty range id >= 1 and id <= 0, so no
        // row is shown and no warning is raised.
        QTest::newRow("a client matching no row")
            << "generalPage" << QStringList{"", "", "", ""} << "ALFA" << "" << "" << "evasioniTutti" << false
            << "([id_esercizio]>='1') and ([id_esercizio]<='0')" << QList<int>{};
    }
    void filterThroughThePanel()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, dates);
        QFETCH(QString, client);
        QFETCH(QString, technician);
        QFETCH(QString, kind);
        QFETCH(QString, evasion);
        QFETCH(bool, pulisciFirst);
        QFETCH(QString, expected);
        QFETCH(QList<int>, shown);
        // The seeds below: a sale in March with an appointment, a done intervention, a repair with
        // an appointment on 1/3, and an older sale of client Beta.
        const int T = MovementFixture::kRossi;
        m_fx->addMovement(1, MovementFixture::kVendita, QDate(2006, 3, 2),
                          {{"Data_app", QDate(2006, 3, 20)}, {"ID_TECNICO", T}});
        m_fx->addMovement(2, MovementFixture::kIntervento, QDate(2006, 2, 2), {{"Evasa_sn", true}});
        m_fx->addMovement(3, MovementFixture::kRiparazione, QDate(2006, 2, 3), {{"Data_app", QDate(2006, 3, 1)}});
        m_fx->addMovement(4, MovementFixture::kVendita, QDate(2005, 12, 1), {{"ID_ESERCIZIO", MovementFixture::kBeta}});
        m_fx->refreshAll();
        QList<int> ids;
        QString top;
        // The window opens on the sales page. Rows that name the general page switch to it first.
        run(TMOVForm::Mode::Sales, [&](TMOVForm *w) {
            auto *p = in<MovListPage>(w, qPrintable(page));
            if (p != w->modePage())
                w->showPage(p);
            const char *boxes[] = {"dataDal", "dataAl", "appDal", "appAl"};
            for (int i = 0; i < 4; ++i)
                in<QLineEdit>(p, boxes[i])->setText(dates[i]);
            in<QComboBox>(p, "esercizio")->setEditText(client);
            in<QComboBox>(p, "tecnico")->setEditText(technician);
            // A kind page fixes the kind itself, so its kind box is filled only on the general
            // page.
            if (!p->isKindPage())
                in<QComboBox>(p, "tipoMovimento")->setEditText(kind);
            in<QRadioButton>(p, qPrintable(evasion))->setChecked(true);
            if (pulisciFirst) {
                // After "Pulisci" the top line still shows the starting filter for today and kind
                // 2. The new filter applies only on "Filtra".
                click(p, "pulisciButton");
                // The filter in force waits for "Filtra".
                QCOMPARE(w->topLine(), movements::startFilter("14/03/2006", "2"));
            }
            click(p, "filtraButton");
            top = w->topLine();
            ids = shownIds();
        });
        // The applied filter must reach both the filter sink and the window's top line, with no
        // warning on the way.
        QCOMPARE(m_lastFilter, expected);
        QCOMPARE(top, expected);
        QCOMPARE(ids, shown);
        QVERIFY(seen("warning").isEmpty());
    }

    // "01/0" is an incomplete date while the other box is valid, so the filter is built but then
    // rejected. The list falls back to every row and the top line is left empty.
    void aRejectedFilterShowsEverything()
    {
        m_fx->addMovement(1, MovementFixture::kVendita, kToday);
        m_fx->addMovement(2, MovementFixture::kVendita, QDate(2006, 1, 1));
        m_fx->refreshAll();
        QList<int> ids;
        QString top;
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            MovListPage *p = w->generalPage();
            in<QLineEdit>(p, "dataDal")->setText("01/0");
            in<QLineEdit>(p, "dataAl")->setText("31/03/2006");
            click(p, "filtraButton");
            top = w->topLine();
            ids = shownIds();
        });
        // The warning begins with these 19 characters, the opening parenthesis included, and ends
        // with the rejected filter text itself.
        QCOMPARE(seen("warning").value(0).left(19), QStringLiteral("Filtro incorretto.("));
        QVERIFY(seen("warning").value(0).endsWith(m_lastFilter));
        QCOMPARE(top, QString());
        QCOMPARE(ids, (QList<int>{1, 2}));
    }

    // On opening, each mode shows movements entered today or with an appointment today, limited to
    // its kind on a kind page. "Tutti" drops the day condition and keeps only the kind, or nothing
    // at all on the general page.
    void openingModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<QString>("tuttiTop");
        QTest::addColumn<QList<int>>("tuttiShown");
        const QString day = "[data]='14/03/2006' or [data_app]='14/03/2006'";
        // Whole register: movement 1 (entered today), 2 (appointment today) and 5 (sale entered
        // today). With "Tutti" all five show.
        QTest::newRow("whole register") << "" << "generalPage"
                                        << "Elenco dei movimenti: vendite interventi e riparazioni" << day
                                        << QList<int>{1, 2, 5} << "" << QList<int>{1, 2, 3, 4, 5};
        // Kind 5: only movement 1 is of today. "Tutti" adds movement 3.
        QTest::newRow("interventions") << "interventions" << "interventionsPage" << "Elenco INTERVENTI"
                                       << "(" + day + ") and ([id_tipomov]='5')" << QList<int>{1}
                                       << "[Id_tipomov]='5'" << QList<int>{1, 3};
        // Kind 9: movement 2 through its appointment. "Tutti" adds the repair of a year earlier,
        // 4.
        QTest::newRow("repairs") << "repairs" << "repairsPage" << "Elenco Riparazioni"
                                 << "(" + day + ") and ([id_tipomov]='9')" << QList<int>{2} << "[Id_tipomov]='9'"
                                 << QList<int>{2, 4};
        // Kind 2: only sale 5 exists, so "Tutti" shows the same row.
        QTest::newRow("sales") << "sales" << "salesPage" << "Elenco VENDITE"
                               << "(" + day + ") and ([id_tipomov]='2')" << QList<int>{5} << "[Id_tipomov]='2'"
                               << QList<int>{5};
    }
    void openingModes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, page);
        QFETCH(QString, caption);
        QFETCH(QString, top);
        QFETCH(QList<int>, shown);
        QFETCH(QString, tuttiTop);
        QFETCH(QList<int>, tuttiShown);
        // Entered today; an older one with an appointment today; older ones.
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        // Movement 3 was entered the day before with an appointment the day after, so it is not
        // part of today. Movement 4 is exactly one year old.
        m_fx->addMovement(2, MovementFixture::kRiparazione, QDate(2006, 1, 5), {{"Data_app", kToday}});
        m_fx->addMovement(3, MovementFixture::kIntervento, QDate(2006, 3, 13), {{"Data_app", QDate(2006, 3, 15)}});
        m_fx->addMovement(4, MovementFixture::kRiparazione, QDate(2005, 3, 14));
        m_fx->addMovement(5, MovementFixture::kVendita, kToday);
        m_fx->refreshAll();
        // An empty mode string means the whole register.
        const TMOVForm::Mode flag = mode == "interventions" ? TMOVForm::Mode::Interventions
            : mode == "repairs"              ? TMOVForm::Mode::Repairs
            : mode == "sales"                ? TMOVForm::Mode::Sales
                                             : TMOVForm::Mode::WholeRegister;
        run(flag, [&](TMOVForm *w) {
            // WindowDriver::page gives the object name of the page now shown.
            QCOMPARE(WindowDriver::page(w), page);
            QCOMPARE(w->windowTitle(), caption);
            QCOMPARE(w->topLine(), top);
            QCOMPARE(shownIds(), shown);
            // Each mode's own list page has its own "Tutti" button.
            click(w->modePage(), "tuttiButton");
            QCOMPARE(w->topLine(), tuttiTop);
            QCOMPARE(shownIds(), tuttiShown);
        });
        // The filter stays on the shared cursor after the window closed.
        QCOMPARE(m_fx->dm().Tabmov->filtered(), !tuttiTop.isEmpty());
    }

    // Expected colours: red while not done (false or never set), blue only when done, to invoice
    // and invoiced together, green for any other done movement.
    void rowColours_data()
    {
        QTest::addColumn<QVariant>("evasa");
        QTest::addColumn<QVariant>("daFatt");
        QTest::addColumn<QVariant>("fatt");
        QTest::addColumn<QColor>("colour");
        const QColor red(0xFF, 0, 0), green(0, 0x80, 0), blue(0, 0, 0xFF);
        QTest::newRow("not done") << QVariant(false) << QVariant(true) << QVariant(true) << red;
        QTest::newRow("never marked") << QVariant() << QVariant() << QVariant() << red;
        QTest::newRow("done") << QVariant(true) << QVariant(false) << QVariant(false) << green;
        QTest::newRow("done, to invoice, not invoiced") << QVariant(true) << QVariant(true) << QVariant(false) << green;
        QTest::newRow("done, invoiced, not to invoice") << QVariant(true) << QVariant(false) << QVariant(true) << green;
        QTest::newRow("done, to invoice, invoiced") << QVariant(true) << QVariant(true) << QVariant(true) << blue;
    }
    void rowColours()
    {
        QFETCH(QVariant, evasa);
        QFETCH(QVariant, daFatt);
        QFETCH(QVariant, fatt);
        QFETCH(QColor, colour);
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday,
                          {{"Evasa_sn", evasa}, {"Da_fatt_sn", daFatt}, {"Fatt_sn", fatt}});
        m_fx->refreshAll();
        QColor shown;
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            // The movement is the only row of the general page's grid, so row 0 is it.
            ui::DbGrid *grid = w->generalPage()->grid();
            // Every cell of the line, the first and the last column alike.
            const QVariant first = grid->model()->index(0, 0).data(Qt::ForegroundRole);
            const QVariant last = grid->model()->index(0, grid->model()->columnCount() - 1).data(Qt::ForegroundRole);
            // The text colour comes from the foreground brush the model gives for the cell.
            shown = first.value<QBrush>().color();
            QCOMPARE(last.value<QBrush>().color(), shown);
        });
        QCOMPARE(shown, colour);
    }

    // closeRefused is tried with both values of its flag on the list and again with the entry page
    // open. Each refusal records one information message: kOnOther twice, then kOnEdit twice.
    // After the entry is cancelled, "chiudiButton" closes the window.
    void closeGuards()
    {
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            QVERIFY(closeRefused(w, true));
            QVERIFY(closeRefused(w, false));
            click(w->generalPage(), "nuovoButton");
            QVERIFY(closeRefused(w, false));
            QVERIFY(closeRefused(w, true));
            click(entryPage(w), "annullaButton");
            click(w->generalPage(), "chiudiButton");
            QVERIFY(!w->isVisible());
        });
        QCOMPARE(seen("information"), (QStringList{kOnOther, kOnOther, kOnEdit, kOnEdit}));
    }

    // --- entry -------------------------------------------------------------

    void newMovementOfAKindPage_data()
    {
        // Each kind page and the movement kind its new entries must take.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("kind");
        QTest::newRow("repairs") << "repairs" << int(MovementFixture::kRiparazione);
        QTest::newRow("sales") << "sales" << int(MovementFixture::kVendita);
        QTest::newRow("interventions") << "interventions" << int(MovementFixture::kIntervento);
    }
    void newMovementOfAKindPage()
    {
        QFETCH(QString, mode);
        QFETCH(int, kind);
        // Any mode other than repairs or sales maps to interventions here.
        const TMOVForm::Mode flag = mode == "repairs" ? TMOVForm::Mode::Repairs
            : mode == "sales"          ? TMOVForm::Mode::Sales
                                       : TMOVForm::Mode::Interventions;
        run(flag, [&](TMOVForm *w) {
            // The kind combo is locked to the page's kind and the date starts at today.
            click(w->modePage(), "nuovoButton");
            QWidget *entry = entryPage(w);
            QCOMPARE(WindowDriver::page(w), QStringLiteral("entryPage"));
            auto *type = in<ui::DbLookupCombo>(entry, "tipoMovimento");
            QVERIFY(!type->isEnabled());
            QCOMPARE(type->currentData().toInt(), kind);
            QCOMPARE(in<QLineEdit>(entry, "data")->text(), QStringLiteral("14/03/2006"));
            // With nothing but the client the movement is saved.
            click(entry, "okButton");
            // OK without a client only informs and stays on the entry page. Once a client is
            // chosen, OK saves and returns to the mode's list page.
            QCOMPARE(seen("information"), QStringList{"Inserire prima la Ditta"});
            QCOMPARE(WindowDriver::page(w), QStringLiteral("entryPage"));
            choose(in<ui::DbLookupCombo>(entry, "ragioneSociale"), "BETA SNC");
            click(entry, "okButton");
            QCOMPARE(WindowDriver::page(w), w->modePage()->objectName());
        });
        QCOMPARE(m_fx->storedCount("MOV"), 1);
        Cursor *mov = m_fx->dm().Tabmov;
        // The kind page's filter stays on the shared cursor after closing (see openingModes), so
        // it is lifted before the saved row is read.
        mov->setFiltered(false);
        mov->first();
        QCOMPARE(mov->fieldByName("Id_tipomov")->asInteger(), kind);
        QCOMPARE(mov->fieldByName("ID_ESERCIZIO")->asInteger(), int(MovementFixture::kBeta));
        QCOMPARE(mov->fieldByName("Data")->value().toDate(), kToday);
        // A movement entered by hand is not marked as taken from stock.
        QCOMPARE(mov->fieldByName("Dal_magazzino_sn")->asBoolean(), false);
    }

    // With the RIPARAZIONE kind deleted, the repairs page lists nothing, not even movement 1,
    // whose kind is null. "Nuovo" raises one warning naming the kind in quotes, opens no entry and
    // stores nothing.
    void aMissingKindStopsTheNewMovement()
    {
        Cursor kinds;
        kinds.setFolder(m_fx->folder());
        kinds.setTableName("tipo_mov");
        kinds.open();
        QVERIFY(kinds.locate("Descrizione", "RIPARAZIONE"));
        kinds.deleteRow();
        // Kind 0 is passed and then overridden with a null Id_tipomov.
        m_fx->addMovement(1, 0, kToday, {{"Id_tipomov", QVariant()}});
        m_fx->refreshAll();
        run(TMOVForm::Mode::Repairs, [&](TMOVForm *w) {
            // Neither another kind's movements nor those without a kind.
            QCOMPARE(shownIds(), QList<int>());
            click(w->modePage(), "tuttiButton");
            QCOMPARE(shownIds(), QList<int>());
            click(w->modePage(), "nuovoButton");
            QCOMPARE(WindowDriver::page(w), QStringLiteral("repairsPage"));
            QVERIFY(!m_fx->dm().Tabmov->isEditing());
        });
        QCOMPARE(seen("warning").size(), 1);
        QVERIFY(seen("warning").first().contains("\"RIPARAZIONE\""));
        QCOMPARE(m_fx->storedCount("MOV"), 1);
    }

    // From the entry of movement 1, each search button opens a register window of the given class,
    // positioned on the movement's client or technician in the named cursor.
    void searchButtonsOpenTheRegisters_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<int>("positioned");
        QTest::newRow("cerca/nuovo") << "cercaNuovoButton" << "TesercizioForm" << "Tabesercizio" << "Id_esercizio"
                                     << int(MovementFixture::kBeta);
        QTest::newRow("cerca") << "cercaTecnicoButton" << "TtecnicoForm" << "Tabtecnico" << "Id_tecnico"
                               << int(MovementFixture::kBianchi);
    }
    void searchButtonsOpenTheRegisters()
    {
        QFETCH(QString, button);
        QFETCH(QString, window);
        QFETCH(QString, cursor);
        QFETCH(QString, keyField);
        QFETCH(int, positioned);
        m_fx->addMovement(1, MovementFixture::kVendita, kToday,
                          {{"ID_ESERCIZIO", MovementFixture::kBeta}, {"ID_TECNICO", MovementFixture::kBianchi}});
        m_fx->refreshAll();
        QString opened;
        int current = 0;
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            click(w->generalPage(), "modificaButton");
            // Set up before the click that opens the modal window. It records the class and the
            // cursor's key while that window is open, then closes it with its own button.
            ModalAction::whenShown([&](QWidget *modal) {
                opened = QString::fromLatin1(modal->metaObject()->className());
                current = m_fx->dm().cursor(cursor)->fieldByName(keyField)->asInteger();
                QVERIFY(ModalAction::clickButton(modal, "chiudiButton"));
            });
            click(entryPage(w), qPrintable(button));
            // Closing the register returns to the same entry page, which run then cancels.
            QCOMPARE(WindowDriver::page(w), QStringLiteral("entryPage"));
        });
        QCOMPARE(opened, window);
        QCOMPARE(current, positioned);
    }

    // With no movements, modify, modify-record, delete-record and delete each refuse with a
    // message and stay on the list page, for both the general page and a kind page.
    void editRefusesAnEmptyList_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("general") << "";
        QTest::newRow("interventions") << "interventions";
    }
    void editRefusesAnEmptyList()
    {
        QFETCH(QString, mode);
        run(mode.isEmpty() ? TMOVForm::Mode::WholeRegister : TMOVForm::Mode::Interventions, [&](TMOVForm *w) {
            click(w->modePage(), "modificaButton");
            QCOMPARE(WindowDriver::page(w), w->modePage()->objectName());
            click(w->modePage(), "modificaAeButton");
            click(w->modePage(), "eliminaAeButton");
            click(w->modePage(), "eliminaButton");
        });
        // Four messages, in the same order as the four clicks.
        QCOMPARE(m_messages.texts(), (QStringList{"nulla da modificare", "nulla da modificare", "Nulla da eliminare",
                                                  "Nulla da eliminare"}));
    }

    // The client's order reference: typed in its own box, kept with the
    // movement, shown again when it is reopened, and carried into the
    // electronic invoice made from the movement.
    void clientOrderReference_data()
    {
        // The second row shows the stored field keeping 20 characters: 24 typed,
        // "ORDINE-2026-00012345" kept.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("an order") << "ORD-2026/15" << "ORD-2026/15";
        QTest::newRow("longer than the field") << "ORDINE-2026-000123456789" << "ORDINE-2026-00012345";
        QTest::newRow("none") << "" << "";
    }
    // A new repair for ALFA SRL is saved with the typed reference. The test then checks it on
    // reopening, and last in the e-invoice made from the movement.
    void clientOrderReference()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        run(TMOVForm::Mode::Repairs, [&](TMOVForm *w) {
            click(w->modePage(), "nuovoButton");
            QWidget *entry = entryPage(w);
            QCOMPARE(in<QLabel>(entry, "rifOrdineLabel")->text(), QStringLiteral("Rif. ordine cliente:"));
            QVERIFY(in<QLineEdit>(entry, "rifOrdine")->isEnabled());
            choose(in<ui::DbLookupCombo>(entry, "ragioneSociale"), "ALFA SRL");
            type(entry, "rifOrdine", typed);
            click(entry, "okButton");
            QCOMPARE(WindowDriver::page(w), w->modePage()->objectName());
        });
        QCOMPARE(m_fx->storedCount("MOV"), 1);
        // The saved repair is the only MOV row, so the repair kind finds its id.
        const int movement = m_fx->stored("MOV", "Id_tipomov", int(MovementFixture::kRiparazione), "Id").toInt();
        QCOMPARE(m_fx->stored("MOV", "Id", movement, "Rif_ordine").toString(), kept);

        // Reopened, the box shows it; a change given up leaves it as it was,
        // a change confirmed replaces it.
        run(TMOVForm::Mode::Repairs, [&](TMOVForm *w) {
            // Each reopening positions the shared cursor on the movement before "modificaButton".
            QVERIFY(m_fx->dm().Tabmov->locate("Id", movement));
            click(w->modePage(), "modificaButton");
            QCOMPARE(in<QLineEdit>(entryPage(w), "rifOrdine")->text(), kept);
            type(entryPage(w), "rifOrdine", "ALTRO");
            click(entryPage(w), "annullaButton");
            QVERIFY(m_fx->dm().Tabmov->locate("Id", movement));
            click(w->modePage(), "modificaButton");
            QCOMPARE(in<QLineEdit>(entryPage(w), "rifOrdine")->text(), kept);
            // OK with no change must leave the stored value as it was.
            click(entryPage(w), "okButton");
        });
        QCOMPARE(m_fx->stored("MOV", "Id", movement, "Rif_ordine").toString(), kept);

        // Invoiced: the reference reaches the file's DatiOrdineAcquisto.
        m_fx->emptyTable("tipo_doc");
        m_fx->addRow("tipo_doc", {{"Id", 1}, {"Descrizione", "FATTURA"}, {"Tipo_fe", "TD01"}, {"Default", true}});
        {
            // The seller data are written to the first impostazioni row for the e-invoice.
            Cursor settings;
            settings.setFolder(m_fx->folder());
            settings.setTableName("impostazioni");
            settings.open();
            settings.first();
            settings.edit();
            const QVariantMap seller{{"Fe_denominazione", "CENTRO ASSISTENZA SRL"}, {"Fe_piva", m_fx->piva(1234567890)},
                                     {"Fe_indirizzo", "VIA DEI MILLE 12"}, {"Fe_cap", "20121"},
                                     {"Fe_comune", "MILANO"}, {"Fe_provincia", "MI"}, {"Fe_regime_fiscale", "RF01"}};
            for (auto it = seller.begin(); it != seller.end(); ++it)
                settings.fieldByName(it.key())->setValue(it.value());
            settings.post();
            // Marked to invoice and not yet invoiced, with a description, an amount and a VAT
            // rate, so that Invoicing picks the movement up.
            Cursor mov;
            mov.setFolder(m_fx->folder());
            mov.setTableName("MOV");
            mov.open();
            QVERIFY(mov.locate("Id", movement));
            mov.edit();
            mov.fieldByName("Da_fatt_sn")->setValue(true);
            mov.fieldByName("Fatt_sn")->setValue(false);
            mov.fieldByName("Da_fatt4")->setValue("RIPARAZIONE");
            mov.fieldByName("Imp_fatt")->setValue(50.0);
            mov.fieldByName("Iva_fatt")->setValue(22.0);
            mov.post();
        }
        m_fx->refreshAll();
        documents::Invoicing invoicing(m_fx->dm());
        invoicing.open();
        QVERIFY(invoicing.generate());
        // The id of the generated document is taken from Tabdoc's current row before keep().
        const int doc = m_fx->dm().Tabdoc->fieldByName("Id")->asInteger();
        invoicing.keep();
        QTemporaryDir out;
        // The XML is written into a temporary directory. If it fails, the listed problems become
        // the failure message.
        const auto outcome = documents::EInvoice(m_fx->folder()).write(doc, out.path());
        QVERIFY2(outcome.written(), qPrintable(outcome.problems.join('\n')));
        QFile file(outcome.file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(file.readAll());
        // An IdDocumento directly inside DatiOrdineAcquisto must hold the reference. When there is
        // no reference the block must be absent altogether.
        const auto order = QRegularExpression("<DatiOrdineAcquisto>\\s*<IdDocumento>([^<]*)</IdDocumento>").match(xml);
        QCOMPARE(order.hasMatch(), !kept.isEmpty());
        if (order.hasMatch())
            QCOMPARE(order.captured(1), kept);
    }

    // Movement 1 carries a verification record and an article line, and its client combo is locked
    // while it is modified. Movement 2 has neither, and its combo stays enabled.
    void aMovementWithRecordsKeepsItsClient()
    {
        addSaleFromStock(1);
        m_fx->addMovement(2, MovementFixture::kVendita, kToday);
        m_fx->refreshAll();
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            QVERIFY(m_fx->dm().Tabmov->locate("Id", 1));
            click(w->generalPage(), "modificaButton");
            QVERIFY(!in<ui::DbLookupCombo>(entryPage(w), "ragioneSociale")->isEnabled());
            // OK closes the first edit before the second movement is located.
            click(entryPage(w), "okButton");
            QVERIFY(m_fx->dm().Tabmov->locate("Id", 2));
            click(w->generalPage(), "modificaButton");
            QVERIFY(in<ui::DbLookupCombo>(entryPage(w), "ragioneSociale")->isEnabled());
            click(entryPage(w), "annullaButton");
        });
    }

    // A new entry hides the appointment date and VAT boxes. The appointment checkbox shows the
    // date and time controls and hides them again, and each press of "Varia" toggles the address
    // boxes such as "comune".
    void appointmentControlsAndVaria()
    {
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            QWidget *entry = entryPage(w);
            click(w->generalPage(), "nuovoButton");
            QVERIFY(in<QWidget>(entry, "dataApp")->isHidden());
            QVERIFY(in<QWidget>(entry, "piva")->isHidden());
            in<QCheckBox>(entry, "appuntamento")->click();
            QVERIFY(!in<QWidget>(entry, "dataApp")->isHidden());
            QVERIFY(!in<QWidget>(entry, "oraAppLabel")->isHidden());
            click(entry, "variaButton");
            QVERIFY(!in<QWidget>(entry, "comune")->isHidden());
            click(entry, "variaButton");
            QVERIFY(in<QWidget>(entry, "comune")->isHidden());
            in<QCheckBox>(entry, "appuntamento")->click();
            QVERIFY(in<QWidget>(entry, "dataAppLabel")->isHidden());
        });
    }

    // The rows place the end of BIANCHI's collaboration on 20/03/2006, the last valid day
    // included. ROSSI has no end date, so even 2030 passes.
    void technicianValidity_data()
    {
        QTest::addColumn<QDate>("appointment");
        QTest::addColumn<int>("technician");
        QTest::addColumn<bool>("warned");
        QTest::newRow("on the last day") << QDate(2006, 3, 20) << int(MovementFixture::kBianchi) << false;
        QTest::newRow("a day later") << QDate(2006, 3, 21) << int(MovementFixture::kBianchi) << true;
        QTest::newRow("no end of collaboration") << QDate(2030, 1, 1) << int(MovementFixture::kRossi) << false;
    }
    void technicianValidity()
    {
        QFETCH(QDate, appointment);
        QFETCH(int, technician);
        QFETCH(bool, warned);
        bool focusOnTechnician = false;
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            // Focus is checked below, and that needs the window active.
            QVERIFY(activate(w));
            QWidget *entry = entryPage(w);
            click(w->generalPage(), "nuovoButton");
            auto *tech = in<ui::DbLookupCombo>(entry, "tecnico");
            choose(tech, technician == MovementFixture::kRossi ? "ROSSI MARIO 12" : "BIANCHI LUCA ");
            in<QCheckBox>(entry, "appuntamento")->click();
            type(entry, "dataApp", appointment.toString("dd/MM/yyyy"));
            // Leaving the appointment date runs the technician check. On a warning, focus moves
            // back to the technician combo.
            in<QWidget>(entry, "accordi")->setFocus();
            focusOnTechnician = QApplication::focusWidget() == tech;
            choose(in<ui::DbLookupCombo>(entry, "ragioneSociale"), "ALFA SRL");
            click(entry, "okButton"); // nothing is blocked
        });
        QCOMPARE(seen("information").contains("Il rapporto con il tecnico selezionato risulta scaduto."), warned);
        QCOMPARE(focusOnTechnician, warned);
        QCOMPARE(m_fx->storedCount("MOV"), 1);
    }

    // --- stock give-back and delete --------------------------------------------

    void cancellingANewSaleGivesItsMeterBack()
    {
        m_fx->addRow("articoli", {{"Id", 40}, {"Matricola", "SN1"}, {"Giacenza_sn", true}});
        run(TMOVForm::Mode::Sales, [&](TMOVForm *w) {
            click(w->modePage(), "nuovoButton");
            takeSN1(w);
            QCOMPARE(stock().inStock.toBool(), false);
            click(entryPage(w), "annullaButton");
        });
        const Stock s = stock();
        QVERIFY(s.client.isNull());
        QCOMPARE(s.inStock.toBool(), true);
        QVERIFY(s.piva.isNull());
        QCOMPARE(m_fx->storedCount("MOV"), 0);
        QVERIFY(!seen("information").contains(kNotInArticles.arg("SN1")));
    }

    // Cancelling an edit of the saved sale from addSaleFromStock leaves the article as the sale
    // holds it and drops the typed "accordi".
    void cancellingAnEditOfASavedSaleKeepsItsMeter()
    {
        addSaleFromStock(1);
        run(TMOVForm::Mode::Sales, [&](TMOVForm *w) {
            click(w->modePage(), "modificaButton");
            type(entryPage(w), "accordi", "CHIAMARE PRIMA");
            click(entryPage(w), "annullaButton");
        });
        const Stock s = stock();
        QCOMPARE(s.client.toInt(), int(MovementFixture::kAlfa));
        QCOMPARE(s.inStock.toBool(), false);
        QCOMPARE(s.piva.toString(), QStringLiteral("01234567890"));
        QVERIFY(m_fx->stored("MOV", "Id", 1, "Accordi").isNull());
    }

    // SN9 has no article row. Cancelling tells the user once, with the serial, and returns to the
    // sales list without storing anything.
    void cancellingWithAMeterNotInTheArticles()
    {
        run(TMOVForm::Mode::Sales, [&](TMOVForm *w) {
            click(w->modePage(), "nuovoButton");
            m_fx->dm().Tabmov->fieldByName("MATRICOLA_MS")->setValue("SN9");
            m_fx->dm().Tabmov->fieldByName("Dal_magazzino_sn")->setAsBoolean(true);
            click(entryPage(w), "annullaButton");
            QCOMPARE(WindowDriver::page(w), QStringLiteral("salesPage"));
        });
        QCOMPARE(seen("information"), QStringList{kNotInArticles.arg("SN9")});
        QCOMPARE(m_fx->storedCount("MOV"), 0);
    }

    // Deleting sale 1 either completes or, when the article update fails, leaves every row as it
    // was.
    void deletingASale_data()
    {
        QTest::addColumn<bool>("failMidway");
        QTest::newRow("whole") << false;
        QTest::newRow("the meter's return fails") << true;
    }
    void deletingASale()
    {
        QFETCH(bool, failMidway);
        addSaleFromStock(1);
        m_fx->addMovement(2, MovementFixture::kVendita, kToday);
        m_fx->refreshAll();
        if (failMidway) {
            // The disk refuses the article's write, after the records and
            // lines are already gone within the delete.
            SQLite::Database db(Archive::filePath(m_fx->folder()).toStdString(), SQLite::OPEN_READWRITE);
            db.exec("CREATE TRIGGER refuse BEFORE UPDATE ON articoli BEGIN SELECT RAISE(ABORT, 'disco pieno'); END");
        }
        // Answers the delete confirmation with yes.
        m_messages.answer(true);
        run(TMOVForm::Mode::Sales, [&](TMOVForm *w) {
            QVERIFY(m_fx->dm().Tabmov->locate("Id", 1));
            click(w->modePage(), "eliminaButton");
        });
        QCOMPARE(seen("question"), QStringList{"Sei sicuro di volere cancellare il movimento selezionato?"});
        // On failure there is one error and no success message, and the movement, its record, its
        // line and the article's state all survive, so nothing is half deleted.
        if (failMidway) {
            QCOMPARE(seen("error").size(), 1);
            QVERIFY(seen("information").isEmpty());
            QVERIFY(m_fx->exists("MOV", "Id", 1));
            QVERIFY(m_fx->exists("misurazioni", "ID_MISURAZIONI", 70));
            QVERIFY(m_fx->exists("Mov_articoli", "Id", 80));
            QCOMPARE(stock().inStock.toBool(), false);
            return;
        }
        // On success only sale 1 goes, with its record and line, while sale 2 stays. The meter
        // returns to stock with no client but keeps its VAT number.
        QCOMPARE(seen("information"), QStringList{"Movimento eliminato correttamente."});
        QVERIFY(!m_fx->exists("MOV", "Id", 1));
        QVERIFY(m_fx->exists("MOV", "Id", 2));
        QVERIFY(!m_fx->exists("misurazioni", "ID_MISURAZIONI", 70));
        QVERIFY(!m_fx->exists("Mov_articoli", "Id", 80));
        const Stock s = stock();
        QVERIFY(s.client.isNull());
        QCOMPARE(s.inStock.toBool(), true);
        // The address stays on a deleted sale's meter.
        QCOMPARE(s.piva.toString(), QStringLiteral("01234567890"));
    }

    // A movement keeps only the first 9 characters of a meter's serial; the
    // meter still goes back to stock when the sale is deleted or its new
    // entry cancelled, found by the beginning of its serial among the
    // client's meters.
    void aLongSerialGoesBackToo_data()
    {
        // The meter is returned both by deleting a saved sale and by cancelling a new one.
        QTest::addColumn<bool>("byDelete");
        QTest::newRow("deleting the sale") << true;
        QTest::newRow("cancelling a new sale") << false;
    }
    void aLongSerialGoesBackToo()
    {
        QFETCH(bool, byDelete);
        // The movement keeps only "72MU12345", which article 41 of client Beta also begins with.
        // Only Alfa's article 40 may return to stock.
        const QString serial = QStringLiteral("72MU1234567890");
        // Another client's meter begins the same way and must stay where it is.
        m_fx->addRow("articoli", {{"Id", 41}, {"Matricola", "72MU12345XYZ"}, {"Id_esercizio", MovementFixture::kBeta},
                                  {"Giacenza_sn", false}});
        m_fx->addRow("articoli", {{"Id", 40}, {"Matricola", serial}, {"Id_esercizio", MovementFixture::kAlfa},
                                  {"Giacenza_sn", false}});
        if (byDelete)
            m_fx->addMovement(1, MovementFixture::kVendita, kToday,
                              {{"MATRICOLA_MS", serial.left(9)}, {"Dal_magazzino_sn", true}});
        m_fx->refreshAll();
        // Only the delete asks a question, answered yes here.
        if (byDelete)
            m_messages.answer(true);
        run(TMOVForm::Mode::Sales, [&](TMOVForm *w) {
            if (byDelete) {
                QVERIFY(m_fx->dm().Tabmov->locate("Id", 1));
                click(w->modePage(), "eliminaButton");
                // Leaving the lambda lets run close the window.
                return;
            }
            click(w->modePage(), "nuovoButton");
            Cursor *mov = m_fx->dm().Tabmov;
            // The new sale is given client Alfa, so the serial is looked for among Alfa's meters.
            mov->fieldByName("ID_ESERCIZIO")->setValue(int(MovementFixture::kAlfa));
            mov->fieldByName("MATRICOLA_MS")->setValue(serial.left(9));
            mov->fieldByName("Dal_magazzino_sn")->setAsBoolean(true);
            click(entryPage(w), "annullaButton");
        });
        // In both ways article 40 returns to stock with no client, and Beta's article 41 keeps its
        // client and stays out of stock.
        QVERIFY(!seen("information").contains(kNotInArticles.arg(serial.left(9))));
        QVERIFY(m_fx->stored("articoli", "Id", 40, "Id_esercizio").isNull());
        QCOMPARE(m_fx->stored("articoli", "Id", 40, "Giacenza_sn").toBool(), true);
        QCOMPARE(m_fx->stored("articoli", "Id", 41, "Id_esercizio").toInt(), int(MovementFixture::kBeta));
        QCOMPARE(m_fx->stored("articoli", "Id", 41, "Giacenza_sn").toBool(), false);
    }

    // No yes answer is queued, so the delete click must leave movement 1 in place.
    void deleteAnsweredNoKeepsTheMovement()
    {
        m_fx->addMovement(1, MovementFixture::kVendita, kToday);
        m_fx->refreshAll();
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) { click(w->generalPage(), "eliminaButton"); });
        QVERIFY(m_fx->exists("MOV", "Id", 1));
    }

    // --- verification records ----------------------------------------------------

    // Opens the verification page of movement `id` with "Nuovo mov per AE".
    void openNewRecord(TMOVForm *w, int id)
    {
        // Focus checks on the verification page need the window active.
        QVERIFY(activate(w));
        // "Nuovo mov per AE" acts on the movement under the shared cursor.
        QVERIFY(m_fx->dm().Tabmov->locate("Id", id));
        click(w->modePage(), "nuovoAeButton");
        QCOMPARE(WindowDriver::page(w), QStringLiteral("verificationPage"));
    }

    // Fills what "Nuovo mov per AE" leaves to the user, but `skip`.
    void completeRecord(TMOVForm *w, const QString &skip)
    {
        // `skip` names the one check to break. The first five kinds empty or spoil a value already
        // filled in, and the others leave a field unset. An empty `skip` fills everything.
        QWidget *v = verificationPage(w);
        auto leave = [&](const char *box, const QString &text) {
            type(v, box, text);
            // Moving focus away from the box runs its check. For "provincia", a wrong Comune
            // empties the province (see aWrongMunicipality).
            in<QWidget>(v, "matricolaMs")->setFocus(); // leaving runs its check
        };
        if (skip == "piva")
            leave("pivaAe", "");
        if (skip == "comune")
            leave("comuneAe", "");
        if (skip == "provincia")
            leave("comuneAe", "ROMAX");
        if (skip == "indirizzo")
            type(v, "indirizzoAe", "");
        if (skip == "matricola")
            type(v, "matricolaMs", "");
        // "5=Verifica Annuale" is stored as TIPO_INTERVENTO "5", and an end date of 10/03/2006
        // gives TRIMESTRE "1".
        if (skip != "tipo")
            choose(in<QComboBox>(v, "tipoIntervento"), "5=Verifica Annuale");
        if (skip != "inizio")
            type(v, "dataIni", "01/03/2006");
        if (skip != "fine")
            type(v, "dataFine", "10/03/2006");
        if (skip != "esito")
            choose(in<QComboBox>(v, "esito"), "0=Esito Positivo");
    }

    // Each row breaks exactly one thing: an unknown client 99, one field left out by
    // completeRecord, a technician not qualified, or a movement with no meter model. The last row
    // breaks nothing and must save.
    void verificationChecks_data()
    {
        QTest::addColumn<int>("client");
        QTest::addColumn<int>("technician");
        QTest::addColumn<bool>("meterModel");
        QTest::addColumn<QString>("skip");
        QTest::addColumn<QString>("warning");
        const int alfa = MovementFixture::kAlfa, rossi = MovementFixture::kRossi;
        QTest::newRow("1 client unknown") << 99 << rossi << true << "" << kClientData;
        QTest::newRow("2 Piva") << alfa << rossi << true << "piva" << kClientData;
        QTest::newRow("3 Comune") << alfa << rossi << true << "comune" << kClientData;
        QTest::newRow("4 Prov. emptied by a wrong Comune") << alfa << rossi << true << "provincia" << kClientData;
        QTest::newRow("5 Indirizzo") << alfa << rossi << true << "indirizzo" << kClientData;
        QTest::newRow("6 technician not qualified") << alfa << int(MovementFixture::kBianchi) << true << ""
                                                    << "Inserire correttamente i dati del Tecnico.";
        QTest::newRow("7 no meter model") << alfa << rossi << false << ""
                                          << "Inserire correttamente i dati del misuratore.";
        QTest::newRow("8 Matricola_ms") << alfa << rossi << true << "matricola"
                                        << "Inserire la matricola del misuratore.";
        QTest::newRow("9 Tipo intervento") << alfa << rossi << true << "tipo"
                                           << "Inserire il tipo di intervento sul misuratore.";
        QTest::newRow("10 Data inizio") << alfa << rossi << true << "inizio" << "Inserire la data di inizio.";
        QTest::newRow("11 Data fine") << alfa << rossi << true << "fine" << "Inserire la data di fine.";
        QTest::newRow("12 Esito") << alfa << rossi << true << "esito" << "Inserire esito intervento.";
        QTest::newRow("all given") << alfa << rossi << true << "" << "";
    }
    void verificationChecks()
    {
        QFETCH(int, client);
        QFETCH(int, technician);
        QFETCH(bool, meterModel);
        QFETCH(QString, skip);
        QFETCH(QString, warning);
        // The movement's client, technician and meter serial, plus the model unless the row drops
        // it.
        QVariantMap more{{"ID_ESERCIZIO", client}, {"ID_TECNICO", technician}, {"MATRICOLA_MS", "SN1"}};
        if (meterModel)
            more.insert("ID_MS", MovementFixture::kModel);
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday, more);
        m_fx->refreshAll();
        QString page;
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            openNewRecord(w, 1);
            completeRecord(w, skip);
            // Messages raised while filling in, such as "comune errato", are cleared so that only
            // OK's messages are checked.
            m_messages.clear();
            click(verificationPage(w), "okAeButton");
            page = WindowDriver::page(w);
        });
        // A saved record brings no message and goes back to the general page. Its fields come from
        // the movement, the client and the choices made.
        if (warning.isEmpty()) {
            QCOMPARE(m_messages.texts(), QStringList());
            QCOMPARE(page, QStringLiteral("generalPage"));
            QCOMPARE(m_fx->stored("misurazioni", "Id_mov", 1, "ID_TECNICO").toInt(), int(MovementFixture::kRossi));
            // PIVA and PROVINCIA come from client Alfa's registry data, and TRIMESTRE from the end
            // date in March.
            QCOMPARE(m_fx->stored("misurazioni", "Id_mov", 1, "PIVA").toString(), RegistryFixture::piva(1234567890));
            QCOMPARE(m_fx->stored("misurazioni", "Id_mov", 1, "PROVINCIA").toString(), QStringLiteral("RM"));
            QCOMPARE(m_fx->stored("misurazioni", "Id_mov", 1, "TIPO_INTERVENTO").toString(), QStringLiteral("5"));
            QCOMPARE(m_fx->stored("misurazioni", "Id_mov", 1, "TRIMESTRE").toString(), QStringLiteral("1"));
            QVERIFY(m_fx->stored("misurazioni", "Id_mov", 1, "SCARICO_SN").isNull());
            // The movement's own verification fields are never written here.
            QVERIFY(m_fx->stored("MOV", "Id", 1, "ID_MISURAZIONI").isNull());
            return;
        }
        // A refused record raises exactly the expected warning, stays on the verification page and
        // stores no record.
        QCOMPARE(seen("warning"), QStringList{warning});
        QCOMPARE(page, QStringLiteral("verificationPage"));
        QVERIFY(!m_fx->exists("misurazioni", "Id_mov", 1));
    }

    // A client with no VAT number (GAMMA SAS) is reported as soon as the record opens, and focus
    // goes to the VAT box. OK keeps warning until a VAT number is typed, and then saves silently.
    void aClientWithoutVatNumber()
    {
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday,
                          {{"ID_ESERCIZIO", MovementFixture::kNoVat}, {"ID_TECNICO", MovementFixture::kRossi},
                           {"ID_MS", MovementFixture::kModel}, {"MATRICOLA_MS", "SN1"}});
        m_fx->refreshAll();
        QStringList atOnce;
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            openNewRecord(w, 1);
            atOnce = m_messages.texts();
            QCOMPARE(in<QLabel>(verificationPage(w), "esercizioNome")->text(), QStringLiteral("GAMMA SAS"));
            QCOMPARE(QApplication::focusWidget(), in<QWidget>(verificationPage(w), "pivaAe"));
            completeRecord(w, "");
            m_messages.clear();
            click(verificationPage(w), "okAeButton");
            QCOMPARE(seen("warning"), QStringList{kClientData});
            m_messages.clear();
            type(verificationPage(w), "pivaAe", RegistryFixture::piva(555));
            click(verificationPage(w), "okAeButton");
            QCOMPARE(m_messages.texts(), QStringList());
        });
        QCOMPARE(atOnce, QStringList{"Errore P. Iva"});
        QVERIFY(m_fx->exists("misurazioni", "Id_mov", 1));
    }

    // The province box is read-only and filled from the municipality. A municipality that is not
    // known is kept as typed but clears the province and the postal code, while MILANO fills in MI
    // and a postal code.
    void aWrongMunicipality()
    {
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        m_fx->refreshAll();
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            openNewRecord(w, 1);
            QWidget *v = verificationPage(w);
            QCOMPARE(in<QLineEdit>(v, "provAe")->text(), QStringLiteral("RM"));
            QVERIFY(in<QLineEdit>(v, "provAe")->isReadOnly());
            type(v, "comuneAe", "ROMAX");
            in<QWidget>(v, "indirizzoAe")->setFocus();
            QCOMPARE(seen("information"), QStringList{"comune errato"});
            QCOMPARE(in<QLineEdit>(v, "comuneAe")->text(), QStringLiteral("ROMAX"));
            QCOMPARE(in<QLineEdit>(v, "provAe")->text(), QString());
            QCOMPARE(in<QLineEdit>(v, "capAe")->text(), QString());
            m_messages.clear();
            type(v, "comuneAe", "MILANO");
            in<QWidget>(v, "indirizzoAe")->setFocus();
            QCOMPARE(m_messages.texts(), QStringList());
            QCOMPARE(in<QLineEdit>(v, "provAe")->text(), QStringLiteral("MI"));
            QVERIFY(!in<QLineEdit>(v, "capAe")->text().isEmpty());
        });
    }

    // TRIMESTRE follows the month of the end date: March gives 1, April 2, September 3 and
    // December 4. Emptying the date empties it.
    void quarter_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("quarter");
        QTest::newRow("31/03") << "31/03/2006" << "1";
        QTest::newRow("01/04") << "01/04/2006" << "2";
        QTest::newRow("30/09") << "30/09/2006" << "3";
        QTest::newRow("31/12") << "31/12/2006" << "4";
        QTest::newRow("cleared") << "" << "";
    }
    void quarter()
    {
        QFETCH(QString, end);
        QFETCH(QString, quarter);
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        m_fx->refreshAll();
        QString shown;
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            openNewRecord(w, 1);
            // An earlier November date gives the field a value first, so the "cleared" row shows
            // that clearing resets it.
            type(verificationPage(w), "dataFine", "15/11/2006");
            type(verificationPage(w), "dataFine", end);
            // Read from the records cursor, not from a widget.
            shown = w->verificationRecords()->fieldByName("TRIMESTRE")->asString();
        });
        QCOMPARE(shown, quarter);
    }

    // Three records over two movements, two of them on movement 1, must each get their own
    // ID_MISURAZIONI.
    void recordsOfTwoMovementsNeverShareAnId()
    {
        const QVariantMap full{{"ID_TECNICO", MovementFixture::kRossi}, {"ID_MS", MovementFixture::kModel},
                               {"MATRICOLA_MS", "SN1"}};
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday, full);
        m_fx->addMovement(2, MovementFixture::kIntervento, kToday, full);
        m_fx->refreshAll();
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            for (int id : {1, 2}) {
                openNewRecord(w, id);
                completeRecord(w, "");
                click(verificationPage(w), "okAeButton");
                QCOMPARE(WindowDriver::page(w), QStringLiteral("generalPage"));
            }
            // The second record of the first movement too.
            openNewRecord(w, 1);
            completeRecord(w, "");
            click(verificationPage(w), "okAeButton");
        });
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("misurazioni");
        c.open();
        QSet<int> ids;
        for (c.first(); !c.eof(); c.next())
            ids.insert(c.fieldByName("ID_MISURAZIONI")->asInteger());
        // Three rows and three distinct ids mean no id was reused.
        QCOMPARE(c.recordCount(), 3);
        QCOMPARE(ids.size(), 3);
    }

    // A movement with no client refuses "Nuovo mov per AE" with one message and stays on the
    // general page.
    void aRecordNeedsTheMovementsClient()
    {
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday, {{"ID_ESERCIZIO", QVariant()}});
        m_fx->refreshAll();
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            click(w->generalPage(), "nuovoAeButton");
            QCOMPARE(WindowDriver::page(w), QStringLiteral("generalPage"));
        });
        QCOMPARE(m_messages.texts(),
                 QStringList{"Il movimwento associato è senza esercizio selezionato. Andare in modifica movimento"});
    }

    // Record 70 of sale 1 opens for modification with the client's name. Closing is refused while
    // it is edited. Cancelling keeps it in the grid, and "eliminaAeButton" deletes it without
    // asking, leaving the movement in place.
    void editAndDeleteARecord()
    {
        addSaleFromStock(1);
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            QVERIFY(activate(w));
            QVERIFY(m_fx->dm().Tabmov->locate("Id", 1));
            click(w->generalPage(), "modificaAeButton");
            QCOMPARE(WindowDriver::page(w), QStringLiteral("verificationPage"));
            QCOMPARE(in<QLabel>(verificationPage(w), "esercizioNome")->text(), QStringLiteral("ALFA SRL"));
            QVERIFY(closeRefused(w, true));
            click(verificationPage(w), "annullaAeButton");
            QCOMPARE(w->generalPage()->verificationGrid()->model()->rowCount(), 1);
            click(w->generalPage(), "eliminaAeButton");
            QCOMPARE(w->generalPage()->verificationGrid()->model()->rowCount(), 0);
        });
        QCOMPARE(seen("question"), QStringList());
        QVERIFY(!m_fx->exists("misurazioni", "ID_MISURAZIONI", 70));
        QVERIFY(m_fx->exists("MOV", "Id", 1));
    }

    // --- contract intervention -------------------------------------------------

    void contractIntervention()
    {
        m_fx->addRow("ele_contratti", {{"ID", 31}, {"ID_CLIENTE", MovementFixture::kBeta}});
        m_fx->addRow("LINEE_CONTRATTI", {{"ID", 32}, {"ID_ELENCO", 31}, {"MATRICOLA", "99MC01234"},
                                         {"Id_ms", MovementFixture::kModel}, {"Indirizzo", "VIA PO 3"},
                                         {"Cap", "20121"}, {"Comune", "MILANO"}, {"PROVINCIA", "MI"},
                                         {"Piva", "02345678901"}});
        m_fx->refreshAll();
        // The fixture's contract cursors must already show the contract and its lines.
        QVERIFY(m_fx->dm().Tabcontratti->locate("ID", 31));
        QVERIFY(!m_fx->dm().Tablcontratti->isEmpty());
        int result = -1;
        {
            result = WindowDriver::runWindow<TMOVForm>(
                [] { return showTMOVForm(nullptr, {TMOVForm::Mode::ContractIntervention, 31, 32}); }, [&](TMOVForm *w) {
                QCOMPARE(WindowDriver::page(w), QStringLiteral("entryPage"));
                QCOMPARE(w->windowTitle(), QStringLiteral("Elenco INTERVENTI"));
                QWidget *entry = entryPage(w);
                QCOMPARE(in<QComboBox>(entry, "ragioneSociale")->currentText(), QStringLiteral("BETA SNC"));
                QCOMPARE(in<QLabel>(entry, "marchio")->text(), QStringLiteral("OLIVETTI"));
                QVERIFY(!in<QWidget>(entry, "tipoMovimento")->isEnabled());
                click(entry, "okButton");
            });
        }
        QCOMPARE(result, int(QDialog::Accepted));
        Cursor mov;
        mov.setFolder(m_fx->folder());
        mov.setTableName("MOV");
        mov.open();
        // The single stored movement takes its client, kind, meter serial, model, municipality and
        // VAT number from the contract and its line.
        QCOMPARE(mov.recordCount(), 1);
        QCOMPARE(mov.fieldByName("ID_ESERCIZIO")->asInteger(), int(MovementFixture::kBeta));
        QCOMPARE(mov.fieldByName("Id_tipomov")->asInteger(), int(MovementFixture::kIntervento));
        QCOMPARE(mov.fieldByName("MATRICOLA_MS")->asString(), QStringLiteral("99MC01234"));
        QCOMPARE(mov.fieldByName("ID_MS")->asInteger(), int(MovementFixture::kModel));
        QCOMPARE(mov.fieldByName("COMUNE")->asString(), QStringLiteral("MILANO"));
        QCOMPARE(mov.fieldByName("Piva")->asString(), QStringLiteral("02345678901"));
    }
};

CS_UI_TEST_MAIN(TestTMOVForm)
#include "tst_tmovform.moc"
