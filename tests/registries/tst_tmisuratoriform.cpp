/*
 * Drives the window over the `ms` table: a list page with a grid and an edit page, switched by the
 * buttons. Each case seeds models through the fixture, runs the window with a callback and then
 * reads the table back through a separate cursor. The cases cover the grid's columns, the required
 * boxes and the capitals on `OK`, and refusing Escape and the close box. `cleanup` fails if a
 * modal action is left over, the form's global reference is still set or any error was recorded.
 */
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "registries/TmisuratoriForm.h"
#include "ui/DbEdit.h"
#include "ui/DbGrid.h"
#include "ui/MessageBoxService.h"

#include <QPushButton>

using namespace store;
using namespace WindowDriver;

class TestTmisuratoriForm : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;

    int runWindow(const std::function<void(TmisuratoriForm *)> &action)
    {
        // Returns the window's result, so `closeGuard` can check that leaving through "chiudi"
        // accepts the dialog.
        return WindowDriver::runWindow<TmisuratoriForm>([] { return showTmisuratoriForm(); }, action);
    }

    void addModel(int id, const QString &brand, const QString &model, const QString &logo)
    {
        m_fx->addRow("ms", {{"Id_ms", id}, {"Marchio_ms", brand}, {"Denominazione_ms", model}, {"Logotipo_ms", logo}});
        // The shared cursor is refreshed so the window opened after this sees the new row.
        m_fx->dm().Tabms->refresh();
    }

    // The stored model `id` as "brand|model|logotype", or empty when absent.
    QString stored(int id)
    {
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("ms");
        c.open();
        // A missing id yields an empty string, so a refused new model compares equal to an empty
        // `expected`.
        if (!c.locate("Id_ms", id))
            return QString();
        return c.fieldByName("Marchio_ms")->asString() + "|" + c.fieldByName("Denominazione_ms")->asString() + "|"
            + c.fieldByName("Logotipo_ms")->asString();
    }

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
    }

    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        QCOMPARE(TmisuratoriFormRef, nullptr);
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    void opensOnTheListWithItsColumns()
    {
        addModel(1, "OLIVETTI", "NETTUN@ 7000", "OL");
        addModel(2, "RCH", "ONDA", "RC");
        runWindow([&](TmisuratoriForm *w) {
            QCOMPARE(w->windowTitle(), QString("Elenco misuratori"));
            QCOMPARE(page(w), QString("listPage"));
            auto *grid = child<ui::DbGrid>(w, "grid");
            QStringList titles;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                titles << grid->model()->headerData(c, Qt::Horizontal).toString();
            // The grid shows exactly these three columns in this order, and no id column.
            QCOMPARE(titles, (QStringList{"Marchio misuratore", "Denominazione misuratore", "Logotipo misuratore"}));
            QCOMPARE(grid->model()->rowCount(), 2);
            // Row 1, column 1 is the second model's name, so the rows come in the order they were
            // added.
            QCOMPARE(grid->model()->index(1, 1).data().toString(), QString("ONDA"));
            // Models are never deleted.
            QVERIFY(!w->findChild<QPushButton *>("eliminaButton"));
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
    }

    // "OK" on a new or changed model: all three boxes must show a text;
    // letters are stored as capitals.
    void confirm_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("logo");
        // For a wholly empty form the first box in order, `marchio`, is the one given the focus.
        QTest::addColumn<QString>("refusedAt"); // the box given the focus; empty: posted
        QTest::addColumn<QString>("expected");  // the stored row
        QTest::newRow("new, complete") << true << "epson" << "fp-81 ii" << "ep" << "" << "EPSON|FP-81 II|EP";
        QTest::newRow("new, no brand") << true << "" << "FP-81" << "EP" << "marchio" << "";
        QTest::newRow("new, no model name") << true << "EPSON" << "" << "EP" << "denominazione" << "";
        QTest::newRow("new, no logotype") << true << "EPSON" << "FP-81" << "" << "logotipo" << "";
        QTest::newRow("new, nothing") << true << "" << "" << "" << "marchio" << "";
        QTest::newRow("changed, complete") << false << "RCH" << "ONDA ECR" << "rc" << "" << "RCH|ONDA ECR|RC";
        // A refused change leaves the stored row as it was before the edit.
        QTest::newRow("changed, logotype emptied") << false << "RCH" << "ONDA" << "" << "logotipo"
                                                   << "OLIVETTI|NETTUN@ 7000|OL";
    }

    void confirm()
    {
        QFETCH(bool, isNew);
        QFETCH(QString, brand);
        QFETCH(QString, model);
        QFETCH(QString, logo);
        QFETCH(QString, refusedAt);
        QFETCH(QString, expected);
        addModel(1, "OLIVETTI", "NETTUN@ 7000", "OL");
        // The seeded model has id 1, so a new one is expected to get id 2.
        const int id = isNew ? 2 : 1;
        runWindow([&](TmisuratoriForm *w) {
            click(w, isNew ? "nuovoButton" : "modificaButton");
            QCOMPARE(page(w), QString("editPage"));
            // Both `nuovo` and `modifica` must put the focus on the first box.
            QCOMPARE(w->focusWidget(), child<QWidget>(w, "marchio"));
            type(w, "marchio", brand);
            type(w, "denominazione", model);
            type(w, "logotipo", logo);
            // Cleared just before `OK`, so only the messages caused by `OK` are compared.
            m_messages.clear();
            click(w, "okButton");
            if (refusedAt.isEmpty()) {
                QCOMPARE(m_messages.texts(), QStringList());
                QCOMPARE(page(w), QString("listPage"));
            } else {
                QCOMPARE(m_messages.texts(), QStringList{kRequired});
                // The refusal is only information, so no error reaches the check in `cleanup`.
                QCOMPARE(m_messages.entries().first().kind, QString("information"));
                // The typing stays, with the focus on the empty box.
                QCOMPARE(page(w), QString("editPage"));
                QVERIFY(m_fx->dm().Tabms->isEditing());
                QCOMPARE(w->focusWidget(), child<QWidget>(w, qPrintable(refusedAt)));
                // The logotype box already shows capitals before anything is posted.
                QCOMPARE(child<ui::DbEdit>(w, "logotipo")->text(), logo.toUpper());
                click(w, "annullaButton");
            }
            click(w, "chiudiButton");
        });
        QVERIFY(!m_fx->dm().Tabms->isEditing());
        QCOMPARE(stored(id), expected);
        // Worked count: two rows only for an accepted new model; every other case leaves the
        // single seeded one.
        QCOMPARE(m_fx->storedCount("ms"), isNew && refusedAt.isEmpty() ? 2 : 1);
    }

    // Only "chiudi" closes: Escape and the close box are refused with the
    // page's words, and the insert under way is kept.
    void closeGuard_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<QString>("message");
        QTest::newRow("list, close box") << "listPage" << false << kOnOther;
        QTest::newRow("list, Escape") << "listPage" << true << kOnOther;
        // With a model being typed the window asks first; "Annulla" (the
        // answer of the recorder by default) keeps it there.
        QTest::newRow("edit, close box") << "editPage" << false << QString("Salvare le modifiche?");
        // On the edit page the question asked replaces the list page's refusal message.
        QTest::newRow("edit, Escape") << "editPage" << true << QString("Salvare le modifiche?");
    }

    void closeGuard()
    {
        QFETCH(QString, pageName);
        QFETCH(bool, byEscape);
        QFETCH(QString, message);
        addModel(1, "OLIVETTI", "NETTUN@ 7000", "OL");
        const int result = runWindow([&](TmisuratoriForm *w) {
            if (pageName == "editPage") {
                click(w, "nuovoButton");
                typePending(w, "marchio", "CUSTOM");
            }
            m_messages.clear();
            // Fails the case if the close attempt was not refused.
            QVERIFY(closeRefused(w, byEscape));
            QCOMPARE(page(w), pageName);
            QCOMPARE(m_messages.texts(), QStringList{message});
            if (pageName == "editPage") {
                // The refusal must not cancel the insert: the cursor is still inserting and the
                // typed text is still there.
                QCOMPARE(m_fx->dm().Tabms->state(), Cursor::State::Insert);
                QCOMPARE(child<ui::DbEdit>(w, "marchio")->text(), QString("CUSTOM"));
                click(w, "annullaButton");
            }
            click(w, "chiudiButton");
        });
        // Leaving through "chiudi" yields `Accepted` even after a refused close.
        QCOMPARE(result, int(QDialog::Accepted));
        // The recorder still holds only the refusal message, so cancelling and "chiudi" added
        // none.
        QCOMPARE(m_messages.texts(), QStringList{message});
        QCOMPARE(m_fx->storedCount("ms"), 1);
    }
};

CS_UI_TEST_MAIN(TestTmisuratoriForm)
#include "tst_tmisuratoriform.moc"
