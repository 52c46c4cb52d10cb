#include "ShellFixture.h"
#include "store/DataModule.h"
#include "RecordingMessages.h"
#include "UiTestMain.h"

#include "shell/TAboutForm.h"
#include "store/Tdm.h"
#include "store/YearLock.h"
#include "ui/MessageBoxService.h"
#include "ui/ModalWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QSpinBox>
#include <QEventLoop>
#include <QTimer>
#include <SQLiteCpp/Database.h>

// Start-up as a user meets it: the INI file, the splash window and the year
// chooser, driven through their real windows and message boxes on a program
// folder of their own.
class TestStartup : public QObject
{
    Q_OBJECT

    ui::MessageBoxService m_boxes;
    std::unique_ptr<store::ScopedMessageService> m_scope;
    int m_terminations = 0;

    static QString question()
    {
        return QStringLiteral("Anno non trovato. E\"  consigliabile creare un anno appena si è terminato tutto il "
                              "caricamento dell\"anno precedente. Crearlo adesso?");
    }

    static bool anyCursorOpen()
    {
        for (store::Cursor *c : store::dm()->cursors())
            if (c->isOpen())
                return true;
        return store::dm()->Tab_mis->isOpen();
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        TSel_annoForm::terminateProgram = [this] { ++m_terminations; };
    }

    void init()
    {
        m_scope = std::make_unique<store::ScopedMessageService>(&m_boxes);
        m_terminations = 0;
        TSel_annoForm::setToday(QDate(2026, 12, 16));
    }

    void cleanup()
    {
        m_scope.reset();
        TSel_annoForm::setToday(QDate());
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
    }

    // The INI file holds the data folder from the first run on, and the
    // program keeps a folder the user wrote there.
    void iniFileAtCreation_data()
    {
        QTest::addColumn<QString>("written");   // DirBase already in the file; empty: no file
        QTest::addColumn<bool>("programFolder"); // expect the program's folder
        QTest::newRow("first run, no file") << QString() << true;
        QTest::newRow("data folder moved by the user") << QStringLiteral("/srv/dati/") << false;
    }
    void iniFileAtCreation()
    {
        QFETCH(QString, written);
        QFETCH(bool, programFolder);
        ShellFixture fx(false);
        QVERIFY(!QFile::exists(fx.iniPath()));
        if (!written.isEmpty()) {
            QSettings ini(fx.iniPath(), QSettings::IniFormat);
            ini.setValue("Directory/DirBase", written);
        }
        fx.createMainWindow();
        const QString expected = programFolder ? fx.dirBase() : written;
        QCOMPARE(fx.form()->DirBase, expected);
        QVERIFY(fx.dirBase().endsWith(QDir::separator()));
        QVERIFY(QFile::exists(fx.iniPath()));
        QSettings ini(fx.iniPath(), QSettings::IniFormat);
        QCOMPARE(ini.value("Directory/DirBase").toString(), expected);
    }

    void closingTheMainWindowWritesTheIniFile()
    {
        ShellFixture fx;
        QVERIFY(QFile::remove(fx.iniPath()));
        fx.form()->show();
        QVERIFY(fx.form()->close());
        QSettings ini(fx.iniPath(), QSettings::IniFormat);
        QCOMPARE(ini.value("Directory/DirBase").toString(), fx.dirBase());
    }

    // The chooser proposes today's year and reaches the year after it; a
    // clock before 2004 leaves the initial 2005.
    void yearProposal_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("proposed");
        QTest::addColumn<int>("highest");
        QTest::newRow("2006") << QDate(2006, 3, 1) << 2006 << 2007;
        QTest::newRow("2010") << QDate(2010, 12, 31) << 2010 << 2011;
        QTest::newRow("2011") << QDate(2011, 1, 1) << 2011 << 2012;
        QTest::newRow("2026") << QDate(2026, 12, 16) << 2026 << 2027;
        QTest::newRow("2040") << QDate(2040, 7, 4) << 2040 << 2041;
        QTest::newRow("clock before 2004") << QDate(2001, 5, 5) << 2005 << 2005;
    }
    void yearProposal()
    {
        QFETCH(QDate, today);
        QFETCH(int, proposed);
        QFETCH(int, highest);
        TSel_annoForm::setToday(today);
        ShellFixture fx;
        ModalAction::whenShown(
            [&](QWidget *w) {
                auto *chooser = static_cast<TSel_annoForm *>(w);
                QCOMPARE(chooser->windowTitle(), QStringLiteral("Seleziona l'anno su cui lavorare:"));
                QCOMPARE(chooser->SpinEdit1->value(), proposed);
                QCOMPARE(chooser->SpinEdit1->minimum(), 2004);
                QCOMPARE(chooser->SpinEdit1->maximum(), highest);
                QCOMPARE(chooser->BitBtn1->text(), QStringLiteral("Avanti  >>"));
                QTest::mouseClick(chooser->BitBtn2, Qt::LeftButton);
            },
            "TSel_annoForm");
        ui::showModal(Sel_annoForm, fx.form());
        QCOMPARE(Sel_annoForm, nullptr);
        // "Annulla" asked the program to end and opened nothing.
        QCOMPARE(m_terminations, 1);
        QVERIFY(shell::workingYear().isEmpty());
        QVERIFY(!anyCursorOpen());
    }

    // What "Avanti  >>" does for each state of the year folder, with the
    // user's answers and every message box in order.
    void chooseYear_data()
    {
        QTest::addColumn<QString>("folder");    // "missing", "empty", "archive", "damaged", "repairing"
        QTest::addColumn<bool>("brokenTemplate");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("messages"); // "<copier>" stands for the copier's own message
        QTest::addColumn<bool>("opened");
        const QString created = QStringLiteral("Creazione anno eseguita correttamente");
        const QString notFound = QStringLiteral("Anno non trovato contattare l'assistenza");
        QTest::newRow("missing year, Yes: created from the template")
            << "missing" << false << QStringList{"Sì", "OK"} << QStringList{question(), created} << true;
        QTest::newRow("missing year, No: nothing created")
            << "missing" << false << QStringList{"No"} << QStringList{question()} << false;
        QTest::newRow("folder without archive: refused, no copy offered")
            << "empty" << false << QStringList{"OK"} << QStringList{notFound} << false;
        QTest::newRow("existing year: opened without a question")
            << "archive" << false << QStringList{} << QStringList{} << true;
        // The year exists: the message says what is wrong with its archive
        // and what to do, never that the year was not found.
        QTest::newRow("damaged archive: named as damaged, with the repair utility")
            << "damaged" << false << QStringList{"OK"} << QStringList{"<damaged>"} << false;
        QTest::newRow("archive under repair: said so, not opened")
            << "repairing" << false << QStringList{"OK"} << QStringList{"<repairing>"} << false;
        QTest::newRow("unreadable template: copier error, not created")
            << "missing" << true << QStringList{"Sì", "OK", "OK", "OK", "OK"}
            << QStringList{question(), "<copier>", "<execute>", QStringLiteral("Creazione NON eseguita.ATTENZIONE!! "),
                           notFound}
            << false;
    }
    void chooseYear()
    {
        QFETCH(QString, folder);
        QFETCH(bool, brokenTemplate);
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, messages);
        QFETCH(bool, opened);
        ShellFixture fx;
        const QString yearFolder = fx.dirBase() + "2026";
        if (folder == "empty")
            QVERIFY(QDir().mkpath(yearFolder));
        const QString archive = yearFolder + "/archivio.db";
        if (folder == "archive" || folder == "damaged" || folder == "repairing")
        {
            QVERIFY(QDir().mkpath(yearFolder));
            QVERIFY(QFile::copy(fx.dirBase() + "vuoto/archivio.db", archive));
        }
        if (folder == "damaged") {
            // Page size and the rest of the header zeroed: no database left to read.
            QFile f(archive);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(16));
            QCOMPARE(f.write(QByteArray(84, '\0')), qint64(84));
        }
        // The repair utility at work on the archive, as it holds it.
        YearLock repairing;
        if (folder == "repairing") {
            QString holder;
            QVERIFY(repairing.tryLock(QFileInfo(archive).canonicalFilePath(), YearLock::Exclusive, "dezovudezura", &holder));
        }
        const QString archiveShown = QDir::toNativeSeparators(QFileInfo(archive).canonicalFilePath());
        // Only what lies directly in the template folder is copied.
        QVERIFY(QDir().mkpath(fx.dirBase() + "vuoto/sotto"));
        if (brokenTemplate) {
            // A template file that cannot be opened for reading, whoever runs the test.
            QVERIFY(QFile::remove(fx.dirBase() + "vuoto/archivio.db"));
            QVERIFY(QFile::link(fx.dirBase() + "vuoto/manca.db", fx.dirBase() + "vuoto/archivio.db"));
        }
        const QString copierMessage = QStringLiteral("Errore contattare la Marvento.") + fx.dirBase() + "vuoto"
                                      + QDir::separator() + "archivio.db"
                                      + " missing or corrupted or opened for exclusive use";
        // The copier then reports that the whole copy failed.
        const QString executeMessage = QStringLiteral("Errore contattare la Marvento.Execution failed :\r\r")
                                       + fx.dirBase() + "vuoto" + QDir::separator() + "*.*" + " -> " + fx.dirBase()
                                       + "2026" + QDir::separator();
        for (QString &m : messages) {
            if (m == "<copier>")
                m = copierMessage;
            if (m == "<execute>")
                m = executeMessage;
            if (m == "<damaged>")
                // SQLite's own words are said in Italian in the box.
                m = QStringLiteral("L'archivio %1 è danneggiato (il file non è un archivio leggibile). Chiudere il "
                                   "programma e "
                                   "ripararlo con dezovudezura, l'utility di ricostruzione.")
                        .arg(archiveShown);
            if (m == "<repairing>")
                m = QStringLiteral("L'archivio %1 è in riparazione con dezovudezura: attendere la fine della "
                                   "ricostruzione, poi riaprire l'anno.")
                        .arg(archiveShown);
        }

        auto seen = std::make_shared<QStringList>();
        bool stayedOpen = false;
        ModalAction::whenShown(
            [&](QWidget *w) {
                auto *chooser = static_cast<TSel_annoForm *>(w);
                QCOMPARE(chooser->SpinEdit1->value(), 2026);
                answerBoxes(seen, clicks);
                QTest::mouseClick(chooser->BitBtn1, Qt::LeftButton);
                stayedOpen = chooser->isVisible();
                if (stayedOpen) {
                    QVERIFY(!anyCursorOpen());
                    QTest::mouseClick(chooser->BitBtn2, Qt::LeftButton);
                }
            },
            "TSel_annoForm");
        const int result = ui::showModal(Sel_annoForm, fx.form());
        QCOMPARE(*seen, messages);
        QCOMPARE(stayedOpen, !opened);
        QCOMPARE(result, opened ? 1 : 0);
        QCOMPARE(m_terminations, opened ? 0 : 1);
        QVERIFY(!QFileInfo::exists(yearFolder + "/sotto"));
        if (opened) {
            QCOMPARE(shell::workingYear(), QStringLiteral("2026"));
            QCOMPARE(fx.form()->findChild<QLabel *>("statusYear")->text(), QStringLiteral("Anno: 2026"));
            for (store::Cursor *c : store::dm()->cursors()) {
                QVERIFY2(c->isOpen(), qPrintable(c->objectName()));
                QCOMPARE(c->folder(), yearFolder);
            }
            QVERIFY(!store::dm()->Tab_mis->isOpen());
            // The new year holds the template's rows: the built-in movement kinds.
            QCOMPARE(store::dm()->Tabtipomov->recordCount(), 3);
            QVERIFY(store::dm()->Tabtipomov->locate("Descrizione", QStringLiteral("RIPARAZIONE")));
            QCOMPARE(store::dm()->Tabcomuni->recordCount(), ShellFixture::rowCount(fx.dirBase() + "vuoto", "COMUNI"));
            QCOMPARE(store::dm()->Tabesercizio->recordCount(), 0);
        } else {
            QVERIFY(shell::workingYear().isEmpty());
            QVERIFY(!anyCursorOpen());
            QCOMPARE(QFileInfo::exists(archive), folder == "damaged" || folder == "repairing");
            QCOMPARE(QFileInfo::exists(yearFolder), folder != "missing" || brokenTemplate);
        }
    }

    // A missing year with an earlier one at hand: the three answers of the
    // question, through the real chooser and message boxes.
    void chooseYearAfterAnEarlierOne_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("clients"); // in the new year
        QTest::newRow("Sì: the earlier year's registers come over") << "2025" << QStringList{"Sì", "OK"} << true << 1;
        QTest::newRow("Sì, from the latest year there is") << "2023" << QStringList{"Sì", "OK"} << true << 1;
        QTest::newRow("No: empty, from the template") << "2025" << QStringList{"No", "OK"} << true << 0;
        QTest::newRow("Annulla: nothing made, the chooser stays") << "2025" << QStringList{"Annulla"} << false << 0;
        QTest::newRow("Escape is Annulla") << "2025" << QStringList{"key:Esc"} << false << 0;
    }
    void chooseYearAfterAnEarlierOne()
    {
        QFETCH(QString, earlier);
        QFETCH(QStringList, clicks);
        QFETCH(bool, opened);
        QFETCH(int, clients);
        ShellFixture fx;
        const QString earlierFolder = fx.dirBase() + earlier;
        QVERIFY(QDir().mkpath(earlierFolder));
        QVERIFY(QFile::copy(fx.dirBase() + "vuoto/archivio.db", earlierFolder + "/archivio.db"));
        QFile::setPermissions(earlierFolder + "/archivio.db", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        {
            SQLite::Database db((earlierFolder + "/archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            db.exec("INSERT INTO esercizio (Id_esercizio, Ragione_sociale) VALUES (7, 'CLIENTE DI PRIMA')");
        }
        const QString yearFolder = fx.dirBase() + "2026";
        QStringList expected{QStringLiteral("Creare l'anno 2026 partendo dai dati dell'anno %1?").arg(earlier)};
        if (opened)
            expected << QStringLiteral("Creazione anno eseguita correttamente");

        auto seen = std::make_shared<QStringList>();
        bool stayedOpen = false;
        ModalAction::whenShown(
            [&](QWidget *w) {
                auto *chooser = static_cast<TSel_annoForm *>(w);
                answerBoxes(seen, clicks);
                QTest::mouseClick(chooser->BitBtn1, Qt::LeftButton);
                stayedOpen = chooser->isVisible();
                if (stayedOpen)
                    QTest::mouseClick(chooser->BitBtn2, Qt::LeftButton);
            },
            "TSel_annoForm");
        ui::showModal(Sel_annoForm, fx.form());
        QCOMPARE(*seen, expected);
        QCOMPARE(stayedOpen, !opened);
        QCOMPARE(QFileInfo::exists(yearFolder), opened);
        if (!opened) {
            QVERIFY(shell::workingYear().isEmpty());
            QVERIFY(!anyCursorOpen());
            return;
        }
        QCOMPARE(shell::workingYear(), QStringLiteral("2026"));
        QCOMPARE(store::dm()->Tabesercizio->folder(), yearFolder);
        QCOMPARE(store::dm()->Tabesercizio->recordCount(), clients);
        if (clients > 0)
            QVERIFY(store::dm()->Tabesercizio->locate("Ragione_sociale", QStringLiteral("CLIENTE DI PRIMA")));
        QCOMPARE(store::dm()->Tabtipomov->recordCount(), 3);
    }

    // "Sì" over an earlier year that cannot be read to the end: the chooser
    // says so, stays open, and no year folder is left.
    void carryOverFailsInTheChooser()
    {
        ShellFixture fx;
        const QString earlierFolder = fx.dirBase() + "2025";
        QVERIFY(QDir().mkpath(earlierFolder));
        QVERIFY(QFile::copy(fx.dirBase() + "vuoto/archivio.db", earlierFolder + "/archivio.db"));
        QFile::setPermissions(earlierFolder + "/archivio.db", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        {
            SQLite::Database db((earlierFolder + "/archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            db.exec("ALTER TABLE tecnici RENAME TO tecnici_veri");
            db.exec("CREATE VIEW tecnici AS SELECT * FROM tecnici_veri WHERE abs(-9223372036854775807 - 1) > 0");
        }
        auto seen = std::make_shared<QStringList>();
        bool stayedOpen = false;
        ModalAction::whenShown(
            [&](QWidget *w) {
                auto *chooser = static_cast<TSel_annoForm *>(w);
                answerBoxes(seen, {"Sì", "OK"});
                QTest::mouseClick(chooser->BitBtn1, Qt::LeftButton);
                stayedOpen = chooser->isVisible();
                if (stayedOpen)
                    QTest::mouseClick(chooser->BitBtn2, Qt::LeftButton);
            },
            "TSel_annoForm");
        ui::showModal(Sel_annoForm, fx.form());
        QVERIFY(stayedOpen);
        QCOMPARE(seen->size(), 2);
        QCOMPARE(seen->at(0), QStringLiteral("Creare l'anno 2026 partendo dai dati dell'anno 2025?"));
        QVERIFY2(seen->at(1).startsWith(QStringLiteral("Creazione NON eseguita.ATTENZIONE!! Creazione dell'anno 2026 "
                                                       "non riuscita: la tabella tecnici dell'anno 2025 non si legge")),
                 qPrintable(seen->at(1)));
        QVERIFY(!QFileInfo::exists(fx.dirBase() + "2026"));
        QVERIFY(shell::workingYear().isEmpty());
        QVERIFY(!anyCursorOpen());
    }

    // An archive that opens but lacks one of its tables: the year opens, so
    // what can be read stays at hand, and the user is told which table
    // failed and which utility repairs the archive.
    void tableMissingFromTheArchive()
    {
        ShellFixture fx;
        const QString yearFolder = fx.dirBase() + "2026";
        QVERIFY(QDir().mkpath(yearFolder));
        QVERIFY(QFile::copy(fx.dirBase() + "vuoto/archivio.db", yearFolder + "/archivio.db"));
        {
            SQLite::Database db((yearFolder + "/archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            db.exec("DROP TABLE fornitori");
        }
        auto seen = std::make_shared<QStringList>();
        ModalAction::whenShown(
            [&](QWidget *w) {
                answerBoxes(seen, {"OK"});
                QTest::mouseClick(static_cast<TSel_annoForm *>(w)->BitBtn1, Qt::LeftButton);
            },
            "TSel_annoForm");
        QCOMPARE(ui::showModal(Sel_annoForm, fx.form()), 1);
        const QString expected = QStringLiteral("L'archivio dell'anno 2026 non può essere letto: fornitori: Tabella "
                                                "'fornitori' non trovata in %1\nSe è danneggiato, chiudere il "
                                                "programma e ripararlo con dezovudezura, l'utility di ricostruzione.")
                                     .arg(QDir::toNativeSeparators(yearFolder));
        QCOMPARE(*seen, QStringList{expected});
        QCOMPARE(shell::workingYear(), QStringLiteral("2026"));
        QVERIFY(store::dm()->Tabesercizio->isOpen());
        QVERIFY(!store::dm()->TabFornitori->isOpen());
    }

    // A table of the year damaged on disk (a page of it no longer a page of
    // a table): the year is checked as it opens, and the user is told in
    // Italian which table is damaged and to repair it with dezovudezura,
    // not SQLite's English "malformed" when the table is first read.
    void damagedTableNamedOnOpening_data()
    {
        QTest::addColumn<QString>("btree");
        // The table itself: the year does not open, the check runs at once.
        QTest::newRow("a leaf of the table") << "table";
        // One of its indexes: the year opens and the check, in the
        // background, speaks when it ends.
        QTest::newRow("a page of one of its indexes") << "index";
    }
    void damagedTableNamedOnOpening()
    {
        QFETCH(QString, btree);
        ShellFixture fx;
        const QString yearFolder = fx.dirBase() + "2026";
        const QString archive = yearFolder + "/archivio.db";
        QVERIFY(QDir().mkpath(yearFolder));
        QVERIFY(QFile::copy(fx.dirBase() + "vuoto/archivio.db", archive));
        QFile::setPermissions(archive, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        int root = 0, pageSize = 0;
        QString table;
        {
            SQLite::Database db(archive.toStdString(), SQLite::OPEN_READWRITE);
            db.exec("PRAGMA journal_mode=DELETE");
            SQLite::Statement st(db, "SELECT tbl_name, rootpage FROM sqlite_master WHERE type = ?1 AND lower(tbl_name) = 'comuni' "
                                     "ORDER BY rowid LIMIT 1");
            st.bind(1, btree.toStdString());
            QVERIFY(st.executeStep());
            table = QString::fromStdString(st.getColumn(0).getString());
            root = st.getColumn(1).getInt();
            pageSize = db.execAndGet("PRAGMA page_size").getInt();
        }
        QFile f(archive);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(qint64(root - 1) * pageSize));
        const QByteArray head = f.read(16);
        qint64 page = root;
        if (uchar(head.at(0)) == 0x05 || uchar(head.at(0)) == 0x02) {
            // An interior page: its first child, a leaf of the table.
            const int cell = (uchar(head.at(12)) << 8) | uchar(head.at(13));
            QVERIFY(f.seek(qint64(root - 1) * pageSize + cell));
            const QByteArray child = f.read(4);
            page = (qint64(uchar(child.at(0))) << 24) | (uchar(child.at(1)) << 16) | (uchar(child.at(2)) << 8) | uchar(child.at(3));
        }
        QVERIFY(f.seek((page - 1) * pageSize));
        QCOMPARE(f.write(QByteArray(1, '\0')), qint64(1)); // no longer a b-tree page
        f.close();

        auto seen = std::make_shared<QStringList>();
        ModalAction::whenShown(
            [&](QWidget *w) {
                answerBoxes(seen, {"OK"});
                QTest::mouseClick(static_cast<TSel_annoForm *>(w)->BitBtn1, Qt::LeftButton);
            },
            "TSel_annoForm");
        QCOMPARE(ui::showModal(Sel_annoForm, fx.form()), 1);
        const QString expected = QStringLiteral("L'archivio dell'anno 2026 è danneggiato: la tabella %1 è danneggiata. "
                                                "I dati che vi si leggono possono essere incompleti e ciò che vi si "
                                                "scrive può andare perso. Chiudere il programma e ricostruire "
                                                "l'archivio con dezovudezura, l'utility di ricostruzione, poi "
                                                "riaprire l'anno.")
                                     .arg(table);
        // The check may run in the background: its word comes when it ends.
        QTRY_COMPARE(*seen, QStringList{expected});
        QCOMPARE(shell::workingYear(), QStringLiteral("2026"));
    }

    // DirBase is used as written: without its trailing separator the year
    // folder is the data folder's name followed by the year.
    void dirBaseWithoutSeparator()
    {
        ShellFixture fx(false);
        const QString written = fx.dirBase() + "dati";
        QVERIFY(QDir().mkpath(written + "2026"));
        QVERIFY(QFile::copy(fx.dirBase() + "vuoto/archivio.db", written + "2026/archivio.db"));
        {
            QSettings ini(fx.iniPath(), QSettings::IniFormat);
            ini.setValue("Directory/DirBase", written);
        }
        fx.createMainWindow();
        QCOMPARE(fx.form()->DirBase, written);
        ModalAction::whenShown(
            [&](QWidget *w) { QTest::mouseClick(static_cast<TSel_annoForm *>(w)->BitBtn1, Qt::LeftButton); },
            "TSel_annoForm");
        QCOMPARE(ui::showModal(Sel_annoForm, fx.form()), 1);
        QCOMPARE(store::dm()->Tabmov->folder(), written + "2026");
        QCOMPARE(shell::yearFolder(), written + "2026");
        QVERIFY(store::dm()->Tabmov->isOpen());
    }

    // Closing the chooser other than by its buttons is refused.
    void closeGuard_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("close box") << false;
        QTest::newRow("Escape") << true;
    }
    void closeGuard()
    {
        QFETCH(bool, byEscape);
        ShellFixture fx;
        auto seen = std::make_shared<QStringList>();
        bool stillOpen = false;
        ModalAction::whenShown(
            [&](QWidget *w) {
                auto *chooser = static_cast<TSel_annoForm *>(w);
                answerBoxes(seen, {"OK"});
                if (byEscape)
                    QTest::keyClick(chooser->SpinEdit1, Qt::Key_Escape);
                else
                    chooser->close();
                stillOpen = chooser->isVisible();
                QTest::mouseClick(chooser->BitBtn2, Qt::LeftButton);
            },
            "TSel_annoForm");
        ui::showModal(Sel_annoForm, fx.form());
        QVERIFY(stillOpen);
        QCOMPARE(*seen, QStringList{QStringLiteral("Per uscire dalla finestra usare i tasti opportuni")});
    }

    // Showing the main window runs the start-up once the event loop turns:
    // flags cleared, the splash with its timers, the chooser, the status bar.
    void firstShowing()
    {
        ShellFixture fx;
        QVERIFY(QDir().mkpath(fx.dirBase() + "2026"));
        QVERIFY(QFile::copy(fx.dirBase() + "vuoto/archivio.db", fx.dirBase() + "2026/archivio.db"));
        TMainForm *form = fx.form();
        form->interventionsMode = form->repairsMode = form->salesMode = true;
        form->contractInterventionMode = form->contractClientMode = true;
        QString splashText;
        bool chooserSeen = false;
        ModalAction::whenShown(
            [&](QWidget *w) {
                auto *splash = static_cast<TAboutForm *>(w);
                QCOMPARE(splash->windowTitle(), QStringLiteral("Caricamento in corso"));
                splashText = splash->Label1->text();
                QVERIFY(splash->Timer1->isActive());
                QCOMPARE(splash->Timer1->interval(), 100);
                QVERIFY(splash->Timer2->isActive());
                QCOMPARE(splash->Timer2->interval(), 1000);
                // What the first timer shows, without waiting for it.
                splash->Timer1->stop();
                QVERIFY(QMetaObject::invokeMethod(splash->Timer1, "timeout", Qt::DirectConnection));
                splashText += "|" + splash->Label1->text();
                // The chooser comes up once the splash has gone.
                ModalAction::whenShown(
                    [&](QWidget *c) {
                        chooserSeen = true;
                        QTest::mouseClick(static_cast<TSel_annoForm *>(c)->BitBtn1, Qt::LeftButton);
                    },
                    "TSel_annoForm");
                splash->accept();
            },
            "TAboutForm");
        form->setStartOnShow(true);
        form->show();
        QCoreApplication::processEvents();
        QVERIFY(chooserSeen);
        QCOMPARE(splashText, QStringLiteral("Caricamento in corso del software...|Caricamento in corso di Misuratori "
                                            "Fiscali....... attendere........."));
        QVERIFY(!form->interventionsMode && !form->repairsMode && !form->salesMode);
        QVERIFY(!form->contractInterventionMode && !form->contractClientMode);
        QCOMPARE(AboutForm, nullptr);
        QCOMPARE(Sel_annoForm, nullptr);
        QCOMPARE(form->findChild<QLabel *>("statusDate")->text(), QDate::currentDate().toString("dd/MM/yyyy"));
        QCOMPARE(form->findChild<QLabel *>("statusVersion")->text(), QStringLiteral("Versione 1.020"));
        QCOMPARE(form->findChild<QLabel *>("statusYear")->text(), QStringLiteral("Anno: 2026"));
        QVERIFY(store::dm()->Tabmov->isOpen());
    }

    // Installed by the package the program cannot write beside itself: the
    // INI file lands in the user's configuration folder naming the user's
    // data folder, and the first year is made from the package's template;
    // a DirBase written by hand (a network folder with its own template)
    // still decides. A file in each template shows which one was copied.
    void installedProgram_data()
    {
        QTest::addColumn<bool>("networkFolder");
        QTest::newRow("first start: the user's folders, the package's template") << false;
        QTest::newRow("DirBase written by hand wins") << true;
    }
    void installedProgram()
    {
        QFETCH(bool, networkFolder);
        QTemporaryDir dir;
        const QString root = dir.path();
        const QString program = root + "/usr/bin/centroservizi";
        const QString share = root + "/usr/share/centroservizi/";
        QVERIFY(QDir().mkpath(root + "/usr/bin"));
        QVERIFY(QDir().mkpath(share + "vuoto"));
        QVERIFY(QFile(program).open(QIODevice::WriteOnly));
        QVERIFY(QFile::copy(CS_TEMPLATE_DB, share + "vuoto/archivio.db"));
        QVERIFY(QFile(share + "vuoto/pacchetto.txt").open(QIODevice::WriteOnly));
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME"), dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", (root + "/home/.config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (root + "/home/.local/share").toLocal8Bit());
        const QString ini = root + "/home/.config/centroservizi/centroservizi.INI";
        QString dirBase = QDir::toNativeSeparators(root + "/home/.local/share/centroservizi") + QDir::separator();
        if (networkFolder) {
            dirBase = QDir::toNativeSeparators(root + "/rete") + QDir::separator();
            QVERIFY(QDir().mkpath(root + "/rete/vuoto"));
            QVERIFY(QFile::copy(CS_TEMPLATE_DB, root + "/rete/vuoto/archivio.db"));
            QVERIFY(QFile(root + "/rete/vuoto/rete.txt").open(QIODevice::WriteOnly));
            QVERIFY(QDir().mkpath(QFileInfo(ini).path()));
            QSettings written(ini, QSettings::IniFormat);
            written.setValue("Directory/DirBase", dirBase);
        }
        shell::Config::setProgramPath(program);
        auto tdm = std::make_unique<store::Tdm>();
        store::setDm(tdm.get());
        auto form = std::make_unique<TMainForm>();
        form->setStartOnShow(false);

        QCOMPARE(form->DirBase, dirBase);
        QVERIFY(QFile::exists(ini));
        QCOMPARE(QSettings(ini, QSettings::IniFormat).value("Directory/DirBase").toString(), dirBase);
        // The user's data folder is made only when it is the one in use.
        QCOMPARE(QFileInfo::exists(root + "/home/.local/share/centroservizi"), !networkFolder);

        auto seen = std::make_shared<QStringList>();
        ModalAction::whenShown(
            [&](QWidget *w) {
                answerBoxes(seen, {"Sì", "OK"});
                QTest::mouseClick(static_cast<TSel_annoForm *>(w)->BitBtn1, Qt::LeftButton);
            },
            "TSel_annoForm");
        const int result = ui::showModal(Sel_annoForm, form.get());
        const QString year = dirBase + "2026" + QDir::separator();
        const bool created = QFileInfo::exists(year + "archivio.db");
        const bool fromPackage = QFileInfo::exists(year + "pacchetto.txt");
        const bool fromNetwork = QFileInfo::exists(year + "rete.txt");
        const QStringList beside = QDir(root + "/usr/bin").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList inShare = QDir(share).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        form.reset();
        store::setDm(nullptr);
        tdm.reset();
        shell::Config::setProgramPath(QString());
        shell::workingYear().clear();
        for (const auto &[name, value] : {std::pair{"XDG_CONFIG_HOME", configHome}, std::pair{"XDG_DATA_HOME", dataHome}}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }

        QCOMPARE(*seen, (QStringList{question(), QStringLiteral("Creazione anno eseguita correttamente")}));
        QCOMPARE(result, 1);
        QVERIFY(created);
        QCOMPARE(fromPackage, !networkFolder);
        QCOMPARE(fromNetwork, networkFolder);
        QCOMPARE(beside, QStringList{"centroservizi"});
        QCOMPARE(inShare, QStringList{"vuoto"});
    }

    // Last of all, since it ends the event loops of this process as the
    // program's own "Annulla" does: the chooser's real termination ends the
    // loop the program runs in, without any window refusing to close.
    void annullaEndsTheProgram()
    {
        store::RecordingMessages recorder;
        store::ScopedMessageService scope(&recorder);
        const auto injected = TSel_annoForm::terminateProgram;
        TSel_annoForm::terminateProgram = TSel_annoForm::defaultTermination();
        ShellFixture fx;
        fx.form()->show();
        QEventLoop programLoop;
        ModalAction::whenShown(
            [&](QWidget *w) { QTest::mouseClick(static_cast<TSel_annoForm *>(w)->BitBtn2, Qt::LeftButton); },
            "TSel_annoForm");
        QTimer::singleShot(0, &programLoop, [&] {
            ui::showModal(Sel_annoForm, fx.form());
            // Reached only when the loop was not told to end.
            QTimer::singleShot(0, &programLoop, [&] { programLoop.exit(1); });
        });
        const int code = programLoop.exec();
        TSel_annoForm::terminateProgram = injected;
        QCOMPARE(code, 0);
        QVERIFY(recorder.entries().isEmpty());
        QVERIFY(shell::workingYear().isEmpty());
        QVERIFY(!anyCursorOpen());
    }
};

CS_UI_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
