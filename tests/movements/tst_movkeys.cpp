#include "MovementFixture.h"
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "movements/MovListPage.h"
#include "movements/TMOVForm.h"
#include "ui/DbGrid.h"
#include "ui/MessageBoxService.h"

#include <QLineEdit>
#include <QMessageBox>

using namespace store;
using namespace WindowDriver;

// The movement register at the keyboard: F8 and F9 as the captions of its
// buttons promise, the question before an entry with changes is given up,
// and the focus back in the box whose check refused.

namespace {
const QDate kToday(2006, 3, 14);

// Records like the tests' recorder, but shows each information in a real
// message box (closed at once with its OK) so that the window loses and
// takes back the focus as it does for the user.
class BoxedMessages : public RecordingMessages
{
public:
    void information(const QString &text) override
    {
        RecordingMessages::information(text);
        ModalAction::whenMessageBox([](QMessageBox *box) { ModalAction::clickButton(box, "okButton"); });
        ui::MessageBoxService().information(text);
    }
};
} // namespace

class TestMovKeys : public QObject
{
    Q_OBJECT

    BoxedMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<MovementFixture> m_fx;
    QString m_lastFilter;

    void run(TMOVForm::Mode mode, const std::function<void(TMOVForm *)> &action)
    {
        WindowDriver::runWindow<TMOVForm>([mode] { return showTMOVForm(nullptr, {mode}); }, [&](TMOVForm *w) {
            action(w);
            if (w->isVisible()) {
                const QString shown = page(w);
                if (shown == QLatin1String("entryPage"))
                    w->annulla();
                if (shown == QLatin1String("verificationPage"))
                    w->annullaAe();
                w->chiudi();
            }
        });
    }

    static void press(Qt::Key key)
    {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, key);
    }

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<MovementFixture>();
        TMOVForm::today = [] { return kToday; };
        m_lastFilter.clear();
        TMOVForm::lastFilterText = &m_lastFilter;
    }
    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
        TMOVForm::lastFilterText = nullptr;
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
    }

    // F8 starts a new movement of the page's kind, F9 edits the current
    // one, from whatever has the focus in the list page.
    void functionKeys_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("kind");
        for (const char *mode : {"general", "repairs"}) {
            QTest::addRow("%s F8", mode) << mode << int(Qt::Key_F8)
                                         << (QByteArray(mode) == "repairs" ? int(MovementFixture::kRiparazione) : 0);
            QTest::addRow("%s F9", mode) << mode << int(Qt::Key_F9) << int(MovementFixture::kRiparazione);
        }
    }
    void functionKeys()
    {
        QFETCH(QString, mode);
        QFETCH(int, key);
        QFETCH(int, kind);
        m_fx->addMovement(7, MovementFixture::kRiparazione, kToday, {{"ID_ESERCIZIO", MovementFixture::kAlfa}});
        m_fx->refreshAll();
        QString shown;
        bool inserting = false, editing = false;
        int id = -1, kindId = -1;
        bool repairs = true;
        run(mode == QLatin1String("repairs") ? TMOVForm::Mode::Repairs : TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            QVERIFY(activate(w));
            w->modePage()->grid()->setFocus();
            QTest::keyClick(w->modePage()->grid(), Qt::Key(key));
            shown = page(w);
            Cursor *mov = m_fx->dm().Tabmov;
            inserting = mov->state() == Cursor::State::Insert;
            editing = mov->state() == Cursor::State::Edit;
            id = mov->fieldByName("Id")->asInteger();
            kindId = mov->fieldByName("Id_tipomov")->isNull() ? 0 : mov->fieldByName("Id_tipomov")->asInteger();
            // On the entry page the keys start nothing else.
            press(Qt::Key_F8);
            press(Qt::Key_F9);
            QCOMPARE(page(w), QStringLiteral("entryPage"));
            QCOMPARE(mov->fieldByName("Id")->asInteger(), id);
        });
        Q_UNUSED(repairs);
        QCOMPARE(shown, QStringLiteral("entryPage"));
        if (key == Qt::Key_F8) {
            QVERIFY(inserting);
            QVERIFY(id != 7);
        } else {
            QVERIFY(editing);
            QCOMPARE(id, 7);
        }
        QCOMPARE(kindId, kind);
    }

    // F9 on an empty list says there is nothing to edit.
    void f9OnAnEmptyList()
    {
        QString shown;
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            QVERIFY(activate(w));
            w->modePage()->grid()->setFocus();
            QTest::keyClick(w->modePage()->grid(), Qt::Key_F9);
            shown = page(w);
        });
        QCOMPARE(shown, QStringLiteral("generalPage"));
        QCOMPARE(m_messages.textsOf("information"), QStringList{QStringLiteral("nulla da modificare")});
    }

    // Escape on the entry page with a note typed asks first.
    void escapeAsksOnTheEntryPage_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("pageAfter");
        QTest::addColumn<QString>("stored");
        QTest::newRow("annulla") << int(MessageService::Answer::Cancel) << "entryPage" << "";
        QTest::newRow("no") << int(MessageService::Answer::No) << "generalPage" << "";
        QTest::newRow("si") << int(MessageService::Answer::Yes) << "generalPage" << "CHIAMARE PRIMA";
    }
    void escapeAsksOnTheEntryPage()
    {
        QFETCH(int, answer);
        QFETCH(QString, pageAfter);
        QFETCH(QString, stored);
        m_fx->addMovement(7, MovementFixture::kRiparazione, kToday, {{"ID_ESERCIZIO", MovementFixture::kAlfa}});
        m_fx->refreshAll();
        QString shown, typed;
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            QVERIFY(activate(w));
            QTest::keyClick(w->modePage()->grid(), Qt::Key_F9);
            auto *note = w->findChild<QLineEdit *>("nota1");
            note->setFocus();
            QTest::keyClicks(note, QStringLiteral("CHIAMARE PRIMA"));
            m_messages.answer(MessageService::Answer(answer));
            QTest::keyClick(note, Qt::Key_Escape);
            shown = page(w);
            typed = note->text();
        });
        QCOMPARE(m_messages.textsOf("question"), QStringList{QStringLiteral("Salvare le modifiche?")});
        QCOMPARE(m_messages.textsOf("information"), QStringList());
        QCOMPARE(shown, pageAfter);
        if (pageAfter == QLatin1String("entryPage"))
            QCOMPARE(typed, QStringLiteral("CHIAMARE PRIMA"));
        QCOMPARE(m_fx->stored("MOV", "Id", 7, "Nota1").toString(), stored);
    }

    // After "Errore P. Iva" on the verification page the focus is back in
    // P.iva, also when the box was left with Tab and a real message box
    // took the focus meanwhile: the corrected number goes there.
    void focusBackAfterAWrongVatNumber()
    {
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday,
                          {{"ID_ESERCIZIO", MovementFixture::kAlfa}, {"ID_TECNICO", MovementFixture::kRossi}});
        m_fx->refreshAll();
        QString focus, piva, comune;
        run(TMOVForm::Mode::WholeRegister, [&](TMOVForm *w) {
            QVERIFY(activate(w));
            QVERIFY(m_fx->dm().Tabmov->locate("Id", 1));
            click(w->modePage(), "nuovoAeButton");
            QCOMPARE(page(w), QStringLiteral("verificationPage"));
            QVERIFY(activate(w));
            auto *box = w->findChild<QLineEdit *>("pivaAe");
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, QStringLiteral("12345678901"));
            QTest::keyClick(box, Qt::Key_Tab);
            QCoreApplication::processEvents();
            QVERIFY(activate(w));
            QCoreApplication::processEvents();
            focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            comune = w->findChild<QLineEdit *>("comuneAe")->text();
        });
        QVERIFY(m_messages.textsOf("information").contains(QStringLiteral("Errore P. Iva")));
        QCOMPARE(focus, QStringLiteral("pivaAe"));
    }
};

CS_UI_TEST_MAIN(TestMovKeys)
#include "tst_movkeys.moc"
