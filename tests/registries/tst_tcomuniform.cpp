/*
 * Drives the municipalities window through WindowDriver against a fresh RegistryFixture for each
 * test, and checks the grid, the COMUNI table as stored, and the messages the window raised. init
 * installs a RecordingMessages service and builds the fixture. Each test passes runWindow an
 * action that drives the window and closes it. cleanup drops the fixture before the message scope,
 * then asserts that no modal action is left over, that TcomuniFormRef is null again and that no
 * error message was recorded. stored() reads COMUNI through a cursor of its own, so the assertions
 * see what reached the table rather than what the form's cursor holds.
 */
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "registries/TcomuniForm.h"
#include "ui/CursorTableModel.h"
#include "ui/DbEdit.h"
#include "ui/DbGrid.h"
#include "ui/MessageBoxService.h"

#include <QLineEdit>
#include <QScrollBar>

using namespace store;
using namespace WindowDriver;

namespace {
// The template's list: the 7,904 Italian municipalities, then the 216
// foreign states with the codes a tax code gives a birth abroad.
const int kTemplateRows = 8120;
} // namespace

class TestTcomuniForm : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    // Routes the window's message boxes to m_messages while a test runs; it is rebuilt in init and
    // reset in cleanup after the fixture, so anything said while the fixture closes is still
    // recorded.
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;

    int runWindow(const std::function<void(TcomuniForm *)> &action)
    {
        // The returned int is the dialog's result code, which close() compares with
        // QDialog::Accepted or QDialog::Rejected.
        return WindowDriver::runWindow<TcomuniForm>([] { return showTcomuniForm(); }, action);
    }

    // The stored row of `comune` as "PROVINCIAI|CODICEFISC|CAP", or "absent";
    // for no name, the last row added when it has none.
    QString stored(const QString &comune)
    {
        // A cursor separate from the data module's Tabcomuni, opened on the fixture's folder, so
        // the read reflects the stored rows and leaves the form's cursor where it was.
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("COMUNI");
        c.open();
        if (comune.isEmpty()) {
            // With no name the last row is taken, which is where the "new, all empty" case of
            // confirm expects its row; if that row has a name it is not the one sought and
            // "absent" is returned.
            c.last();
            if (!c.fieldByName("COMUNE")->isNull())
                return QStringLiteral("absent");
        } else if (!c.locate("COMUNE", comune)) {
            return QStringLiteral("absent");
        }
        return c.fieldByName("PROVINCIAI")->asString() + "|" + c.fieldByName("CODICEFISC")->asString() + "|"
            + c.fieldByName("CAP")->asString();
    }

    // The name under the form's own shared cursor, so it shows which row the search or the grid
    // made current.
    QString current() const { return m_fx->dm().Tabcomuni->fieldByName("COMUNE")->asString(); }

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
    }

    void cleanup()
    {
        // The fixture goes before the message scope so that nothing it does while closing lands in
        // a dead service.
        m_fx.reset();
        m_scope.reset();
        // A modal action queued but never run, or one left behind, means a test opened a box it
        // did not expect or skipped one it did.
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        // The form clears this global reference once it is gone; a non-null value would mean the
        // window outlived the test.
        QCOMPARE(TcomuniFormRef, nullptr);
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    // The whole list is there, but only the lines shown are read: opening
    // and going to the last row cost a few screens, not the table.
    void opensOnTheWholeListReadingOnlyWhatShows()
    {
        QCOMPARE(m_fx->storedCount("COMUNI"), kTemplateRows);
        runWindow([&](TcomuniForm *w) {
            QCOMPARE(w->windowTitle(), QString("comuniForm"));
            QCOMPARE(page(w), QString("listPage"));
            auto *grid = child<ui::DbGrid>(w, "grid");
            QStringList titles;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                titles << grid->model()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(titles, (QStringList{"Comune", "Provincia", "Codice catastale", "CAP"}));
            QCOMPARE(grid->model()->rowCount(), kTemplateRows);
            QCOMPARE(grid->model()->index(0, 0).data().toString(), QString("ABANO TERME"));
            QApplication::processEvents();
            // rowsRead counts the rows the model has fetched from the table; staying under 200 of
            // the 8,120 rows shows that only the visible screens were read.
            const int atOpen = grid->cursorModel()->rowsRead();
            QVERIFY2(atOpen < 200, qPrintable(QString::number(atOpen)));
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
            QApplication::processEvents();
            // A point just above the bottom of the viewport hits the last visible line; after
            // scrolling to the maximum it must be row 8,119, the last one.
            const QModelIndex last = grid->indexAt(QPoint(5, grid->viewport()->height() - 5));
            QCOMPARE(last.row(), kTemplateRows - 1);
            QVERIFY(!last.data().toString().isEmpty());
            // Only the rows read by the scroll are counted, so jumping to the end must also cost a
            // few screens rather than the rows in between.
            const int afterScroll = grid->cursorModel()->rowsRead() - atOpen;
            QVERIFY2(afterScroll < 200, qPrintable(QString::number(afterScroll)));
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
    }

    // The search box finds the first municipality whose name begins with
    // what is typed (in capitals), and the grid shows that line.
    void searchAsYouType_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");  // what the box shows
        QTest::addColumn<QString>("found");  // the current municipality
        // Typed in small letters, the box turns them into capitals: "mila" is shown as "MILA", and
        // the first name with that beginning is MILANO.
        QTest::newRow("a prefix") << "mila" << "MILA" << "MILANO";
        QTest::newRow("a whole name, before longer ones") << "roma" << "ROMA" << "ROMA";
        QTest::newRow("a longer one") << "ROMAGNANO" << "ROMAGNANO" << "ROMAGNANO AL MONTE";
        QTest::newRow("the last one") << "zungri" << "ZUNGRI" << "ZUNGRI";
        // No name begins with "ZUNGRX", so the cursor stays on ZUNGRI, which "ZUNGR" had already
        // found one key earlier.
        QTest::newRow("no such name: stays") << "ZUNGRX" << "ZUNGRX" << "ZUNGRI";
    }

    void searchAsYouType()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, found);
        runWindow([&](TcomuniForm *w) {
            auto *box = child<QLineEdit>(w, "searchText");
            QCOMPARE(w->focusWidget(), box);
            // keyClicks sends one key at a time, so each change runs the search on the text typed
            // so far.
            QTest::keyClicks(box, typed);
            QCOMPARE(box->text(), shown);
            QCOMPARE(current(), found);
            auto *grid = child<ui::DbGrid>(w, "grid");
            // The grid's current line must show the same name as the cursor, which proves the grid
            // follows the search.
            QCOMPARE(grid->model()->index(grid->currentIndex().row(), 0).data().toString(), found);
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
    }

    // "OK" checks nothing: a municipality is stored as typed, in capitals,
    // also with boxes left empty.
    void confirm_data()
    {
        QTest::addColumn<QString>("editing"); // the municipality changed; empty: a new one
        QTest::addColumn<QStringList>("typed"); // COMUNE, PROVINCIAI, CODICEFISC, CAP
        QTest::addColumn<QString>("comune");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("rows");
        QTest::newRow("new, all typed small")
            << "" << QStringList{"sant'elia nuovo", "nc", "z999", "09999"} << "SANT'ELIA NUOVO" << "NC|Z999|09999"
            << kTemplateRows + 1;
        QTest::newRow("new, only the name") << "" << QStringList{"Borgo Nuovo", "", "", ""} << "BORGO NUOVO" << "||"
                                            << kTemplateRows + 1;
        QTest::newRow("new, all empty") << "" << QStringList{"", "", "", ""} << "" << "||" << kTemplateRows + 1;
        QTest::newRow("changed CAP") << "ROMA" << QStringList{"ROMA", "RM", "H501", "00100"} << "ROMA"
                                     << "RM|H501|00100" << kTemplateRows;
        QTest::newRow("emptied province") << "MILANO" << QStringList{"MILANO", "", "F205", "20121"} << "MILANO"
                                          << "|F205|20121" << kTemplateRows;
    }

    void confirm()
    {
        QFETCH(QString, editing);
        QFETCH(QStringList, typed);
        QFETCH(QString, comune);
        QFETCH(QString, expected);
        QFETCH(int, rows);
        runWindow([&](TcomuniForm *w) {
            // An empty "editing" means "Nuovo"; otherwise the municipality is found by typing its
            // whole name into the search box before "Modifica".
            if (editing.isEmpty()) {
                click(w, "nuovoButton");
            } else {
                QTest::keyClicks(child<QLineEdit>(w, "searchText"), editing);
                QCOMPARE(current(), editing);
                click(w, "modificaButton");
            }
            QCOMPARE(page(w), QString("editPage"));
            QCOMPARE(w->focusWidget(), child<QWidget>(w, "comune"));
            const char *boxes[] = {"comune", "provinciai", "codicefisc", "cap"};
            // The four boxes are filled in the column order given in confirm_data, so typed[0] is
            // COMUNE and typed[3] is CAP.
            for (int i = 0; i < 4; ++i)
                type(w, boxes[i], typed[i]);
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
        // After OK the shared cursor must be out of edit, or the next window using Tabcomuni would
        // find a pending change.
        QVERIFY(!m_fx->dm().Tabcomuni->isEditing());
        QCOMPARE(m_fx->storedCount("COMUNI"), rows);
        // "expected" is "PROVINCIAI|CODICEFISC|CAP" as built by stored(), so an empty box shows up
        // as an empty part between the bars.
        QCOMPARE(stored(comune), expected);
    }

    // No guard: Escape and the close box close the window on either page;
    // a municipality being typed is given up with it.
    void close_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("how"); // "Escape", "close box", "Chiudi"
        QTest::addColumn<int>("result");
        // Only "Chiudi" accepts the dialog; the close box and Escape both end it as rejected.
        QTest::newRow("list, Chiudi") << "listPage" << "Chiudi" << int(QDialog::Accepted);
        QTest::newRow("list, close box") << "listPage" << "close box" << int(QDialog::Rejected);
        QTest::newRow("list, Escape") << "listPage" << "Escape" << int(QDialog::Rejected);
        QTest::newRow("edit, close box") << "editPage" << "close box" << int(QDialog::Rejected);
        QTest::newRow("edit, Escape") << "editPage" << "Escape" << int(QDialog::Rejected);
    }

    void close()
    {
        QFETCH(QString, pageName);
        QFETCH(QString, how);
        QFETCH(int, result);
        const int got = runWindow([&](TcomuniForm *w) {
            if (pageName == "editPage") {
                click(w, "nuovoButton");
                // typePending leaves the text in the box without writing it to the field, as when
                // the user has not yet left the box.
                typePending(w, "comune", "MAI SALVATO");
            }
            QCOMPARE(page(w), pageName);
            // A municipality being typed is given up only when the user
            // says so.
            if (pageName == "editPage")
                m_messages.answer(MessageService::Answer::No);
            if (how == "Chiudi")
                click(w, "chiudiButton");
            else
                QVERIFY(!closeRefused(w, how == "Escape"));
            QVERIFY(!w->isVisible());
        });
        QCOMPARE(got, result);
        QCOMPARE(m_messages.texts(),
                 pageName == "editPage" ? QStringList{"Salvare le modifiche?"} : QStringList());
        QVERIFY(!m_fx->dm().Tabcomuni->isEditing());
        QCOMPARE(m_fx->storedCount("COMUNI"), kTemplateRows);
        // The given-up municipality must not be in the table, and the row count is still the
        // template's.
        QCOMPARE(stored("MAI SALVATO"), QString("absent"));
    }
};

CS_UI_TEST_MAIN(TestTcomuniForm)
#include "tst_tcomuniform.moc"
