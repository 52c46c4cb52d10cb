#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "registries/TtipomovForm.h"
#include "ui/DbGrid.h"
#include "ui/MessageBoxService.h"

#include <QPushButton>

using namespace store;
using namespace WindowDriver;

class TestTtipomovForm : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;

    int runWindow(const std::function<void(TtipomovForm *)> &action)
    {
        return WindowDriver::runWindow<TtipomovForm>([] { return showTtipomovForm(); }, action);
    }

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
        // Beside the template's three built-in kinds, one of the centre's
        // own and one whose flag was never set.
        m_fx->addRow("tipo_mov", {{"Id", 4}, {"Descrizione", "NOLEGGIO"}, {"Readonly", false}});
        m_fx->addRow("tipo_mov", {{"Id", 5}, {"Descrizione", "SOPRALLUOGO"}});
        m_fx->dm().Tabtipomov->refresh();
    }

    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        QCOMPARE(TtipomovFormRef, nullptr);
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    // The kinds in one column; the built-in ones written in blue.
    void listsTheKindsBuiltInInBlue()
    {
        runWindow([&](TtipomovForm *w) {
            QCOMPARE(w->windowTitle(), QString("Tipi movimenti:"));
            auto *grid = child<ui::DbGrid>(w, "grid");
            QCOMPARE(grid->model()->columnCount(), 1);
            QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QString("Descrizione"));
            QStringList names, blue;
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                const QModelIndex cell = grid->model()->index(r, 0);
                names << cell.data().toString();
                const QVariant colour = cell.data(Qt::ForegroundRole);
                if (colour.isValid() && colour.value<QColor>() == QColor(Qt::blue))
                    blue << cell.data().toString();
                else
                    QVERIFY2(!colour.isValid() || colour.value<QColor>() == QColor(), qPrintable(cell.data().toString()));
            }
            QCOMPARE(names, (QStringList{"INTERVENTO", "RIPARAZIONE", "VENDITA", "NOLEGGIO", "SOPRALLUOGO"}));
            QCOMPARE(blue, (QStringList{"INTERVENTO", "RIPARAZIONE", "VENDITA"}));
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
    }

    // A list only: no button, key or double click starts an insert or edit.
    void nothingEditsAKind_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("F8") << "F8";
        QTest::newRow("F9") << "F9";
        QTest::newRow("double click") << "double click";
    }

    void nothingEditsAKind()
    {
        QFETCH(QString, how);
        runWindow([&](TtipomovForm *w) {
            for (const char *b : {"nuovoButton", "modificaButton", "eliminaButton", "okButton"})
                QVERIFY(!w->findChild<QPushButton *>(b));
            auto *grid = child<ui::DbGrid>(w, "grid");
            if (how == "double click") {
                const QRect cell = grid->visualRect(grid->model()->index(1, 0));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
                QCOMPARE(m_fx->dm().Tabtipomov->fieldByName("Descrizione")->asString(), QString("RIPARAZIONE"));
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            } else {
                QVERIFY(activate(w));
                pressKey(how == "F8" ? Qt::Key_F8 : Qt::Key_F9);
            }
            QCOMPARE(m_fx->dm().Tabtipomov->state(), Cursor::State::Browse);
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
        QCOMPARE(m_fx->storedCount("tipo_mov"), 5);
    }

    // No guard: every way out closes the window at once, without a word.
    void close_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("chiudi") << "chiudi" << int(QDialog::Accepted);
        QTest::newRow("close box") << "close box" << int(QDialog::Rejected);
        QTest::newRow("Escape") << "Escape" << int(QDialog::Rejected);
    }

    void close()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        const int got = runWindow([&](TtipomovForm *w) {
            QCOMPARE(child<QPushButton>(w, "chiudiButton")->text(), QString("chiudi"));
            if (how == "chiudi")
                click(w, "chiudiButton");
            else
                QVERIFY(!closeRefused(w, how == "Escape"));
            QVERIFY(!w->isVisible());
        });
        QCOMPARE(got, result);
        QVERIFY(m_messages.entries().isEmpty());
    }
};

CS_UI_TEST_MAIN(TestTtipomovForm)
#include "tst_ttipomovform.moc"
