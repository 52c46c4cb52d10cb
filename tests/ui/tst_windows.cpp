#include "ArchiveFixture.h"
#include "ModalAction.h"
#include "UiTestMain.h"

#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/DataSource.h"
#include "RecordingMessages.h"
#include "store/StoreError.h"
#include "ui/DbEdit.h"
#include "ui/MessageBoxService.h"
#include "ui/ModalWindow.h"
#include "ui/PagedDialog.h"
#include "ui/WindowRegistry.h"

#include <QMessageBox>
#include <stdexcept>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace store;

// A register window in miniature: a list page and an edit page with a
// bound box, the guard, and buttons that close it the allowed way.
class ProbeWindow : public ui::PagedDialog
{
    Q_OBJECT
public:
    static inline int made = 0;
    static inline int destroyed = 0;
    static inline bool throwOnRun = false;
    static inline bool throwPlain = false; // a failure from outside the table store

    explicit ProbeWindow(QWidget *parent = nullptr)
        : ui::PagedDialog(parent)
    {
        ++made;
        auto *layout = new QVBoxLayout(this);
        m_pages = new QStackedWidget;
        m_pages->setObjectName("pages");
        m_list = new QWidget;
        m_list->setObjectName("listPage");
        m_edit = new QWidget;
        m_edit->setObjectName("editPage");
        auto *editLayout = new QVBoxLayout(m_edit);
        m_piva = new ui::DbEdit;
        m_piva->setObjectName("pivaEdit");
        m_piva->setDataField("Piva");
        m_name = new ui::DbEdit;
        m_name->setObjectName("nameEdit");
        m_name->setDataField("Ragione_sociale");
        editLayout->addWidget(m_name);
        editLayout->addWidget(m_piva);
        m_pages->addWidget(m_list);
        m_pages->addWidget(m_edit);
        layout->addWidget(m_pages);
        auto *ok = new QPushButton("OK");
        ok->setObjectName("okButton");
        layout->addWidget(ok);
        connect(ok, &QPushButton::clicked, this, [this] { closeWindow(1); });
        auto *failing = new QPushButton("guasto");
        failing->setObjectName("failingButton");
        layout->addWidget(failing);
        connect(failing, &QPushButton::clicked, this, [] {
            if (throwPlain)
                throw std::runtime_error("disco pieno");
            throw StoreError(QStringLiteral("Errore del gestore tabelle"));
        });
        setPages(m_pages, m_edit);
    }
    ~ProbeWindow() override { ++destroyed; }

    int exec() override
    {
        if (throwOnRun)
            throw StoreError(QStringLiteral("finestra guasta"));
        return ui::PagedDialog::exec();
    }

    QStackedWidget *m_pages;
    QWidget *m_list, *m_edit;
    ui::DbEdit *m_piva, *m_name;
};

// The window's global reference, as every window class has one.
ProbeWindow *ProbeWindowRef = nullptr;

// A window that works on the open year, counting the times it is made.
class YearWindow : public QDialog, public ui::OnOpenYear
{
    Q_OBJECT
public:
    static inline int made = 0;
    explicit YearWindow(QWidget *parent = nullptr) : QDialog(parent) { ++made; }
};
YearWindow *YearWindowRef = nullptr;

class TestWindows : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        ProbeWindow::throwOnRun = false;
        ProbeWindow::throwPlain = false;
    }

    void cleanup()
    {
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
    }

    void modalWindowIsNewEachTimeAndGoneAfter()
    {
        for (int round = 0; round < 2; ++round) {
            const int madeBefore = ProbeWindow::made;
            const int destroyedBefore = ProbeWindow::destroyed;
            bool seen = false;
            ModalAction::whenShown([&](QWidget *modal) {
                seen = true;
                QCOMPARE(static_cast<QWidget *>(ProbeWindowRef), modal);
                QCOMPARE(ui::WindowRegistry::find("ProbeWindow"), modal);
                QCOMPARE(ProbeWindow::made, madeBefore + 1);
                QVERIFY(ModalAction::clickButton(modal, "okButton"));
            });
            const int result = ui::showModal(ProbeWindowRef);
            QVERIFY(seen);
            QCOMPARE(result, 1);
            QCOMPARE(ProbeWindowRef, nullptr);
            QCOMPARE(ProbeWindow::destroyed, destroyedBefore + 1);
            QCOMPARE(ui::WindowRegistry::find("ProbeWindow"), nullptr);
        }
    }

    void modalWindowIsGoneAlsoWhenItThrows()
    {
        ProbeWindow::throwOnRun = true;
        const int destroyedBefore = ProbeWindow::destroyed;
        QVERIFY_THROWS_EXCEPTION(StoreError, ui::showModal(ProbeWindowRef));
        QCOMPARE(ProbeWindowRef, nullptr);
        QCOMPARE(ProbeWindow::destroyed, destroyedBefore + 1);
        QCOMPARE(ui::WindowRegistry::find("ProbeWindow"), nullptr);
    }

    // With no year open, a window that works on the year is refused before
    // it is made, with the message its constructor used to give; a window
    // that does not (the probe) opens as before.
    void windowOnTheYearNeedsAnOpenYear()
    {
        QCOMPARE(store::dm(), nullptr);
        const int made = YearWindow::made;
        try {
            ui::showModal(YearWindowRef);
            QFAIL("the window was opened");
        } catch (const StoreError &e) {
            QCOMPARE(e.message(), QStringLiteral("Archivio non aperto"));
        }
        QCOMPARE(YearWindow::made, made);
        QCOMPARE(YearWindowRef, nullptr);
        QCOMPARE(ui::WindowRegistry::find("YearWindow"), nullptr);
        ModalAction::whenShown([](QWidget *modal) { QVERIFY(ModalAction::clickButton(modal, "okButton")); });
        QCOMPARE(ui::showModal(ProbeWindowRef), 1);
    }

    // An error nobody catches, thrown while the window runs, reaches the
    // standard error box; the window goes on and is closed normally.
    void uncaughtErrorGoesToTheErrorBox_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("message");
        QTest::newRow("table store") << false << "Errore del gestore tabelle";
        QTest::newRow("other") << true << "disco pieno";
    }

    void uncaughtErrorGoesToTheErrorBox()
    {
        QFETCH(bool, plain);
        QFETCH(QString, message);
        ProbeWindow::throwPlain = plain;
        ArchiveFixture fx;
        Cursor clients;
        clients.setFolder(fx.folder());
        clients.setTableName("esercizio");
        clients.open();
        bool closed = false;
        ModalAction::whenShown([&](QWidget *modal) {
            // The handler leaves the cursor in edit state, then fails.
            clients.edit();
            clients.fieldByName("Ragione_sociale")->setAsString("ROSSI");
            QPushButton *failing = modal->findChild<QPushButton *>("failingButton");
            QTest::mouseClick(failing, Qt::LeftButton);
            QCOMPARE(m_messages.entries().size(), 1);
            QCOMPARE(m_messages.entries().first().kind, QString("error"));
            QCOMPARE(m_messages.entries().first().text, message);
            QVERIFY(modal->isVisible());
            QTest::mouseClick(modal->findChild<QPushButton *>("okButton"), Qt::LeftButton);
            closed = true;
        });
        QCOMPARE(ui::showModal(ProbeWindowRef), 1);
        QVERIFY(closed);
        QCOMPARE(clients.state(), Cursor::State::Insert); // as the error left it
        QCOMPARE(clients.fieldByName("Ragione_sociale")->asString(), QString("ROSSI"));
    }

    void closeGuard_data()
    {
        QTest::addColumn<bool>("editPage");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<QString>("message");
        const QString onEdit = "Terminare la fase di inserimento con i tasti di conferma";
        const QString onList = "Per uscire dalla finestra usare i tasti opportuni";
        QTest::newRow("list page, close") << false << false << onList;
        QTest::newRow("list page, Escape") << false << true << onList;
        QTest::newRow("edit page, close") << true << false << onEdit;
        QTest::newRow("edit page, Escape") << true << true << onEdit;
    }

    void closeGuard()
    {
        QFETCH(bool, editPage);
        QFETCH(bool, byEscape);
        QFETCH(QString, message);
        bool checked = false;
        ModalAction::whenShown([&](QWidget *modal) {
            auto *window = static_cast<ProbeWindow *>(modal);
            window->showPage(editPage ? window->m_edit : window->m_list);
            if (byEscape)
                QTest::keyClick(window, Qt::Key_Escape);
            else
                QVERIFY(!window->close());
            QVERIFY(window->isVisible());
            QCOMPARE(m_messages.texts(), QStringList{message});
            // An allowed close still waits for the end of an insert.
            window->setCloseAllowed(true);
            m_messages.clear();
            window->close();
            QCOMPARE(window->isVisible(), editPage);
            QCOMPARE(m_messages.entries().size(), editPage ? 1 : 0);
            checked = true;
            if (editPage)
                ModalAction::clickButton(window, "okButton");
        });
        const int result = ui::showModal(ProbeWindowRef);
        QVERIFY(checked);
        QCOMPARE(result, editPage ? 1 : 0);
    }

    void closeMessagesArePerWindow()
    {
        ProbeWindow window;
        window.setCloseMessages("Fine inserimento", "Usare chiudi");
        window.show();
        QVERIFY(!window.close());
        window.showPage(window.m_edit);
        QVERIFY(!window.close());
        QCOMPARE(m_messages.texts(), (QStringList{"Usare chiudi", "Fine inserimento"}));
        // A window whose guard covers only the edit page.
        window.setCloseMessages("Fine inserimento", QString());
        window.showPage(window.m_list);
        QVERIFY(window.close());
    }

    void focusEditorFindsTheOpenWindowsBox()
    {
        ArchiveFixture fx;
        Cursor clients;
        clients.setFolder(fx.folder());
        clients.setTableName("esercizio");
        clients.open();
        DataSource source(&clients);
        ui::MessageBoxService boxes;
        bool focused = false;
        ModalAction::whenShown([&](QWidget *modal) {
            auto *window = static_cast<ProbeWindow *>(modal);
            window->m_piva->bind(&source);
            window->m_name->bind(&source);
            window->showPage(window->m_edit);
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            window->m_name->setFocus();
            QCOMPARE(QApplication::focusWidget(), window->m_name);
            boxes.focusEditor("ProbeWindow", "PIVA"); // field names without regard to case
            QCOMPARE(QApplication::focusWidget(), window->m_piva);
            boxes.focusEditor("TesercizioForm", "Ragione_sociale"); // not open: nothing happens
            QCOMPARE(QApplication::focusWidget(), window->m_piva);
            focused = true;
            window->closeWindow(1);
        });
        ui::showModal(ProbeWindowRef);
        QVERIFY(focused);
    }

    void recorderAnswersQuestions()
    {
        m_messages.answer(true);
        MessageService &service = MessageService::instance();
        QVERIFY(service.question("Sei sicuro?"));
        QVERIFY(!service.question("Ancora?")); // an empty queue answers No
        service.warning("Eliminazione impossibile.");
        QCOMPARE(m_messages.texts(), (QStringList{"Sei sicuro?", "Ancora?", "Eliminazione impossibile."}));
    }

    void messageBoxKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::newRow("information") << "information" << int(QMessageBox::Information) << "Informazione";
        QTest::newRow("warning") << "warning" << int(QMessageBox::Warning) << "Attenzione";
        QTest::newRow("error") << "error" << int(QMessageBox::Critical) << "Errore";
    }

    void messageBoxKinds()
    {
        QFETCH(QString, kind);
        QFETCH(int, icon);
        QFETCH(QString, title);
        ui::MessageBoxService boxes;
        const QString text = "Eliminazione impossibile. Eliminare prima i movimenti per la ditta selezionata.";
        QStringList seen;
        ModalAction::whenMessageBox([&](QMessageBox *box) {
            seen << box->windowTitle() << box->text() << QString::number(box->icon());
            for (QAbstractButton *b : box->buttons())
                seen << b->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        if (kind == "information")
            boxes.information(text);
        else if (kind == "warning")
            boxes.warning(text);
        else
            boxes.error(text);
        QCOMPARE(seen, (QStringList{title, text, QString::number(icon), "OK"}));
    }

    void realMessageBoxes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Sì") << "Sì" << true;
        QTest::newRow("No") << "No" << false;
        QTest::newRow("Escape") << "" << false;
    }

    void realMessageBoxes()
    {
        QFETCH(QString, button);
        QFETCH(bool, answer);
        ui::MessageBoxService boxes;
        ScopedMessageService real(&boxes);
        QStringList seen;
        ModalAction::whenMessageBox([&](QMessageBox *box) {
            QVERIFY(box);
            seen << box->text();
            for (QAbstractButton *b : box->buttons())
                seen << b->text();
            if (button.isEmpty())
                QTest::keyClick(box, Qt::Key_Escape);
            else
                QVERIFY(ModalAction::clickButton(box, button));
        });
        QCOMPARE(MessageService::instance().question("Sei sicuro di volere cancellare l'esercizio selezionato?"),
                 answer);
        QCOMPARE(seen, (QStringList{"Sei sicuro di volere cancellare l'esercizio selezionato?", "Sì", "No"}));

        // An information box waits for its OK.
        bool shown = false;
        ModalAction::whenMessageBox([&](QMessageBox *box) {
            shown = box->text() == "Esercizio eliminato correttamente." && box->icon() == QMessageBox::Information;
            QVERIFY(ModalAction::clickButton(box, "OK"));
        });
        MessageService::instance().information("Esercizio eliminato correttamente.");
        QVERIFY(shown);
    }

    // Enter gives the question's default answer: Yes for a plain question,
    // No for one whose Yes destroys data. S and N answer either way.
    void questionKeys_data()
    {
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("answer");
        QTest::newRow("plain, Enter") << false << int(Qt::Key_Return) << true;
        QTest::newRow("destructive, Enter") << true << int(Qt::Key_Return) << false;
        QTest::newRow("destructive, keypad Enter") << true << int(Qt::Key_Enter) << false;
        QTest::newRow("destructive, S") << true << int(Qt::Key_S) << true;
        QTest::newRow("destructive, N") << true << int(Qt::Key_N) << false;
        QTest::newRow("destructive, Escape") << true << int(Qt::Key_Escape) << false;
        QTest::newRow("plain, N") << false << int(Qt::Key_N) << false;
        QTest::newRow("plain, S") << false << int(Qt::Key_S) << true;
    }

    void questionKeys()
    {
        QFETCH(bool, destructive);
        QFETCH(int, key);
        QFETCH(bool, answer);
        ui::MessageBoxService boxes;
        ScopedMessageService real(&boxes);
        QString defaultButton;
        ModalAction::whenMessageBox([&](QMessageBox *box) {
            QVERIFY(box);
            defaultButton = box->defaultButton() ? box->defaultButton()->objectName() : QString();
            QTest::keyClick(box, Qt::Key(key));
        });
        const QString text = "Sei sicuro di volere cancellare l'esercizio selezionato?";
        const bool got = destructive ? MessageService::instance().destructiveQuestion(text)
                                     : MessageService::instance().question(text);
        QCOMPARE(got, answer);
        QCOMPARE(defaultButton, destructive ? QString("noButton") : QString("yesButton"));
    }
};

CS_UI_TEST_MAIN(TestWindows)
#include "tst_windows.moc"
