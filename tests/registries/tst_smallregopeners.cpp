/*
 * Opens each small register window from every place that calls it: a menu action of the main form,
 * the client window's Impostazioni menu, and the opener functions that take a caller widget. Each
 * test first arms ModalAction::whenShown for a window class. It then triggers the action or calls
 * the opener, and the armed callback records the caption and parent and presses the window's close
 * button. All messages go to a recorder that the tests expect to stay empty. cleanup then requires
 * no armed or abandoned modal actions and every form's global Ref pointer back to null, so each
 * window opened was also closed.
 */
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "ShellFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "registries/Openers.h"
#include "registries/TcomuniForm.h"
#include "registries/TesercizioForm.h"
#include "registries/TfornitoriForm.h"
#include "registries/TmisuratoriForm.h"
#include "registries/TtipomovForm.h"
#include "shell/Commands.h"
#include "ui/MessageBoxService.h"

#include <QAction>

using namespace WindowDriver;

// Every place that opens the small registries: the main window's menu items
// (wired by the commands), the client window's "Impostazioni" menu, and the
// openers the article and contract windows call.
class TestSmallRegOpeners : public QObject
{
    Q_OBJECT

    store::RecordingMessages m_messages;
    // Routes every message box to m_messages for as long as the scope lives.
    std::unique_ptr<store::ScopedMessageService> m_scope;

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<store::ScopedMessageService>(&m_messages);
    }

    void cleanup()
    {
        // The scope is dropped before the checks, so a failing QCOMPARE does not leave the
        // recorder installed.
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        // A non-null Ref here means a window was left open or did not clear its global pointer on
        // closing.
        QCOMPARE(TmisuratoriFormRef, nullptr);
        QCOMPARE(TcomuniFormRef, nullptr);
        QCOMPARE(TfornitoriFormRef, nullptr);
        QCOMPARE(TtipomovFormRef, nullptr);
        QCOMPARE(TesercizioFormRef, nullptr);
    }

    void fromTheMainWindowsMenus_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("closeButton");
        QTest::newRow("Tabelle > Fornitori") << "Fornitori1" << "TfornitoriForm" << "Elenco fornitori:" << "Chiudi";
        QTest::newRow("Tabelle > Elenco comuni") << "Elencocomuni1" << "TcomuniForm" << "comuniForm" << "Chiudi";
        QTest::newRow("Tabelle > Tipi movimenti") << "Tipimovimenti1" << "TtipomovForm" << "Tipi movimenti:"
                                                  << "chiudi";
        QTest::newRow("Movimenti > Tipi di movimento") << "Tipidimovimento1" << "TtipomovForm" << "Tipi movimenti:"
                                                       << "chiudi";
        QTest::newRow("Agenzia Entrate > Misuratori") << "Misuratori1" << "TmisuratoriForm" << "Elenco misuratori"
                                                      << "chiudi";
    }

    void fromTheMainWindowsMenus()
    {
        QFETCH(QString, item);
        QFETCH(QString, windowClass);
        QFETCH(QString, caption);
        QFETCH(QString, closeButton);
        ShellFixture fx;
        fx.openYear("2026");
        TMainForm *form = fx.form();
        QAction *action = form->findChild<QAction *>(item);
        QVERIFY(action);
        // The action stays disabled until installCommands wires it to its window, which proves the
        // command wiring enables it.
        QVERIFY(!action->isEnabled());
        installCommands(*form);
        QVERIFY(action->isEnabled());
        form->show();
        QString seen;
        bool closed = false;
        // The callback is armed before trigger: the window is expected to run modally, and trigger
        // only returns after the callback's button has closed it.
        ModalAction::whenShown(
            [&](QWidget *w) {
                seen = w->windowTitle();
                // Menu-opened windows must sit over the main form itself.
                QCOMPARE(w->parentWidget(), form);
                closed = ModalAction::clickButton(w, closeButton);
            },
            qPrintable(windowClass));
        action->trigger();
        // Captions do not follow the class names; the municipalities window, for example, shows
        // "comuniForm".
        QCOMPARE(seen, caption);
        QVERIFY(closed);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(m_messages.entries().isEmpty());
    }

    // "Impostazioni" > "Elenco Comuni" of the client window opens the list
    // of municipalities over it; the client window stays open behind.
    void municipalitiesFromTheClientWindow()
    {
        ShellFixture fx;
        fx.openYear("2026");
        QString seen;
        bool overClients = false;
        ModalAction::whenShown(
            [&](QWidget *clients) {
                // The municipalities window opens only from inside the client window, so its
                // callback is armed from within the client window's own callback.
                ModalAction::whenShown(
                    [&, clients](QWidget *w) {
                        seen = w->windowTitle();
                        overClients = w->parentWidget() == clients;
                        QVERIFY(TesercizioFormRef && TesercizioFormRef->isVisible());
                        QVERIFY(ModalAction::clickButton(w, "Chiudi"));
                    },
                    "TcomuniForm");
                auto *item = child<QAction>(clients, "actionElencoComuni");
                QVERIFY(item && item->isEnabled());
                item->trigger();
                // Closing the client window after the municipalities window has closed lets
                // showTesercizioForm return.
                QVERIFY(ModalAction::clickButton(clients, "chiudiButton"));
            },
            "TesercizioForm");
        showTesercizioForm();
        QCOMPARE(seen, QString("comuniForm"));
        QVERIFY(overClients);
        QVERIFY(m_messages.entries().isEmpty());
    }

    // The openers other windows call: each runs its window over the caller
    // and returns the result of its closing button.
    void openersForOtherWindows_data()
    {
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<QString>("closeButton");
        QTest::newRow("meter models") << "TmisuratoriForm" << "chiudi";
        QTest::newRow("municipalities") << "TcomuniForm" << "Chiudi";
        QTest::newRow("suppliers") << "TfornitoriForm" << "Chiudi";
        QTest::newRow("movement kinds") << "TtipomovForm" << "chiudi";
    }

    void openersForOtherWindows()
    {
        QFETCH(QString, windowClass);
        QFETCH(QString, closeButton);
        ShellFixture fx(false);
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + "/2026");
        // The template database is copied into a fresh "2026" folder, so nothing a window does
        // reaches the template.
        QVERIFY(QFile::copy(QStringLiteral(CS_TEMPLATE_DB), dir.path() + "/2026/archivio.db"));
        // Makes the copy owner-writable whatever permissions the template file carried across the
        // copy.
        QFile::setPermissions(dir.path() + "/2026/archivio.db", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(store::dm()->openArchive(dir.path() + "/2026/"));
        QWidget caller;
        caller.show();
        QWidget *over = nullptr;
        ModalAction::whenShown(
            [&](QWidget *w) {
                over = w->parentWidget();
                QVERIFY(ModalAction::clickButton(w, closeButton));
            },
            qPrintable(windowClass));
        // Maps each data row's class name to its opener, so one test body serves all four windows.
        const QHash<QString, std::function<int(QWidget *)>> openers{
            {"TmisuratoriForm", showTmisuratoriForm},
            {"TcomuniForm", showTcomuniForm},
            {"TfornitoriForm", showTfornitoriForm},
            {"TtipomovForm", showTtipomovForm}};
        // Each opener is expected to return Accepted after its close button, with the window
        // parented to the caller.
        QCOMPARE(openers.value(windowClass)(&caller), int(QDialog::Accepted));
        QCOMPARE(over, &caller);
    }
};

CS_UI_TEST_MAIN(TestSmallRegOpeners)
#include "tst_smallregopeners.moc"
