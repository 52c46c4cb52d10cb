/*
 * Drives the clients window, with its list, edit and history pages, against a RegistryFixture that
 * init seeds with two clients, ALFA SRL (id 1, m_pivaA) and BETA SNC (id 2, m_pivaB). Each test
 * runs the window through runWindow, either plainly or with an Opening that starts it on the edit
 * of a contract's client, and works it with WindowDriver clicks, typing and keys. It then checks
 * the rows as stored through the fixture, the state of the data module's shared cursors, and the
 * messages that RecordingMessages noted by kind. Data-driven tests pair a _data table with a body
 * that reads its columns with QFETCH. cleanup drops the fixture before the message scope, then
 * asserts that no modal action is left over, that the window reference is null and that no error
 * message was recorded, unless a test cleared it on purpose.
 */
#include "ModalAction.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "registries/TesercizioForm.h"
#include "store/Archive.h"
#include "store/codfis.h"
#include "RecordingMessages.h"
#include "ui/DbEdit.h"
#include "ui/DbGrid.h"
#include "ui/DbLabel.h"
#include "ui/MessageBoxService.h"
#include "ui/ReferenceCheck.h"
#include "ui/WindowRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>

using namespace store;
using namespace WindowDriver;

namespace {
// These texts are compared word for word with what the window says, so a change of wording in the
// form must be made here too.
const QString kPivaError = "Errore Partita Iva";
const QString kPivaExists = "Errore Partita Iva esistente. Ditta caricata";
const QString kNoFiscalId = "Inserire la partita IVA del cliente o, per un privato, il codice fiscale";
const QString kCfError = "Errore codice Fiscale";
const QString kCfExists = "Errore codice Fiscale esistente. Cliente caricato";

// A person's codice fiscale with its right control character.
QString taxCode(const QString &first15)
{
    // Appends the control character that Tcodfis::controlChar computes for the first 15
    // characters, so the result is a valid code; changing the 16th character afterwards, as
    // wrongCode does, makes it invalid.
    return first15 + store::Tcodfis::controlChar(first15);
}
const QString kMovRef = "Eliminazione impossibile. Eliminare prima i movimenti per la ditta selezionata.";
const QString kContractRef = "Eliminazione impossibile. Eliminare prima i Contratti per la ditta selezionata.";
const QString kCodeError = "Codice destinatario errato: 7 lettere o cifre (6 per la Pubblica Amministrazione)";
// Longer than 30 characters; confirm_data uses it to show that such a name is still stored.
const QString kLongComune = "SAN VALENTINO IN ABRUZZO CITERIORE";
const QString kApostrophes = "L'ANGOLO DEL CAFFE'";
} // namespace

class TestTesercizioForm : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;
    // Set in init from RegistryFixture::piva and given to clients 1 and 2, so tests can check that
    // those two rows kept their partita IVA.
    QString m_pivaA, m_pivaB;

    // The texts RecordingMessages noted under one kind ("information", "warning", "error",
    // "question"), in the order they were said.
    QStringList messagesOfKind(const QString &kind) const { return m_messages.textsOf(kind); }

    // Runs the client window; `action` drives it and must close it.
    int runWindow(const std::function<void(TesercizioForm *)> &action)
    {
        // An empty Opening opens the window on its list, as from the menu.
        return runWindow({}, action);
    }
    int runWindow(const TesercizioForm::Opening &opening, const std::function<void(TesercizioForm *)> &action)
    {
        // The Opening is captured by value because the factory lambda runs inside WindowDriver,
        // after this call's arguments could be gone.
        return WindowDriver::runWindow<TesercizioForm>([opening] { return showTesercizioForm(nullptr, opening); },
                                                       action);
    }
    // Opened by the contracts window to edit the client of its current contract.
    TesercizioForm::Opening forTheContract()
    {
        // true with the ID_CLIENTE of Tabcontratti's current row: the form then opens straight on
        // that client's edit, as the contracts window asks it to.
        return {true, m_fx->dm().Tabcontratti->fieldByName("ID_CLIENTE")->value()};
    }

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
        m_pivaA = RegistryFixture::piva(1234567890);
        m_pivaB = RegistryFixture::piva(987654321);
        m_fx->addClient(1, "ALFA SRL", m_pivaA);
        m_fx->addClient(2, "BETA SNC", m_pivaB, "MILANO", "MI", "20100");
        // Rows added through the fixture reach the table but not the shared cursor until it is
        // refreshed; without this the window would list no clients.
        m_fx->dm().Tabesercizio->refresh();
    }

    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        QCOMPARE(TesercizioFormRef, nullptr);
        // No error of the table store reached the error box along the way.
        QCOMPARE(messagesOfKind("error"), QStringList());
    }

    void opensOnTheListPageSortedByName()
    {
        // Starting on piva_index shows that opening the window itself puts the list back on
        // rs_index, the name order.
        m_fx->dm().Tabesercizio->setIndexName("piva_index");
        runWindow([&](TesercizioForm *w) {
            QCOMPARE(w->windowTitle(), QString("esercizi/clienti"));
            QCOMPARE(page(w), QString("listPage"));
            QCOMPARE(m_fx->dm().Tabesercizio->indexName(), QString("rs_index"));
            QCOMPARE(child<QComboBox>(w, "searchField")->currentText(), QString("Ragione_Sociale"));
            auto *grid = child<ui::DbGrid>(w, "grid");
            QStringList titles;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                titles << grid->model()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(titles, (QStringList{"Ragione Sociale", "P.iva", "Indirizzo", "Comune", "Provincia", "CAP"}));
            QCOMPARE(grid->model()->index(0, 0).data().toString(), QString("ALFA SRL"));
            QVERIFY(grid->horizontalHeader()->isSortIndicatorShown());
            QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), 0);
            QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
            QCOMPARE(child<QLabel>(w, "hint")->text(),
                     QString("cliccate sul titolo delle colonne per cambiare ordinamento"));
            // The side details follow the current client.
            m_fx->dm().Tabesercizio->locate("Ragione_sociale", "BETA SNC");
            QCOMPARE(grid->cursorModel()->currentRow(), 1);
            QVERIFY(child<ui::DbLabel>(w, "sideGiornoChiusura"));
            // The municipalities item is there and opens their list.
            auto *menuBar = child<QMenuBar>(w, "menuBar");
            QCOMPARE(menuBar->actions().first()->text(), QString("Impostazioni"));
            auto *item = child<QAction>(w, "actionElencoComuni");
            QCOMPARE(item->text(), QString("Elenco Comuni"));
            QVERIFY(item->isEnabled());
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
    }

    void sideDetailsShowTheCurrentClient()
    {
        {
            // Details are written to client 2 through a cursor of its own, closed at the end of
            // the block, and the shared cursor is then refreshed so the window reads them.
            Cursor c;
            c.setFolder(m_fx->folder());
            c.setTableName("esercizio");
            c.open();
            QVERIFY(c.locate("Id_esercizio", 2));
            c.edit();
            c.fieldByName("Tel1")->setAsString("02 1234");
            c.fieldByName("Cognome_nome")->setAsString("BIANCHI MARIO DETTO IL LUNGO DI CORSO VENEZIA");
            c.fieldByName("Giorno_chiusura")->setAsString("LUNEDI");
            c.post();
        }
        m_fx->dm().Tabesercizio->refresh();
        runWindow([&](TesercizioForm *w) {
            // At opening the current client is ALFA SRL, the first by name, which has no Tel1, so
            // the label is empty until the cursor moves to BETA SNC.
            QCOMPARE(child<ui::DbLabel>(w, "sideTel1")->text(), QString());
            QVERIFY(m_fx->dm().Tabesercizio->locate("Ragione_sociale", "BETA SNC"));
            QCOMPARE(child<ui::DbLabel>(w, "sideTel1")->text(), QString("02 1234"));
            QCOMPARE(child<ui::DbLabel>(w, "sideGiornoChiusura")->text(), QString("LUNEDI"));
            auto *contact = child<ui::DbLabel>(w, "sideCognomeNome");
            QCOMPARE(contact->text(), QString("BIANCHI MARIO DETTO IL LUNGO DI CORSO VENEZIA"));
            // Word wrap lets the long contact name fit in the side column instead of being cut
            // off.
            QVERIFY(contact->wordWrap());
            click(w, "chiudiButton");
        });
    }

    // A record rule that puts the focus back on a field reaches the edit
    // box, never the read-only label of the same field beside the grid.
    void rulesFindTheEditorsByClassName_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("editor");
        QTest::newRow("Piva") << "Piva" << "piva";
        QTest::newRow("Cognome_nome") << "Cognome_nome" << "cognomeNome";
        // The field name is given in capitals here, yet the lower-case tel1 box is expected, so
        // the lookup must match field names whatever their case.
        QTest::newRow("Tel1") << "TEL1" << "tel1";
        QTest::newRow("Ragione_sociale") << "Ragione_sociale" << "ragioneSociale";
    }

    void rulesFindTheEditorsByClassName()
    {
        QFETCH(QString, field);
        QFETCH(QString, editor);
        runWindow([&](TesercizioForm *w) {
            QCOMPARE(ui::WindowRegistry::find("TesercizioForm"), static_cast<QWidget *>(w));
            // The editor must be the edit box of the same name, not the side DbLabel bound to the
            // same field.
            QCOMPARE(ui::WindowRegistry::findEditor(w, field), child<QWidget>(w, editor.toLatin1().constData()));
            click(w, "chiudiButton");
        });
    }

    // "OK" with the given boxes: the checks run in order and the first that
    // fails speaks and keeps the row on the edit page.
    void confirm_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("piva");
        QTest::addColumn<QString>("comune");
        QTest::addColumn<QString>("indirizzo");
        QTest::addColumn<QString>("message"); // empty: confirmed
        QTest::addColumn<QString>("focus");

        // a and b equal m_pivaA and m_pivaB from init; fresh belongs to no client.
        const QString fresh = RegistryFixture::piva(555000111);
        const QString a = RegistryFixture::piva(1234567890);
        const QString b = RegistryFixture::piva(987654321);
        QString wrong = fresh;
        // Raises the eleventh digit by one, wrapping 9 to 0 (a 4 becomes 5), so the number keeps
        // its length but fails the check that gives kPivaError.
        wrong[10] = QChar('0' + (wrong[10].digitValue() + 1) % 10);
        QTest::newRow("new client") << true << "GAMMA SPA" << fresh << "ROMA" << "VIA APPIA 2" << "" << "";
        QTest::newRow("wrong check digit") << true << "GAMMA SPA" << wrong << "ROMA" << "VIA APPIA 2" << kPivaError << "piva";
        // With every box empty the fiscal-id message wins over the missing name, which shows the
        // partita IVA/tax code check runs before the required fields.
        QTest::newRow("neither partita IVA nor tax code, first") << true << "" << "" << "" << "" << kNoFiscalId << "piva";
        QTest::newRow("duplicate when inserting") << true << "GAMMA SPA" << a << "ROMA" << "VIA APPIA 2" << kPivaExists << "piva";
        // Client 1 edited to take client 2's partita IVA is a duplicate; the next row shows that
        // keeping its own is not.
        QTest::newRow("edit to another's") << false << "ALFA SRL" << b << "ROMA" << "VIA ROMA 1" << kPivaExists << "piva";
        QTest::newRow("edit keeping own") << false << "ALFA DUE SRL" << a << "ROMA" << "VIA NUOVA 3" << "" << "";
        QTest::newRow("edit to a free one") << false << "ALFA SRL" << fresh << "ROMA" << "VIA ROMA 1" << "" << "";
        QTest::newRow("missing name") << true << "" << fresh << "ROMA" << "VIA APPIA 2" << kRequired << "ragioneSociale";
        QTest::newRow("missing municipality") << true << "GAMMA SPA" << fresh << "" << "VIA APPIA 2" << kRequired << "comune";
        QTest::newRow("missing address") << true << "GAMMA SPA" << fresh << "ROMA" << "" << kRequired << "indirizzo";
        QTest::newRow("edit emptying address") << false << "ALFA SRL" << a << "ROMA" << "" << kRequired << "indirizzo";
        // A municipality with no COMUNI row gives no province, so kRequired puts the focus on
        // provincia rather than on comune.
        QTest::newRow("municipality not in COMUNI") << true << "GAMMA SPA" << fresh << "ROMA CAPUT MUNDI" << "VIA APPIA 2"
                                                    << kRequired << "provincia";
        // A municipality longer than 30 characters is confirmed, and its province and CAP are
        // still looked up.
        QTest::newRow("municipality over 30 characters") << true << "GAMMA SPA" << fresh << kLongComune << "VIA APPIA 2"
                                                         << "" << "";
    }

    void confirm()
    {
        QFETCH(bool, insert);
        QFETCH(QString, name);
        QFETCH(QString, piva);
        QFETCH(QString, comune);
        QFETCH(QString, indirizzo);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // Counted before the window opens so a confirmed insert can be checked as exactly one more
        // row.
        const int before = m_fx->storedCount("esercizio");
        runWindow([&](TesercizioForm *w) {
            // Every edit case works on client 1, ALFA SRL, whose stored values are checked again
            // when the row is refused.
            if (!insert)
                QVERIFY(m_fx->dm().Tabesercizio->locate("Id_esercizio", 1));
            click(w, insert ? "nuovoButton" : "modificaButton");
            QCOMPARE(page(w), QString("editPage"));
            QCOMPARE(w->isInserting(), insert);
            type(w, "ragioneSociale", name);
            type(w, "piva", piva);
            type(w, "comune", comune);
            type(w, "indirizzo", indirizzo);
            // Cleared so that only the messages of this OK are compared.
            m_messages.clear();
            click(w, "okButton");
            if (message.isEmpty()) {
                QCOMPARE(messagesOfKind("information"), QStringList());
                QCOMPARE(page(w), QString("listPage"));
                QCOMPARE(w->isInserting(), false);
                // The partita IVA remembered at the start of the edit is cleared once the row is
                // posted; a stale value would make the next duplicate check treat it as this row's
                // own.
                QCOMPARE(w->pivaAtEditStart(), QString());
                QCOMPARE(m_fx->dm().Tabesercizio->state(), Cursor::State::Browse);
            } else {
                QVERIFY(!messagesOfKind("information").isEmpty());
                QCOMPARE(messagesOfKind("information").last(), message);
                QCOMPARE(page(w), QString("editPage"));
                // A refused row is neither posted nor cancelled: the cursor stays in Insert or
                // Edit with what was typed.
                QCOMPARE(m_fx->dm().Tabesercizio->state(), insert ? Cursor::State::Insert : Cursor::State::Edit);
                QCOMPARE(w->focusWidget(), child<QWidget>(w, focus.toLatin1().constData()));
                // Annulla must bring the list back, so the table is left as it was before the
                // case.
                click(w, "annullaButton");
                QCOMPARE(page(w), QString("listPage"));
            }
            click(w, "chiudiButton");
        });
        if (message.isEmpty()) {
            QCOMPARE(m_fx->storedCount("esercizio"), before + (insert ? 1 : 0));
            const auto stored = m_fx->storedClient("Piva", piva);
            QVERIFY(stored.found);
            QCOMPARE(stored.name, name);
            QCOMPARE(stored.comune, comune);
            QCOMPARE(stored.indirizzo, indirizzo);
            // The province and CAP are those of the municipality's row.
            Cursor comuni;
            comuni.setFolder(m_fx->folder());
            comuni.setTableName("COMUNI");
            comuni.open();
            QVERIFY(comuni.locate("COMUNE", comune));
            QCOMPARE(stored.provincia, comuni.fieldByName("PROVINCIAI")->asString());
            QCOMPARE(stored.cap, comuni.fieldByName("CAP")->asString());
            // The municipalities used here have a CAP, so an empty one would mean the copy did not
            // happen.
            QVERIFY(!stored.cap.isEmpty());
        } else {
            // Nothing reached the table: the two clients stand as they were.
            QCOMPARE(m_fx->storedCount("esercizio"), before);
            QCOMPARE(m_fx->storedClient("Id_esercizio", 1).piva, m_pivaA);
            QCOMPARE(m_fx->storedClient("Id_esercizio", 1).name, QString("ALFA SRL"));
            QCOMPARE(m_fx->storedClient("Id_esercizio", 1).indirizzo, QString("VIA ROMA 1"));
            QCOMPARE(m_fx->storedClient("Id_esercizio", 2).piva, m_pivaB);
        }
    }

    // A client is a business with its partita IVA or a private person with
    // only a codice fiscale (or has both); what is given must be valid, eleven
    // zeros are no partita IVA, and a duplicate is looked for on the partita
    // IVA when there is one, on the codice fiscale otherwise.
    void privatePersonOrBusiness_data()
    {
        QTest::addColumn<bool>("insert"); // false: edits the private client ROSSI MARIO
        QTest::addColumn<QString>("piva");
        QTest::addColumn<QString>("cf");
        QTest::addColumn<QString>("message"); // empty: confirmed
        QTest::addColumn<QString>("focus");
        const QString fresh = RegistryFixture::piva(555000111);
        const QString rossi = taxCode("RSSMRA80A01H501");
        const QString bianchi = taxCode("BNCLGU75B12F205");
        QString wrongCode = bianchi;
        // Swaps the 16th character between A and B, so the code keeps its length and shape but
        // fails its control character.
        wrongCode[15] = wrongCode[15] == QChar('A') ? QChar('B') : QChar('A');
        QTest::newRow("private person, tax code only") << true << "" << bianchi << "" << "";
        QTest::newRow("business with both") << true << fresh << bianchi << "" << "";
        // An eleven-digit number given as the tax code, with no partita IVA, is accepted as a
        // company's tax code.
        QTest::newRow("company's numeric tax code only") << true << "" << fresh << "" << "";
        QTest::newRow("neither") << true << "" << "" << kNoFiscalId << "piva";
        QTest::newRow("eleven zeros") << true << "00000000000" << "" << kPivaError << "piva";
        QTest::newRow("eleven zeros beside a tax code") << true << "00000000000" << bianchi << kPivaError << "piva";
        QTest::newRow("wrong control character") << true << "" << wrongCode << kCfError << "cf";
        // Fifteen characters, one short of a tax code, give kCfError.
        QTest::newRow("tax code too short") << true << "" << bianchi.left(15) << kCfError << "cf";
        QTest::newRow("tax code of another private client") << true << "" << rossi << kCfExists << "cf";
        // The same tax code as the private client ROSSI is accepted beside a partita IVA of its
        // own, because the duplicate search then uses the partita IVA.
        QTest::newRow("sole trader, same person as a private client") << true << fresh << rossi << "" << "";
        QTest::newRow("editing keeps its own tax code") << false << "" << rossi << "" << "";
        QTest::newRow("editing to another's tax code") << false << "" << taxCode("VRDGPP70C03L219") << kCfExists << "cf";
        // Emptying the only fiscal id of a private client gives the same message as an insert with
        // neither.
        QTest::newRow("editing, tax code taken away") << false << "" << "" << kNoFiscalId << "piva";
    }
    void privatePersonOrBusiness()
    {
        QFETCH(bool, insert);
        QFETCH(QString, piva);
        QFETCH(QString, cf);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // Two private clients with a tax code and no partita IVA, ids 3 and 4; an insert in this
        // test then gets id 5.
        m_fx->addRow("esercizio", {{"Id_esercizio", 3}, {"Ragione_sociale", "ROSSI MARIO"}, {"Cf", taxCode("RSSMRA80A01H501")},
                                   {"Comune", "ROMA"}, {"Provincia", "RM"}, {"Indirizzo", "VIA APPIA 2"}, {"Cap", "00100"}});
        m_fx->addRow("esercizio", {{"Id_esercizio", 4}, {"Ragione_sociale", "VERDI GIUSEPPE"},
                                   {"Cf", taxCode("VRDGPP70C03L219")}, {"Comune", "ROMA"}, {"Provincia", "RM"},
                                   {"Indirizzo", "VIA APPIA 4"}, {"Cap", "00100"}});
        m_fx->dm().Tabesercizio->refresh();
        const int before = m_fx->storedCount("esercizio");
        // An edit keeps ROSSI's name, so only Piva and Cf change between the row as stored and as
        // typed.
        const QString name = insert ? QStringLiteral("GAMMA") : QStringLiteral("ROSSI MARIO");
        runWindow([&](TesercizioForm *w) {
            if (!insert)
                QVERIFY(m_fx->dm().Tabesercizio->locate("Id_esercizio", 3));
            click(w, insert ? "nuovoButton" : "modificaButton");
            type(w, "ragioneSociale", name);
            type(w, "piva", piva);
            type(w, "cf", cf);
            // An edit works on row 3, which already has a municipality and an address; an insert
            // must type them to pass the required checks.
            if (insert) {
                type(w, "comune", "ROMA");
                type(w, "indirizzo", "VIA NUOVA 1");
            }
            m_messages.clear();
            click(w, "okButton");
            if (message.isEmpty()) {
                QCOMPARE(messagesOfKind("information"), QStringList());
                QCOMPARE(messagesOfKind("warning"), QStringList());
                QCOMPARE(page(w), QString("listPage"));
            } else {
                // Exactly one message, the expected one, so no other check spoke before it.
                QCOMPARE(messagesOfKind("information"), QStringList{message});
                QCOMPARE(page(w), QString("editPage"));
                QCOMPARE(w->focusWidget(), child<QWidget>(w, qPrintable(focus)));
                click(w, "annullaButton");
            }
            click(w, "chiudiButton");
        });
        QCOMPARE(m_fx->storedCount("esercizio"), before + (insert && message.isEmpty() ? 1 : 0));
        // With clients 1 to 4 present a confirmed insert is id 5; an edit works on 3.
        const QVariant id = insert ? QVariant(5) : QVariant(3);
        if (message.isEmpty()) {
            QCOMPARE(m_fx->storedText("esercizio", "Id_esercizio", id, "Piva"), piva);
            QCOMPARE(m_fx->storedText("esercizio", "Id_esercizio", id, "Cf"), cf);
            QCOMPARE(m_fx->storedText("esercizio", "Id_esercizio", id, "Ragione_sociale"), name);
        } else {
            QCOMPARE(m_fx->storedText("esercizio", "Id_esercizio", 3, "Cf"), taxCode("RSSMRA80A01H501"));
            // storedText answers "(no row)" when the row does not exist, so a refused insert left
            // no row 5.
            QCOMPARE(m_fx->storedText("esercizio", "Id_esercizio", 5, "Ragione_sociale"), QString("(no row)"));
        }
    }

    // The electronic invoice's boxes of a client: what is typed is stored
    // (codes in capitals, the PEC as typed) and shown beside the list and on
    // the next edit; a destination code the exchange system would refuse is
    // refused here, with the focus on it; "Annulla" keeps what was stored.
    void electronicInvoiceData_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("pec");
        QTest::addColumn<QString>("cf");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message"); // empty: confirmed
        QTest::addColumn<QStringList>("stored"); // code, PEC, tax code
        // What row 3 holds at the start: the stored values expected when the code is refused or
        // "Annulla" is used.
        const QStringList before{"KRRH6B9", "vecchia@pec.it", ""};
        QTest::newRow("private client") << "m5uxcr1" << "Fatture.Rossi@Pec.It" << "rssmra80a01h501u" << "okButton" << ""
                                        << QStringList{"M5UXCR1", "Fatture.Rossi@Pec.It", "RSSMRA80A01H501U"};
        QTest::newRow("public office, 6") << "ufabcd" << "" << "" << "okButton" << ""
                                          << QStringList{"UFABCD", "", ""};
        QTest::newRow("no code, PEC only") << "" << "ufficio@pec.gamma.it" << "" << "okButton" << ""
                                           << QStringList{"", "ufficio@pec.gamma.it", ""};
        // The box takes no more than 7 characters, so "abcd12345" is stored as the first seven in
        // capitals.
        QTest::newRow("typed past 7") << "abcd12345" << "" << "" << "okButton" << ""
                                      << QStringList{"ABCD123", "", ""};
        // Five characters are neither 7 nor the 6 of a public office, so the message is shown and
        // nothing is stored.
        QTest::newRow("too short") << "abc12" << "" << "" << "okButton" << kCodeError << before;
        QTest::newRow("punctuation") << "abc-123" << "" << "" << "okButton" << kCodeError << before;
        QTest::newRow("blank inside") << "abc 123" << "" << "" << "okButton" << kCodeError << before;
        QTest::newRow("Annulla") << "zzzzzzz" << "nuova@pec.it" << "rssmra80a01h501u" << "annullaButton" << ""
                                 << before;
    }
    void electronicInvoiceData()
    {
        QFETCH(QString, code);
        QFETCH(QString, pec);
        QFETCH(QString, cf);
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(QStringList, stored);
        const QString piva = RegistryFixture::piva(555000111);
        m_fx->addRow("esercizio", {{"Id_esercizio", 3}, {"Ragione_sociale", "GAMMA SPA"}, {"Piva", piva},
                                   {"Comune", "ROMA"}, {"Provincia", "RM"}, {"Indirizzo", "VIA APPIA 2"},
                                   {"Cap", "00100"}, {"CodiceDestinatario", "KRRH6B9"}, {"Pec", "vecchia@pec.it"}});
        m_fx->dm().Tabesercizio->refresh();
        // Reads row 3 from the table, not from the shared cursor, so it shows what has been
        // stored.
        auto storedNow = [&] {
            QStringList now;
            for (const char *f : {"CodiceDestinatario", "Pec", "Cf"})
                now << m_fx->storedText("esercizio", "Id_esercizio", 3, f);
            return now;
        };
        runWindow([&](TesercizioForm *w) {
            QVERIFY(m_fx->dm().Tabesercizio->locate("Id_esercizio", 3));
            QCOMPARE(child<ui::DbLabel>(w, "sideCodiceDestinatario")->text(), QString("KRRH6B9"));
            QCOMPARE(child<ui::DbLabel>(w, "sidePec")->text(), QString("vecchia@pec.it"));
            click(w, "modificaButton");
            QCOMPARE(child<ui::DbEdit>(w, "codiceDestinatario")->text(), QString("KRRH6B9"));
            QCOMPARE(child<ui::DbEdit>(w, "pec")->text(), QString("vecchia@pec.it"));
            QCOMPARE(child<ui::DbEdit>(w, "cf")->text(), QString());
            type(w, "codiceDestinatario", code);
            type(w, "pec", pec);
            type(w, "cf", cf);
            m_messages.clear();
            click(w, qPrintable(button));
            if (!message.isEmpty()) {
                QCOMPARE(messagesOfKind("information"), QStringList{message});
                QCOMPARE(page(w), QString("editPage"));
                QCOMPARE(w->focusWidget(), child<QWidget>(w, "codiceDestinatario"));
                // While the code is refused, the table still holds the values from before.
                QCOMPARE(storedNow(), stored);
                click(w, "annullaButton");
            }
            QCOMPARE(messagesOfKind("information"), message.isEmpty() ? QStringList() : QStringList{message});
            QCOMPARE(page(w), QString("listPage"));
            // After the list is back, the side labels show what is stored, not what was typed.
            QCOMPARE(child<ui::DbLabel>(w, "sideCodiceDestinatario")->text(), stored[0]);
            QCOMPARE(child<ui::DbLabel>(w, "sidePec")->text(), stored[1]);
            QCOMPARE(child<ui::DbLabel>(w, "sideCf")->text(), stored[2]);
            // A second edit must find the stored values in the boxes, which shows the edit page
            // reads them anew.
            click(w, "modificaButton");
            QCOMPARE(child<ui::DbEdit>(w, "codiceDestinatario")->text(), stored[0]);
            QCOMPARE(child<ui::DbEdit>(w, "pec")->text(), stored[1]);
            QCOMPARE(child<ui::DbEdit>(w, "cf")->text(), stored[2]);
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
        QCOMPARE(storedNow(), stored);
    }

    void confirmLeavesTheDuplicateFilterOnTheSecondCursor()
    {
        runWindow([&](TesercizioForm *w) {
            QVERIFY(m_fx->dm().Tabesercizio->locate("Id_esercizio", 2));
            click(w, "modificaButton");
            // Remembered at the start of the edit, so confirming without changes sees the row's
            // own partita IVA and does not call it a duplicate.
            QCOMPARE(w->pivaAtEditStart(), m_pivaB);
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        // c_esercizio is the second cursor on the clients' table that the duplicate check uses;
        // after the OK it stays filtered on the partita IVA of the row just edited, matching only
        // that row.
        Cursor *second = m_fx->dm().c_esercizio;
        QVERIFY(second->filtered());
        QCOMPARE(second->filter(), "[Piva]='" + m_pivaB + "'");
        QCOMPARE(second->recordCount(), 1);
    }

    void cancelDropsTheInsertAndTheEdit_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::newRow("insert") << true;
        QTest::newRow("edit") << false;
    }

    void cancelDropsTheInsertAndTheEdit()
    {
        QFETCH(bool, insert);
        runWindow([&](TesercizioForm *w) {
            QVERIFY(m_fx->dm().Tabesercizio->locate("Id_esercizio", 1));
            click(w, insert ? "nuovoButton" : "modificaButton");
            type(w, "ragioneSociale", "ANNULLATA SRL");
            type(w, "indirizzo", "VIA PERSA 9");
            // Annulla must cancel the pending insert or edit: back to Browse, nothing inserted and
            // the remembered partita IVA cleared.
            click(w, "annullaButton");
            QCOMPARE(page(w), QString("listPage"));
            QVERIFY(!w->isInserting());
            QCOMPARE(w->pivaAtEditStart(), QString());
            QCOMPARE(m_fx->dm().Tabesercizio->state(), Cursor::State::Browse);
            click(w, "chiudiButton");
        });
        // Still the two clients of init, and client 1 keeps its address, for both the insert and
        // the edit case.
        QCOMPARE(m_fx->storedCount("esercizio"), 2);
        QVERIFY(!m_fx->storedClient("Ragione_sociale", "ANNULLATA SRL").found);
        QCOMPARE(m_fx->storedClient("Id_esercizio", 1).indirizzo, QString("VIA ROMA 1"));
    }

    void editBoxesTurnLettersIntoCapitals()
    {
        runWindow([&](TesercizioForm *w) {
            click(w, "nuovoButton");
            auto *name = child<ui::DbEdit>(w, "ragioneSociale");
            QCOMPARE(w->focusWidget(), name);
            QTest::keyClicks(name, "rossi & c.");
            // Letters become capitals as they are typed; other characters, such as "&" and ".",
            // stay as they are.
            QCOMPARE(name->text(), QString("ROSSI & C."));
            auto *mail = child<ui::DbEdit>(w, "email1");
            QTest::keyClicks(mail, "info@rossi.it");
            QCOMPARE(mail->text(), QString("INFO@ROSSI.IT"));
            // Every box but Cap and the PEC takes capitals (a PEC address
            // is kept as the client wrote it); Provincia and Cap are grey
            // and filled by the municipality alone.
            for (ui::DbEdit *box : child<QWidget>(w, "editPage")->findChildren<ui::DbEdit *>())
                QCOMPARE(box->upperCase(), box->objectName() != "cap" && box->objectName() != "pec");
            auto *pec = child<ui::DbEdit>(w, "pec");
            QTest::keyClicks(pec, "Info@Pec.Rossi.it");
            QCOMPARE(pec->text(), QString("Info@Pec.Rossi.it"));
            for (const char *derived : {"provincia", "cap"}) {
                auto *box = child<ui::DbEdit>(w, derived);
                QVERIFY(box->isReadOnly());
                // Provincia and Cap are read-only with a grey base colour (RGB c0c0c0), so the
                // user sees they are filled from the municipality.
                QCOMPARE(box->palette().color(QPalette::Base), QColor(0xc0, 0xc0, 0xc0));
            }
            QVERIFY(!child<ui::DbEdit>(w, "comune")->isReadOnly());
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
    }

    void enterMovesTheFocusInOrder()
    {
        runWindow([&](TesercizioForm *w) {
            // activate makes the window the active one, which Return and focus changes need in
            // order to reach it.
            QVERIFY(activate(w));
            click(w, "nuovoButton");
            QStringList visited{QApplication::focusWidget()->objectName()};
            QTest::keyClicks(QApplication::focusWidget(), "DELTA SRL");
            for (int i = 0; i < 6; ++i) {
                QWidget *here = QApplication::focusWidget();
                // MILANO is typed so that leaving the box with Return runs the municipality rule,
                // whose result is checked in provincia below.
                if (here->objectName() == "comune")
                    QTest::keyClicks(here, "MILANO");
                // Each Return moves on one box; six presses from ragioneSociale must end on
                // okButton, through the read-only provincia and cap.
                QTest::keyClick(here, Qt::Key_Return);
                visited << QApplication::focusWidget()->objectName();
            }
            QCOMPARE(visited, (QStringList{"ragioneSociale", "piva", "comune", "provincia", "indirizzo", "cap", "okButton"}));
            // Enter wrote each box as it left it: the municipality rule ran.
            QCOMPARE(m_fx->dm().Tabesercizio->fieldByName("Ragione_sociale")->asString(), QString("DELTA SRL"));
            QCOMPARE(child<ui::DbEdit>(w, "provincia")->text(), QString("MI"));
            QCOMPARE(page(w), QString("editPage"));
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
    }

    // F8 and F9 act on every page, before the control with the focus.
    void functionKeys_data()
    {
        QTest::addColumn<QString>("startPage");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("inserting");
        QTest::newRow("F8 on the list") << "listPage" << int(Qt::Key_F8) << true;
        QTest::newRow("F9 on the list") << "listPage" << int(Qt::Key_F9) << false;
        // F8 also starts an insert from the history page, which leaves that page for the edit
        // page.
        QTest::newRow("F8 on the history") << "historyPage" << int(Qt::Key_F8) << true;
    }

    void functionKeys()
    {
        QFETCH(QString, startPage);
        QFETCH(int, key);
        QFETCH(bool, inserting);
        runWindow([&](TesercizioForm *w) {
            QVERIFY(activate(w));
            QVERIFY(m_fx->dm().Tabesercizio->locate("Id_esercizio", 2));
            if (startPage == "historyPage")
                click(w, "schedaButton");
            // The focus is put in the search box, which takes keys, to show that the window
            // handles F8 and F9 before the focused control does.
            child<QLineEdit>(w, "searchText")->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            QCOMPARE(page(w), QString("editPage"));
            QCOMPARE(w->isInserting(), inserting);
            QCOMPARE(m_fx->dm().Tabesercizio->state(), inserting ? Cursor::State::Insert : Cursor::State::Edit);
            QCOMPARE(QApplication::focusWidget(), child<QWidget>(w, "ragioneSociale"));
            if (!inserting) {
                // F9 edits the current client, BETA SNC, so its partita IVA is remembered and its
                // name fills the box.
                QCOMPARE(w->pivaAtEditStart(), m_pivaB);
                QCOMPARE(child<ui::DbEdit>(w, "ragioneSociale")->text(), QString("BETA SNC"));
            } else {
                QCOMPARE(child<ui::DbEdit>(w, "ragioneSociale")->text(), QString());
            }
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
        QCOMPARE(m_fx->storedCount("esercizio"), 2);
    }

    // F8 or F9 pressed in the middle of an insert or edit is "OK" first:
    // a row that passes its checks is posted and the key then does its own
    // work; a refused one stays on the edit page with all that was typed.
    void functionKeyWhileEditing_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("message"); // empty: posted
        // A new row with only a name and an address fails first on the missing partita IVA or tax
        // code.
        QTest::newRow("F8 while inserting, refused") << true << int(Qt::Key_F8) << false << kNoFiscalId;
        QTest::newRow("F9 while inserting, refused") << true << int(Qt::Key_F9) << false << kNoFiscalId;
        // Client 2's edit with its municipality emptied fails on the required field instead.
        QTest::newRow("F8 while editing, refused") << false << int(Qt::Key_F8) << false << kRequired;
        QTest::newRow("F9 while editing, refused") << false << int(Qt::Key_F9) << false << kRequired;
        QTest::newRow("F8 while inserting, complete") << true << int(Qt::Key_F8) << true << "";
        QTest::newRow("F9 while editing, complete") << false << int(Qt::Key_F9) << true << "";
    }

    void functionKeyWhileEditing()
    {
        QFETCH(bool, insert);
        QFETCH(int, key);
        QFETCH(bool, complete);
        QFETCH(QString, message);
        const QString fresh = RegistryFixture::piva(555000111);
        runWindow([&](TesercizioForm *w) {
            QVERIFY(activate(w));
            QVERIFY(m_fx->dm().Tabesercizio->locate("Id_esercizio", 2));
            click(w, insert ? "nuovoButton" : "modificaButton");
            type(w, "ragioneSociale", "DITTA DA TENERE");
            // A complete insert needs a fiscal id and a municipality; client 2's edit is already
            // complete unless comune is emptied.
            if (insert && complete) {
                type(w, "piva", fresh);
                type(w, "comune", "ROMA");
            }
            if (!insert && !complete)
                type(w, "comune", "");
            // The last box is left with its typing pending, as when the key
            // is pressed without leaving it.
            typePending(w, "indirizzo", "VIA TENUTA 7");
            m_messages.clear();
            pressKey(Qt::Key(key));
            if (!message.isEmpty()) {
                QCOMPARE(messagesOfKind("information"), QStringList{message});
                QCOMPARE(page(w), QString("editPage"));
                QCOMPARE(w->isInserting(), insert);
                QCOMPARE(m_fx->dm().Tabesercizio->state(), insert ? Cursor::State::Insert : Cursor::State::Edit);
                QCOMPARE(child<ui::DbEdit>(w, "ragioneSociale")->text(), QString("DITTA DA TENERE"));
                QCOMPARE(child<ui::DbEdit>(w, "indirizzo")->text(), QString("VIA TENUTA 7"));
                // The pending address reached the field even though the row was refused, so
                // pressing the key wrote the box before the checks ran.
                QCOMPARE(m_fx->dm().Tabesercizio->fieldByName("Indirizzo")->asString(), QString("VIA TENUTA 7"));
                click(w, "annullaButton");
            } else {
                QCOMPARE(messagesOfKind("information"), QStringList());
                // The key did its own work after the post.
                QCOMPARE(page(w), QString("editPage"));
                // After the post, F8 starts a fresh insert with an empty name, and F9 edits the
                // current row, the one just posted, so its name is still there.
                QCOMPARE(w->isInserting(), key == Qt::Key_F8);
                if (key == Qt::Key_F9)
                    QCOMPARE(child<ui::DbEdit>(w, "ragioneSociale")->text(), QString("DITTA DA TENERE"));
                else
                    QCOMPARE(child<ui::DbEdit>(w, "ragioneSociale")->text(), QString());
                click(w, "annullaButton");
            }
            click(w, "chiudiButton");
        });
        const auto stored = m_fx->storedClient("Ragione_sociale", "DITTA DA TENERE");
        QCOMPARE(stored.found, message.isEmpty());
        if (stored.found)
            QCOMPARE(stored.indirizzo, QString("VIA TENUTA 7"));
        // One more row only for a posted insert; a posted edit changes client 2 in place.
        QCOMPARE(m_fx->storedCount("esercizio"), 2 + (message.isEmpty() && insert ? 1 : 0));
        QCOMPARE(m_fx->storedClient("Id_esercizio", 2).found, true);
    }

    // "Annulla" acts at the first click: leaving a box that holds a wrong
    // partita IVA runs no rule first, and what was typed is gone.
    void cancelAtTheFirstClick_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::newRow("insert") << true;
        QTest::newRow("edit") << false;
    }

    void cancelAtTheFirstClick()
    {
        QFETCH(bool, insert);
        runWindow([&](TesercizioForm *w) {
            QVERIFY(activate(w));
            QVERIFY(m_fx->dm().Tabesercizio->locate("Id_esercizio", 2));
            click(w, insert ? "nuovoButton" : "modificaButton");
            // "123" is no valid partita IVA, and it is left pending in the box with the focus on
            // it.
            typePending(w, "piva", "123");
            QCOMPARE(QApplication::focusWidget(), child<QWidget>(w, "piva"));
            m_messages.clear();
            click(w, "annullaButton");
            // No message at all: leaving the box for Annulla did not run the partita IVA check.
            QCOMPARE(m_messages.texts(), QStringList());
            QCOMPARE(page(w), QString("listPage"));
            QCOMPARE(m_fx->dm().Tabesercizio->state(), Cursor::State::Browse);
            click(w, "chiudiButton");
        });
        QCOMPARE(m_fx->storedCount("esercizio"), 2);
        // Client 2 keeps its partita IVA, and no row got "123".
        QCOMPARE(m_fx->storedClient("Id_esercizio", 2).piva, m_pivaB);
        QVERIFY(!m_fx->storedClient("Piva", "123").found);
    }

    void doubleClickOnALineEditsIt()
    {
        runWindow([&](TesercizioForm *w) {
            auto *grid = child<ui::DbGrid>(w, "grid");
            const QRect second = grid->visualRect(grid->model()->index(1, 0));
            // A single click first makes the line current, then the double click on it opens its
            // edit.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, second.center());
            QCOMPARE(page(w), QString("editPage"));
            QVERIFY(!w->isInserting());
            QCOMPARE(m_fx->dm().Tabesercizio->state(), Cursor::State::Edit);
            QCOMPARE(child<ui::DbEdit>(w, "ragioneSociale")->text(), QString("BETA SNC"));
            QCOMPARE(w->pivaAtEditStart(), m_pivaB);
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
    }

    // The unlabelled details beside the list say what they hold when the
    // pointer rests on them.
    void sideDetailsHaveTooltips()
    {
        runWindow([&](TesercizioForm *w) {
            QStringList tips;
            for (ui::DbLabel *detail : child<QWidget>(w, "listPage")->findChildren<ui::DbLabel *>()) {
                QVERIFY2(!detail->toolTip().isEmpty(), qPrintable(detail->objectName()));
                tips << detail->toolTip();
            }
            // Thirteen side labels, each with a tooltip of its own: the count is the same after
            // duplicates are removed.
            QCOMPARE(tips.size(), 13);
            tips.removeDuplicates();
            QCOMPARE(tips.size(), 13);
            QCOMPARE(child<ui::DbLabel>(w, "sideTel1")->toolTip(), QString("Telefono 1"));
            QCOMPARE(child<ui::DbLabel>(w, "sideGiornoChiusura")->toolTip(), QString("Giorno di chiusura"));
            click(w, "chiudiButton");
        });
    }

    // The delete question of the real message box: Enter alone answers No,
    // and both answers have a key of their own.
    void deleteQuestionFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Enter") << int(Qt::Key_Return) << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
        QTest::newRow("N") << int(Qt::Key_N) << false;
        QTest::newRow("S") << int(Qt::Key_S) << true;
    }

    void deleteQuestionFromTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(bool, deleted);
        // Real boxes for the questions; the information after a delete is
        // only noted, so a wrong answer cannot leave a box waiting.
        struct RealQuestions : ui::MessageBoxService
        {
            QStringList said;
            void information(const QString &text) override { said << text; }
        } boxes;
        ScopedMessageService real(&boxes);
        QStringList asked;
        runWindow([&](TesercizioForm *w) {
            QVERIFY(m_fx->dm().Tabesercizio->locate("Id_esercizio", 2));
            // Runs when the next QMessageBox opens: it records the question and answers with the
            // case's key.
            ModalAction::whenMessageBox([&](QMessageBox *box) {
                asked << box->text();
                QTest::keyClick(box, Qt::Key(key));
            });
            click(w, "eliminaButton");
            click(w, "chiudiButton");
        });
        QCOMPARE(asked, QStringList{"Sei sicuro di volere cancellare l'esercizio selezionato?"});
        // The confirmation is said only after a delete, so "said" is empty when the answer was
        // anything but S.
        QCOMPARE(boxes.said, deleted ? QStringList{"Esercizio eliminato correttamente."} : QStringList());
        QCOMPARE(m_fx->storedClient("Id_esercizio", 2).found, !deleted);
    }

    // A value of any text, apostrophes included, matches as it is: nothing
    // in it is read as part of the search.
    void referenceCheckMatchesAnyValue_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("found");
        QTest::newRow("name with apostrophes") << "esercizio" << "Ragione_sociale" << QVariant("L'ANGOLO DEL CAFFE'") << true;
        QTest::newRow("its beginning only") << "esercizio" << "Ragione_sociale" << QVariant("L'ANGOLO") << false;
        // A value whose quote would end the text and add a condition if it were built into the
        // search; here it must match nothing.
        QTest::newRow("quote that would close the text") << "esercizio" << "Ragione_sociale"
                                                         << QVariant("X' or Ragione_sociale<>'") << false;
        QTest::newRow("identifier") << "mov" << "id_esercizio" << QVariant(3) << true;
        // The identifier given as the text "3" matches the integer 3 stored in mov.
        QTest::newRow("identifier as text") << "mov" << "id_esercizio" << QVariant("3") << true;
        QTest::newRow("other identifier") << "mov" << "id_esercizio" << QVariant(4) << false;
        QTest::newRow("date") << "mov" << "Data" << QVariant(QDate(2024, 3, 1)) << true;
        QTest::newRow("other date") << "mov" << "Data" << QVariant(QDate(2024, 3, 2)) << false;
    }

    void referenceCheckMatchesAnyValue()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, found);
        m_fx->addClient(3, kApostrophes, RegistryFixture::piva(555000111));
        m_fx->addRow("MOV", {{"Id", 1}, {"ID_ESERCIZIO", 3}, {"Data", QDate(2024, 3, 1)}});
        // rowsIn builds a check for rows of the table whose field equals the value; refers() may
        // throw, and the exception's text then fails the test.
        const auto check = ui::ReferenceCheck::rowsIn(m_fx->folder(), table, field, value, "riferito");
        bool refers = false;
        try {
            refers = check.refers();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QCOMPARE(refers, found);
    }

    // The client with apostrophes in its name goes through the window's own
    // checks like any other.
    void nameWithApostrophes()
    {
        m_fx->addClient(3, kApostrophes, RegistryFixture::piva(555000111));
        m_fx->addRow("MOV", {{"Id", 1}, {"ID_ESERCIZIO", 3}, {"Data", QDate(2024, 3, 1)}});
        m_fx->dm().Tabesercizio->refresh();
        // Answers Yes to the delete question, so the delete reaches its reference check.
        m_messages.answer(true);
        runWindow([&](TesercizioForm *w) {
            // Referenced by a movement: the delete is refused.
            QVERIFY(m_fx->dm().Tabesercizio->locate("Ragione_sociale", kApostrophes));
            click(w, "eliminaButton");
            // The movement of client 3 refuses the delete with a warning, and the row stays.
            QCOMPARE(m_messages.textsOf("warning"), QStringList{kMovRef});
            // Another with the same name and another's partita IVA.
            m_messages.clear();
            click(w, "nuovoButton");
            type(w, "ragioneSociale", kApostrophes);
            // m_pivaA belongs to client 1, so the new client is a duplicate even though its name
            // has apostrophes.
            type(w, "piva", m_pivaA);
            type(w, "comune", "ROMA");
            type(w, "indirizzo", "VIA DELL'ORTO 3");
            click(w, "okButton");
            QCOMPARE(messagesOfKind("information"), QStringList{kPivaExists});
            // With a partita IVA of its own it is stored as typed.
            m_messages.clear();
            // Still on the edit page after the refusal, only the partita IVA is typed again before
            // the second OK.
            type(w, "piva", RegistryFixture::piva(555000222));
            click(w, "okButton");
            QCOMPARE(messagesOfKind("information"), QStringList());
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        QCOMPARE(m_fx->storedClient("Id_esercizio", 3).name, kApostrophes);
        const auto second = m_fx->storedClient("Piva", RegistryFixture::piva(555000222));
        QVERIFY(second.found);
        QCOMPARE(second.name, kApostrophes);
        QCOMPARE(second.indirizzo, QString("VIA DELL'ORTO 3"));
    }

    void deleteChecksReferences_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("messages"); // kind:text
        const QString question = "question:Sei sicuro di volere cancellare l'esercizio selezionato?";
        QTest::newRow("no reference") << "" << true
                                      << QStringList{question, "information:Esercizio eliminato correttamente."};
        QTest::newRow("answered No") << "" << false << QStringList{question};
        QTest::newRow("movement hidden by a filter") << "movement" << true << QStringList{question, "warning:" + kMovRef};
        QTest::newRow("contract") << "contract" << true << QStringList{question, "warning:" + kContractRef};
        QTest::newRow("movement before contract") << "both" << true << QStringList{question, "warning:" + kMovRef};
        QTest::newRow("another client's references") << "other" << true
                                                     << QStringList{question, "information:Esercizio eliminato correttamente."};
    }

    void deleteChecksReferences()
    {
        QFETCH(QString, reference);
        QFETCH(bool, answer);
        QFETCH(QStringList, messages);
        // In the "other" case the references belong to client 1, so client 2 can still be deleted.
        const int client = reference == "other" ? 1 : 2;
        if (reference == "movement" || reference == "both" || reference == "other") {
            m_fx->addRow("MOV", {{"Id", 1}, {"ID_ESERCIZIO", client}, {"Data", QDate(2024, 3, 1)}});
            // Another window's filter hides it from the shared movements.
            Cursor *movements = m_fx->dm().Tabmov;
            // A filter on an id no client has hides the movement from the shared cursor; the
            // reference check must find it anyway.
            movements->setFilter("[ID_ESERCIZIO]='999'");
            movements->setFiltered(true);
            QVERIFY(movements->isEmpty());
        }
        if (reference == "contract" || reference == "both" || reference == "other") {
            m_fx->addRow("ele_contratti", {{"ID", 1}, {"ID_CLIENTE", client}, {"VAL_AL", QDate(2025, 1, 1)}});
            Cursor *contracts = m_fx->dm().Tabcontratti;
            // The same hiding filter on the shared contracts cursor.
            contracts->setFilter("[ID_CLIENTE]='999'");
            contracts->setFiltered(true);
        }
        m_messages.answer(answer);
        runWindow([&](TesercizioForm *w) {
            QVERIFY(m_fx->dm().Tabesercizio->locate("Id_esercizio", 2));
            m_messages.clear();
            click(w, "eliminaButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        QStringList seen;
        for (const auto &e : m_messages.entries())
            seen << e.kind + ":" + e.text;
        QCOMPARE(seen, messages);
        // A delete is the only case that ends with an information, so the last message tells
        // whether the row must be gone.
        const bool deleted = messages.last().startsWith("information:");
        QCOMPARE(m_fx->storedClient("Id_esercizio", 2).found, !deleted);
        QCOMPARE(m_fx->storedCount("esercizio"), deleted ? 1 : 2);
        // The other windows' filters are left as they were.
        if (reference == "movement")
            QCOMPARE(m_fx->dm().Tabmov->filter(), QString("[ID_ESERCIZIO]='999'"));
    }

    void deleteOnAnEmptyRegister()
    {
        {
            Cursor c;
            c.setFolder(m_fx->folder());
            c.setTableName("esercizio");
            c.open();
            // Empties the clients' table through a cursor of its own, so the window opens on an
            // empty list.
            c.deleteAllRows();
        }
        m_fx->dm().Tabesercizio->refresh();
        runWindow([&](TesercizioForm *w) {
            click(w, "eliminaButton");
            click(w, "chiudiButton");
        });
        // On an empty register "Elimina" says only this, without asking the delete question.
        QCOMPARE(m_messages.texts(), QStringList{"Nulla da eliminare"});
    }

    // The year's opening stops at the first table it cannot read. The client
    // register then says why when its own table is the broken one, and reads
    // its table when another one stopped the opening.
    void unreadableTableAtTheYearsOpening_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("clientsReadable");
        QTest::newRow("the clients' table") << "esercizio" << false;
        QTest::newRow("a table opened before it") << "tipi_pagamento" << true;
    }
    void unreadableTableAtTheYearsOpening()
    {
        QFETCH(QString, table);
        QFETCH(bool, clientsReadable);
        // The archive is closed before a table is renamed, then reopened so its opening meets the
        // missing table.
        m_fx->dm().closeArchive();
        store::Archive::open(m_fx->folder())->db().exec(("ALTER TABLE " + table + " RENAME TO perso").toStdString());
        QString problem;
        QVERIFY(!m_fx->dm().openArchive(m_fx->folder(), &problem));
        // The problem text begins with the name of the table that stopped the opening.
        QVERIFY2(problem.startsWith(table + ": "), qPrintable(problem));
        // When another table stops the opening, the clients' cursor is still not open; the window
        // must open it itself to show the two rows.
        QVERIFY(!m_fx->dm().Tabesercizio->isOpen());
        int rows = -1;
        runWindow([&](TesercizioForm *w) {
            rows = w->findChild<ui::DbGrid *>("grid")->model()->rowCount();
            click(w, "chiudiButton");
        });
        const QStringList errors = messagesOfKind("error");
        if (clientsReadable) {
            QCOMPARE(errors, QStringList());
            QCOMPARE(rows, 2);
        } else {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().contains("'esercizio'"), qPrintable(errors.first()));
            QCOMPARE(rows, 0);
            // Cleared so that cleanup's check for no error message holds.
            m_messages.clear(); // the error was the point of this case
        }
    }

    void history_data()
    {
        QTest::addColumn<bool>("withContracts");
        QTest::newRow("with contracts") << true;
        QTest::newRow("without contracts") << false;
    }

    void history()
    {
        QFETCH(bool, withContracts);
        RegistryFixture &fx = *m_fx;
        // What the history names through lookups.
        Cursor kinds;
        kinds.setFolder(fx.folder());
        kinds.setTableName("tipo_mov");
        kinds.open();
        QVERIFY(kinds.locate("Descrizione", "RIPARAZIONE"));
        // The kind's id is looked up by its description rather than assumed.
        const int repair = kinds.fieldByName("Id")->asInteger();
        fx.addRow("ms", {{"Id_ms", 7}, {"Marchio_ms", "OLIVETTI"}, {"Denominazione_ms", "NETTUNA 300"}});
        fx.addRow("tecnici", {{"Id_tecnico", 4}, {"Cogn_nome", "VERDI LUCA"}});
        fx.addRow("tipi_contratti", {{"Id", 3}, {"Nome_contratto", "ASSISTENZA ANNUA"}});
        // Two movements of client 2, out of date order, and one of client 1.
        fx.addRow("MOV", {{"Id", 1}, {"ID_ESERCIZIO", 2}, {"Id_tipomov", repair}, {"ID_MS", 7}, {"ID_TECNICO", 4},
                          {"MATRICOLA_MS", "AB1234567"}, {"Data", QDate(2024, 5, 2)}});
        // A kind id with no row in tipo_mov, so this movement's kind and measuring device are
        // shown empty.
        fx.addRow("MOV", {{"Id", 2}, {"ID_ESERCIZIO", 2}, {"Id_tipomov", 999}, {"Data", QDate(2024, 1, 15)}});
        fx.addRow("MOV", {{"Id", 3}, {"ID_ESERCIZIO", 1}, {"Data", QDate(2024, 2, 1)}});
        if (withContracts) {
            // Two contracts of client 2 in reverse order of VAL_AL; the grid lists the earlier one
            // first, and its line FIRST0001 fills the panel.
            fx.addRow("ele_contratti", {{"ID", 10}, {"ID_CLIENTE", 2}, {"ID_CONTRATTO", 3}, {"VAL_AL", QDate(2026, 6, 30)}});
            fx.addRow("ele_contratti", {{"ID", 11}, {"ID_CLIENTE", 2}, {"ID_CONTRATTO", 3}, {"VAL_AL", QDate(2025, 6, 30)}});
            fx.addRow("LINEE_CONTRATTI", {{"ID", 1}, {"ID_ELENCO", 10}, {"MATRICOLA", "LATER0001"}, {"DESCRIZIONE", "CASSA B"}});
            fx.addRow("LINEE_CONTRATTI", {{"ID", 2}, {"ID_ELENCO", 11}, {"MATRICOLA", "FIRST0001"}, {"DESCRIZIONE", "CASSA A"}});
        }
        // A contract of client 1, seen when the history is opened again for it.
        fx.addRow("ele_contratti", {{"ID", 20}, {"ID_CLIENTE", 1}, {"ID_CONTRATTO", 3}, {"VAL_AL", QDate(2024, 1, 1)}});
        runWindow([&](TesercizioForm *w) {
            QVERIFY(fx.dm().Tabesercizio->locate("Id_esercizio", 2));
            click(w, "schedaButton");
            QCOMPARE(page(w), QString("historyPage"));
            QCOMPARE(child<ui::DbLabel>(w, "historyHeading")->text(), QString("BETA SNC"));
            QCOMPARE(child<QLabel>(w, "movementsCaption")->text(), QString("Elenco movimenti del cliente/esercizio"));
            QCOMPARE(child<QLabel>(w, "contractsCaption")->text(), QString("Elenco contratti del cliente/esercizio"));
            QAbstractItemModel *movements = child<ui::DbGrid>(w, "movementsGrid")->model();
            QCOMPARE(movements->rowCount(), 2);
            QStringList titles;
            for (int c = 0; c < movements->columnCount(); ++c)
                titles << movements->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(titles, (QStringList{"Tipo movimento", "Misuratore", "Tecnico", "Matricola", "Tipo intervento", "P.IVA",
                                          "Comune", "Provincia", "Indirizzo", "CAP", "Data", "Appuntamento",
                                          "Data app.", "Evasa"}));
            // By date: the January one first, whose kind is unknown.
            QCOMPARE(movements->index(0, 10).data().toString(), QString("15/01/2024"));
            QCOMPARE(movements->index(0, 0).data().toString(), QString());
            QCOMPARE(movements->index(0, 1).data().toString(), QString());
            QCOMPARE(movements->index(1, 0).data().toString(), QString("RIPARAZIONE"));
            // The measuring device is shown as brand and name joined by " - ".
            QCOMPARE(movements->index(1, 1).data().toString(), QString("OLIVETTI - NETTUNA 300"));
            QCOMPARE(movements->index(1, 2).data().toString(), QString("VERDI LUCA"));
            QCOMPARE(movements->index(1, 3).data().toString(), QString("AB1234567"));

            QAbstractItemModel *contracts = child<ui::DbGrid>(w, "contractsGrid")->model();
            QCOMPARE(contracts->columnCount(), 10);
            QCOMPARE(contracts->headerData(0, Qt::Horizontal).toString(), QString("Tipo contratto"));
            if (withContracts) {
                QCOMPARE(contracts->rowCount(), 2);
                QCOMPARE(contracts->index(0, 0).data().toString(), QString("ASSISTENZA ANNUA"));
                QCOMPARE(contracts->index(0, 2).data().toString(), QString("30/06/2025"));
                // The panel shows the line of the earliest contract and stays.
                QCOMPARE(child<ui::DbLabel>(w, "lineMatricola")->text(), QString("FIRST0001"));
                QCOMPARE(child<ui::DbLabel>(w, "lineDescrizione")->text(), QString("CASSA A"));
                // Selecting the other contract leaves the panel on the earliest contract's line.
                child<ui::DbGrid>(w, "contractsGrid")->selectRow(1);
                QCOMPARE(child<ui::DbLabel>(w, "lineMatricola")->text(), QString("FIRST0001"));
            } else {
                QCOMPARE(contracts->rowCount(), 0);
                QCOMPARE(child<ui::DbLabel>(w, "lineMatricola")->text(), QString());
                QCOMPARE(child<ui::DbLabel>(w, "lineDescrizione")->text(), QString());
            }
            click(w, "indietroButton");
            QCOMPARE(page(w), QString("listPage"));
            // Back on the list, both history grids are empty.
            QCOMPARE(movements->rowCount(), 0);
            QCOMPARE(contracts->rowCount(), 0);
            // Opened again for the other client, the queries are built anew.
            QVERIFY(fx.dm().Tabesercizio->locate("Id_esercizio", 1));
            click(w, "schedaButton");
            // Client 1 has one movement and one contract, which shows the queries were built for
            // the new current client.
            QCOMPARE(child<ui::DbLabel>(w, "historyHeading")->text(), QString("ALFA SRL"));
            QCOMPARE(movements->rowCount(), 1);
            QCOMPARE(contracts->rowCount(), 1);
            click(w, "indietroButton");
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
    }

    // Only the window's own buttons close it; the guard's words follow the page.
    void closeGuard_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<QString>("message");
        QTest::newRow("list, close box") << "listPage" << false << kOnOther;
        QTest::newRow("list, Escape") << "listPage" << true << kOnOther;
        QTest::newRow("edit, close box") << "editPage" << false << kOnEdit;
        QTest::newRow("edit, Escape") << "editPage" << true << kOnEdit;
        QTest::newRow("history, close box") << "historyPage" << false << kOnOther;
        QTest::newRow("history, Escape") << "historyPage" << true << kOnOther;
    }

    void closeGuard()
    {
        QFETCH(QString, pageName);
        QFETCH(bool, byEscape);
        QFETCH(QString, message);
        const int result = runWindow([&](TesercizioForm *w) {
            if (pageName == "editPage")
                click(w, "nuovoButton");
            if (pageName == "historyPage")
                click(w, "schedaButton");
            QCOMPARE(page(w), pageName);
            m_messages.clear();
            // The close box or Escape is refused on every page, which stays as it was, and the
            // guard's message depends on the page.
            QVERIFY(closeRefused(w, byEscape));
            QCOMPARE(page(w), pageName);
            QCOMPARE(m_messages.texts(), QStringList{message});
            if (pageName == "editPage")
                click(w, "annullaButton");
            if (pageName == "historyPage")
                click(w, "indietroButton");
            click(w, "chiudiButton");
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // Leaving with the window's own buttons adds no message: only the guard's one is recorded.
        QCOMPARE(m_messages.texts(), QStringList{message});
    }

    // Opened by the contracts window for a contract's client: straight to its
    // edit, and "OK" or "Annulla" close the window.
    void contractClientMode_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("stored");
        QTest::newRow("OK") << "okButton" << "VIA DEL CONTRATTO 5";
        QTest::newRow("Annulla") << "annullaButton" << "VIA ROMA 1";
    }

    void contractClientMode()
    {
        QFETCH(QString, button);
        QFETCH(QString, stored);
        m_fx->addRow("ele_contratti", {{"ID", 1}, {"ID_CLIENTE", 2}, {"VAL_AL", QDate(2025, 1, 1)}});
        Cursor *contracts = m_fx->dm().Tabcontratti;
        contracts->refresh();
        QVERIFY(contracts->locate("ID", 1));
        // The list's current client is 1 while the contract is for client 2; the window must edit
        // the contract's client.
        QVERIFY(m_fx->dm().Tabesercizio->locate("Id_esercizio", 1));
        int result = -1;
        {
            result = runWindow(forTheContract(), [&](TesercizioForm *w) {
                QCOMPARE(page(w), QString("editPage"));
                QVERIFY(!w->isInserting());
                QCOMPARE(w->pivaAtEditStart(), m_pivaB);
                QCOMPARE(child<ui::DbEdit>(w, "ragioneSociale")->text(), QString("BETA SNC"));
                QCOMPARE(m_fx->dm().Tabesercizio->state(), Cursor::State::Edit);
                type(w, "indirizzo", "VIA DEL CONTRATTO 5");
                click(w, button.toLatin1().constData());
                QVERIFY(!w->isVisible());
            });
        }
        // OK accepts and Annulla rejects, and both close the window in this opening.
        QCOMPARE(result, button == "okButton" ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(m_fx->storedClient("Id_esercizio", 2).indirizzo, stored);
        QCOMPARE(m_fx->storedClient("Id_esercizio", 1).indirizzo, QString("VIA ROMA 1"));
        QVERIFY(m_messages.entries().isEmpty());
    }

    void contractClientModeRefusalKeepsTheWindowOpen()
    {
        m_fx->addRow("ele_contratti", {{"ID", 1}, {"ID_CLIENTE", 2}, {"VAL_AL", QDate(2025, 1, 1)}});
        m_fx->dm().Tabcontratti->refresh();
        QVERIFY(m_fx->dm().Tabcontratti->locate("ID", 1));
        runWindow(forTheContract(), [&](TesercizioForm *w) {
            // An empty address fails the required check, and the window stays open on the edit
            // page.
            type(w, "indirizzo", "");
            click(w, "okButton");
            QVERIFY(w->isVisible());
            QCOMPARE(page(w), QString("editPage"));
            QCOMPARE(messagesOfKind("information"), QStringList{kRequired});
            click(w, "annullaButton");
        });
        QCOMPARE(m_fx->storedClient("Id_esercizio", 2).indirizzo, QString("VIA ROMA 1"));
    }

    void searchAndSort_data()
    {
        QTest::addColumn<QString>("item");   // search field chosen ("" keeps it)
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("exact");  // then typed, and "Trova" elsewhere in the list ("" none)
        QTest::addColumn<QString>("expected"); // name of the current client
        // Names are "CLIENTE" and three digits, so the first in name order that begins with
        // "CLIENTE 12" is CLIENTE 120.
        QTest::newRow("prefix") << "" << "CLIENTE 12" << "" << "CLIENTE 120";
        QTest::newRow("small letters become capitals") << "" << "cliente 2" << "" << "CLIENTE 200";
        QTest::newRow("prefix not found stays") << "" << "CLIENTE 12X" << "" << "CLIENTE 120";
        QTest::newRow("Trova exact") << "" << "" << "CLIENTE 123" << "CLIENTE 123";
        // No client is named "CLIENTE 12" exactly, so "Trova" leaves the cursor on CLIENTE 299,
        // where the user had walked.
        QTest::newRow("Trova not found stays") << "" << "" << "CLIENTE 12" << "CLIENTE 299";
        QTest::newRow("by partita IVA prefix") << "PIVA" << "0000001222" << "" << "CLIENTE 222";
        QTest::newRow("by partita IVA exact") << "PIVA" << "" << RegistryFixture::piva(1245) << "CLIENTE 245";
    }

    void searchAndSort()
    {
        QFETCH(QString, item);
        QFETCH(QString, typed);
        QFETCH(QString, exact);
        QFETCH(QString, expected);
        seedManyClients();
        runWindow([&](TesercizioForm *w) {
            auto *choice = child<QComboBox>(w, "searchField");
            QCOMPARE(choice->count(), 2);
            QCOMPARE(choice->itemText(0), QString("Ragione_Sociale"));
            QCOMPARE(choice->itemText(1), QString("PIVA"));
            if (!item.isEmpty())
                choice->setCurrentText(item);
            auto *text = child<QLineEdit>(w, "searchText");
            // Typed a key at a time, each change searching, as a user would.
            for (const QChar ch : typed) {
                // Before X is typed, the cursor must already stand on the expected client; X then
                // matches nothing and leaves it there.
                if (typed.endsWith('X') && ch == 'X')
                    QCOMPARE(m_fx->dm().Tabesercizio->fieldByName("Ragione_sociale")->asString(), expected);
                QTest::keyClicks(text, QString(ch));
            }
            if (!exact.isEmpty()) {
                QTest::keyClicks(text, exact);
                // The user then walks elsewhere in the list before "Trova".
                QVERIFY(m_fx->dm().Tabesercizio->locate("Ragione_sociale", "CLIENTE 299"));
                click(w, "findButton");
            }
            QCOMPARE(m_fx->dm().Tabesercizio->fieldByName("Ragione_sociale")->asString(), expected);
            // The grid's current line is the cursor's record number, so what is shown follows the
            // search.
            QCOMPARE(child<ui::DbGrid>(w, "grid")->currentIndex().row(), m_fx->dm().Tabesercizio->recNo());
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
    }

    void sortByColumnTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("firstCell"); // the column's value on the first line
        // In partita IVA order the first line is piva(1000), that of CLIENTE 000.
        QTest::newRow("P.iva") << "P.iva" << "piva_index" << "PIVA" << RegistryFixture::piva(1000);
        QTest::newRow("Comune") << "Comune" << "comune_index" << "Ragione_Sociale" << "ANCONA";
        QTest::newRow("Provincia") << "Provincia" << "prov_index" << "Ragione_Sociale" << "AN";
        QTest::newRow("Ragione Sociale back") << "Ragione Sociale" << "rs_index" << "Ragione_Sociale" << "ALFA SRL";
        // Indirizzo and CAP sort nothing: the list stays by name, so the first line is ALFA SRL's
        // address, VIA ROMA 1.
        QTest::newRow("Indirizzo does nothing") << "Indirizzo" << "rs_index" << "Ragione_Sociale" << "VIA ROMA 1";
        QTest::newRow("CAP does nothing") << "CAP" << "rs_index" << "Ragione_Sociale" << "00100";
    }

    void sortByColumnTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, index);
        QFETCH(QString, item);
        QFETCH(QString, firstCell);
        seedManyClients();
        runWindow([&](TesercizioForm *w) {
            auto *grid = child<ui::DbGrid>(w, "grid");
            QHeaderView *header = grid->horizontalHeader();
            if (title == "Ragione Sociale") {
                // The list is first sorted by partita IVA, so clicking Ragione Sociale must switch
                // it back to rs_index.
                clickTitle(grid, "P.iva");
                QCOMPARE(m_fx->dm().Tabesercizio->indexName(), QString("piva_index"));
            }
            clickTitle(grid, title);
            QCOMPARE(m_fx->dm().Tabesercizio->indexName(), index);
            QCOMPARE(child<QComboBox>(w, "searchField")->currentText(), item);
            int column = -1;
            for (int c = 0; c < header->count(); ++c)
                if (grid->model()->headerData(c, Qt::Horizontal).toString() == title)
                    column = c;
            QCOMPARE(grid->model()->index(0, column).data().toString(), firstCell);
            // 302 lines: the two clients of init and the 300 seeded ones.
            QCOMPARE(grid->model()->rowCount(), 302);
            // The title of the order in force carries the sort mark; a title
            // that sorts nothing leaves it where it was.
            QVERIFY(header->isSortIndicatorShown());
            QCOMPARE(header->sortIndicatorSection(), index == "rs_index" ? 0 : column);
            QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
            click(w, "chiudiButton");
        });
    }

private:
    void clickTitle(ui::DbGrid *grid, const QString &title)
    {
        QHeaderView *header = grid->horizontalHeader();
        for (int c = 0; c < header->count(); ++c) {
            if (grid->model()->headerData(c, Qt::Horizontal).toString() != title)
                continue;
            // The column is scrolled into view on the current line, or the first one when there is
            // none, so its header section can be clicked.
            grid->scrollTo(grid->model()->index(grid->cursorModel()->currentRow() < 0 ? 0 : grid->cursorModel()->currentRow(), c));
            // The middle of the section, measured in the header's viewport.
            const QPoint at(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
            return;
        }
        // Fails the test when no column has that title, rather than clicking nowhere.
        QFAIL(qPrintable("no column " + title));
    }

    // 300 more clients in towns and provinces that sort apart from the names.
    void seedManyClients()
    {
        const QStringList towns{"ANCONA", "BARI", "TORINO", "ROMA", "MILANO", "ZUNGRI"};
        const QStringList provinces{"AN", "BA", "TO", "RM", "MI", "VV"};
        for (int i = 0; i < 300; ++i) {
            // (i*7) % 6 cycles through the six towns: i = 1 gives 7 % 6 = 1, BARI, so towns and
            // provinces do not follow the order of the names.
            const int t = (i * 7) % towns.size();
            // Ids 100 to 399, names "CLIENTE 000" to "CLIENTE 299" with three digits, and partita
            // IVA piva(1000 + i).
            m_fx->addClient(100 + i, QStringLiteral("CLIENTE %1").arg(i, 3, 10, QLatin1Char('0')),
                            RegistryFixture::piva(1000 + i), towns[t], provinces[t], "00100");
        }
        // The shared cursor is refreshed so the window lists the new rows.
        m_fx->dm().Tabesercizio->refresh();
    }
};

CS_UI_TEST_MAIN(TestTesercizioForm)
#include "tst_tesercizioform.moc"
