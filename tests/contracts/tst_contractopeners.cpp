/*
 * Checks the routes into and out of the contracts window. ToolButton6 on the main window opens it.
 * fissaInterventoButton opens the movement window in contract-intervention mode with the current
 * contract's client and line serial. actionModificaEsercizio opens the client window on that
 * contract's client. Each test builds a fresh fixture with two clients, one contract each and a
 * line only on contract 2, so the expected client 2 and MAT000003 can only come from contract 2.
 * cleanup checks that no modal handler was left pending or abandoned, that the window's global
 * pointer is back to null and that no error was recorded.
 */
#include "MainWindowHere.h"
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "contracts/TELENCO_CONTRATTIFORM.h"
#include "movements/TMOVForm.h"
#include "registries/TesercizioForm.h"
#include "store/Field.h"

#include <QAction>
#include <QMenu>

using namespace store;
using namespace WindowDriver;

// The windows the contracts window is opened from and opens: the main
// window's "Elenco Contratti", the movement entry of "Fissa intervento" on
// the contract's meter and the client window of "modifica esercizio".
class TestContractOpeners : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    // Created after the messages are cleared, so each test records only its own.
    std::unique_ptr<ScopedMessageService> m_scope;
    // Rebuilt in init and reset in cleanup before the message scope.
    std::unique_ptr<RegistryFixture> m_fx;

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
        m_fx->addClient(1, "BAR SPORT", RegistryFixture::piva(1111111111), "MILANO", "MI", "20121");
        m_fx->addClient(2, "TABACCHI ROSSI", RegistryFixture::piva(2222222222));
        m_fx->addRow("ms", {{"Id_ms", 1}, {"Marchio_ms", "OLIVETTI"}, {"Denominazione_ms", "NETTUNA 200"}});
        m_fx->addRow("tipi_contratti", {{"Id", 1}, {"Nome_contratto", "ASSISTENZA"}});
        m_fx->addRow("ele_contratti", {{"ID", 1}, {"ID_CLIENTE", 1}, {"ID_CONTRATTO", 1},
                                       {"VAL_DAL", QDate(2026, 1, 1)}, {"VAL_AL", QDate(2027, 1, 1)},
                                       {"DURATA", "12 MESI"}});
        m_fx->addRow("ele_contratti", {{"ID", 2}, {"ID_CLIENTE", 2}, {"ID_CONTRATTO", 1},
                                       {"VAL_DAL", QDate(2026, 2, 1)}, {"VAL_AL", QDate(2027, 2, 1)},
                                       {"DURATA", "12 MESI"}});
        // Only contract 2 has a line, so MAT000003 can only come from it.
        m_fx->addRow("LINEE_CONTRATTI", {{"ID", 1}, {"ID_ELENCO", 2}, {"MATRICOLA", "MAT000003"}, {"Id_ms", 1},
                                         {"DESCRIZIONE", "NETTUNA 200"}, {"Indirizzo", "VIA PO 3"}});
        Tdm &dm = m_fx->dm();
        for (Cursor *c : {dm.Tabesercizio, dm.Tabms, dm.Tabtipomov, dm.tab_tipicontratti, dm.Tabcontratti,
                          dm.Tablcontratti})
            c->refresh();
    }

    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        // A null pointer here shows that the window cleared its global when it closed.
        QCOMPARE(ELENCO_CONTRATTIFORM, nullptr);
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    void fromTheMainWindow()
    {
        MainWindowHere main;
        bool shown = false;
        ModalAction::whenShown(
            [&](QWidget *w) {
                shown = true;
                QCOMPARE(w->windowTitle(), QString("ELENCO_CONTRATTIFORM"));
                QVERIFY(ModalAction::clickButton(w, "chiudiButton"));
            },
            "TELENCO_CONTRATTIFORM");
        // The main window's ToolButton6 action is the one that opens the contracts list.
        main.action("ToolButton6")->trigger();
        QVERIFY(shown);
    }

    void fissaInterventoOnTheContractsMeter()
    {
        QString client, serial;
        bool contractMode = false;
        WindowDriver::runWindow<TELENCO_CONTRATTIFORM>([] { return showTELENCO_CONTRATTIFORM(); },
                                                       [&](TELENCO_CONTRATTIFORM *w) {
            // Contract 2 is made current before the button is clicked, so the movement must carry
            // client 2 and MAT000003.
            QVERIFY(store::dm()->Tabcontratti->locate("ID", 2));
            ModalAction::whenShown(
                [&](QWidget *modal) {
                    auto *mov = qobject_cast<TMOVForm *>(modal);
                    contractMode = mov->mode() == TMOVForm::Mode::ContractIntervention;
                    // Read from Tabmov while the modal is still open, before annullaButton cancels
                    // it.
                    client = store::dm()->Tabmov->fieldByName("ID_ESERCIZIO")->asString();
                    serial = store::dm()->Tabmov->fieldByName("MATRICOLA_MS")->asString();
                    QVERIFY(ModalAction::clickButton(modal, "annullaButton"));
                },
                "TMOVForm");
            click(w, "fissaInterventoButton");
            click(w, "chiudiButton");
        });
        QVERIFY(contractMode);
        QCOMPARE(client, QString("2"));
        QCOMPARE(serial, QString("MAT000003"));
    }

    void modificaEsercizioEditsTheContractsClient()
    {
        QString edited;
        WindowDriver::runWindow<TELENCO_CONTRATTIFORM>([] { return showTELENCO_CONTRATTIFORM(); },
                                                       [&](TELENCO_CONTRATTIFORM *w) {
            QVERIFY(store::dm()->Tabcontratti->locate("ID", 2));
            ModalAction::whenShown(
                [&](QWidget *modal) {
                    // page(modal) gives the page the client window shows; editPage with TABACCHI
                    // ROSSI means it opened in edit on contract 2's client.
                    edited = page(modal) + ":" + store::dm()->Tabesercizio->fieldByName("Ragione_sociale")->asString();
                    QVERIFY(ModalAction::clickButton(modal, "annullaButton"));
                },
                "TesercizioForm");
            w->findChild<QAction *>("actionModificaEsercizio")->trigger();
            click(w, "chiudiButton");
        });
        QCOMPARE(edited, QString("editPage:TABACCHI ROSSI"));
    }
};

CS_UI_TEST_MAIN(TestContractOpeners)
#include "tst_contractopeners.moc"
