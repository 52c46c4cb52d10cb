/*
 * Opens the movement register through the main window's actions and checks what each one shows,
 * what filter it leaves behind and how other windows cope with it afterwards. Each test registers
 * a ModalAction handler before triggering the action; the handler runs while the modal register is
 * up, records its page and caption or drives its buttons, and closes it so trigger() can return.
 * The register's filter text ends up both in shell::lastFilterText() and on the shared Tabmov
 * cursor, which the day lists of the main form use next.
 */
#include "MainWindowHere.h"
#include "MovementFixture.h"
#include "RecordingMessages.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "movements/MovListPage.h"
#include "movements/TMOVForm.h"
#include "shell/Globals.h"

#include <QRadioButton>

using namespace store;
using namespace WindowDriver;

// The movement register as the main window opens it: every command with
// its opening mode, the filters it builds becoming the program's last
// filter text, and the day lists working on the shared movement cursor
// after the register left its own filter there.
class TestMovOpeners : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<MovementFixture> m_fx;
    std::unique_ptr<MainWindowHere> m_main;

private slots:
    void init()
    {
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<MovementFixture>();
        m_main = std::make_unique<MainWindowHere>();
        // The last filter text is program-wide and outlives a test, so it is emptied here so that
        // one test's filter cannot satisfy the next test's comparison.
        shell::lastFilterText().clear();
    }
    void cleanup()
    {
        // Torn down in reverse order of creation, so the main window goes before the fixture whose
        // data it uses and the message scope goes last.
        m_main.reset();
        m_fx.reset();
        m_scope.reset();
    }

    void everyCommandOpensItsMode_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("caption");
        const QString whole = "Elenco dei movimenti: vendite interventi e riparazioni";
        QTest::newRow("Gest. movimenti  /F6") << "ToolButton3" << "generalPage" << whole;
        QTest::newRow("Elenco Movimentazione") << "ElencoMovimentazione1" << "generalPage" << whole;
        QTest::newRow("Elenco riparazioni") << "ToolButton7" << "repairsPage" << "Elenco Riparazioni";
        QTest::newRow("Elenco Riparazioni") << "ElencoRiparazioni1" << "repairsPage" << "Elenco Riparazioni";
        QTest::newRow("Elenco interventi") << "ToolButton8" << "interventionsPage" << "Elenco INTERVENTI";
        QTest::newRow("Elenco Interventi") << "ElencoInterventi1" << "interventionsPage" << "Elenco INTERVENTI";
        QTest::newRow("Elenco vendite") << "ToolButton9" << "salesPage" << "Elenco VENDITE";
        QTest::newRow("Elenco Vendite") << "ElencoVendite1" << "salesPage" << "Elenco VENDITE";
    }
    void everyCommandOpensItsMode()
    {
        QFETCH(QString, action);
        QFETCH(QString, page);
        QFETCH(QString, caption);
        QAction *command = m_main->action(qPrintable(action));
        QVERIFY(command && command->isEnabled());
        QString shownPage, shownCaption;
        // The handler is installed before trigger() because it runs while trigger() is still
        // inside the modal window; the page and caption it records are compared only after
        // trigger() returns.
        ModalAction::whenShown([&](QWidget *modal) {
            auto *w = qobject_cast<TMOVForm *>(modal);
            QVERIFY(w);
            shownPage = WindowDriver::page(w);
            shownCaption = w->windowTitle();
            w->chiudi();
        });
        command->trigger();
        QCOMPARE(shownPage, page);
        QCOMPARE(shownCaption, caption);
    }

    void theDayListsAfterTheRegister()
    {
        const QDate day = QDate::currentDate();
        // Today's intervention is done, today's repair is not marked done, and a done intervention
        // lies three days earlier; the day lists must pick by day and kind regardless of done
        // state.
        m_fx->addMovement(1, MovementFixture::kIntervento, day, {{"Evasa_sn", true}});
        m_fx->addMovement(2, MovementFixture::kRiparazione, day);
        m_fx->addMovement(3, MovementFixture::kIntervento, day.addDays(-3), {{"Evasa_sn", true}});
        m_fx->refreshAll();
        ModalAction::whenShown([&](QWidget *modal) {
            auto *w = qobject_cast<TMOVForm *>(modal);
            MovListPage *p = w->generalPage();
            p->findChild<QRadioButton *>("evasioniEvasi")->setChecked(true);
            click(p, "filtraButton");
            click(p, "chiudiButton");
        });
        m_main->action("ElencoMovimentazione1")->trigger();
        // Choosing "Evasi" and filtering makes the register write its filter both to the program's
        // last filter text and to the shared movement cursor, where it is still set after the
        // register is closed.
        QCOMPARE(shell::lastFilterText(), QStringLiteral("([evasa_sn]='true')"));
        QCOMPARE(m_fx->dm().Tabmov->filter(), QStringLiteral("([evasa_sn]='true')"));

        TMainForm *form = m_main->form();
        form->setChosenDate(day);
        form->showInterventions();
        Cursor *mov = m_fx->dm().Tabmov;
        // Only movement 1 is counted: movement 3 has the same kind but a different day.
        QCOMPARE(mov->recordCount(), 1);
        QCOMPARE(mov->fieldByName("Id")->asInteger(), 1);
        // Movement 2 was never marked done, yet it is listed, so the day list does not keep the
        // register's done-only filter.
        form->showRepairs();
        QCOMPARE(mov->recordCount(), 1);
        QCOMPARE(mov->fieldByName("Id")->asInteger(), 2);
        form->showAppointments();
        // None of the movements has an appointment, so the appointment list is empty.
        QCOMPARE(mov->recordCount(), 0);
        QVERIFY(m_messages.texts().isEmpty());
    }

    // The register's window menu opens the articles window; the filter
    // the register's grids had on the articles is there again afterwards.
    void theArticlesFromTheRegister()
    {
        Cursor *articles = m_fx->dm().Tabarticoli;
        // The filter is set before the register opens, so the last check shows it survives both
        // the register and the articles window.
        articles->setFilter(QStringLiteral("[Matricola]='ABC123'"));
        articles->setFiltered(true);
        QString articlesCaption;
        bool menuEnabled = false;
        ModalAction::whenShown([&](QWidget *modal) {
            auto *w = qobject_cast<TMOVForm *>(modal);
            QVERIFY(w);
            auto *item = w->findChild<QAction *>("articoliAction");
            QVERIFY(item);
            menuEnabled = item->isEnabled();
            // This second handler is set before the menu item is triggered and is limited to
            // windows of class TarticoliForm, so the register itself does not reach it.
            ModalAction::whenShown(
                [&](QWidget *inner) {
                    articlesCaption = inner->windowTitle();
                    // The articles window switches its own filter off.
                    QVERIFY(ModalAction::clickButton(inner, "chiudiButton"));
                },
                "TarticoliForm");
            item->trigger();
            w->chiudi();
        });
        m_main->action("ElencoMovimentazione1")->trigger();
        QVERIFY(menuEnabled);
        QVERIFY(!articlesCaption.isEmpty());
        // Zero pending handlers shows that both the register and the articles window actually came
        // up.
        QCOMPARE(ModalAction::pending(), 0);
        QVERIFY(articles->filtered());
        QCOMPARE(articles->filter(), QStringLiteral("[Matricola]='ABC123'"));
    }
};

CS_UI_TEST_MAIN(TestMovOpeners)
#include "tst_movopeners.moc"
