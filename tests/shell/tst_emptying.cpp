#include "ShellFixture.h"
#include "store/DataModule.h"
#include "UiTestMain.h"

#include "shell/TSVUOTA_ARCHIVIForm.h"
#include "store/Archive.h"
#include "store/YearLock.h"
#include "ui/MessageBoxService.h"
#include "ui/ModalWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QPushButton>

// Emptying groups of tables of the working year through the real window,
// its question and its error box, reading the archive back afterwards.
class TestEmptying : public QObject
{
    Q_OBJECT

    ui::MessageBoxService m_boxes;
    std::unique_ptr<store::ScopedMessageService> m_scope;

    // Each group's tables, in the order of the boxes.
    static QList<QStringList> groups()
    {
        return {{"tecnici"},    {"ms"},       {"esercizio"},
                {"fornitori"},  {"misurazioni", "MOV", "Mov_articoli"},
                {"articoli", "eventi_misuratore", "pos_rt"},   {"ele_contratti", "LINEE_CONTRATTI"}};
    }

    // Two rows in every table a box empties, and in a table none does,
    // written through cursors of their own (no record rule runs).
    static void fill(const QString &folder)
    {
        const QList<QPair<QString, QString>> keys{
            {"tecnici", "Id_tecnico"}, {"ms", "Id_ms"},          {"esercizio", "Id_esercizio"},
            {"fornitori", "Id_fornitore"}, {"misurazioni", "ID_MISURAZIONI"}, {"MOV", "Id"},
            {"Mov_articoli", "Id"},    {"articoli", "Id"},       {"ele_contratti", "ID"},
            {"LINEE_CONTRATTI", "ID"}, {"doc", "Id"},             {"eventi_misuratore", "Id"},
            {"pos_rt", "Id"}};
        for (const auto &[table, key] : keys) {
            store::Cursor c;
            c.setFolder(folder);
            c.setTableName(table);
            c.open();
            for (int id = 1; id <= 2; ++id) {
                c.append();
                c.fieldByName(key)->setValue(id);
                if (table == "misurazioni")
                    for (const char *required : {"ID_ESERCIZIO", "ID_MS", "ID_TECNICO"})
                        c.fieldByName(required)->setValue(1);
                c.post();
            }
            c.close();
        }
    }

    // Opens the window from the main window's menu and runs `act` in it.
    static void runWindow(TMainForm *form, const std::function<void(TSVUOTA_ARCHIVIForm *)> &act)
    {
        bool seen = false;
        ModalAction::whenShown(
            [&](QWidget *w) {
                seen = true;
                act(static_cast<TSVUOTA_ARCHIVIForm *>(w));
            },
            "TSVUOTA_ARCHIVIForm");
        form->findChild<QAction *>("svuotaarchivi1")->trigger();
        QVERIFY(seen);
        QCOMPARE(SVUOTA_ARCHIVIForm, nullptr);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

    void init() { m_scope = std::make_unique<store::ScopedMessageService>(&m_boxes); }

    void cleanup()
    {
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
    }

    void layout()
    {
        ShellFixture fx;
        fx.openYear("2026");
        // "Annulla" closes the year archive and opens it again.
        store::dm()->closeArchive();
        runWindow(fx.form(), [](TSVUOTA_ARCHIVIForm *w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("SVUOTA_ARCHIVIForm"));
            QCOMPARE(w->findChild<QLabel *>("heading")->text(), QStringLiteral("ATTENZIONE"));
            QCOMPARE(w->findChild<QLabel *>("warning")->text(),
                     QStringLiteral("Continuando si potranno perdere dati importanti. Annulla per uscire!"));
            QStringList texts;
            for (QCheckBox *b : w->boxes) {
                texts << b->text();
                QVERIFY(!b->isChecked());
            }
            QCOMPARE(texts, (QStringList{"tecnici", "misuratori", "esercizi", "fornitori", "movimenti e misurazioni",
                                         "articoli", "Contratti"}));
            QCOMPARE(w->infoButton->text(), QStringLiteral("Per Informazioni"));
            QCOMPARE(w->okButton->text(), QStringLiteral("OK"));
            QCOMPARE(w->annullaButton->text(), QStringLiteral("Annulla"));
            // "Per Informazioni" shows the About box.
            bool about = false;
            ModalAction::whenShown(
                [&](QWidget *box) {
                    about = true;
                    QVERIFY(ModalAction::clickButton(box, "OKButton"));
                },
                "TAboutBox");
            QTest::mouseClick(w->infoButton, Qt::LeftButton);
            QVERIFY(about);
            QTest::mouseClick(w->annullaButton, Qt::LeftButton);
        });
        for (store::Cursor *c : store::dm()->cursors())
            QVERIFY2(c->isOpen(), qPrintable(c->objectName()));
    }

    // Each group alone empties its own tables and no other.
    void emptyOneGroup_data()
    {
        QTest::addColumn<int>("group");
        const QStringList names{"tecnici", "misuratori", "esercizi", "fornitori", "movimenti e misurazioni",
                                "articoli", "Contratti"};
        for (int i = 0; i < names.size(); ++i)
            QTest::newRow(qPrintable(names[i])) << i;
        QTest::newRow("no box ticked") << -1;
    }
    void emptyOneGroup()
    {
        QFETCH(int, group);
        ShellFixture fx;
        const QString folder = fx.dirBase() + "2026";
        fx.openYear("2026");
        fill(folder);
        auto seen = std::make_shared<QStringList>();
        bool closed = false;
        // Yes reopens the year archive whatever was ticked.
        store::dm()->Tabmov->close();
        runWindow(fx.form(), [&](TSVUOTA_ARCHIVIForm *w) {
            if (group >= 0)
                w->boxes.at(group)->setChecked(true);
            // Something emptied: the user is told where the copy made before is.
            answerBoxes(seen, group >= 0 ? QStringList{"Sì", "OK"} : QStringList{"Sì"});
            QTest::mouseClick(w->okButton, Qt::LeftButton);
            closed = !w->isVisible();
            // A window left open would wait for ever: close it so the
            // failure below is reported with what the user was told.
            if (!closed)
                QTest::mouseClick(w->annullaButton, Qt::LeftButton);
        });
        QVERIFY2(closed, qPrintable(seen->join(QStringLiteral(" | "))));
        QCOMPARE(seen->value(0), QStringLiteral("SEI PROPRIO SICURO? NO PER ANNULLARE."));
        QCOMPARE(seen->size(), group >= 0 ? 2 : 1);
        if (group >= 0) {
            // The copy named is there, in the automatic copies' folder, and
            // holds the year as it was.
            const QStringList copies =
                QDir(fx.dirBase() + "copie").entryList({QStringLiteral("copia-automatica-2026-*.zip")}, QDir::Files);
            QCOMPARE(copies.size(), 1);
            const QString copy = QDir::toNativeSeparators(fx.dirBase() + "copie/" + copies.first());
            QVERIFY2(seen->at(1).startsWith(QStringLiteral("Archivi svuotati.")), qPrintable(seen->at(1)));
            QVERIFY2(seen->at(1).contains(copy), qPrintable(seen->at(1)));
        }
        const auto all = groups();
        for (int g = 0; g < all.size(); ++g)
            for (const QString &table : all[g])
                QCOMPARE(ShellFixture::rowCount(folder, table), g == group ? 0 : 2);
        QCOMPARE(ShellFixture::rowCount(folder, "doc"), 2);
        // The data module was opened again and sees the emptied tables.
        for (store::Cursor *c : store::dm()->cursors())
            QVERIFY2(c->isOpen(), qPrintable(c->objectName()));
        if (group == 4)
            QCOMPARE(store::dm()->Tabmov->recordCount(), 0);
    }

    // No, or closing the question, deletes nothing and keeps the window
    // open with the boxes as they were. No is the answer Enter gives.
    void answerNo_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("No") << "No";
        QTest::newRow("Enter") << "key:Return";
        QTest::newRow("Escape") << "key:Escape";
        QTest::newRow("N") << "key:N";
    }
    void answerNo()
    {
        QFETCH(QString, answer);
        ShellFixture fx;
        const QString folder = fx.dirBase() + "2026";
        fx.openYear("2026");
        fill(folder);
        auto seen = std::make_shared<QStringList>();
        runWindow(fx.form(), [&](TSVUOTA_ARCHIVIForm *w) {
            w->boxes.at(0)->setChecked(true);
            w->boxes.at(4)->setChecked(true);
            answerBoxes(seen, {answer});
            QTest::mouseClick(w->okButton, Qt::LeftButton);
            QVERIFY(w->isVisible());
            QList<bool> ticks;
            for (QCheckBox *b : w->boxes)
                ticks << b->isChecked();
            QCOMPARE(ticks, (QList<bool>{true, false, false, false, true, false, false}));
            QTest::mouseClick(w->annullaButton, Qt::LeftButton);
        });
        QCOMPARE(seen->size(), 1);
        for (const QStringList &tables : groups())
            for (const QString &table : tables)
                QCOMPARE(ShellFixture::rowCount(folder, table), 2);
    }

    // A table that refuses its rows stops everything: the groups before it
    // keep their rows too, and the window stays open with the error shown.
    void errorEmptiesNothing()
    {
        ShellFixture fx;
        const QString folder = fx.dirBase() + "2026";
        fx.openYear("2026");
        fill(folder);
        store::Archive::open(folder)->db().exec(
            "CREATE TRIGGER no_delete BEFORE DELETE ON articoli BEGIN SELECT RAISE(ABORT, 'riga bloccata'); END");
        auto seen = std::make_shared<QStringList>();
        bool stayedOpen = false;
        runWindow(fx.form(), [&](TSVUOTA_ARCHIVIForm *w) {
            for (int g : {0, 2, 4, 5, 6})
                w->boxes.at(g)->setChecked(true);
            answerBoxes(seen, {"Sì", "OK"});
            QTest::mouseClick(w->okButton, Qt::LeftButton);
            stayedOpen = w->isVisible();
            QTest::mouseClick(w->annullaButton, Qt::LeftButton);
        });
        QVERIFY(stayedOpen);
        QCOMPARE(seen->size(), 2);
        // The table store's own error, naming the table that refused.
        QVERIFY2(seen->at(1).contains("articoli"), qPrintable(seen->at(1)));
        for (const QStringList &tables : groups())
            for (const QString &table : tables)
                QCOMPARE(ShellFixture::rowCount(folder, table), 2);
    }

    // Another program with the year open (a lock of its own on the archive,
    // as that program's is): the emptying is refused naming it, no copy is
    // made, nothing is emptied; once the other program lets go, it runs.
    void refusedWhileAnotherProgramHoldsTheYear()
    {
        ShellFixture fx;
        const QString folder = fx.dirBase() + "2026";
        fx.openYear("2026");
        fill(folder);
        const QString archive = QFileInfo(store::Archive::filePath(folder)).canonicalFilePath();
        auto other = std::make_unique<YearLock>();
        QString holder;
        QVERIFY(other->tryLock(archive, YearLock::Shared, "centroservizi", &holder));
        auto seen = std::make_shared<QStringList>();
        bool stayedOpen = false;
        runWindow(fx.form(), [&](TSVUOTA_ARCHIVIForm *w) {
            w->boxes.at(0)->setChecked(true);
            answerBoxes(seen, {"Sì", "OK"});
            QTest::mouseClick(w->okButton, Qt::LeftButton);
            stayedOpen = w->isVisible();
            QTest::mouseClick(w->annullaButton, Qt::LeftButton);
        });
        QVERIFY(stayedOpen);
        QCOMPARE(seen->size(), 2);
        QCOMPARE(seen->at(1), QStringLiteral("L'archivio dell'anno 2026 è aperto anche da centroservizi: chiuderlo "
                                             "prima di svuotare gli archivi."));
        QCOMPARE(ShellFixture::rowCount(folder, "tecnici"), 2);
        QVERIFY2(!QFileInfo::exists(fx.dirBase() + "copie"), "a copy was made for nothing");

        other.reset();
        seen->clear();
        runWindow(fx.form(), [&](TSVUOTA_ARCHIVIForm *w) {
            w->boxes.at(0)->setChecked(true);
            // the question, then the box that names the copy made first
            answerBoxes(seen, {"Sì", "OK"});
            QTest::mouseClick(w->okButton, Qt::LeftButton);
        });
        QCOMPARE(ShellFixture::rowCount(folder, "tecnici"), 0);
        // The year is shared again: another process (flock(1)) may open it.
        QCOMPARE(QProcess::execute("flock", {"-s", "-n", YearLock::lockPathFor(archive), "true"}), 0);
    }

    // "Sì" has its key too.
    void answerYesByKey()
    {
        ShellFixture fx;
        const QString folder = fx.dirBase() + "2026";
        fx.openYear("2026");
        fill(folder);
        auto seen = std::make_shared<QStringList>();
        runWindow(fx.form(), [&](TSVUOTA_ARCHIVIForm *w) {
            w->boxes.at(0)->setChecked(true);
            answerBoxes(seen, {"key:S", "OK"});
            QTest::mouseClick(w->okButton, Qt::LeftButton);
            QTRY_VERIFY(!w->isVisible());
        });
        QCOMPARE(seen->value(0), QStringLiteral("SEI PROPRIO SICURO? NO PER ANNULLARE."));
        QCOMPARE(seen->size(), 2);
        QCOMPARE(ShellFixture::rowCount(folder, "tecnici"), 0);
        QCOMPARE(ShellFixture::rowCount(folder, "ms"), 2);
    }

    // After emptying "esercizi" the next client is number 1 again.
    void firstClientAfterEmptying()
    {
        ShellFixture fx;
        const QString folder = fx.dirBase() + "2026";
        fx.openYear("2026");
        fill(folder);
        runWindow(fx.form(), [&](TSVUOTA_ARCHIVIForm *w) {
            w->boxes.at(2)->setChecked(true);
            auto seen = std::make_shared<QStringList>();
            answerBoxes(seen, {"Sì", "OK"});
            QTest::mouseClick(w->okButton, Qt::LeftButton);
        });
        store::dm()->Tabesercizio->append();
        store::dm()->Tabesercizio->fieldByName("Ragione_sociale")->setValue(QStringLiteral("BAR CENTRALE"));
        store::dm()->Tabesercizio->post();
        QCOMPARE(store::dm()->Tabesercizio->fieldByName("Id_esercizio")->asInteger(), 1);
        QCOMPARE(ShellFixture::rowCount(folder, "esercizio"), 1);
    }
};

CS_UI_TEST_MAIN(TestEmptying)
#include "tst_emptying.moc"
