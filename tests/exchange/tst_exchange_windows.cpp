// The export and import windows through their real widgets, opened from
// the main window's menus, on a real year archive and a verification
// program's folder of real Paradox tables.
#include "ProgramFolder.h"
#include "RecordingMessages.h"
#include "ShellFixture.h"
#include "UiTestMain.h"

#include "exchange/Texport_inverifForm.h"
#include "exchange/Timporta_da_verifForm.h"
#include "shell/Commands.h"
#include "store/Archive.h"
#include "store/YearLock.h"
#include "ui/DbGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>

namespace {

// Looks up a descendant of `w` by object name and type, searching recursively as findChild does by
// default; a missing widget stops the whole run with qFatal, so callers can dereference the result
// without checking it.
template<class W>
W *child(QWidget *w, const char *name)
{
    W *found = w->findChild<W *>(name);
    if (!found)
        qFatal("no widget %s", name);
    return found;
}

void click(QWidget *w, const char *name)
{
    // Both the cast to QAbstractButton and the name lookup go through child, so a wrong name or a
    // non-button aborts the run instead of clicking nothing.
    QTest::mouseClick(child<QAbstractButton>(w, name), Qt::LeftButton);
}

// Opens a window from the menu item `action`, runs `act` in it and closes
// it when `act` has left it open.
void runWindow(TMainForm *form, const char *action, const char *windowClass, const std::function<void(QDialog *)> &act)
{
    // Stays false unless the window appeared and the callback ran; the QVERIFY after the trigger
    // turns a window that never opened into a test failure.
    bool seen = false;
    // The hook is registered before the action is triggered so that it is already waiting when the
    // window of class `windowClass` is shown.
    ModalAction::whenShown(
        [&](QWidget *w) {
            seen = true;
            act(static_cast<QDialog *>(w));
            // Tests that close the window themselves leave it hidden, so reject is called only for
            // windows still on screen.
            if (w->isVisible())
                static_cast<QDialog *>(w)->reject();
        },
        windowClass);
    form->findChild<QAction *>(action)->trigger();
    QVERIFY(seen);
}

// Appends each map in `rows` as one record of `table` in `folder`, setting each field by its key
// and posting the record before the next one starts.
void insert(const QString &folder, const char *table, const QList<QVariantMap> &rows)
{
    store::Cursor c;
    c.setFolder(folder);
    c.setTableName(QLatin1String(table));
    c.open();
    for (const QVariantMap &row : rows) {
        c.append();
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            c.fieldByName(it.key())->setValue(it.value());
        c.post();
    }
    c.close();
    // The rows were written through a separate cursor, so every shared cursor of store::dm() that
    // is already open is refreshed to pick them up; closed ones are left alone.
    for (store::Cursor *shared : store::dm()->cursors())
        if (shared->isOpen())
            shared->refresh();
}

// Three verification records: one in quarter 1 (Q1) and two in quarter 2 (Q2A, Q2B). The export
// tests rely on quarter 2 giving two rows and on three records in all.
void verifications(const QString &folder)
{
    insert(folder, "misurazioni",
           {{{"ID_MISURAZIONI", 1}, {"ID_ESERCIZIO", 1}, {"ID_MS", 1}, {"ID_TECNICO", 1}, {"MATRICOLA_MS", "Q1"},
             {"DATA_FINE", QDate(2024, 2, 1)}, {"TRIMESTRE", "1"}},
            {{"ID_MISURAZIONI", 2}, {"ID_ESERCIZIO", 1}, {"ID_MS", 1}, {"ID_TECNICO", 1}, {"MATRICOLA_MS", "Q2A"},
             {"DATA_FINE", QDate(2024, 4, 1)}, {"TRIMESTRE", "2"}},
            {{"ID_MISURAZIONI", 3}, {"ID_ESERCIZIO", 1}, {"ID_MS", 1}, {"ID_TECNICO", 1}, {"MATRICOLA_MS", "Q2B"},
             {"DATA_FINE", QDate(2024, 6, 1)}, {"TRIMESTRE", "2"}}});
}

} // namespace

// Each test gets a fresh RecordingMessages installed through a ScopedMessageService, so questions
// are answered from a queue and every warning, error, question and information text can be read
// back by kind.
class TestExchangeWindows : public QObject
{
    Q_OBJECT

    store::RecordingMessages *m_said = nullptr;
    // Owns the scope that routes messages to m_said; cleanup resets it before deleting m_said, so
    // the service is never left pointing at a deleted recorder.
    std::unique_ptr<store::ScopedMessageService> m_scope;

private slots:
    // Set once for the whole class; every default-constructed QLocale created afterwards formats
    // as Italian.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    void init()
    {
        m_said = new store::RecordingMessages;
        m_scope = std::make_unique<store::ScopedMessageService>(m_said);
    }
    void cleanup()
    {
        m_scope.reset();
        delete m_said;
    }

    // `answers` is the queue of replies to the export's questions and `sent` whether the export
    // should run. For {true, false}, the first question gets Yes and the second No, so two
    // questions are asked and nothing is written.
    void exportAnswers_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("sent");
        QTest::newRow("No to the first question") << QList<bool>{false} << false;
        QTest::newRow("No to the second question") << QList<bool>{true, false} << false;
        QTest::newRow("Yes to both") << QList<bool>{true, true} << true;
    }
    void exportAnswers()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(bool, sent);
        ShellFixture fx;
        fx.openYear(QStringLiteral("2024"));
        installCommands(*fx.form());
        verifications(fx.dirBase() + QStringLiteral("2024"));
        ProgramFolder program;
        program.write("misurazioni.db", {{{"ID_MISURAZIONI", 1}, {"MATRICOLA_MS", "VECCHIA"}}});

        QList<int> percents;
        runWindow(fx.form(), "Scaricadati1", "Texport_inverifForm", [&](QDialog *w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("export_inverifForm"));
            QCOMPARE(child<QSpinBox>(w, "yearSpin")->value(), 2024);
            QVERIFY(child<QSpinBox>(w, "yearSpin")->isReadOnly());
            // The year box tops out at one year after the current one; the value itself is the
            // open year, and the box is read-only.
            QCOMPARE(child<QSpinBox>(w, "yearSpin")->maximum(), QDate::currentDate().year() + 1);
            QVERIFY(!child<QWidget>(w, "lowerPanel")->isVisible());

            // No quarter chosen yet.
            click(w, "verificaButton");
            QCOMPARE(m_said->textsOf("warning"), QStringList{"Selezionare il trimestre da inviare."});
            QVERIFY(!child<QWidget>(w, "lowerPanel")->isVisible());

            child<QLineEdit>(w, "folderEdit")->setText(program.typed());
            click(w, "quarter2");
            click(w, "verificaButton");
            QVERIFY(child<QWidget>(w, "lowerPanel")->isVisible());
            // Two rows are the quarter-2 records Q2A and Q2B; the single program row is the
            // VECCHIA record written above, shown in column 4.
            QCOMPARE(child<ui::DbGrid>(w, "assistGrid")->model()->rowCount(), 2);
            QCOMPARE(child<QTableWidget>(w, "programGrid")->rowCount(), 1);
            QCOMPARE(child<QTableWidget>(w, "programGrid")->item(0, 4)->text(), QStringLiteral("VECCHIA"));
            click(w, "eliminaCheck");
            QVERIFY(child<QCheckBox>(w, "eliminaCheck")->isChecked());

            // Collects every percentage the export reports; using `w` as context drops the
            // connection when the window goes.
            connect(static_cast<Texport_inverifForm *>(w), &Texport_inverifForm::progressed, w,
                    [&](int p) { percents << p; });
            // The replies are queued before the send button is pressed. The question count must
            // then equal the number of replies, so a No stops any further question.
            for (bool a : answers)
                m_said->answer(a);
            click(w, "inviaButton");
            QCOMPARE(m_said->textsOf("question").size(), answers.size());
            // Only a completed send hides the window; after a No it stays open.
            QCOMPARE(w->isVisible(), !sent);
        });
        // However the window ended, the global form pointer is back to null.
        QCOMPARE(export_inverifForm, nullptr);
        if (sent) {
            QCOMPARE(m_said->textsOf("information").first().section(QLatin1Char('\n'), 0, 0),
                     QStringLiteral("Invio svolto con successo."));
            // Two rows, not three, means the program's old VECCHIA row is not kept beside the two
            // quarter-2 records, with eliminaCheck checked.
            QCOMPARE(program.rowCount("misurazioni.db"), 2);
            QCOMPARE(percents.last(), 100);
        } else {
            QVERIFY(m_said->textsOf("information").isEmpty());
            QCOMPARE(program.rowCount("misurazioni.db"), 1);
        }
        // However the window ended, the shared records show every quarter.
        QVERIFY(!store::dm()->Tabmisurazioni->filtered());
        QCOMPARE(store::dm()->Tabmisurazioni->recordCount(), 3);
    }

    // A check that fails shows the error and keeps the grids hidden; a
    // second check on the right folder binds it.
    void exportCheckAgain()
    {
        ShellFixture fx;
        fx.openYear(QStringLiteral("2024"));
        installCommands(*fx.form());
        ProgramFolder program;
        runWindow(fx.form(), "Scaricadati1", "Texport_inverifForm", [&](QDialog *w) {
            click(w, "quarter1");
            // The `\altrove` subfolder does not exist in the program folder, so this check must
            // fail with exactly one error.
            child<QLineEdit>(w, "folderEdit")->setText(program.typed() + QStringLiteral("\\altrove"));
            click(w, "verificaButton");
            QCOMPARE(m_said->textsOf("error").size(), 1);
            QVERIFY(!child<QWidget>(w, "lowerPanel")->isVisible());
            child<QLineEdit>(w, "folderEdit")->setText(program.typed());
            click(w, "verificaButton");
            QVERIFY(child<QWidget>(w, "lowerPanel")->isVisible());
            // The count is still one, so the second check on the right folder added no new error.
            QCOMPARE(m_said->textsOf("error").size(), 1);
        });
        QVERIFY(!store::dm()->Tabmisurazioni->filtered());
    }

    // An export killed by a power cut half-way through putting its tables
    // in place (the program run and stopped at that step): the window's
    // check completes the hand-over before it reads the tables, says so,
    // and shows the new set.
    void exportCompletesAnInterruptedHandOver()
    {
        ShellFixture fx;
        fx.openYear(QStringLiteral("2024"));
        installCommands(*fx.form());
        verifications(fx.dirBase() + QStringLiteral("2024"));
        ProgramFolder program;
        program.write("misurazioni.db", {{{"ID_MISURAZIONI", 1}, {"MATRICOLA_MS", "VECCHIA"}}});

        // The program is run as a separate process and stopped at the step named by CS_CRASH_AT.
        // QT_QPA_PLATFORM is removed so the child does not inherit the test's own platform
        // setting.
        QProcess killed;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("CS_CRASH_AT"), QStringLiteral("export-aside-3"));
        killed.setProcessEnvironment(env);
        // `chopped(1)` drops the last character of dirBase, the separator that dirBase otherwise
        // keeps before a year name such as "2024".
        killed.start(QStringLiteral(CS_PROGRAM), {"--data", fx.dirBase().chopped(1), "--year", "2024", "--export",
                                                  program.typed(), "--quarter", "2"});
        // Allows the child up to 120 seconds before treating the run as hung.
        QVERIFY(killed.waitForFinished(120000));
        QCOMPARE(killed.exitCode(), 86);
        // Stopped with the third table (the technicians) moved aside and
        // its new copy not yet in place: as the verification program sees
        // it, the table is gone.
        QVERIFY(program.table("tecnici.DB").isEmpty());

        runWindow(fx.form(), "Scaricadati1", "Texport_inverifForm", [&](QDialog *w) {
            child<QLineEdit>(w, "folderEdit")->setText(program.typed());
            click(w, "quarter2");
            click(w, "verificaButton");
            QVERIFY(child<QWidget>(w, "lowerPanel")->isVisible());
            // The completion is reported once, as information, before the tables are read.
            QCOMPARE(m_said->textsOf("information").size(), 1);
            QVERIFY2(m_said->textsOf("information").first().startsWith(QStringLiteral("Completato l'invio interrotto")),
                     qPrintable(m_said->textsOf("information").first()));
            // The grid shows the finished new set, quarter 2's Q2A first, and no longer the old
            // VECCHIA row.
            QCOMPARE(child<QTableWidget>(w, "programGrid")->rowCount(), 2);
            QCOMPARE(child<QTableWidget>(w, "programGrid")->item(0, 4)->text(), QStringLiteral("Q2A"));
            w->close();
        });
        QVERIFY(m_said->textsOf("error").isEmpty());
        // No hand-over marker is left behind, either under `dati` or at the top of the program
        // folder.
        QVERIFY(!QFileInfo::exists(program.path() + QStringLiteral("/dati/.centroservizi-invio")));
        QVERIFY(!QFileInfo::exists(program.path() + QStringLiteral("/.centroservizi-invio")));
    }

    // "chiudi" leaves the export window without writing anything, before
    // and after the check; the quarter's filter goes with the window.
    void exportChiudi_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::newRow("at once") << false;
        QTest::newRow("after the check") << true;
    }
    void exportChiudi()
    {
        QFETCH(bool, checked);
        ShellFixture fx;
        fx.openYear(QStringLiteral("2024"));
        installCommands(*fx.form());
        verifications(fx.dirBase() + QStringLiteral("2024"));
        ProgramFolder program;
        program.write("misurazioni.db", {{{"ID_MISURAZIONI", 1}, {"MATRICOLA_MS", "VECCHIA"}}});
        // Visibility is read right after the click, inside the callback; runWindow would reject a
        // still-open window anyway, so only this flag shows that "chiudi" itself closed it.
        bool closedByChiudi = false;
        runWindow(fx.form(), "Scaricadati1", "Texport_inverifForm", [&](QDialog *w) {
            auto *chiudi = child<QPushButton>(w, "chiudiButton");
            QVERIFY(chiudi);
            QCOMPARE(chiudi->text(), QStringLiteral("chiudi"));
            if (checked) {
                click(w, "quarter1");
                child<QLineEdit>(w, "folderEdit")->setText(program.typed());
                click(w, "verificaButton");
                QVERIFY(child<QWidget>(w, "lowerPanel")->isVisible());
            }
            QVERIFY(chiudi->isVisible() && chiudi->isEnabled());
            click(w, "chiudiButton");
            closedByChiudi = !w->isVisible();
        });
        QVERIFY(closedByChiudi);
        QVERIFY(!store::dm()->Tabmisurazioni->filtered());
        QVERIFY(m_said->textsOf("question").isEmpty());
        // The verification program's records are as they were.
        QCOMPARE(program.rowCount("misurazioni.db"), 1);
    }

    void importWindow()
    {
        ShellFixture fx;
        fx.openYear(QStringLiteral("2024"));
        installCommands(*fx.form());
        ProgramFolder program;
        program.write("tecnici.DB", {{{"Id_tecnico", 5}, {"Cognome", "VERDI"}, {"Nome", "ANNA"}}});
        program.write("esercizio.DB", {{{"Id_esercizio", 3}, {"Ragione_sociale", "BAR"}}});
        program.write("ms.DB", {{{"Id_ms", 2}, {"Marchio_ms", "RCH"}}});
        // Thirty records dated 2 to 31 January 2006 (addDays 1 through 30), all pointing at
        // technician 5, business 3 and model 2. They are written under the program's 2006 year.
        QList<QVariantMap> records;
        for (int i = 1; i <= 30; ++i)
            records << QVariantMap{{"ID_MISURAZIONI", i}, {"ID_ESERCIZIO", 3}, {"ID_MS", 2}, {"ID_TECNICO", 5},
                                   {"DATA_FINE", QDate(2006, 1, 1).addDays(i)}};
        program.write("misurazioni.db", records, QStringLiteral("2006"));

        QList<int> percents;
        runWindow(fx.form(), "importadaprogramma1", "Timporta_da_verifForm", [&](QDialog *w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("importa_da_verifForm"));
            auto *pages = child<QStackedWidget>(w, "pages");
            QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("emptyPage"));
            // The year box opens on 2005, a year the program folder does not have, so the first
            // check must find nothing.
            QCOMPARE(child<QSpinBox>(w, "yearSpin")->value(), 2005);
            child<QLineEdit>(w, "folderEdit")->setText(program.typed());

            // 2005 is not among the program's years.
            click(w, "verificaButton");
            QCOMPARE(m_said->textsOf("warning"), QStringList{"archivi non trovati"});
            QCOMPARE(child<QLabel>(w, "statusLabel")->text(), QStringLiteral("archivi non trovati"));
            QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("emptyPage"));

            child<QSpinBox>(w, "yearSpin")->setValue(2006);
            click(w, "verificaButton");
            QCOMPARE(child<QLabel>(w, "statusLabel")->text(), QStringLiteral("Archivi trovati e aperti"));
            QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("importPage"));
            QCOMPARE(child<QTableWidget>(w, "recordsGrid")->rowCount(), 30);
            // Column 1 of the business grid holds the Ragione_sociale of the one business written,
            // BAR.
            QCOMPARE(child<QTableWidget>(w, "businessGrid")->item(0, 1)->text(), QStringLiteral("BAR"));
            QCOMPARE(child<QTableWidget>(w, "modelsGrid")->rowCount(), 1);

            connect(static_cast<Timporta_da_verifForm *>(w), &Timporta_da_verifForm::progressed, w,
                    [&](int p) { percents << p; });
            click(w, "inserisciButton");
            // A completed import closes the window without any question, because the 2024 year
            // starts with no clients, contracts or articles.
            QVERIFY(!w->isVisible());
        });
        QCOMPARE(importa_da_verifForm, nullptr);
        // The first information message starts with the completion text and names, in native
        // separators, the `copie` folder under dirBase.
        const QString done = m_said->textsOf("information").first();
        QVERIFY2(done.startsWith(QStringLiteral("Eseguito. Consigliamo di chiudere e riaprire il programma.")),
                 qPrintable(done));
        QVERIFY2(done.contains(QDir::toNativeSeparators(fx.dirBase() + QStringLiteral("copie"))), qPrintable(done));
        // The one technician is copied into the year, and each of the 30 program records becomes
        // one row of ele_contratti.
        QCOMPARE(ShellFixture::rowCount(fx.dirBase() + QStringLiteral("2024"), QStringLiteral("tecnici")), 1);
        QCOMPARE(ShellFixture::rowCount(fx.dirBase() + QStringLiteral("2024"), QStringLiteral("ele_contratti")), 30);
        // More than three progress reports, ending at 100, show the import reported its progress
        // in steps.
        QVERIFY(percents.size() > 3);
        QCOMPARE(percents.last(), 100);
    }

    // An import over a year that holds clients, contracts and articles
    // asks first, naming them with their counts; No (the default) leaves
    // the year as it was. Another program with the year open refuses it.
    void importOverData_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("No to the question") << "no";
        QTest::newRow("Yes to the question") << "yes";
        QTest::newRow("year held by another program") << "held";
    }
    void importOverData()
    {
        QFETCH(QString, situation);
        ShellFixture fx;
        fx.openYear(QStringLiteral("2024"));
        installCommands(*fx.form());
        const QString folder = fx.dirBase() + QStringLiteral("2024");
        // Two clients and one article, with no contracts, give the counts 2, 0 and 1 named in the
        // expected question.
        insert(folder, "esercizio", {{{"Id_esercizio", 1}, {"Ragione_sociale", "BAR SPORT"}},
                                     {{"Id_esercizio", 2}, {"Ragione_sociale", "EDICOLA"}}});
        insert(folder, "articoli", {{{"Id", 1}, {"Descrizione", "ROTOLO"}}});
        ProgramFolder program;
        program.write("esercizio.DB", {{{"Id_esercizio", 3}, {"Ragione_sociale", "BAR"}}});
        program.write("misurazioni.db", {{{"ID_MISURAZIONI", 1}, {"ID_ESERCIZIO", 3}, {"DATA_FINE", QDate(2006, 1, 2)}}},
                      QStringLiteral("2006"));
        // In the "held" case, a shared lock on the canonical path of the 2024 archive is taken
        // under the name centroservizi, standing for another program with the year open.
        YearLock other;
        if (situation == QLatin1String("held")) {
            QString holder;
            QVERIFY(other.tryLock(QFileInfo(store::Archive::filePath(folder)).canonicalFilePath(), YearLock::Shared,
                                  "centroservizi", &holder));
        }

        bool open = false;
        runWindow(fx.form(), "importadaprogramma1", "Timporta_da_verifForm", [&](QDialog *w) {
            child<QLineEdit>(w, "folderEdit")->setText(program.typed());
            child<QSpinBox>(w, "yearSpin")->setValue(2006);
            click(w, "verificaButton");
            // Yes is queued for both "yes" and "held". The question is still asked in the held
            // case, and the refusal comes only after the Yes.
            m_said->answer(situation != QLatin1String("no"));
            click(w, "inserisciButton");
            open = w->isVisible();
            if (open)
                w->close();
        });
        // In every case, including "held", exactly this one question is asked.
        QCOMPARE(m_said->textsOf("question"),
                 QStringList{"L'anno contiene già 2 clienti, 0 contratti, 1 articoli: l'importazione li sostituisce "
                             "con quelli del programma di verificazioni. Continuare?"});
        const int clients = ShellFixture::rowCount(folder, QStringLiteral("esercizio"));
        if (situation == QLatin1String("yes")) {
            QVERIFY(!open);
            // After Yes the two clients are replaced by the program's single business, and its one
            // record gives one contract.
            QCOMPARE(clients, 1);
            QCOMPARE(ShellFixture::rowCount(folder, QStringLiteral("ele_contratti")), 1);
        } else {
            QVERIFY(open);
            QCOMPARE(clients, 2);
            QCOMPARE(ShellFixture::rowCount(folder, QStringLiteral("articoli")), 1);
            // When nothing is imported, the `copie` folder is never created.
            QVERIFY2(!QFileInfo::exists(fx.dirBase() + QStringLiteral("copie")), "a copy was made for nothing");
        }
        if (situation == QLatin1String("held")) {
            // The refusal is a single error that names the program holding the lock, here
            // centroservizi.
            QCOMPARE(m_said->textsOf("error").size(), 1);
            QVERIFY2(m_said->textsOf("error").first().startsWith(
                         QStringLiteral("L'archivio dell'anno 2024 è aperto anche da centroservizi: chiuderlo prima "
                                        "di importare.")),
                     qPrintable(m_said->textsOf("error").first()));
        }
    }
};

CS_UI_TEST_MAIN(TestExchangeWindows)
#include "tst_exchange_windows.moc"
