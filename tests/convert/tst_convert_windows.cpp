// The conversion where the user meets it, through the real windows and
// message boxes: the year chooser's question on a year folder of the
// previous program, and the window of "Utilità" > "Converti anni
// precedenti..." with its years to tick, its bar and its report.
#include "OldYearFixture.h"
#include "../shell/ShellFixture.h"
#include "UiTestMain.h"

#include "shell/TConverti_anniForm.h"
#include "ui/MessageBoxService.h"
#include "ui/ModalWindow.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <SQLiteCpp/Database.h>

// init puts m_boxes in force as the message service through m_scope, and cleanup drops it. Each
// window is driven from a ModalAction::whenShown callback while it is modal. cleanup fails the
// test if any modal action stayed pending or was abandoned.
class TestConvertWindows : public QObject
{
    Q_OBJECT

    ui::MessageBoxService m_boxes;
    // While it is alive, every message box goes to m_boxes. Resetting it in cleanup ends that
    // before the next slot.
    std::unique_ptr<store::ScopedMessageService> m_scope;

    static QStringList lines(QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

private slots:
    void initTestCase()
    {
        // Italian locale for every slot, so the Italian texts compared below are the ones shown.
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        // Replaced by a function that does nothing, so whatever the chooser calls through it
        // leaves the test process running.
        TSel_annoForm::terminateProgram = [] {};
    }

    void init()
    {
        m_scope = std::make_unique<store::ScopedMessageService>(&m_boxes);
        // A fixed today for the chooser. cleanup clears it again with a null date.
        TSel_annoForm::setToday(QDate(2019, 5, 1));
    }

    void cleanup()
    {
        m_scope.reset();
        TSel_annoForm::setToday(QDate());
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
    }

    // The chooser on 2019, a folder of the previous program's tables.
    void chooserAsks_data()
    {
        // clicks are answers given to message boxes in the order they appear. "key:Return" presses
        // Return instead of clicking a button.
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("converted");
        // Return takes the default button: Sì.
        QTest::newRow("Return is Sì") << QStringList{"key:Return", "OK"} << true;
        QTest::newRow("Sì") << QStringList{"Sì", "OK"} << true;
        QTest::newRow("No: nothing made, the chooser stays") << QStringList{"No"} << false;
    }
    void chooserAsks()
    {
        QFETCH(QStringList, clicks);
        QFETCH(bool, converted);
        ShellFixture fx;
        const QString year = fx.dirBase() + "2019";
        QVERIFY(oldyear::write(year));
        const QMap<QString, QByteArray> before = oldyear::snapshot(year);

        // answerBoxes appends each box's text to seen as it answers. The question comes first,
        // then the report.
        auto seen = std::make_shared<QStringList>();
        bool stayedOpen = false;
        ModalAction::whenShown(
            [&](QWidget *w) {
                auto *chooser = static_cast<TSel_annoForm *>(w);
                // With the spin box on 2019 and BitBtn1 pressed, the chooser meets the old-format
                // folder and asks its question.
                chooser->SpinEdit1->setValue(2019);
                answerBoxes(seen, clicks);
                QTest::mouseClick(chooser->BitBtn1, Qt::LeftButton);
                // Answering "No" leaves the chooser open. BitBtn2 then closes it, so showModal
                // returns.
                stayedOpen = chooser->isVisible();
                if (stayedOpen)
                    QTest::mouseClick(chooser->BitBtn2, Qt::LeftButton);
            },
            "TSel_annoForm");
        ui::showModal(Sel_annoForm, fx.form());

        QVERIFY(!seen->isEmpty());
        QCOMPARE(seen->first(), QStringLiteral("L'anno 2019 è nel formato del programma precedente. Convertirlo ora?"));
        // The chooser stays open exactly when nothing was converted.
        QCOMPARE(stayedOpen, !converted);
        QCOMPARE(QFileInfo::exists(year + "/archivio.db"), converted);
        // The old tables stay where they are, as they were.
        // Beside them only the archive, its log and its lock.
        QMap<QString, QByteArray> after = oldyear::snapshot(year);
        // Only the files of the new archive may be added: the archive, its lock and its WAL and
        // shared-memory files. Removing them must leave the old tables' snapshot equal to before.
        for (const char *ours : {"archivio.db", "archivio.db.lock", "archivio.db-wal", "archivio.db-shm"})
            after.remove(ours);
        QCOMPARE(after, before);
        if (!converted) {
            // With "No" there is only the question, and no working year is set.
            QCOMPARE(seen->size(), 1);
            QVERIFY(shell::workingYear().isEmpty());
            return;
        }
        QCOMPARE(seen->size(), 2);
        // What was lost is said: the damaged table's line.
        QVERIFY2(seen->at(1).startsWith(QStringLiteral("Conversione dell'anno 2019 eseguita: ")), qPrintable(seen->at(1)));
        QVERIFY(seen->at(1).contains(QStringLiteral("articoli: letti ")));
        // MOV loses nothing in this fixture. Its line may appear only with a code page remark, so
        // the report names just the tables with something to say.
        QVERIFY(!seen->at(1).contains(QStringLiteral("MOV: letti ")) || seen->at(1).contains(QStringLiteral("code page")));
        // The year opens like any other.
        QCOMPARE(shell::workingYear(), QStringLiteral("2019"));
        // The opened year's data module sees the converted rows, including the accented "Caffè
        // Città".
        QCOMPARE(store::dm()->Tabesercizio->recordCount(), 3);
        QVERIFY(store::dm()->Tabesercizio->locate("Ragione_sociale", QStringLiteral("Caffè Città")));
        QCOMPARE(store::dm()->Tabmov->recordCount(), 3);
    }

    void menuWindow()
    {
        ShellFixture fx;
        // The old data folder lies beside dirBase, not inside it.
        const QString old = fx.dirBase() + "../vecchio";
        QVERIFY(oldyear::write(old + "/2019"));
        QDir().mkpath(old + "/2020");
        // 2020 holds uppercase copies, so the window must find tables whatever their case.
        for (const QString &name : QDir(old + "/2019").entryList(QDir::Files))
            QVERIFY(QFile::copy(old + "/2019/" + name, old + "/2020/" + name.toUpper()));
        // 2021 is already a year of this program.
        QDir().mkpath(old + "/2021");
        // 2021 in the old folder has a table. Its archive is copied from the template, so the
        // window lists it as already having an archive and leaves it unticked.
        QVERIFY(QFile::copy(old + "/2019/esercizio.db", old + "/2021/esercizio.db"));
        QDir().mkpath(fx.dirBase() + "2021");
        QVERIFY(QFile::copy(fx.dirBase() + "vuoto/archivio.db", fx.dirBase() + "2021/archivio.db"));
        QFile::setPermissions(fx.dirBase() + "2021/archivio.db", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QMap<QString, QByteArray> before = oldyear::snapshot(old + "/2019");

        auto seen = std::make_shared<QStringList>();
        bool shown = false;
        QStringList years, report;
        QList<Qt::CheckState> ticks;
        int bar = -1;
        QString status;
        ModalAction::whenShown(
            [&](QWidget *w) {
                shown = true;
                auto *form = static_cast<TConverti_anniForm *>(w);
                QCOMPARE(form->windowTitle(), QStringLiteral("Converti anni precedenti"));
                QVERIFY(!form->Converti->isEnabled());
                form->Cartella->setFocus();
                // Typing the folder and pressing Return fills the Anni list.
                QTest::keyClicks(form->Cartella, QDir::toNativeSeparators(old));
                QTest::keyClick(form->Cartella, Qt::Key_Return);
                years = lines(form->Anni);
                for (int i = 0; i < form->Anni->count(); ++i)
                    ticks << form->Anni->item(i)->checkState();
                // 2021 ticked too: the question comes, and "No" leaves it.
                form->Anni->item(2)->setCheckState(Qt::Checked);
                QVERIFY(form->Converti->isEnabled());
                answerBoxes(seen, {"No"});
                QTest::mouseClick(form->Converti, Qt::LeftButton);
                report = lines(form->Resoconto);
                bar = form->Avanzamento->value();
                status = form->Tabella->text();
                QTest::mouseClick(form->Chiudi, Qt::LeftButton);
            },
            "TConverti_anniForm");
        // Opens the window through its menu action in "Utilità".
        fx.form()->findChild<QAction *>("Convertianniprecedenti1")->trigger();
        QVERIFY(shown);
        // The global form pointer is null again once the window is closed.
        QCOMPARE(Converti_anniForm, nullptr);

        QCOMPARE(years, (QStringList{"2019", "2020", "2021 (ha già un archivio)"}));
        QCOMPARE(ticks, (QList<Qt::CheckState>{Qt::Checked, Qt::Checked, Qt::Unchecked}));
        QCOMPARE(*seen, QStringList{QStringLiteral("L'anno 2021 ha già un archivio. Sostituirlo con quello convertito? "
                                                   "Prima ne viene fatta una copia.")});
        // The bar ends at 100 even though one of the three years was left alone.
        QCOMPARE(bar, 100);
        QCOMPARE(status, QStringLiteral("Anni convertiti: 2 su 3"));
        QVERIFY(report.contains("Anno 2019 convertito."));
        QVERIFY(report.contains("Anno 2020 convertito."));
        QVERIFY(report.contains("Anno 2021: lasciato com'era."));
        QVERIFY(report.contains("  fornitori: tabella assente, resta quella del modello"));
        // One MOV line for each converted year.
        QCOMPARE(report.filter(QRegularExpression("^  MOV: letti 3, scritti 3, persi 0")).size(), 2);
        for (const char *year : {"2019", "2020"}) {
            SQLite::Database db((fx.dirBase() + year + "/archivio.db").toStdString(), SQLite::OPEN_READONLY);
            QCOMPARE(db.execAndGet("SELECT count(*) FROM esercizio").getInt(), 3);
        }
        SQLite::Database db((fx.dirBase() + "2021/archivio.db").toStdString(), SQLite::OPEN_READONLY);
        // The 2021 archive is still the template's, with no rows in esercizio.
        QCOMPARE(db.execAndGet("SELECT count(*) FROM esercizio").getInt(), 0);
        QCOMPARE(oldyear::snapshot(old + "/2019"), before);
    }
};

CS_UI_TEST_MAIN(TestConvertWindows)
#include "tst_convert_windows.moc"
