/*
 * Qt Test cases that open the copy window and the archive-emptying window from the main window's
 * menu, drive their widgets, and then check the files left on disk. Each test builds a
 * ShellFixture with year folders and installs the menu commands. It then registers a ModalAction
 * callback before triggering the action, so the checks run while the modal window is open. Message
 * boxes are answered through answerBoxes, and their texts are collected in a shared list that is
 * compared after the window closes. Between init and cleanup every message from the store goes to
 * m_boxes.
 */
#include "ShellFixture.h"
#include "UiTestMain.h"

#include "BackupFixture.h"

#include "shell/Commands.h"
#include "shell/TBackupForm.h"
#include "shell/TSVUOTA_ARCHIVIForm.h"
#include "ui/MessageBoxService.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

// The copy window driven through its real widgets from the main window's
// menu, on real year archives, and the copy that emptying the archives
// makes first.
class TestBackupForm : public QObject
{
    Q_OBJECT

    ui::MessageBoxService m_boxes;
    // Created in init and reset in cleanup, so each test function gets its own
    // ScopedMessageService bound to m_boxes, and it is gone before the next test starts.
    std::unique_ptr<store::ScopedMessageService> m_scope;

    // Opens the window from "Utilità" and runs `act` in it, then closes it
    // with its own button when `act` has left it open.
    static void runWindow(TMainForm *form, const std::function<void(TBackupForm *)> &act)
    {
        bool seen = false;
        // Registered before the trigger below because the window is modal: trigger does not return
        // until the window closes, so `act` can only run from inside this callback.
        ModalAction::whenShown(
            [&](QWidget *w) {
                seen = true;
                act(static_cast<TBackupForm *>(w));
                // The window must be closed here if `act` left it open, or the modal loop would
                // never end and trigger would never return.
                if (w->isVisible())
                    QTest::mouseClick(w->findChild<QPushButton *>("chiudiButton"), Qt::LeftButton);
            },
            "TBackupForm");
        form->findChild<QAction *>("copiadisalvataggio1")->trigger();
        QVERIFY(seen);
        // Once closed, the window is expected to have cleared the global BackupForm rather than
        // stay alive between openings.
        QCOMPARE(BackupForm, nullptr);
    }

    template<class W>
    static W *child(QWidget *w, const char *name)
    {
        W *found = w->findChild<W *>(name);
        // qFatal stops the whole run, because QVERIFY cannot be used in a function that returns a
        // pointer.
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }

    // A copy of the ticked years into `dest` through "Esegui".
    static void copyThrough(TBackupForm *w, const QString &dest)
    {
        auto *edit = child<QLineEdit>(w, "destEdit");
        edit->setText(dest);
        // setText does not emit editingFinished, so it is emitted by hand to make the window take
        // the folder before "Esegui" is clicked.
        emit edit->editingFinished();
        QTest::mouseClick(child<QPushButton>(w, "eseguiButton"), Qt::LeftButton);
    }

    static QStringList itemTexts(QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "*" : "");
        return texts;
    }

    static void addYearFolder(ShellFixture &fx, const QString &year)
    {
        QDir().mkpath(fx.dirBase() + year);
        QVERIFY(QFile::copy(fx.dirBase() + "vuoto/archivio.db", fx.dirBase() + year + "/archivio.db"));
        // Gives the owner read and write on the new archive whatever permissions the copied
        // template had.
        QFile::setPermissions(fx.dirBase() + year + "/archivio.db", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    static bool everyCursorOpen()
    {
        // Returns false at the first closed cursor of the data module; after a restore, this shows
        // the program has reopened the year.
        for (store::Cursor *c : store::dm()->cursors())
            if (!c->isOpen())
                return false;
        return true;
    }

private slots:
    // Fixes the default locale so the texts the windows build match the Italian strings below on
    // any machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    void init() { m_scope = std::make_unique<store::ScopedMessageService>(&m_boxes); }
    void cleanup() { m_scope.reset(); }

    void copyOfTheChosenYears()
    {
        ShellFixture fx;
        addYearFolder(fx, "2024");
        // Opening 2025 after the 2024 folder exists makes 2025 the working year, which is the one
        // the window ticks.
        fx.openYear("2025");
        installCommands(*fx.form());
        QTemporaryDir dest;
        QList<int> steps;
        runWindow(fx.form(), [&](TBackupForm *w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("copia di salvataggio"));
            // The working year is ticked, the others listed.
            QCOMPARE(itemTexts(child<QListWidget>(w, "yearsList")), QStringList({"2024", "2025*"}));
            QCOMPARE(child<QLineEdit>(w, "destEdit")->text(), QDir::toNativeSeparators(fx.dirBase() + "copie"));
            QCOMPARE(child<QTreeWidget>(w, "copiesList")->topLevelItemCount(), 0);

            // Records every progress value; after the window closes they must be more than two,
            // never decreasing, and end at 100.
            connect(w, &TBackupForm::progressed, w, [&](int p) { steps << p; });
            // The list is in year order, so item 0 is 2024; ticking it makes the copy hold both
            // years.
            child<QListWidget>(w, "yearsList")->item(0)->setCheckState(Qt::Checked);
            copyThrough(w, dest.path());
            QCOMPARE(child<QProgressBar>(w, "progressBar")->value(), 100);
            QVERIFY(child<QLabel>(w, "stepLabel")->text().startsWith("Copia terminata"));
            auto *copies = child<QTreeWidget>(w, "copiesList");
            QCOMPARE(copies->topLevelItemCount(), 1);
            QCOMPARE(copies->topLevelItem(0)->text(2), QStringLiteral("2024, 2025"));
            // Column 3 says "manuale" for a copy made here, as opposed to the automatic copy
            // checked in emptyingCopiesTheYearFirst.
            QCOMPARE(copies->topLevelItem(0)->text(3), QStringLiteral("manuale"));
            auto *year = child<QComboBox>(w, "restoreYearBox");
            QCOMPARE(year->count(), 2);
            QCOMPARE(year->currentText(), QStringLiteral("2025"));
            QVERIFY(child<QPushButton>(w, "eseguiButton")->isEnabled());
        });
        QVERIFY(steps.size() > 2);
        QVERIFY(std::is_sorted(steps.begin(), steps.end()));
        QCOMPARE(steps.last(), 100);
        const QList<backup::CopyInfo> made = backup::ArchiveBackup::listCopies(dest.path());
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.first().years, QStringList({"2024", "2025"}));

        // The folder is remembered for the next time.
        QCOMPARE(QSettings(fx.iniPath(), QSettings::IniFormat).value("Copie/Cartella").toString(), dest.path());
        // Second opening: the folder comes from the saved setting, and the copy made above is
        // listed.
        runWindow(fx.form(), [&](TBackupForm *w) {
            QCOMPARE(child<QLineEdit>(w, "destEdit")->text(), dest.path());
            QCOMPARE(child<QTreeWidget>(w, "copiesList")->topLevelItemCount(), 1);
            // The newest copy is chosen, with its years ready to restore.
            QCOMPARE(child<QTreeWidget>(w, "copiesList")->currentItem(),
                     child<QTreeWidget>(w, "copiesList")->topLevelItem(0));
            QCOMPARE(child<QComboBox>(w, "restoreYearBox")->count(), 2);
            QCOMPARE(child<QComboBox>(w, "restoreYearBox")->currentText(), QStringLiteral("2025"));
        });
    }

    void noYearTickedCopiesNothing()
    {
        ShellFixture fx;
        fx.openYear("2025");
        installCommands(*fx.form());
        QTemporaryDir dest;
        auto seen = std::make_shared<QStringList>();
        runWindow(fx.form(), [&](TBackupForm *w) {
            child<QListWidget>(w, "yearsList")->item(0)->setCheckState(Qt::Unchecked);
            // Answers must be queued before the click, since the box opens modally inside it.
            answerBoxes(seen, {"OK"});
            copyThrough(w, dest.path());
        });
        QCOMPARE(*seen, QStringList{"Scegliere almeno un anno da copiare."});
        QVERIFY(QDir(dest.path()).isEmpty());
    }

    void restoreTheWorkingYear_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("restored");
        // "Sì" restores and then gets a final message answered with OK; "No" and Return each
        // refuse with a single answer.
        QTest::newRow("Sì") << QStringList{"Sì", "OK"} << true;
        QTest::newRow("No") << QStringList{"No"} << false;
        QTest::newRow("Enter gives No") << QStringList{"key:Return"} << false;
    }
    void restoreTheWorkingYear()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, restored);
        ShellFixture fx;
        fx.openYear("2025");
        installCommands(*fx.form());
        const QString folder = fx.dirBase() + "2025";
        // Technicians 1 to 3 are in the copy; 4 to 6 are added after it, so a restore shows up as
        // going back to 1 to 3.
        addTechnicians(folder, 1, 3);
        QTemporaryDir dest;
        auto seen = std::make_shared<QStringList>();
        runWindow(fx.form(), [&](TBackupForm *w) {
            copyThrough(w, dest.path());
            addTechnicians(folder, 4, 6);
            answerBoxes(seen, answers);
            QTest::mouseClick(child<QPushButton>(w, "ripristinaButton"), Qt::LeftButton);
        });
        // One question, plus one more message only when the restore went ahead.
        QCOMPARE(seen->size(), answers.size());
        QVERIFY(seen->first().startsWith("Ripristinare l'anno 2025 dalla copia del "));
        // The archive that a restore replaces is kept beside it under this name; here it still
        // holds technicians 1 to 6.
        const QStringList kept = QDir(folder).entryList({"archivio.db.prima-del-ripristino-*"});
        QVERIFY(everyCursorOpen());
        if (restored) {
            QVERIFY(seen->at(1).contains("conservato in"));
            QCOMPARE(kept.size(), 1);
            QCOMPARE(technicianIds(folder + "/" + kept.first()), range(1, 6));
            // The program works on the restored year at once.
            QCOMPARE(store::dm()->Tabtecnico->recordCount(), 3);
        } else {
            QVERIFY(kept.isEmpty());
            // Refused: the live archive still holds all six technicians, and nothing is kept
            // aside.
            QCOMPARE(technicianIds(store::Archive::filePath(folder)), range(1, 6));
        }
    }

    void refusedRestoreKeepsTheYear()
    {
        ShellFixture fx;
        fx.openYear("2025");
        installCommands(*fx.form());
        const QString folder = fx.dirBase() + "2025";
        addTechnicians(folder, 1, 3);
        QTemporaryDir dest;
        auto seen = std::make_shared<QStringList>();
        runWindow(fx.form(), [&](TBackupForm *w) {
            copyThrough(w, dest.path());
            // The copy goes bad on its stick after it was listed.
            const QString copy = backup::ArchiveBackup::listCopies(dest.path()).first().path;
            QFile f(copy);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Overwrites 64 bytes in the middle of the file, so it is still listed as a copy but
            // its content no longer reads back whole.
            f.seek(f.size() / 2);
            f.write(QByteArray(64, '\x5a'));
            f.close();
            answerBoxes(seen, {"Sì", "OK"});
            QTest::mouseClick(child<QPushButton>(w, "ripristinaButton"), Qt::LeftButton);
            QVERIFY(child<QLabel>(w, "stepLabel")->text().contains("danneggiato"));
        });
        QCOMPARE(seen->size(), 2);
        QVERIFY2(seen->at(1).contains("è danneggiato"), qPrintable(seen->at(1)));
        // A damaged copy is caught before the archive is touched, so nothing is moved aside and
        // three technicians remain.
        QVERIFY(QDir(folder).entryList({"archivio.db.prima-del-ripristino-*"}).isEmpty());
        QVERIFY(everyCursorOpen());
        QCOMPARE(store::dm()->Tabtecnico->recordCount(), 3);
    }

    // A file of the copy folder that is no readable copy is listed as
    // such, with why, rather than hidden; it cannot be restored.
    void filesThatAreNoCopyAreListedAsUnreadable()
    {
        ShellFixture fx;
        fx.openYear("2025");
        installCommands(*fx.form());
        QTemporaryDir dest;
        // A real copy made directly, so the listing below has one readable entry beside the bad
        // files.
        backup::ArchiveBackup(fx.dirBase()).makeCopy(dest.path(), {"2025"});
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile f(dest.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write("nota.zip", "questo non è uno zip");
        // An empty file named like a copy is reported as a copy in progress or interrupted.
        write("copia-2025-20250101-120000.zip", {});
        {
            // A valid zip that is not one of the program's copies gets its own reason, distinct
            // from a file that is not a zip at all.
            backup::ZipWriter other(dest.filePath("foto.zip"));
            other.addData("leggimi.txt", "ciao");
            other.close();
        }
        auto seen = std::make_shared<QStringList>();
        runWindow(fx.form(), [&](TBackupForm *w) {
            auto *edit = child<QLineEdit>(w, "destEdit");
            edit->setText(dest.path());
            emit edit->editingFinished();
            auto *copies = child<QTreeWidget>(w, "copiesList");
            // Four rows: the one copy and the three unreadable files.
            QCOMPARE(copies->topLevelItemCount(), 4);
            // The copy first, chosen; then the others by name.
            QCOMPARE(copies->topLevelItem(0)->text(3), QStringLiteral("manuale"));
            QCOMPARE(copies->currentItem(), copies->topLevelItem(0));
            // After the copy, the rows follow file names: "copia-2025-…", "foto.zip", "nota.zip".
            QCOMPARE(copies->topLevelItem(1)->text(3),
                     QStringLiteral("non leggibile: file vuoto: una copia in corso o interrotta"));
            QCOMPARE(copies->topLevelItem(2)->text(3),
                     QStringLiteral("non leggibile: non è una copia di questo programma"));
            QCOMPARE(copies->topLevelItem(3)->text(3), QStringLiteral("non leggibile: non è un file zip"));
            QVERIFY(copies->topLevelItem(3)->toolTip(0).contains(QDir::toNativeSeparators(dest.filePath("nota.zip"))));
            QCOMPARE(copies->topLevelItem(3)->text(2), QString());

            copies->setCurrentItem(copies->topLevelItem(2));
            // An unreadable entry offers no year, so "Ripristina" only answers with a message
            // naming the file and why.
            QCOMPARE(child<QComboBox>(w, "restoreYearBox")->count(), 0);
            answerBoxes(seen, {"OK"});
            QTest::mouseClick(child<QPushButton>(w, "ripristinaButton"), Qt::LeftButton);
        });
        QCOMPARE(seen->size(), 1);
        QVERIFY2(seen->first().contains("foto.zip non è una copia leggibile (non è una copia di questo programma)"),
                 qPrintable(seen->first()));
    }

    // What a killed copy left beside the years goes with the next copy,
    // and the window says so once the copy is over.
    void leftoversOfAKilledCopyAreRemovedAndNamed()
    {
        ShellFixture fx;
        fx.openYear("2025");
        installCommands(*fx.form());
        // A work folder of the kind an interrupted copy leaves in the data folder, with a year
        // file inside it.
        const QString work = fx.dirBase() + "copia-in-corso-Ab12Cd";
        QVERIFY(QDir().mkpath(work));
        QVERIFY(QFile::copy(fx.dirBase() + "2025/archivio.db", work + "/2025.db"));
        QTemporaryDir dest;
        auto seen = std::make_shared<QStringList>();
        runWindow(fx.form(), [&](TBackupForm *w) {
            answerBoxes(seen, {"OK"});
            copyThrough(w, dest.path());
            QVERIFY(child<QLabel>(w, "stepLabel")->text().startsWith("Copia terminata"));
        });
        // The only box is the notice that the leftover folder was deleted.
        QCOMPARE(seen->size(), 1);
        QVERIFY2(seen->first().contains("Eliminata la cartella " + QDir::toNativeSeparators(work)
                                        + " lasciata da una copia interrotta"),
                 qPrintable(seen->first()));
        QVERIFY(!QFileInfo::exists(work));
        QCOMPARE(backup::ArchiveBackup::listCopies(dest.path()).size(), 1);
    }

    void emptyingCopiesTheYearFirst_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("copyPossible");
        QTest::newRow("technicians ticked") << true << true;
        QTest::newRow("nothing ticked") << false << true;
        // Three cases: technicians ticked and copied first; nothing ticked, so nothing is emptied
        // or copied; and no copy possible, so the emptying stops.
        QTest::newRow("no place for the copy") << true << false;
    }
    void emptyingCopiesTheYearFirst()
    {
        QFETCH(bool, tick);
        QFETCH(bool, copyPossible);
        ShellFixture fx;
        fx.openYear("2026");
        const QString folder = fx.dirBase() + "2026";
        const QString copies = fx.dirBase() + "copie";
        addTechnicians(folder, 1, 4);
        if (!copyPossible) {
            // A plain file named "copie" keeps the copy folder from being created, so the
            // automatic copy fails.
            QFile blocker(copies); // a file where the folder should go
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        auto seen = std::make_shared<QStringList>();
        bool seenWindow = false;
        ModalAction::whenShown(
            [&](QWidget *w) {
                seenWindow = true;
                auto *form = static_cast<TSVUOTA_ARCHIVIForm *>(w);
                // Box 0 decides whether the technicians are emptied; the checks below find them
                // gone only when it is ticked.
                form->boxes.at(0)->setChecked(tick);
                // After emptying, the user is told where the copy is.
                answerBoxes(seen, copyPossible && !tick ? QStringList{"Sì"} : QStringList{"Sì", "OK"});
                QTest::mouseClick(form->okButton, Qt::LeftButton);
                // If the form stays open after OK, "Annulla" closes it, so that the trigger below
                // returns.
                if (form->isVisible())
                    QTest::mouseClick(form->annullaButton, Qt::LeftButton);
            },
            "TSVUOTA_ARCHIVIForm");
        fx.form()->findChild<QAction *>("svuotaarchivi1")->trigger();
        QVERIFY(seenWindow);

        if (!copyPossible) {
            QCOMPARE(seen->size(), 2);
            QVERIFY2(seen->at(1).startsWith("Non è stato possibile fare la copia automatica dell'anno 2026 prima di "
                                            "svuotare gli archivi"),
                     qPrintable(seen->at(1)));
            // With the copy failed, the emptying is not done and technicians 1 to 4 are still
            // there.
            QCOMPARE(technicianIds(store::Archive::filePath(folder)), range(1, 4));
            return;
        }
        QCOMPARE(technicianIds(store::Archive::filePath(folder)), tick ? QList<int>() : range(1, 4));
        const QList<backup::CopyInfo> made = backup::ArchiveBackup::listCopies(copies);
        if (!tick) {
            QVERIFY(made.isEmpty());
            return;
        }
        QCOMPARE(made.size(), 1);
        QVERIFY(made.first().automatic);
        QCOMPARE(seen->size(), 2);
        QVERIFY2(seen->at(1).contains(QDir::toNativeSeparators(made.first().path)), qPrintable(seen->at(1)));
        QCOMPARE(made.first().years, QStringList{"2026"});
        // The copy gives the year back as it was before the emptying.
        store::dm()->closeArchive();
        backup::ArchiveBackup(fx.dirBase()).restore(made.first().path, "2026");
        QCOMPARE(technicianIds(store::Archive::filePath(folder)), range(1, 4));
        // The restored file must also pass the integrity check, not only hold the right rows.
        QCOMPARE(integrity(store::Archive::filePath(folder)), QStringLiteral("ok"));
    }
};

// Provides the test program's main for this class.
CS_UI_TEST_MAIN(TestBackupForm)
#include "tst_backupform.moc"
