/*
 * Drives the backup window against a PostgreSQL cluster that the test starts itself. Each test
 * points the fixture's INI file at the cluster, opens the window from the main form's action, and
 * works its widgets inside a handler that runs when the window is shown. initTestCase starts the
 * cluster and creates year 2026 with clients PRIMO and SECONDO, and both tests share that year, so
 * the second starts from whatever the first left. Message boxes are answered in order through
 * answerBoxes, and their texts are gathered into a shared list that is checked after the window
 * closes. A separate connection named prova reads and alters the clients table to show what the
 * window did.
 */
#include "ShellFixture.h"
#include "UiTestMain.h"

#include "PgCluster.h"

#include "backup/ArchiveBackup.h"
#include "shell/Commands.h"
#include "shell/TBackupForm.h"
#include "store/PgConnection.h"
#include "store/PgSchema.h"
#include "store/ServerYearLock.h"
#include "store/YearTransfer.h"
#include "ui/MessageBoxService.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

// The copy window, from the main window's menu, when the INI file keeps the
// years on the office's server: it lists the server's years, copies them
// and restores one, through its real widgets, on a throwaway PostgreSQL
// cluster of the test's own (skipped, with the reason, without one).
class TestServerBackupForm : public QObject
{
    Q_OBJECT

    ui::MessageBoxService m_boxes;
    // Rebuilt in init and dropped in cleanup, so m_boxes is the message service only while one
    // test function runs.
    std::unique_ptr<store::ScopedMessageService> m_scope;
    // Started once in initTestCase and stopped in cleanupTestCase; settings and pointAtServer read
    // its socket folder and port, so neither is meaningful before start succeeds.
    PgCluster m_cluster;

    // The host is the cluster's socket folder rather than a network name. Every connection the
    // tests open comes from here, and so does the server name expected in the first box, so the
    // INI values written by pointAtServer must match this field for field.
    store::ArchiveSettings settings() const
    {
        store::ArchiveSettings s;
        s.engine = store::ArchiveSettings::Engine::Postgresql;
        s.host = m_cluster.socketFolder();
        s.port = m_cluster.port();
        s.database = QString::fromLatin1(PgCluster::kDatabase);
        s.user = QString::fromLatin1(PgCluster::kOfficeUser);
        return s;
    }

    // The handler is registered before the action is triggered, because it has to be in place when
    // the window appears. After act, the window is closed with chiudiButton unless act already hid
    // it. seen turns a window that never opened into a failure instead of a silent pass.
    static void runWindow(TMainForm *form, const std::function<void(TBackupForm *)> &act)
    {
        bool seen = false;
        ModalAction::whenShown(
            [&](QWidget *w) {
                seen = true;
                act(static_cast<TBackupForm *>(w));
                if (w->isVisible())
                    QTest::mouseClick(w->findChild<QPushButton *>("chiudiButton"), Qt::LeftButton);
            },
            "TBackupForm");
        form->findChild<QAction *>("copiadisalvataggio1")->trigger();
        QVERIFY(seen);
    }

    // Aborts the whole run with qFatal when no widget of that type and name exists, so a renamed
    // widget stops the tests at once rather than crashing later on a null pointer.
    template<class W>
    static W *child(QWidget *w, const char *name)
    {
        W *found = w->findChild<W *>(name);
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }

    // The INI file's lines that put the years on the cluster.
    void pointAtServer(const ShellFixture &fx)
    {
        // Written under the Archivio group of the fixture's own INI file, with keys mirroring
        // settings() one for one. QSettings flushes them when ini is destroyed at the end of the
        // function, before the window reads them.
        QSettings ini(fx.iniPath(), QSettings::IniFormat);
        ini.beginGroup("Archivio");
        ini.setValue("Motore", "postgresql");
        ini.setValue("Host", m_cluster.socketFolder());
        ini.setValue("Porta", m_cluster.port());
        ini.setValue("Database", PgCluster::kDatabase);
        ini.setValue("Utente", PgCluster::kOfficeUser);
    }

    // Joins the 2026 client names with '|' in Id_esercizio order, e.g. PRIMO|SECONDO for the rows
    // initTestCase inserts. coalesce turns an empty table into an empty string instead of NULL.
    static QString clients(store::PgConnection &c)
    {
        return c.exec("SELECT coalesce(string_agg(\"Ragione_sociale\", '|' ORDER BY \"Id_esercizio\"), '') FROM "
                      "anno_2026.esercizio")
            .text(0, 0);
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        // An empty reason means a cluster can run here; otherwise every test is skipped with that
        // text.
        const QString skip = PgCluster::unavailableReason();
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        // PGPASSFILE points libpq at the cluster's password file, so later connections, including
        // the window's own, authenticate without a prompt.
        qputenv("PGPASSFILE", QFile::encodeName(m_cluster.passwordFile()));
        auto c = store::PgConnection::connect(settings(), "prova");
        // Year 2026 comes from the template database and gets clients 1 PRIMO and 2 SECONDO, the
        // rows the tests copy, delete and restore.
        store::YearTransfer::createYear(*c, "2026", QStringLiteral(CS_TEMPLATE_DB));
        c->exec("INSERT INTO anno_2026.esercizio (\"Id_esercizio\", \"Ragione_sociale\") VALUES (1, 'PRIMO'), "
                "(2, 'SECONDO')");
    }
    void cleanupTestCase() { m_cluster.stop(); }
    void init() { m_scope = std::make_unique<store::ScopedMessageService>(&m_boxes); }
    void cleanup() { m_scope.reset(); }

    // The server's years, a copy of them, a client deleted on the server
    // and the copy restored: the window asks first, says where the year
    // replaced is kept, and the client is back.
    void copyAndRestoreOnTheServer()
    {
        ShellFixture fx;
        fx.openYear("2025"); // a year of the data folder: not what the window copies now
        pointAtServer(fx);
        installCommands(*fx.form());
        QTemporaryDir dest;
        auto c = store::PgConnection::connect(settings(), "prova");
        // Held by a shared pointer so that the list answerBoxes fills can still be read after
        // runWindow returns.
        auto seen = std::make_shared<QStringList>();
        runWindow(fx.form(), [&](TBackupForm *w) {
            auto *years = child<QListWidget>(w, "yearsList");
            // Only 2026 is listed, because the server holds just that year; the data folder's 2025
            // is not offered.
            QCOMPARE(years->count(), 1);
            QCOMPARE(years->item(0)->text(), QStringLiteral("2026"));
            years->item(0)->setCheckState(Qt::Checked);
            auto *edit = child<QLineEdit>(w, "destEdit");
            edit->setText(dest.path());
            // setText does not emit editingFinished, so the signal is emitted by hand for whatever
            // the window connects to it.
            emit edit->editingFinished();
            QTest::mouseClick(child<QPushButton>(w, "eseguiButton"), Qt::LeftButton);
            // The copy has finished by the time the click returns, so the bar is already at 100.
            QCOMPARE(child<QProgressBar>(w, "progressBar")->value(), 100);
            QVERIFY2(child<QLabel>(w, "stepLabel")->text().startsWith("Copia terminata"),
                     qPrintable(child<QLabel>(w, "stepLabel")->text()));
            auto *copies = child<QTreeWidget>(w, "copiesList");
            QCOMPARE(copies->topLevelItemCount(), 1);
            // Column 2 of the copies list holds the year the copy was made from.
            QCOMPARE(copies->topLevelItem(0)->text(2), QStringLiteral("2026"));
            QCOMPARE(child<QComboBox>(w, "restoreYearBox")->currentText(), QStringLiteral("2026"));

            // The row is deleted through the test's own connection, outside the window, leaving
            // only PRIMO, so the restore has something to bring back.
            c->exec("DELETE FROM anno_2026.esercizio WHERE \"Id_esercizio\" = 2");
            QCOMPARE(clients(*c), QStringLiteral("PRIMO"));
            // Answers are used in order: Sì to the confirmation, OK to the notice that follows.
            answerBoxes(seen, {"Sì", "OK"});
            QTest::mouseClick(child<QPushButton>(w, "ripristinaButton"), Qt::LeftButton);
        });
        QCOMPARE(seen->size(), 2);
        QVERIFY2(seen->at(0).contains("L'anno 2026 sul server " + settings().serverName() + " sarà sostituito"),
                 qPrintable(seen->at(0)));
        QVERIFY2(seen->at(1).contains("conservato sul server come anno_2026_prima_del_ripristino_"),
                 qPrintable(seen->at(1)));
        // SECONDO is back after the restore, in Id order after PRIMO.
        QCOMPARE(clients(*c), QStringLiteral("PRIMO|SECONDO"));
        // The year of the data folder was left alone.
        QVERIFY(QFile::exists(fx.dirBase() + "2025/archivio.db"));
        // No restore backup file sits beside the data-folder year, so the restore touched only the
        // server.
        QVERIFY(QDir(fx.dirBase() + "2025").entryList({"archivio.db.prima-del-ripristino-*"}).isEmpty());
    }

    // Another desk in the year: the restore is refused, naming it, and the
    // year stays as it is.
    void restoreRefusedWhileADeskIsIn()
    {
        ShellFixture fx;
        fx.openYear("2025");
        pointAtServer(fx);
        installCommands(*fx.form());
        QTemporaryDir dest;
        auto c = store::PgConnection::connect(settings(), "prova");
        // A second connection, named after the tecnico desk, holds a shared lock on 2026 through
        // in for the rest of the test, standing for a desk working in the year.
        auto tecnico = store::PgConnection::connect(settings(), "centroservizi@tecnico");
        store::ServerYearLock in(*tecnico);
        QString refusal;
        // Taking the lock has to succeed, since the restore below must find it held.
        QVERIFY(in.tryLock("2026", store::ServerYearLock::Shared, {}, &refusal));
        auto seen = std::make_shared<QStringList>();
        runWindow(fx.form(), [&](TBackupForm *w) {
            child<QListWidget>(w, "yearsList")->item(0)->setCheckState(Qt::Checked);
            auto *edit = child<QLineEdit>(w, "destEdit");
            edit->setText(dest.path());
            emit edit->editingFinished();
            // A copy goes on while desks work.
            QTest::mouseClick(child<QPushButton>(w, "eseguiButton"), Qt::LeftButton);
            // The copy succeeds even while the shared lock is held.
            QCOMPARE(child<QTreeWidget>(w, "copiesList")->topLevelItemCount(), 1);
            // Every client is renamed CAMBIATO after the copy. Had the restore gone through, the
            // names would read PRIMO|SECONDO again.
            c->exec("UPDATE anno_2026.esercizio SET \"Ragione_sociale\" = 'CAMBIATO'");
            answerBoxes(seen, {"Sì", "OK"});
            QTest::mouseClick(child<QPushButton>(w, "ripristinaButton"), Qt::LeftButton);
            // The refusal shows in the step label together with the lock holder's name.
            QVERIFY(child<QLabel>(w, "stepLabel")->text().contains("centroservizi@tecnico"));
        });
        QCOMPARE(seen->size(), 2);
        QVERIFY2(seen->at(1).startsWith("L'anno 2026 è in uso da centroservizi@tecnico"), qPrintable(seen->at(1)));
        // Both rows still read CAMBIATO, so the refused restore left the year as it was.
        QCOMPARE(clients(*c), QStringLiteral("CAMBIATO|CAMBIATO"));
    }
};

CS_UI_TEST_MAIN(TestServerBackupForm)
#include "tst_serverbackupform.moc"
