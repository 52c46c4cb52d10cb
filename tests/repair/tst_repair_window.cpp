// The window of dezovudezura driven through its widgets: the two steps,
// the table list, the loop over the tables and the configuration file.
#include "RepairTestSupport.h"

#include "ModalAction.h"
#include "RepairForm.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

using namespace repairtest;

namespace {

// One message box as the test saw it. The informative text is kept as details because the
// per-table report goes there, while text holds only the summary line.
struct Shown {
    QString text;
    QMessageBox::Icon icon;
    QString details;
};

// Answers the next n message boxes with OK and records what they said.
void answerMessages(int n, QList<Shown> *shown)
{
    // Registers n separate handlers, one per expected box. cleanup requires ModalAction::pending()
    // to be zero, so n must match the boxes the step actually opens, or the test fails afterwards.
    for (int i = 0; i < n; ++i) {
        // The lambda keeps the raw list pointer, so the caller's list must outlive every box it
        // answers. Clicking OK closes the modal box so the click that opened it can return.
        ModalAction::whenMessageBox([shown](QMessageBox *box) {
            QVERIFY(box);
            // The tests later search details for per-table lines such as "MOV.DB: 10 record
            // recuperati su 10".
            shown->append({box->text(), box->icon(), box->informativeText()});
            box->button(QMessageBox::Ok)->click();
        });
    }
}

// Keeps only the main texts, in the order the boxes appeared, so a whole sequence of boxes can be
// compared with one QStringList.
QStringList texts(const QList<Shown> &shown)
{
    QStringList list;
    for (const Shown &s : shown)
        list << s.text;
    return list;
}

// Looks a child up by type and object name. On a miss it warns with the name and returns null, so
// a renamed widget in the form shows up by name in the test log.
template<typename T>
T *widget(QWidget *form, const char *name)
{
    T *w = form->findChild<T *>(QLatin1String(name));
    if (!w)
        qWarning("no widget %s", name);
    return w;
}

// Reads the list items in display order. Callers that do not check order compare the result as a
// set instead.
QStringList listed(QWidget *form)
{
    QStringList names;
    auto *list = widget<QListWidget>(form, "tableList");
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

} // namespace

// Drives TRepairForm only through its named widgets, its positionShown signal and its message
// boxes. Each form gets its own INI file inside a per-test temporary folder.
class RepairWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void threeTablesBackupDbUntouched();
    void backThenAnotherFolderRebuildsTheList();
    void nothingToList_data();
    void nothingToList();
    void closingFromFirstPageStoresTheFolder();
    void configuredFolder_data();
    void configuredFolder();
    void tableThatCannotBeRebuiltSaysErrore();
    void engineErrorStopsTheRun();
    void archiveIsListedAndRepaired();
    void archiveOpenElsewhereIsLeftAlone();
    void paradoxLockFilesAskFirst_data();
    void paradoxLockFilesAskFirst();

private:
    // Created in init and deleted in cleanup, so the INI file written by one test function or data
    // row never reaches the next.
    QTemporaryDir *m_config = nullptr;
    // Nothing writes this file before the form opens in the missing-key row of configuredFolder,
    // so that row sees an absent key.
    QString iniPath() const { return m_config->filePath("dezovudezura.INI"); }
};

void RepairWindowTest::init()
{
    m_config = new QTemporaryDir;
}

// Runs after each test function and data row. A handler still pending means a box the test
// expected never appeared.
void RepairWindowTest::cleanup()
{
    QCOMPARE(ModalAction::pending(), 0);
    delete m_config;
    m_config = nullptr;
}

// Three damaged tables in one folder. BACKUP.DB must be skipped, and the other two rebuilt with
// every row, with their originals copied into a single backup-* folder.
void RepairWindowTest::threeTablesBackupDbUntouched()
{
    QTemporaryDir dir;
    const QString mov = makeTable(dir.path(), "MOV.DB", 120, true);
    const QString backup = makeTable(dir.path(), "BACKUP.DB", 30, false);
    const QString art = makeTable(dir.path(), "articoli.DB", 80, false);
    damage(mov, "count", 120);
    damage(art, "loop", 80);
    damage(backup, "count", 30); // damaged, and still left alone
    // The snapshots are taken after the damage, so the comparisons below show whether the run
    // rewrote each file.
    const QByteArray backupBytes = fileBytes(backup);
    const QByteArray movBytes = fileBytes(mov);
    const QByteArray artBytes = fileBytes(art);

    TRepairForm form(iniPath());
    form.show();
    widget<QLineEdit>(&form, "folderEdit")->setText(dir.path());
    auto *next = widget<QPushButton>(&form, "nextButton");
    // The first click leaves the folder page for the progress page. The Next button then reads
    // "Fine" and Back appears.
    next->click();
    QCOMPARE(next->text(), QStringLiteral("Fine"));
    QVERIFY(widget<QPushButton>(&form, "backButton")->isVisible());
    QCOMPARE(widget<QStackedWidget>(&form, "pages")->currentWidget()->objectName(), QStringLiteral("pageProgress"));
    const QStringList names = listed(&form);
    // Compared as a set because the order of the folder listing is not checked here.
    QCOMPARE(QSet<QString>(names.begin(), names.end()), (QSet<QString>{"MOV.DB", "BACKUP.DB", "articoli.DB"}));

    QStringList positions;
    QStringList tops;
    // The slot runs on each position report. It checks that both labels already show the emitted
    // values, that all three buttons are hidden and that every bar reads zero.
    connect(&form, &TRepairForm::positionShown, this, [&](const QString &position, const QString &table) {
        positions << widget<QLabel>(&form, "positionLabel")->text();
        tops << widget<QLabel>(&form, "tableLabel")->text();
        QCOMPARE(position, positions.last());
        QCOMPARE(table, tops.last());
        // The buttons are hidden while the run goes on.
        QVERIFY(!widget<QPushButton>(&form, "nextButton")->isVisible());
        QVERIFY(!widget<QPushButton>(&form, "cancelButton")->isVisible());
        QVERIFY(!widget<QPushButton>(&form, "backButton")->isVisible());
        for (const char *bar : {"progressHeader", "progressIndex", "progressData", "progressBuild"})
            QCOMPARE(widget<QProgressBar>(&form, bar)->value(), 0);
    });
    QList<Shown> shown;
    // Only the final success box is expected, answered with OK.
    answerMessages(1, &shown);
    // The checks follow the click directly, so the whole loop and its closing message box run
    // before the click returns.
    next->click();

    // Three tables give three reports, "0/2", "1/2" and "2/2": the count starts at zero and the
    // total shown is the table count minus one.
    QCOMPARE(positions, (QStringList{"0/2", "1/2", "2/2"}));
    // Tables are reported in list order. BACKUP.DB also gets a report, even though its bytes stay
    // the same.
    QCOMPARE(tops, names);
    QCOMPARE(texts(shown), QStringList{"Ricostruzione svolta con successo"});
    QVERIFY(!form.isVisible());
    QCOMPARE(fileBytes(backup), backupBytes);
    QVERIFY(fileBytes(mov) != movBytes);
    QVERIFY(fileBytes(art) != artBytes);
    // The rebuilt tables still hold all 120 and 80 rows.
    QCOMPARE(idsOf(mov).size(), 120);
    QCOMPARE(idsOf(art).size(), 80);
    // Each table's original kept, under its own name; none for BACKUP.DB.
    const QStringList folders = QDir(dir.path()).entryList({"backup-*"}, QDir::Dirs);
    // One run makes exactly one backup folder, shared by every table it rebuilds.
    QCOMPARE(folders.size(), 1);
    const QDir kept(dir.filePath(folders.first()));
    QCOMPARE(fileBytes(kept.filePath("MOV.DB")), movBytes);
    QCOMPARE(fileBytes(kept.filePath("articoli.DB")), artBytes);
    QVERIFY(!QFileInfo::exists(kept.filePath("BACKUP.DB")));
}

// Going back and choosing another folder replaces the whole list. nota.txt is not listed, while
// lowercase tre.db is.
void RepairWindowTest::backThenAnotherFolderRebuildsTheList()
{
    QTemporaryDir first;
    QTemporaryDir second;
    makeTable(first.path(), "UNO.DB", 3, false);
    makeTable(second.path(), "DUE.DB", 3, false);
    makeTable(second.path(), "tre.db", 3, false);
    QVERIFY(setFileBytes(second.filePath("nota.txt"), "not a table"));

    TRepairForm form(iniPath());
    form.show();
    auto *folder = widget<QLineEdit>(&form, "folderEdit");
    auto *next = widget<QPushButton>(&form, "nextButton");
    auto *back = widget<QPushButton>(&form, "backButton");
    auto *pages = widget<QStackedWidget>(&form, "pages");
    QVERIFY(!back->isVisible());
    folder->setText(first.path());
    next->click();
    // Only the first folder's table appears.
    QCOMPARE(listed(&form), QStringList{"UNO.DB"});

    // Back returns to the folder page, hides itself and restores the Next text to "Avanti".
    back->click();
    QVERIFY(!back->isVisible());
    QCOMPARE(next->text(), QStringLiteral("Avanti"));
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("pageFolder"));

    folder->setText(second.path());
    next->click();
    const QStringList names = listed(&form);
    QCOMPARE(QSet<QString>(names.begin(), names.end()), (QSet<QString>{"DUE.DB", "tre.db"}));
    QCOMPARE(next->text(), QStringLiteral("Fine"));
    form.close();
}

// An empty folder and a missing folder are expected to behave the same way.
void RepairWindowTest::nothingToList_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("empty folder") << true;
    QTest::newRow("missing folder") << false;
}

void RepairWindowTest::nothingToList()
{
    QFETCH(bool, folderExists);
    QTemporaryDir dir;
    const QString folder = folderExists ? dir.path() : dir.filePath("manca");
    TRepairForm form(iniPath());
    form.show();
    widget<QLineEdit>(&form, "folderEdit")->setText(folder);
    QList<Shown> shown;
    answerMessages(1, &shown);
    widget<QPushButton>(&form, "nextButton")->click();
    // An empty listing still shows a box and moves to the progress page, leaving the list empty.
    QCOMPARE(texts(shown), QStringList{"Nessun Elemento torvato"});
    QCOMPARE(widget<QStackedWidget>(&form, "pages")->currentWidget()->objectName(), QStringLiteral("pageProgress"));
    QCOMPARE(listed(&form), QStringList());
    answerMessages(1, &shown);
    // Running with nothing listed still reports success and closes the form.
    widget<QPushButton>(&form, "nextButton")->click();
    QCOMPARE(texts(shown), (QStringList{"Nessun Elemento torvato", "Ricostruzione svolta con successo"}));
    QVERIFY(!form.isVisible());
}

void RepairWindowTest::closingFromFirstPageStoresTheFolder()
{
    {
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.setValue("Directory/DirBase", "/vecchia/cartella");
    }
    TRepairForm form(iniPath());
    form.show();
    auto *folder = widget<QLineEdit>(&form, "folderEdit");
    QCOMPARE(folder->text(), QStringLiteral("/vecchia/cartella"));
    folder->setText("/nuova/cartella/2025");
    // Closing from the folder page is accepted and writes the edited folder under
    // Directory/DirBase.
    QVERIFY(form.close());
    QSettings ini(iniPath(), QSettings::IniFormat);
    QCOMPARE(ini.value("Directory/DirBase").toString(), QStringLiteral("/nuova/cartella/2025"));
}

// Three cases for Directory/DirBase. A set value is used, an empty value keeps the built-in
// default, and an absent key gives the program's folder with native separators.
void RepairWindowTest::configuredFolder_data()
{
    QTest::addColumn<bool>("keyPresent");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("configured folder") << true << "/dati/2024" << "/dati/2024";
    QTest::newRow("empty value keeps the default")
        << true << "" << "C:\\Programmi\\Marvento\\Marvento_Suite\\dati";
    QTest::newRow("missing key: the program's folder")
        << false << "" << QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

void RepairWindowTest::configuredFolder()
{
    QFETCH(bool, keyPresent);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    if (keyPresent) {
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.setValue("Directory/DirBase", value);
    }
    TRepairForm form(iniPath());
    // Before show the edit holds the built-in default, so the configured value is applied only
    // when the form is shown.
    QCOMPARE(widget<QLineEdit>(&form, "folderEdit")->text(), QStringLiteral("C:\\Programmi\\Marvento\\Marvento_Suite\\dati"));
    form.show();
    QCOMPARE(widget<QLineEdit>(&form, "folderEdit")->text(), expected);
    QCOMPARE(form.windowTitle(), QStringLiteral("Utility di ricostruzione della Marvento"));
    form.close();
}

// A table with a garbage header cannot be rebuilt. The run shows "errore", leaves the file as it
// was, goes on to buono.DB and still ends with the success box.
void RepairWindowTest::tableThatCannotBeRebuiltSaysErrore()
{
    QTemporaryDir dir;
    const QString broken = makeTable(dir.path(), "rotto.DB", 20, false);
    damage(broken, "garbage header", 20);
    const QByteArray brokenBytes = fileBytes(broken);
    const QString good = makeTable(dir.path(), "buono.DB", 20, false);
    damage(good, "count", 20);

    TRepairForm form(iniPath());
    form.show();
    widget<QLineEdit>(&form, "folderEdit")->setText(dir.path());
    widget<QPushButton>(&form, "nextButton")->click();
    QList<Shown> shown;
    // Two boxes in order: the error for rotto.DB, then the final success.
    answerMessages(2, &shown);
    widget<QPushButton>(&form, "nextButton")->click();
    QCOMPARE(texts(shown), (QStringList{"errore", "Ricostruzione svolta con successo"}));
    QCOMPARE(fileBytes(broken), brokenBytes);
    QCOMPARE(idsOf(good).size(), 20);
}

void RepairWindowTest::engineErrorStopsTheRun()
{
    QTemporaryDir dir;
    // A folder named like a table is listed and cannot be opened as one:
    // the layer's error stops the run.
    QVERIFY(QDir(dir.path()).mkdir("cartella.DB"));
    const QString table = makeTable(dir.path(), "dopo.DB", 10, false);
    damage(table, "count", 10);
    const QByteArray tableBytes = fileBytes(table);

    TRepairForm form(iniPath());
    form.show();
    widget<QLineEdit>(&form, "folderEdit")->setText(dir.path());
    widget<QPushButton>(&form, "nextButton")->click();
    const QStringList names = listed(&form);
    // Both the directory and the real table are listed.
    QCOMPARE(names.size(), 2);
    QList<Shown> shown;
    answerMessages(1, &shown);
    widget<QPushButton>(&form, "nextButton")->click();
    // Only the critical box appears, with no closing summary, because the run stops at the entry
    // it cannot open.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().icon, QMessageBox::Critical);
    QVERIFY2(shown.first().text.contains("cartella.DB"), qPrintable(shown.first().text));
    // The form stays open with all three buttons hidden, and tableLabel still names the entry that
    // failed.
    QVERIFY(form.isVisible());
    QVERIFY(!widget<QPushButton>(&form, "nextButton")->isVisible());
    QVERIFY(!widget<QPushButton>(&form, "cancelButton")->isVisible());
    QVERIFY(!widget<QPushButton>(&form, "backButton")->isVisible());
    QCOMPARE(widget<QLabel>(&form, "tableLabel")->text(), QStringLiteral("cartella.DB"));
    // A table after the folder in the list was not touched.
    if (names.indexOf("dopo.DB") > names.indexOf("cartella.DB"))
        QCOMPARE(fileBytes(table), tableBytes);
    else
        QVERIFY(fileBytes(table) != tableBytes);
    // Closing after a stopped run is accepted and still stores the chosen folder.
    QVERIFY(form.close());
    QCOMPARE(QSettings(iniPath(), QSettings::IniFormat).value("Directory/DirBase").toString(), dir.path());
}

void RepairWindowTest::archiveIsListedAndRepaired()
{
    QTemporaryDir dir;
    const QString archive = makeArchive(dir.path(), "archivio.db");
    const QSet<qint64> lost = corruptArchivePage(archive, 4000);
    // The corruption must actually lose rows, or the warning path would not be exercised.
    QVERIFY(!lost.isEmpty());
    makeTable(dir.path(), "MOV.DB", 10, true);

    TRepairForm form(iniPath());
    form.show();
    widget<QLineEdit>(&form, "folderEdit")->setText(dir.path());
    widget<QPushButton>(&form, "nextButton")->click();
    const QStringList names = listed(&form);
    QCOMPARE(QSet<QString>(names.begin(), names.end()), (QSet<QString>{"archivio.db", "MOV.DB"}));
    QList<Shown> shown;
    answerMessages(1, &shown);
    widget<QPushButton>(&form, "nextButton")->click();
    // Rows were lost: a warning, never the success box.
    QCOMPARE(texts(shown), QStringList{"Ricostruzione svolta con perdite: alcuni record non sono stati recuperati"});
    QCOMPARE(shown.first().icon, QMessageBox::Warning);
    // The details hold one line per entry. A partly recovered archive is reported as rebuilt in
    // part from the indexes, next to the full count for MOV.DB.
    QVERIFY2(shown.first().details.contains("archivio.db: ") && shown.first().details.contains("ricostruiti in parte dagli indici")
                 && shown.first().details.contains("MOV.DB: 10 record recuperati su 10"),
             qPrintable(shown.first().details));
    // The archive file is still in place after its partial rebuild.
    QVERIFY(QFileInfo::exists(dir.filePath("archivio.db")));
}

void RepairWindowTest::archiveOpenElsewhereIsLeftAlone()
{
    QTemporaryDir dir;
    const QString archive = makeArchive(dir.path(), "archivio.db");
    {
        SQLite::Database db(archive.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA user_version=1"); // a version the program opens
    }
    const QString table = makeTable(dir.path(), "MOV.DB", 10, true);
    QProcess holder;
    // The holder prints "aperto" once it has the archive open. Waiting for that line ensures the
    // archive is held before the form starts its run.
    holder.start(QStringLiteral(YEARLOCK_HOLDER_EXE), {dir.path()});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(QString::fromLocal8Bit(holder.readLine()).trimmed(), QStringLiteral("aperto"));
    const QByteArray before = fileBytes(archive);

    TRepairForm form(iniPath());
    form.show();
    widget<QLineEdit>(&form, "folderEdit")->setText(dir.path());
    widget<QPushButton>(&form, "nextButton")->click();
    QList<Shown> shown;
    // Two boxes are expected: the warning for the skipped archive, then the summary saying the
    // rebuild is incomplete.
    answerMessages(2, &shown);
    widget<QPushButton>(&form, "nextButton")->click();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).icon, QMessageBox::Warning);
    QVERIFY2(shown.at(0).text.contains("archivio.db non ricostruito: l'archivio è aperto in centroservizi"),
             qPrintable(shown.at(0).text));
    QCOMPARE(shown.at(1).icon, QMessageBox::Warning);
    QVERIFY2(shown.at(1).text.startsWith("Ricostruzione non completa"), qPrintable(shown.at(1).text));
    QVERIFY(shown.at(1).details.contains("MOV.DB: 10 record recuperati su 10"));
    // The held archive is not touched, while MOV.DB is still rebuilt in full.
    QCOMPARE(fileBytes(archive), before);
    // Closing the holder's input lets it finish. The test waits for it so no process outlives the
    // temporary folder.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished());
}

void RepairWindowTest::paradoxLockFilesAskFirst_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::newRow("answered no") << false;
    QTest::newRow("answered yes") << true;
}

// A PARADOX.LCK file in the folder makes the run ask before starting, and the question names that
// file.
void RepairWindowTest::paradoxLockFilesAskFirst()
{
    QFETCH(bool, goOn);
    QTemporaryDir dir;
    const QString table = makeTable(dir.path(), "MOV.DB", 10, true);
    damage(table, "count", 10);
    const QByteArray before = fileBytes(table);
    QVERIFY(setFileBytes(dir.filePath("PARADOX.LCK"), QByteArray(32, 'x')));

    TRepairForm form(iniPath());
    form.show();
    widget<QLineEdit>(&form, "folderEdit")->setText(dir.path());
    widget<QPushButton>(&form, "nextButton")->click();
    QString asked;
    // Registered before the OK handler, because the question comes before any result box.
    ModalAction::whenMessageBox([&](QMessageBox *box) {
        QVERIFY(box);
        asked = box->text();
        box->button(goOn ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    QList<Shown> shown;
    // Answering No opens no further box. Registering one anyway would leave it pending and fail
    // cleanup.
    if (goOn)
        answerMessages(1, &shown);
    widget<QPushButton>(&form, "nextButton")->click();
    QVERIFY2(asked.contains("PARADOX.LCK"), qPrintable(asked));
    if (goOn) {
        QCOMPARE(texts(shown), QStringList{"Ricostruzione svolta con successo"});
        QVERIFY(fileBytes(table) != before);
    } else {
        // After No, the table is untouched and the form stays on the progress page with Next
        // visible, so the run can be started again.
        QCOMPARE(fileBytes(table), before);
        QVERIFY(form.isVisible());
        QVERIFY(widget<QPushButton>(&form, "nextButton")->isVisible());
        QVERIFY(form.close());
    }
}

// QTEST_MAIN builds the QApplication that the widgets and modal boxes need.
QTEST_MAIN(RepairWindowTest)
#include "tst_repair_window.moc"
