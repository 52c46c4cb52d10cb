/*
 * Drives the contracts window through WindowDriver on the rows of ContractFixture.h, with every
 * message box answered and recorded by RecordingMessages instead of shown. Each test opens the
 * window with runWindow and acts on its named child widgets inside the callback. It then checks
 * the Tabcontratti cursor, the labels and grids on screen and the recorded message texts. After
 * the window closes it reads the rows stored in LINEE_CONTRATTI and ele_contratti through cursors
 * of its own. init installs the recorder before building the fixture; cleanup tears both down and
 * then checks that nothing was left behind.
 */
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "ContractFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "contracts/TELENCO_CONTRATTIFORM.h"
#include "ui/DbComboBox.h"
#include "ui/DbGrid.h"
#include "ui/DbLookupCombo.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace store;
using namespace WindowDriver;

// The rows of every test are those of ContractFixture.h.
class TestContractsForm : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    // Routes message boxes to m_messages while it lives; it is created in init and reset in
    // cleanup after the fixture is gone.
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;

    // The action must end by closing the window, which every test does with chiudiButton, because
    // cleanup requires ELENCO_CONTRATTIFORM to be null again.
    int runWindow(const std::function<void(TELENCO_CONTRATTIFORM *)> &action)
    {
        return WindowDriver::runWindow<TELENCO_CONTRATTIFORM>([] { return showTELENCO_CONTRATTIFORM(); }, action);
    }

    // Lines stored for a contract, read through a cursor of the test.
    QStringList storedLines(int contract)
    {
        // A fresh cursor on the file sees what has been stored, not what the window holds; this is
        // how cancelledNewContractLeavesNoLine can see contract 4's line stored while its entry is
        // still open.
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("LINEE_CONTRATTI");
        c.open();
        QStringList out;
        for (c.first(); !c.eof(); c.next())
            if (c.fieldByName("ID_ELENCO")->asInteger() == contract)
                out << c.fieldByName("MATRICOLA")->asString();
        return out;
    }

    bool contractStored(int id)
    {
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("ele_contratti");
        c.open();
        // Used only as an existence check: locate tells whether a row with that ID is on file.
        return c.locate("ID", id);
    }

    // The contract ids the list shows, in its order (by end date).
    static QList<int> listed()
    {
        // Reads rows by index, so the order is the cursor's; the first value of each row is taken
        // as the id, which relies on ID being the cursor's first column.
        Cursor *c = store::dm()->Tabcontratti;
        QList<int> out;
        for (int r = 0; r < c->recordCount(); ++r)
            out << c->rowValues(r).front().toInt();
        return out;
    }

    // Fails the test, naming the text, when no entry shows it; activated is emitted by hand
    // because setCurrentIndex alone does not emit it, and the window reacts to activation.
    static void chooseIn(QWidget *w, const char *box, const QString &shown)
    {
        auto *combo = child<QComboBox>(w, box);
        const int at = combo->findText(shown);
        QVERIFY2(at >= 0, qPrintable(shown));
        combo->setFocus();
        combo->setCurrentIndex(at);
        emit combo->activated(at);
    }

    // Only the edit text changes; nothing is applied until the test clicks filtraButton, and an
    // empty text leaves the box blank.
    static void typeInFilter(QWidget *w, const char *box, const QString &text)
    {
        auto *combo = child<QComboBox>(w, box);
        combo->setEditText(text);
    }

    // The edit is emptied with select-all and Delete, then only the digits are typed from its
    // start: "01/04/2026" is typed as "01042026", and an empty text leaves the edit cleared.
    static void typeDate(QWidget *w, const char *box, const QString &text)
    {
        auto *edit = child<QLineEdit>(w, box);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, QString(text).remove('/'));
    }

    // A new contract for BAR SPORT with ASSISTENZA from `from` for `duration`.
    void startNew(TELENCO_CONTRATTIFORM *w, const QString &from, const QString &duration)
    {
        // The duration is chosen last because choosing it before a start date is refused, as
        // durationBeforeTheStart shows.
        click(w, "nuovoButton");
        QCOMPARE(page(w), QString("editPage"));
        chooseIn(w, "cliente", "BAR SPORT");
        chooseIn(w, "tipoContratto", "ASSISTENZA");
        type(w, "valDal", from);
        chooseIn(w, "durata", duration);
    }

private slots:
    void init()
    {
        // Cleared first so that texts from the previous test do not count in this one.
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
        fillContracts(*m_fx);
    }

    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
        // Both ModalAction counters must be back to zero, so every modal answer a test set up has
        // been used.
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        QCOMPARE(ELENCO_CONTRATTIFORM, nullptr);
        // An error message recorded anywhere in the test fails it, even when the test's own checks
        // passed.
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    void listByEndDateWithCount()
    {
        runWindow([&](TELENCO_CONTRATTIFORM *w) {
            QCOMPARE(w->windowTitle(), QString("ELENCO_CONTRATTIFORM"));
            QCOMPARE(page(w), QString("listPage"));
            // Sorted by end date, the fixture's three contracts come as 2, 1, 3, and the count
            // label reads 3.
            QCOMPARE(listed(), (QList<int>{2, 1, 3}));
            QCOMPARE(child<QLabel>(w, "recordCount")->text(), QString("Nr.° di record:3"));
            // With no client's telephones asked for, the label holds kDots.
            QCOMPARE(child<QLabel>(w, "telefono")->text(), TELENCO_CONTRATTIFORM::kDots);
            auto *grid = child<ui::DbGrid>(w, "grid");
            QCOMPARE(grid->model()->index(0, 0).data().toString(), QString("TABACCHI ROSSI"));
            QCOMPARE(grid->model()->index(0, 1).data().toString(), QString("MANUTENZIONE"));
            QCOMPARE(grid->model()->headerData(5, Qt::Horizontal).toString(), QString("pag."));
            click(w, "chiudiButton");
        });
    }

    // A blank string leaves that panel field empty; only a row with both dates gives a complete
    // expiry range.
    void filters_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("type") << "MANUTENZIONE" << "" << "" << "" << QList<int>{2, 3};
        QTest::newRow("client") << "" << "" << "" << "BAR SPORT" << QList<int>{1, 3};
        QTest::newRow("type and client") << "MANUTENZIONE" << "" << "" << "BAR SPORT" << QList<int>{3};
        QTest::newRow("expiry range") << "" << "01/04/2026" << "31/07/2026" << "" << QList<int>{2, 1};
        QTest::newRow("range and client") << "" << "01/04/2026" << "31/07/2026" << "BAR SPORT" << QList<int>{1};
        QTest::newRow("type, range, client") << "MANUTENZIONE" << "01/01/2026" << "31/12/2027" << "TABACCHI ROSSI"
                                             << QList<int>{2};
        // What names nothing and holds no complete range keeps the filter in force.
        QTest::newRow("first date alone") << "" << "01/04/2026" << "" << "" << QList<int>{1, 3};
        QTest::newRow("second date alone") << "" << "" << "31/07/2026" << "" << QList<int>{1, 3};
        // NOLEGGIO matches no contract type, so it names nothing and BAR SPORT's {1, 3} stays.
        QTest::newRow("unknown type") << "NOLEGGIO" << "" << "" << "" << QList<int>{1, 3};
    }

    void filters()
    {
        QFETCH(QString, type);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, client);
        QFETCH(QList<int>, shown);
        // Each row first applies the BAR SPORT filter, so a row that keeps the previous filter
        // ({1, 3}) can be told apart from one that shows everything ({2, 1, 3}).
        runWindow([&](TELENCO_CONTRATTIFORM *w) {
            // The filter in force before: BAR SPORT's contracts.
            typeInFilter(w, "clienteFiltro", "BAR SPORT");
            click(w, "filtraButton");
            QCOMPARE(listed(), (QList<int>{1, 3}));
            // All four fields are overwritten, blanks included, so the client chosen above is
            // cleared when the row gives none.
            typeInFilter(w, "clienteFiltro", client);
            typeInFilter(w, "tipoFiltro", type);
            typeDate(w, "dataDa", from);
            typeDate(w, "dataA", to);
            click(w, "filtraButton");
            QCOMPARE(listed(), shown);
            // The count label follows the filtered list, e.g. "Nr.° di record:1" for the "type and
            // client" row.
            QCOMPARE(child<QLabel>(w, "recordCount")->text(), QString("Nr.° di record:%1").arg(shown.size()));
            // tuttiButton drops any filter and brings back all three contracts in end-date order.
            click(w, "tuttiButton");
            QCOMPARE(listed(), (QList<int>{2, 1, 3}));
            click(w, "chiudiButton");
        });
    }

    // Unlike the rows above that keep the previous filter, a panel left entirely blank switches
    // the filter off and all three contracts return.
    void emptyPanelSwitchesTheFilterOff()
    {
        runWindow([&](TELENCO_CONTRATTIFORM *w) {
            typeInFilter(w, "tipoFiltro", "ASSISTENZA");
            click(w, "filtraButton");
            QCOMPARE(listed(), (QList<int>{1}));
            typeInFilter(w, "tipoFiltro", "");
            click(w, "filtraButton");
            QCOMPARE(listed(), (QList<int>{2, 1, 3}));
            click(w, "chiudiButton");
        });
    }

    // The end date is the start moved on by the months, held to the last day of a shorter month:
    // 31/08/2026 plus 6 gives 28/02/2027, but 29/02/2028 in a leap year; 29/02/2028 plus 12 gives
    // 28/02/2029.
    void endDateInTheWindow_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("to");
        QTest::newRow("15/11 2 MESI") << "15/11/2026" << "2 MESI" << "15/01/2027";
        QTest::newRow("31/08 6 MESI") << "31/08/2026" << "6 MESI" << "28/02/2027";
        QTest::newRow("31/08 6 MESI leap") << "31/08/2027" << "6 MESI" << "29/02/2028";
        QTest::newRow("29/02 12 MESI") << "29/02/2028" << "12 MESI" << "28/02/2029";
        QTest::newRow("15/03 24 MESI") << "15/03/2026" << "24 MESI" << "15/03/2028";
    }

    void endDateInTheWindow()
    {
        QFETCH(QString, from);
        QFETCH(QString, duration);
        QFETCH(QString, to);
        runWindow([&](TELENCO_CONTRATTIFORM *w) {
            startNew(w, from, duration);
            QCOMPARE(child<QLineEdit>(w, "valAl")->text(), to);
            // valAl can only be derived from start and duration, never typed.
            QVERIFY(child<QLineEdit>(w, "valAl")->isReadOnly());
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
        // A well-formed entry and its cancel raise no message box at all.
        QCOMPARE(m_messages.texts(), QStringList());
    }

    // Changing the start after the duration recomputes the end: 31/01/2027 plus 1 month gives
    // 28/02/2027.
    void startChangedAfterTheDuration()
    {
        runWindow([&](TELENCO_CONTRATTIFORM *w) {
            startNew(w, "15/11/2026", "1 MESE");
            QCOMPARE(child<QLineEdit>(w, "valAl")->text(), QString("15/12/2026"));
            type(w, "valDal", "31/01/2027");
            QCOMPARE(child<QLineEdit>(w, "valAl")->text(), QString("28/02/2027"));
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
    }

    // Choosing a duration with no start gives the message, moves the focus to valDal and leaves
    // VAL_AL null on the cursor.
    void durationBeforeTheStart()
    {
        runWindow([&](TELENCO_CONTRATTIFORM *w) {
            click(w, "nuovoButton");
            chooseIn(w, "durata", "3 MESI");
            QCOMPARE(m_messages.texts(), QStringList{"Inserire prima la data di inizio"});
            QCOMPARE(w->focusWidget(), child<QWidget>(w, "valDal"));
            QVERIFY(store::dm()->Tabcontratti->fieldByName("VAL_AL")->isNull());
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
    }

    // The new contract gets id 4, one past the fixture's last; the park grid lists BAR SPORT's two
    // articles, the first add stores one line and the second is refused with kOneLine, so a
    // contract holds one machine only.
    void newContractWithItsLine()
    {
        runWindow([&](TELENCO_CONTRATTIFORM *w) {
            startNew(w, "01/02/2026", "12 MESI");
            // The client's park: BAR SPORT's two machines.
            QCOMPARE(child<ui::DbGrid>(w, "articoliGrid")->model()->rowCount(), 2);
            click(w, "aggiungiRigaButton");
            QCOMPARE(child<ui::DbGrid>(w, "lineeGrid")->model()->rowCount(), 1);
            click(w, "aggiungiRigaButton");
            QCOMPARE(m_messages.texts(), QStringList{TELENCO_CONTRATTIFORM::kOneLine});
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        // The confirmed contract is on file with the line of the article added, MAT000001.
        QVERIFY(contractStored(4));
        QCOMPARE(storedLines(4), QStringList{"MAT000001"});
    }

    // filled counts the fields set, in the order client, type, start, duration; each row expects
    // the message for the first field left blank and the focus on it, while a complete entry
    // without a line gives two messages and no focus check.
    void confirmChecks_data()
    {
        QTest::addColumn<int>("filled");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no client") << 0 << QStringList{"Inserire correttamente l'esercizio."} << "cliente";
        QTest::newRow("no type") << 1 << QStringList{"Inserire correttamente il tipo di contratto."} << "tipoContratto";
        QTest::newRow("no start") << 2
                                  << QStringList{"Inserire correttamente la data di inizio validità del contratto."}
                                  << "valDal";
        QTest::newRow("no duration") << 3 << QStringList{"Inserire correttamente la durata del contratto."} << "durata";
        QTest::newRow("no line") << 4 << QStringList{TELENCO_CONTRATTIFORM::kNoLine1, TELENCO_CONTRATTIFORM::kNoLine2}
                                 << "";
    }

    void confirmChecks()
    {
        QFETCH(int, filled);
        QFETCH(QStringList, said);
        QFETCH(QString, focus);
        runWindow([&](TELENCO_CONTRATTIFORM *w) {
            click(w, "nuovoButton");
            if (filled > 0)
                chooseIn(w, "cliente", "BAR SPORT");
            if (filled > 1)
                chooseIn(w, "tipoContratto", "ASSISTENZA");
            if (filled > 2)
                type(w, "valDal", "01/02/2026");
            if (filled > 3)
                chooseIn(w, "durata", "1 MESE");
            // Only the messages of the confirm itself are compared.
            m_messages.clear();
            click(w, "okButton");
            QCOMPARE(m_messages.texts(), said);
            QCOMPARE(page(w), QString("editPage"));
            if (!focus.isEmpty())
                QCOMPARE(w->focusWidget(), child<QWidget>(w, qPrintable(focus)));
            // The window stays until the entry is ended: with a contract
            // being typed it asks first, and "Annulla" stays; untouched, it
            // says how to end the entry.
            m_messages.clear();
            // The close must be refused while the entry is open.
            QVERIFY(closeRefused(w, false));
            QCOMPARE(m_messages.texts(), QStringList{filled > 0 ? QString("Salvare le modifiche?")
                                                                : QString("Terminare prima la fase di inserimento dati")});
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
        // No refused confirm stores contract 4.
        QVERIFY(!contractStored(4));
    }

    void cancelledNewContractLeavesNoLine()
    {
        runWindow([&](TELENCO_CONTRATTIFORM *w) {
            startNew(w, "01/02/2026", "12 MESI");
            click(w, "aggiungiRigaButton");
            // Removed and added again in between: still nothing stays.
            m_messages.answer(true);
            click(w, "eliminaRigaButton");
            click(w, "aggiungiRigaButton");
            // The line of a contract not yet stored is already on file; the cancel below must
            // remove it.
            QCOMPARE(storedLines(4), QStringList{"MAT000001"});
            click(w, "annullaButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        QVERIFY(!contractStored(4));
        QCOMPARE(storedLines(4), QStringList());
        // Contract 1 keeps its own MAT000001 line, so only contract 4's lines went with the
        // cancel.
        QCOMPARE(storedLines(1), QStringList{"MAT000001"});
    }

    void cancelledEditKeepsItsLines()
    {
        runWindow([&](TELENCO_CONTRATTIFORM *w) {
            // Contract 3 (BAR SPORT, no line) is the last by end date.
            store::dm()->Tabcontratti->last();
            // Contract 3 is current here, so the edit works on a stored contract.
            click(w, "modificaButton");
            QCOMPARE(child<ui::DbGrid>(w, "articoliGrid")->model()->rowCount(), 2);
            click(w, "aggiungiRigaButton");
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
        // The line added while editing a stored contract stays on file after the cancel.
        QCOMPARE(storedLines(3), QStringList{"MAT000001"});
    }

    void deleteTakesTheLines()
    {
        runWindow([&](TELENCO_CONTRATTIFORM *w) {
            store::dm()->Tabcontratti->locate("ID", 1);
            // Answers yes to "Eliminare?"; the window then reports "Eliminato.".
            m_messages.answer(true);
            click(w, "eliminaButton");
            QCOMPARE(m_messages.texts(), (QStringList{"Eliminare?", "Eliminato."}));
            QCOMPARE(listed(), (QList<int>{2, 3}));
            click(w, "chiudiButton");
        });
        QVERIFY(!contractStored(1));
        QCOMPARE(storedLines(1), QStringList());
        // Only contract 1's lines go; contract 2 keeps MAT000003.
        QCOMPARE(storedLines(2), QStringList{"MAT000003"});
    }

    void telephones()
    {
        // The telephones are written on client 2 before the window opens, so the window reads them
        // from the file.
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("esercizio");
        c.open();
        QVERIFY(c.locate("Id_esercizio", 2));
        c.edit();
        c.fieldByName("Tel1")->setValue("06123456");
        c.fieldByName("Cell1")->setValue("3331234567");
        c.fieldByName("Fax2")->setValue("06999");
        c.post();
        runWindow([&](TELENCO_CONTRATTIFORM *w) {
            store::dm()->Tabcontratti->locate("ID", 2);
            w->mostraTelefono();
            // The label gives the client's name, then t1, t2, c1, c2, f1 and f2 in that order,
            // with each field not set left empty.
            QCOMPARE(child<QLabel>(w, "telefono")->text(),
                     QString("TABACCHI ROSSI: t1:06123456 t2: c1:3331234567 c2:  f1:  f2:06999"));
            click(w, "chiudiButton");
        });
    }
};

CS_UI_TEST_MAIN(TestContractsForm)
#include "tst_contractsform.moc"
