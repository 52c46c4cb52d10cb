/*
 * Tests the main window through its real menus, toolbar, keys, calendar, day lists, status bar and
 * dialogs, each slot building its own ShellFixture and, where needed, opening a year archive under
 * the fixture's base folder. init routes the form's messages into a recorder so tests can compare
 * the texts shown, and cleanup removes that route and requires every scripted modal handler to
 * have been used. Modal windows are driven by ModalAction::whenShown callbacks registered before
 * the action that opens them, because the action returns only once the window has closed. Helpers
 * write movements and contracts straight into the data module's cursors, so the day lists have
 * known rows to filter. Some tests swap commands for counting stubs through setCommand, and others
 * wire the real windows with installCommands.
 */
#include "ShellFixture.h"
#include "store/DataModule.h"
#include "UiTestMain.h"

#include "shell/Commands.h"
#include "shell/TAboutBox.h"
#include "shell/Tprimi_passiForm.h"
#include "store/Archive.h"
#include "store/YearLock.h"
#include "RecordingMessages.h"
#include "store/codfis.h"
#include "ui/DbGrid.h"

#include <QAction>
#include <QCalendarWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>

// The main window through its real widgets: menus and toolbar, the keys,
// the calendar, the four day lists over movements and contracts added
// through the data module, the status bar, the About box and "Primi passi".
class TestMainWindow : public QObject
{
    Q_OBJECT

    store::RecordingMessages m_messages;
    // Owns the scope that sends messages to m_messages. init creates a fresh one for each test and
    // cleanup destroys it before the modal checks run.
    std::unique_ptr<store::ScopedMessageService> m_scope;

    // Looks up an action by object name among the form's children. When no child has that name it
    // warns and returns null, which is why commandsPresentAndEnabled and the trigger tables verify
    // the pointer before using it.
    static QAction *action(TMainForm *form, const QString &name)
    {
        auto *a = form->findChild<QAction *>(name);
        if (!a)
            qWarning("no action %s", qPrintable(name));
        return a;
    }

    // Flattens a menu into its item texts, writing "-" for each separator, so a whole menu layout
    // can be compared against one QStringList from menus_data.
    static QStringList menuTexts(const QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    // locate moves the Tabtipomov cursor onto the row whose Descrizione matches, so the Id read
    // next belongs to that row. An unknown kind stops the whole run with qFatal instead of failing
    // a single test.
    static int kindId(const QString &description)
    {
        if (!store::dm()->Tabtipomov->locate("Descrizione", description))
            qFatal("no movement kind %s", qPrintable(description));
        return store::dm()->Tabtipomov->fieldByName("Id")->asInteger();
    }

    // Appends and posts one movement of the named kind on the given day. Data_app is written only
    // when an appointment date is passed, so the default invalid QDate leaves the row without an
    // appointment.
    static void addMovement(const QString &kind, const QDate &day, const QDate &appointment = QDate())
    {
        const int kindNumber = kindId(kind);
        // Clears any filter a day list left on Tabmov, so the append works on the whole table
        // rather than on a filtered view.
        store::dm()->Tabmov->setFiltered(false);
        store::dm()->Tabmov->append();
        store::dm()->Tabmov->fieldByName("Id_tipomov")->setValue(kindNumber);
        store::dm()->Tabmov->fieldByName("Data")->setValue(day);
        if (appointment.isValid())
            store::dm()->Tabmov->fieldByName("Data_app")->setValue(appointment);
        store::dm()->Tabmov->post();
    }

    // Adds a contract that is valid for one year and ends on expiry. For example, expiry
    // 14/12/2006 gives VAL_DAL 14/12/2005 and VAL_AL 14/12/2006, and the contracts day list
    // filters on VAL_AL.
    static void addContract(int id, const QDate &expiry)
    {
        store::dm()->Tabcontratti->setFiltered(false);
        store::dm()->Tabcontratti->append();
        store::dm()->Tabcontratti->fieldByName("ID")->setValue(id);
        store::dm()->Tabcontratti->fieldByName("VAL_DAL")->setValue(expiry.addYears(-1));
        store::dm()->Tabcontratti->fieldByName("VAL_AL")->setValue(expiry);
        store::dm()->Tabcontratti->fieldByName("DURATA")->setValue(QStringLiteral("12 MESI"));
        store::dm()->Tabcontratti->post();
    }

    // Counts the rows in the named grid's model. The findChild result is dereferenced unchecked,
    // so the grid must exist on the form.
    static int gridRows(TMainForm *form, const QString &grid)
    {
        return form->findChild<ui::DbGrid *>(grid)->model()->rowCount();
    }

private slots:
    // Sets Italian as the default locale, so every QLocale() used to build expected date labels
    // gives Italian names such as "GIOVEDÌ 14 DICEMBRE 2006".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

    // "Cambia anno..." over a client being entered: the client window's
    // guard speaks first and the year stays; once the entry is given up the
    // window closes, the chooser opens the other year, the old year's lock
    // is free and the lists read the new year.
    void changeYearWhileEditingAClient()
    {
        ShellFixture fx;
        // The 2027 archive gets one client first, so the later Ragione_sociale check proves the
        // form reads 2027 data. closeArchive releases 2027 before 2026 is opened as the working
        // year.
        fx.openYear("2027");
        store::dm()->Tabesercizio->append();
        store::dm()->Tabesercizio->fieldByName("Ragione_sociale")->setValue(QStringLiteral("CLIENTE DEL 2027"));
        store::dm()->Tabesercizio->post();
        store::dm()->closeArchive();
        fx.openYear("2026");
        TMainForm *form = fx.form();
        // Wires the real windows to the commands, because Esercizi1 must open the actual
        // TesercizioForm that the handler below drives.
        installCommands(*form);
        form->show();
        QCOMPARE(form->windowTitle(), QStringLiteral("Software: Assistenza tecnica sui Misurazioni Fiscali - Anno 2026"));
        // If the chooser tries to end the program, the test fails. The default is restored at the
        // end of the run, before the year checks.
        TSel_annoForm::terminateProgram = [] { QFAIL("the chooser ended the program"); };

        bool refused = false, changed = false;
        // Runs while the client window is modal. It clicks nuovo to start an entry, then tries the
        // year change, which must be refused. It then gives up the entry, schedules the chooser,
        // and changes the year from inside that same window.
        ModalAction::whenShown(
            [&](QWidget *w) {
                QVERIFY(ModalAction::clickButton(w, "nuovoButton"));
                action(form, "Cambiaanno1")->trigger();
                // Recorded as a flag and checked after the modal loop returns, because a failing
                // QVERIFY inside the lambda would only leave the lambda.
                refused = w->isVisible() && shell::workingYear() == "2026";
                QVERIFY(m_messages.texts().contains("Terminare la fase di inserimento con i tasti di conferma"));
                // the entry given up, the change goes through
                QVERIFY(ModalAction::clickButton(w, "annullaButton"));
                // Registered before changeYear so that it is waiting when the chooser opens
                // modally. It picks 2027 and accepts with BitBtn1.
                ModalAction::whenShown(
                    [](QWidget *chooser) {
                        auto *c = static_cast<TSel_annoForm *>(chooser);
                        c->SpinEdit1->setValue(2027);
                        QTest::mouseClick(c->BitBtn1, Qt::LeftButton);
                    },
                    "TSel_annoForm");
                // Called from inside the client window's handler, so the year change itself has to
                // close that window, as the next line checks.
                changed = form->changeYear();
                QVERIFY(!w->isVisible());
            },
            "TesercizioForm");
        // Opens the client window modally and runs the handler above. The call returns only after
        // that window has closed.
        action(form, "Esercizi1")->trigger();
        TSel_annoForm::terminateProgram = TSel_annoForm::defaultTermination();
        QVERIFY(refused);
        QVERIFY(changed);
        QCOMPARE(shell::workingYear(), QStringLiteral("2027"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Software: Assistenza tecnica sui Misurazioni Fiscali - Anno 2027"));
        QCOMPARE(form->findChild<QLabel *>("statusYear")->text(), QStringLiteral("Anno: 2027"));
        // The year's archive folder is the fixture's base folder followed by the year, here base +
        // "2027".
        QCOMPARE(store::dm()->Tabesercizio->folder(), fx.dirBase() + "2027");
        QCOMPARE(store::dm()->Tabesercizio->recordCount(), 1);
        QCOMPARE(store::dm()->Tabesercizio->fieldByName("Ragione_sociale")->asString(), QStringLiteral("CLIENTE DEL 2027"));
        // nothing of this program holds the year left behind
        YearLock lock;
        QString holder;
        // An exclusive lock on the 2026 archive succeeds only when nothing else holds it, which
        // shows the change released the old year.
        QVERIFY(lock.tryLock(store::Archive::filePath(fx.dirBase() + "2026"), YearLock::Exclusive, "dezovudezura", &holder));
    }

    // "Annulla" in the chooser of "Cambia anno..." keeps the year that was
    // open instead of ending the program.
    void changeYearGivenUp()
    {
        ShellFixture fx;
        fx.openYear("2026");
        TMainForm *form = fx.form();
        int terminations = 0;
        // Counts calls instead of ending the program, so a termination is caught as a number
        // rather than stopping the run.
        TSel_annoForm::terminateProgram = [&] { ++terminations; };
        ModalAction::whenShown(
            [](QWidget *chooser) { QTest::mouseClick(static_cast<TSel_annoForm *>(chooser)->BitBtn2, Qt::LeftButton); },
            "TSel_annoForm");
        QVERIFY(!form->changeYear());
        TSel_annoForm::terminateProgram = TSel_annoForm::defaultTermination();
        QCOMPARE(terminations, 0);
        QCOMPARE(shell::workingYear(), QStringLiteral("2026"));
        QVERIFY(store::dm()->Tabesercizio->isOpen());
        QCOMPARE(store::dm()->Tabesercizio->folder(), fx.dirBase() + "2026");
    }

    // Clears the recorder and installs a new message scope. It also empties the shared last filter
    // text, which brokenFilter assigns by reference, so no test sees a text left by an earlier
    // one.
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<store::ScopedMessageService>(&m_messages);
        shell::lastFilterText().clear();
    }

    // The scope is dropped first. Then every whenShown registration must have been used and none
    // abandoned, so a window that never opened fails the test that expected it.
    void cleanup()
    {
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
    }

    // With no year open, the caption has no " - Anno" suffix. The form's codfis1 is the same
    // object the data module hands out, and the date label shows today in long format,
    // upper-cased.
    void captionAndCalculator()
    {
        ShellFixture fx;
        QCOMPARE(fx.form()->windowTitle(), QStringLiteral("Software: Assistenza tecnica sui Misurazioni Fiscali"));
        QVERIFY(fx.form()->codfis1->Valido());
        QCOMPARE(fx.form()->codfis1->sesso(), store::Tcodfis::M);
        QCOMPARE(store::dm()->codfis1(), fx.form()->codfis1);
        QCOMPARE(fx.form()->findChild<QLabel *>("labelData")->text(),
                 QLocale().toString(QDate::currentDate(), QLocale::LongFormat).toUpper());
        QCOMPARE(fx.form()->currentPage(), TMainForm::StartPage);
    }

    void menus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("Tabelle") << "menuTabelle" << "Tabelle"
                                 << QStringList{"Esercizi (clienti)", "Fornitori", "-", "Elenco comuni ", "-",
                                                "Impostazioni default", "Tipi movimenti", "Tipi di contratto", "-",
                                                "Cambia anno...", "Uscita dal programma"};
        QTest::newRow("Movimenti") << "menuMovimenti" << "Movimenti"
                                   << QStringList{"Elenco Movimentazione", "-", "Elenco Vendite", "Elenco Riparazioni",
                                                  "Elenco Interventi", "-", "Tipi di movimento"};
        QTest::newRow("Documenti") << "menuDocumenti" << "Documenti"
                                   << QStringList{"impostazioni", "-", "tipo di documenti", "Elenco documenti"};
        QTest::newRow("Agenzia Entrate")
            << "menuAgenzia" << "Agenzia Entrate"
            << QStringList{"Soggetto obbligato (concessionario)", "Tecnici", "Misuratori (tipologia)", "-",
                           "Scarica dati sul software di verificazione periodica della marvento",
                           "Scadenze verifiche  /F9"};
        QTest::newRow("Utilità") << "menuUtilita" << "Utilità"
                                 << QStringList{"svuota archivi", "Importa", "copia di salvataggio...",
                                                "Converti anni precedenti..."};
        QTest::newRow("Importa") << "menuImporta" << "Importa" << QStringList{"importa da programma verificazioni"};
        QTest::newRow("?") << "menuHelp" << "?" << QStringList{"Informazioni su...", "-", "Primi passi..."};
    }
    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        ShellFixture fx;
        auto *m = fx.form()->findChild<QMenu *>(menu);
        QVERIFY(m);
        QCOMPARE(m->title(), title);
        QCOMPARE(menuTexts(m), items);
    }

    void menuBarOrderAndToolbar()
    {
        ShellFixture fx;
        QStringList titles;
        // The menu bar's actions carry the menu titles in their left-to-right order. The toolbar's
        // actions are compared the same way a few lines below.
        for (QAction *a : fx.form()->menuBar()->actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{"Tabelle", "Movimenti", "Documenti", "Agenzia Entrate", "Utilità", "?"}));
        QStringList buttons;
        for (QAction *a : fx.form()->findChild<QToolBar *>("ToolBar1")->actions())
            buttons << a->text();
        QCOMPARE(buttons, (QStringList{"Elenco tecnici /F3", "Elenco Esercizii /F4", "Gest. movimenti  /F6",
                                       "Articoli e parco macchine", "Elenco Documenti", "Elenco Contratti",
                                       "Elenco riparazioni", "Elenco interventi", "Elenco vendite"}));
    }

    // A command whose window has not landed is shown and disabled.
    void commandsPresentAndEnabled_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        // Each row is named after its action. On a bare fixture without installCommands, the first
        // list must be enabled and the second disabled.
        for (const char *on : {"Cambiaanno1", "Uscitadalprogramma1", "svuotaarchivi1", "Informazionisu1", "Primipassi1",
                               "Convertianniprecedenti1"})
            QTest::newRow(on) << QString::fromLatin1(on) << true;
        for (const char *off :
             {"Esercizi1", "Fornitori1", "Elencocomuni1", "Impostazionidefault1", "Tipimovimenti1", "Tipidicontratto1",
              "ElencoMovimentazione1", "ElencoVendite1", "ElencoRiparazioni1", "ElencoInterventi1", "Tipidimovimento1",
              "impostazioni1", "tipodidocumenti1", "Soggettoobbligato1", "Tecnici1", "Misuratori1", "Scaricadati1",
              "Scadenzeverifiche1", "importadaprogramma1", "copiadisalvataggio1", "Elencodocumenti1", "ToolButton1", "ToolButton2", "ToolButton3",
              "ToolButton4", "ToolButton5", "ToolButton6", "ToolButton7", "ToolButton8", "ToolButton9"})
            QTest::newRow(off) << QString::fromLatin1(off) << false;
    }
    void commandsPresentAndEnabled()
    {
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        ShellFixture fx;
        QAction *a = action(fx.form(), name);
        QVERIFY(a);
        // Every action must be present and visible whether or not it is enabled.
        QVERIFY(a->isVisible());
        QCOMPARE(a->isEnabled(), enabled);
    }

    // Giving a command its window enables its items, buttons and key, and
    // each runs it the way the main window wraps it.
    void commandWhenItsWindowLands_data()
    {
        QTest::addColumn<QString>("trigger"); // an action, or "F3"/"F6"/"F9"
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("modeDuring"); // the flag set while the window runs
        QTest::addColumn<bool>("backToStartPage");
        // Rows pair each trigger with the command it runs. F3, F6 and F9 reach the same commands
        // as their buttons and menu items.
        QTest::newRow("Elenco tecnici /F3") << "ToolButton1" << int(TMainForm::Technicians) << "" << false;
        QTest::newRow("F3") << "F3" << int(TMainForm::Technicians) << "" << false;
        QTest::newRow("Tecnici") << "Tecnici1" << int(TMainForm::Technicians) << "" << false;
        QTest::newRow("Elenco Esercizii /F4") << "ToolButton2" << int(TMainForm::Clients) << "" << false;
        // backToStartPage is true when the main window switches to StartPage before running the
        // command. The test starts on the appointments page, so the page recorded by the stub
        // shows whether that switch happened.
        QTest::newRow("Gest. movimenti  /F6") << "ToolButton3" << int(TMainForm::MovementRegister) << "" << true;
        QTest::newRow("F6") << "F6" << int(TMainForm::MovementRegister) << "" << true;
        QTest::newRow("Elenco Movimentazione") << "ElencoMovimentazione1" << int(TMainForm::MovementRegister) << ""
                                               << true;
        QTest::newRow("Elenco riparazioni") << "ToolButton7" << int(TMainForm::MovementRegister) << "repairs" << true;
        QTest::newRow("Elenco Riparazioni") << "ElencoRiparazioni1" << int(TMainForm::MovementRegister) << "repairs"
                                            << true;
        QTest::newRow("Elenco interventi") << "ToolButton8" << int(TMainForm::MovementRegister) << "interventions"
                                           << true;
        QTest::newRow("Elenco Interventi") << "ElencoInterventi1" << int(TMainForm::MovementRegister)
                                           << "interventions" << true;
        QTest::newRow("Elenco vendite") << "ToolButton9" << int(TMainForm::MovementRegister) << "sales" << true;
        QTest::newRow("Elenco Vendite") << "ElencoVendite1" << int(TMainForm::MovementRegister) << "sales" << true;
        QTest::newRow("Elenco Contratti") << "ToolButton6" << int(TMainForm::Contracts) << "" << true;
        QTest::newRow("Articoli") << "ToolButton4" << int(TMainForm::Articles) << "" << false;
        QTest::newRow("Elenco Documenti") << "ToolButton5" << int(TMainForm::DocumentRegister) << "" << false;
        QTest::newRow("Elenco documenti") << "Elencodocumenti1" << int(TMainForm::DocumentRegister) << "" << false;
        QTest::newRow("Tipi movimenti") << "Tipimovimenti1" << int(TMainForm::MovementKinds) << "" << false;
        QTest::newRow("Tipi di movimento") << "Tipidimovimento1" << int(TMainForm::MovementKinds) << "" << false;
        QTest::newRow("Scarica dati") << "Scaricadati1" << int(TMainForm::Export) << "" << false;
        QTest::newRow("importa") << "importadaprogramma1" << int(TMainForm::Import) << "" << false;
        QTest::newRow("Scadenze verifiche") << "Scadenzeverifiche1" << int(TMainForm::DueVerifications) << "" << false;
        QTest::newRow("F9") << "F9" << int(TMainForm::DueVerifications) << "" << false;
    }
    void commandWhenItsWindowLands()
    {
        QFETCH(QString, trigger);
        QFETCH(int, command);
        QFETCH(QString, modeDuring);
        QFETCH(bool, backToStartPage);
        ShellFixture fx;
        fx.openYear("2026");
        TMainForm *form = fx.form();
        form->show();
        // The test starts on the appointments page, so any switch to StartPage is visible to the
        // stub.
        form->showAppointments();
        QCOMPARE(form->currentPage(), TMainForm::AppointmentsPage);

        int runs = 0;
        QStringList modes;
        TMainForm::Page pageDuring = TMainForm::AppointmentsPage;
        // The stub counts runs and records the page and the mode flags set while the command runs.
        // For example, ToolButton7 must see only repairsMode, giving {"repairs"}, on StartPage.
        form->setCommand(TMainForm::Command(command), [&] {
            ++runs;
            pageDuring = form->currentPage();
            if (form->interventionsMode)
                modes << "interventions";
            if (form->repairsMode)
                modes << "repairs";
            if (form->salesMode)
                modes << "sales";
            return 1;
        });
        if (trigger == "F3" || trigger == "F6" || trigger == "F9") {
            // From any control of the window: here the calendar has the focus.
            auto *calendar = form->findChild<QCalendarWidget *>("calendar");
            // The key goes to the calendar, not to the form, so the shortcut has to work while a
            // child control has the focus.
            QTest::keyClick(calendar, trigger == "F3" ? Qt::Key_F3 : trigger == "F6" ? Qt::Key_F6 : Qt::Key_F9);
        } else {
            QAction *a = action(form, trigger);
            QVERIFY(a && a->isEnabled());
            a->trigger();
        }
        QCOMPARE(runs, 1);
        QCOMPARE(modes, modeDuring.isEmpty() ? QStringList() : QStringList{modeDuring});
        QCOMPARE(pageDuring, backToStartPage ? TMainForm::StartPage : TMainForm::AppointmentsPage);
        // After the command returns, all three mode flags must be off again, whatever was set
        // while it ran.
        QVERIFY(!form->interventionsMode && !form->repairsMode && !form->salesMode);
    }

    // The register windows are wired to their toolbar buttons, menu items
    // and keys: each opens modally and closes with its own button.
    void registerWindowsFromTheMainWindow_data()
    {
        QTest::addColumn<QString>("trigger"); // an action, or "F3"
        QTest::addColumn<QString>("windowClass");
        QTest::newRow("Elenco Esercizii /F4") << "ToolButton2" << "TesercizioForm";
        QTest::newRow("Esercizi (clienti)") << "Esercizi1" << "TesercizioForm";
        QTest::newRow("Elenco tecnici /F3") << "ToolButton1" << "TtecnicoForm";
        QTest::newRow("F3") << "F3" << "TtecnicoForm";
        QTest::newRow("Tecnici") << "Tecnici1" << "TtecnicoForm";
        QTest::newRow("Soggetto obbligato") << "Soggettoobbligato1" << "Tsoggettoform";
        QTest::newRow("copia di salvataggio...") << "copiadisalvataggio1" << "TBackupForm";
        QTest::newRow("tipo di documenti") << "tipodidocumenti1" << "Ttipodocform";
        QTest::newRow("impostazioni (documenti)") << "impostazioni1" << "TimpdocForm";
        QTest::newRow("Articoli e parco macchine") << "ToolButton4" << "TarticoliForm";
        QTest::newRow("Elenco Documenti") << "ToolButton5" << "Telenco_docForm";
        QTest::newRow("Elenco documenti") << "Elencodocumenti1" << "Telenco_docForm";
    }
    void registerWindowsFromTheMainWindow()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, windowClass);
        ShellFixture fx;
        fx.openYear("2026");
        TMainForm *form = fx.form();
        installCommands(*form);
        form->show();
        QString caption;
        // The handler copies the window's caption and closes the window with its chiudiButton. A
        // non-empty caption afterwards proves the window really opened.
        ModalAction::whenShown(
            [&](QWidget *w) {
                caption = w->windowTitle();
                QVERIFY(ModalAction::clickButton(w, "chiudiButton"));
            },
            qPrintable(windowClass));
        if (trigger == "F3") {
            QTest::keyClick(form->findChild<QCalendarWidget *>("calendar"), Qt::Key_F3);
        } else {
            QAction *a = action(form, trigger);
            QVERIFY(a && a->isEnabled());
            a->trigger();
        }
        QVERIFY(!caption.isEmpty());
        // No modal window may be left open once the trigger returns.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // Without the technician or movement window, the keys do nothing, and
    // F4 never does anything.
    void keysWithoutWindows_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("F3") << int(Qt::Key_F3);
        QTest::newRow("F4") << int(Qt::Key_F4);
        QTest::newRow("F6") << int(Qt::Key_F6);
        QTest::newRow("F9") << int(Qt::Key_F9);
    }
    void keysWithoutWindows()
    {
        QFETCH(int, key);
        ShellFixture fx;
        fx.openYear("2026");
        TMainForm *form = fx.form();
        form->show();
        // showInterventions moves the form to a known page, so the test can check that no key
        // changed it.
        form->showInterventions();
        int clientRuns = 0;
        // Clients gets a counting stub because F4 appears in the "Elenco Esercizii /F4" toolbar
        // text, but the key itself must never run that command.
        form->setCommand(TMainForm::Clients, [&] { return ++clientRuns; });
        QTest::keyClick(form->findChild<QCalendarWidget *>("calendar"), Qt::Key(key));
        // The key is sent a second time to a button on the interventions page, so two different
        // focused controls are covered.
        QTest::keyClick(form->findChild<QPushButton *>("indietro2"), Qt::Key(key));
        QCOMPARE(clientRuns, 0);
        QCOMPARE(form->currentPage(), TMainForm::InterventionsPage);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(m_messages.entries().isEmpty());
        QVERIFY(form->isVisible());
    }

    void calendarSteps_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QDate>("to");
        // Month steps keep the day when they can and otherwise land on the target month's last
        // day: 31/01/2007 becomes 28/02/2007, and in leap 2008 it becomes 29/02.
        QTest::newRow("31 Jan > 2007") << QDate(2007, 1, 31) << "nextMonthButton" << QDate(2007, 2, 28);
        QTest::newRow("31 Jan > leap 2008") << QDate(2008, 1, 31) << "nextMonthButton" << QDate(2008, 2, 29);
        QTest::newRow("31 Mar < 2007") << QDate(2007, 3, 31) << "prevMonthButton" << QDate(2007, 2, 28);
        QTest::newRow("31 Mar < leap 2008") << QDate(2008, 3, 31) << "prevMonthButton" << QDate(2008, 2, 29);
        QTest::newRow("December > crosses the year") << QDate(2006, 12, 14) << "nextMonthButton" << QDate(2007, 1, 14);
        QTest::newRow("January < crosses the year") << QDate(2007, 1, 10) << "prevMonthButton" << QDate(2006, 12, 10);
        // Year steps from 29/02/2008 land on 28/02 in 2009 and in 2007, since neither is a leap
        // year. OGGI jumps to today from any date.
        QTest::newRow("29 Feb 2008 >>") << QDate(2008, 2, 29) << "nextYearButton" << QDate(2009, 2, 28);
        QTest::newRow("29 Feb 2008 <<") << QDate(2008, 2, 29) << "prevYearButton" << QDate(2007, 2, 28);
        QTest::newRow("14 Dec 2006 >>") << QDate(2006, 12, 14) << "nextYearButton" << QDate(2007, 12, 14);
        QTest::newRow("OGGI") << QDate(2001, 1, 1) << "oggiButton" << QDate::currentDate();
    }
    void calendarSteps()
    {
        QFETCH(QDate, from);
        QFETCH(QString, button);
        QFETCH(QDate, to);
        ShellFixture fx;
        TMainForm *form = fx.form();
        // setChosenDate sets the starting point. After the click, the chosen date, the calendar's
        // selection and the upper-cased label must all agree.
        form->setChosenDate(from);
        QTest::mouseClick(form->findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(form->chosenDate(), to);
        QCOMPARE(form->findChild<QCalendarWidget *>("calendar")->selectedDate(), to);
        QCOMPARE(form->findChild<QLabel *>("labelData")->text(), QLocale().toString(to, QLocale::LongFormat).toUpper());
    }

    void dateLabelInItalian()
    {
        ShellFixture fx;
        fx.form()->setChosenDate(QDate(2006, 12, 14));
        // Depends on the Italian default set in initTestCase for the weekday and month names.
        QCOMPARE(fx.form()->findChild<QLabel *>("labelData")->text(), QStringLiteral("GIOVEDÌ 14 DICEMBRE 2006"));
    }

    // Each day list shows the chosen day's rows, and a click on another day
    // refreshes the list that is showing.
    void dayLists_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("filter"); // "%kind" stands for the kind's Id
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("onFirstDay");
        QTest::addColumn<int>("onSecondDay");
        // Expected counts follow the rows added in dayLists. Interventions on 14/12 are two and on
        // 15/12 one. Repairs are one, then none. Appointments filter only on Data_app, whatever
        // the kind: one on 14/12, and three on 15/12 from two interventions and a sale. Contracts
        // are one, then two.
        QTest::newRow("Mostra interventi") << "mostraInterventi" << int(TMainForm::InterventionsPage)
                                           << "gridInterventi" << "([data]='14/12/2006') and ([id_tipomov]='%kind')"
                                           << "INTERVENTO" << 2 << 1;
        QTest::newRow("Mostra riparazioni") << "mostraRiparazioni" << int(TMainForm::RepairsPage) << "gridRiparazioni"
                                            << "([data]='14/12/2006') and ([id_tipomov]='%kind')" << "RIPARAZIONE" << 1
                                            << 0;
        QTest::newRow("Mostra appuntamenti") << "mostraAppuntamenti" << int(TMainForm::AppointmentsPage)
                                             << "gridAppuntamenti" << "([Data_app]='14/12/2006')" << "" << 1 << 3;
        QTest::newRow("Mostra contratti") << "mostraContratti" << int(TMainForm::ContractsPage) << "gridContratti"
                                          << "([VAL_AL]='14/12/2006')" << "" << 1 << 2;
    }
    void dayLists()
    {
        QFETCH(QString, button);
        QFETCH(int, page);
        QFETCH(QString, grid);
        QFETCH(QString, filter);
        QFETCH(QString, kind);
        QFETCH(int, onFirstDay);
        QFETCH(int, onSecondDay);
        ShellFixture fx;
        fx.openYear("2026");
        const QDate first(2006, 12, 14), second(2006, 12, 15);
        addMovement("INTERVENTO", first);
        addMovement("INTERVENTO", first, second);
        addMovement("RIPARAZIONE", first, first);
        addMovement("VENDITA", first);
        addMovement("INTERVENTO", second, second);
        addMovement("VENDITA", second, second);
        addContract(1, first);
        addContract(2, second);
        addContract(3, second);
        // Puts the kind's real Id into the expected filter text, because the Id is read from the
        // archive rather than fixed.
        if (!kind.isEmpty())
            filter.replace("%kind", QString::number(kindId(kind)));

        TMainForm *form = fx.form();
        form->show();
        form->setChosenDate(first);
        QCOMPARE(form->currentPage(), TMainForm::StartPage);
        // Each button switches the stack to its page and sets a filter on the cursor behind its
        // grid.
        QTest::mouseClick(form->findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(int(form->currentPage()), page);
        // Only the contracts list works on Tabcontratti; the other three lists share Tabmov.
        store::Cursor *cursor = page == TMainForm::ContractsPage ? store::dm()->Tabcontratti : store::dm()->Tabmov;
        QCOMPARE(cursor->filter(), filter);
        QVERIFY(cursor->filtered());
        QCOMPARE(gridRows(form, grid), onFirstDay);

        // Changing the calendar's date alone must rebuild the filter for the list on show, with no
        // further button click.
        form->findChild<QCalendarWidget *>("calendar")->setSelectedDate(second);
        QCOMPARE(gridRows(form, grid), onSecondDay);
        QVERIFY(m_messages.entries().isEmpty());

        // "indietro" shows page 1; the filter stays on the cursor.
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("indietro%1").arg(page)), Qt::LeftButton);
        QCOMPARE(form->currentPage(), TMainForm::StartPage);
        QVERIFY(cursor->filtered());
        // The kept filter still names the second day, 15/12/2006, which was the last day chosen.
        QVERIFY(cursor->filter().contains("15/12/2006"));
    }

    void gridColumns_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QStringList>("columns");
        // The three movement grids share one column layout, while contracts have their own.
        const QStringList movement{"Data", "Ora", "Ragione sociale", "Data app.", "Ora app.", "Tecnico", "Evasa"};
        QTest::newRow("interventi") << "gridInterventi" << movement;
        QTest::newRow("riparazioni") << "gridRiparazioni" << movement;
        QTest::newRow("appuntamenti") << "gridAppuntamenti" << movement;
        QTest::newRow("contratti") << "gridContratti"
                                   << QStringList{"Tipo contratto", "Ragione sociale", "Valido dal", "Valido al", "Durata"};
    }
    void gridColumns()
    {
        QFETCH(QString, grid);
        QFETCH(QStringList, columns);
        ShellFixture fx;
        auto *g = fx.form()->findChild<ui::DbGrid *>(grid);
        // Each grid must exist and be read-only. Its model's horizontal headers give the visible
        // titles in order.
        QVERIFY(g && g->isReadOnly());
        QStringList titles;
        for (int i = 0; i < g->model()->columnCount(); ++i)
            titles << g->model()->headerData(i, Qt::Horizontal).toString();
        QCOMPARE(titles, columns);
    }

    // A day list whose filter cannot be applied says so with the last
    // filter text of the movement register, and shows the cursor unfiltered.
    // Here the year archive lacks its movement kinds, so the kind cannot be
    // looked up: the archive opens up to that table and stops.
    void brokenFilter_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("lastFilter");
        QTest::newRow("interventi, no filter yet") << "mostraInterventi" << "";
        QTest::newRow("riparazioni, after the register") << "mostraRiparazioni" << "([id_tecnico]='4')";
    }
    void brokenFilter()
    {
        QFETCH(QString, button);
        QFETCH(QString, lastFilter);
        ShellFixture fx;
        fx.openYear("2026");
        store::dm()->closeArchive();
        const QString folder = fx.dirBase() + "2026";
        // Dropping tipo_mov makes openArchive fail at that table. Tables opened before it, such as
        // Tabesercizio, stay open, and Tabtipomov stays closed.
        store::Archive::open(folder)->db().exec("DROP TABLE tipo_mov");
        QVERIFY(!store::dm()->openArchive(folder));
        QVERIFY(store::dm()->Tabesercizio->isOpen());
        QVERIFY(!store::dm()->Tabtipomov->isOpen());
        // The second row imitates a filter already used in the movement register. The first row
        // keeps the empty text that init set.
        shell::lastFilterText() = lastFilter;
        TMainForm *form = fx.form();
        form->show();
        QTest::mouseClick(form->findChild<QPushButton *>(button), Qt::LeftButton);
        // The message is "Filtro incorretto." followed directly by the last filter text. For
        // example, the second row expects "Filtro incorretto.([id_tecnico]='4')", and the first
        // row expects the bare prefix.
        QCOMPARE(m_messages.texts(), QStringList{QStringLiteral("Filtro incorretto.") + lastFilter});
        QVERIFY(!store::dm()->Tabmov->filtered());
    }

    void statusBar()
    {
        ShellFixture fx;
        fx.openYear("2007");
        TMainForm *form = fx.form();
        // showStatusPanels fills the three status labels. Their texts and minimum widths are
        // checked below, with the date written as dd/MM/yyyy.
        form->showStatusPanels();
        auto *date = form->findChild<QLabel *>("statusDate");
        auto *version = form->findChild<QLabel *>("statusVersion");
        auto *year = form->findChild<QLabel *>("statusYear");
        QCOMPARE(date->text(), QDate::currentDate().toString("dd/MM/yyyy"));
        QCOMPARE(version->text(), QStringLiteral("Versione 1.020"));
        QCOMPARE(year->text(), QStringLiteral("Anno: 2007"));
        QCOMPARE(date->minimumWidth(), 100);
        QCOMPARE(version->minimumWidth(), 250);
        QCOMPARE(year->minimumWidth(), 50);
    }

    void aboutBox()
    {
        ShellFixture fx;
        fx.form()->show();
        bool seen = false;
        // The handler checks the box's caption, version and comment texts, then accepts with the
        // default OK button. The box's result is therefore read as 1 after the trigger returns.
        ModalAction::whenShown(
            [&](QWidget *w) {
                auto *box = static_cast<TAboutBox *>(w);
                seen = true;
                QCOMPARE(box->windowTitle(), QStringLiteral("Informazioni su..."));
                QCOMPARE(box->Version->text(), QStringLiteral("Versione 1.020"));
                QCOMPARE(box->Comments->text(), QStringLiteral("Gestione assistenza tecnica , collegabile alle \n"
                                                               "Verificazioni Periodiche sui Misuratori Fiscali"));
                QVERIFY(box->OKButton->isDefault());
                QTest::mouseClick(box->OKButton, Qt::LeftButton);
            },
            "TAboutBox");
        action(fx.form(), "Informazionisu1")->trigger();
        QVERIFY(seen);
        QCOMPARE(fx.form()->aboutBox()->result(), 1);
    }

    void firstSteps()
    {
        ShellFixture fx;
        fx.form()->show();
        bool seen = false;
        ModalAction::whenShown(
            [&](QWidget *w) {
                seen = true;
                // The global primi_passiForm must point to the window being shown. After it
                // closes, the pointer is back to null.
                QCOMPARE(static_cast<QWidget *>(primi_passiForm), w);
                QCOMPARE(w->windowTitle(), QStringLiteral("Primi Passi ..."));
                QCOMPARE(w->findChild<QLabel *>("heading")->text(),
                         QStringLiteral("Come usare il software? Quali sono i primi passi da fare?"));
                auto *groups = w->findChild<QTabWidget *>("groups");
                QCOMPARE(groups->count(), 2);
                QCOMPARE(groups->currentIndex(), 0);
                QCOMPARE(groups->tabText(0), QStringLiteral("Cliente che usa il software di verifiche periodiche"));
                QCOMPARE(groups->tabText(1), QStringLiteral("Cliente generico"));
                // Five steps of work, then the copies of the archives.
                for (const char *page : {"stepsVerifiche", "stepsGenerico"}) {
                    auto *steps = w->findChild<QTextBrowser *>(page);
                    // Each tab's HTML must contain six "<li" list items: five working steps and
                    // the closing step about backup copies.
                    QCOMPARE(steps->toHtml().count("<li"), 6);
                    const QString text = steps->toPlainText();
                    // The backup step has to come later in the text than the last mention of
                    // "Gest. movimenti".
                    QVERIFY(text.lastIndexOf("copia di salvataggio...") > text.lastIndexOf("Gest. movimenti"));
                }
                QVERIFY(ModalAction::clickButton(w, "chiudi"));
            },
            "Tprimi_passiForm");
        action(fx.form(), "Primipassi1")->trigger();
        QVERIFY(seen);
        QCOMPARE(primi_passiForm, nullptr);
    }

    // "Impostazioni default": an empty settings table gets its row, posted
    // when the window confirms and dropped otherwise.
    void defaultSettings_data()
    {
        QTest::addColumn<bool>("templateRow");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("storedVat");
        // Without the template's row, the table is emptied first. The stub always writes 10 into
        // Iva_default, so confirming stores 10, while cancelling stores no row or keeps the
        // template's 22.
        QTest::newRow("empty table, confirmed") << false << 1 << 1 << 10.0;
        QTest::newRow("empty table, cancelled") << false << 0 << 0 << 0.0;
        QTest::newRow("template's row, confirmed") << true << 1 << 1 << 10.0;
        QTest::newRow("template's row, cancelled") << true << 0 << 1 << 22.0;
    }
    void defaultSettings()
    {
        QFETCH(bool, templateRow);
        QFETCH(int, result);
        QFETCH(int, rows);
        QFETCH(double, storedVat);
        ShellFixture fx;
        fx.openYear("2026");
        if (!templateRow) {
            store::dm()->Tabimpostazioni->deleteAllRows();
            store::dm()->Tabimpostazioni->refresh();
        }
        bool editing = false;
        fx.form()->setCommand(TMainForm::Settings, [&] {
            // Records whether the settings cursor was already in edit when the window's command
            // ran, before the stub writes 10.
            editing = store::dm()->Tabimpostazioni->isEditing();
            store::dm()->Tabimpostazioni->fieldByName("Iva_default")->setValue(10.0);
            return result;
        });
        action(fx.form(), "Impostazionidefault1")->trigger();
        QVERIFY(editing);
        // Whether confirmed or cancelled, the edit must be finished once the command returns.
        QVERIFY(!store::dm()->Tabimpostazioni->isEditing());
        // Rows are counted in the archive on disk, so an edit that was cancelled, or never posted,
        // does not count.
        QCOMPARE(ShellFixture::rowCount(fx.dirBase() + "2026", "impostazioni"), rows);
        if (rows) {
            // A separate cursor opened on the year's folder reads back the stored value
            // independently of the data module's cursor.
            store::Cursor stored;
            stored.setFolder(fx.dirBase() + "2026");
            stored.setTableName("impostazioni");
            stored.open();
            QCOMPARE(stored.fieldByName("Iva_default")->value().toDouble(), storedVat);
        }
    }

    void exitClosesTheMainWindow()
    {
        ShellFixture fx;
        fx.form()->show();
        // "Uscita dal programma" must hide the main window.
        action(fx.form(), "Uscitadalprogramma1")->trigger();
        QVERIFY(!fx.form()->isVisible());
    }
};

CS_UI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
