#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "contracts/TELENCO_CONTRATTIFORM.h"
#include "documents/TextListForm.h"
#include "documents/Ttipo_pagForm.h"
#include "documents/Ttipodocform.h"
#include "registries/Openers.h"
#include "registries/OpenersArticoli.h"
#include "registries/TSELtipoartForm.h"
#include "registries/TarticoliForm.h"
#include "registries/TesercizioForm.h"
#include "registries/TimpostazioniForm.h"
#include "registries/Tsoggettoform.h"
#include "registries/TtecnicoForm.h"
#include "registries/Ttipo_tecnicoForm.h"
#include "store/Cursor.h"
#include "store/Tdm.h"
#include "ui/DbComboBox.h"
#include "ui/DbEdit.h"
#include "ui/DbLookupCombo.h"
#include "ui/MessageBoxService.h"
#include "ui/RegisterWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

using namespace store;
using namespace WindowDriver;

// What every register window shares at the keyboard: the Tab walk of its
// edit page, the question before its changes are given up, Enter on a
// button, the focus after a refused check; and the technician's derived
// boxes while a new one is typed.

namespace {

using Opener = int (*)(QWidget *);

int openDiciture(QWidget *parent)
{
    return showTdiciture_tipicheform(parent);
}

struct WindowCase
{
    const char *name;
    Opener open;
    bool guardedOnList; // refuses to close from its list page but by its button
};

const WindowCase kWindows[] = {
    {"TesercizioForm", showTesercizioForm, true},
    {"TtecnicoForm", showTtecnicoForm, true},
    {"Tsoggettoform", showTsoggettoform, true},
    {"TmisuratoriForm", showTmisuratoriForm, true},
    {"TcomuniForm", showTcomuniForm, false},
    {"TfornitoriForm", showTfornitoriForm, true},
    {"TtipicontrattiForm", showTtipicontrattiForm, false},
    {"TarticoliForm", showTarticoliForm, false},
    {"TELENCO_CONTRATTIFORM", showTELENCO_CONTRATTIFORM, false},
    {"Ttipo_pagForm", showTtipo_pagForm, true},
    {"Ttipodocform", showTtipodocform, true},
    {"TextListForm", openDiciture, true},
};

const WindowCase *windowCase(const QString &name)
{
    for (const WindowCase &c : kWindows)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// The recorder of the tests, which also puts the focus where a rule asks,
// as the program's message service does, so that the focus a user ends in
// can be checked.
class FocusingMessages : public RecordingMessages
{
public:
    void focusEditor(const QString &windowClass, const QString &fieldName) override
    {
        RecordingMessages::focusEditor(windowClass, fieldName);
        ui::MessageBoxService().focusEditor(windowClass, fieldName);
    }
};

QString describe(const QWidget *w)
{
    if (!w)
        return QStringLiteral("(none)");
    const QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    return QStringLiteral("%1@%2,%3").arg(w->objectName()).arg(r.x()).arg(r.y());
}

QRect placeOf(const QWidget *w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

bool isReadOnlyBox(const QWidget *w)
{
    if (auto *line = qobject_cast<const QLineEdit *>(w))
        return line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(w))
        return text->isReadOnly();
    return !w->isEnabled();
}

// Whether a user fills this box of the page: shown, enabled, not read-only.
bool isTypingBox(const QWidget *w)
{
    if (!w->isVisibleTo(w->window()) || !w->isEnabled())
        return false;
    if (auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly() && (qobject_cast<const ui::DbEdit *>(w) != nullptr);
    return qobject_cast<const ui::DbComboBox *>(w) || qobject_cast<const ui::DbLookupCombo *>(w);
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

    FocusingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;

    // The stops Tab meets inside `page`, from the box with the focus, once
    // round.
    static QList<QWidget *> tabWalk(QWidget *page)
    {
        QList<QWidget *> stops;
        QWidget *start = QApplication::focusWidget();
        if (!start)
            return stops;
        QWidget *at = start;
        for (int step = 0; step < 200; ++step) {
            if (page->isAncestorOf(at) && !stops.contains(at))
                stops.append(at);
            QTest::keyClick(at, Qt::Key_Tab);
            QWidget *next = QApplication::focusWidget();
            if (!next || next == start || (stops.contains(next) && page->isAncestorOf(next)))
                break;
            at = next;
        }
        return stops;
    }

    // Opens a register window by its opener and runs `action` on it; the
    // window is closed afterwards whatever the action left.
    void run(const WindowCase &c, const std::function<void(ui::RegisterWindow *)> &action)
    {
        WindowDriver::runWindow<ui::RegisterWindow>([&] { return c.open(nullptr); },
                                                    [&](ui::RegisterWindow *w) {
                                                        QVERIFY2(w, c.name);
                                                        action(w);
                                                        if (w->isVisible()) {
                                                            if (w->isEditPageShowing())
                                                                w->cancelRecord();
                                                            w->closeWindow();
                                                        }
                                                    });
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
    }

    // Tab walks an edit page as it is read: down a column, along a row, to
    // the top of the next column on the right; never back up or to the
    // left. Grey read-only boxes are passed by, and every box a user fills
    // is met.
    void tabFollowsTheScreen_data()
    {
        QTest::addColumn<QString>("window");
        for (const WindowCase &c : kWindows)
            QTest::newRow(c.name) << QString::fromLatin1(c.name);
    }
    void tabFollowsTheScreen()
    {
        QFETCH(QString, window);
        const WindowCase *c = windowCase(window);
        // Judged while the window is up: its widgets go with it.
        QStringList problems;
        QString walk;
        run(*c, [&](ui::RegisterWindow *w) {
            QVERIFY(activate(w));
            w->editRecord();
            QVERIFY(w->isEditPageShowing());
            QWidget *page = w->editPage();
            QWidget *first = QApplication::focusWidget();
            QVERIFY2(first && page->isAncestorOf(first), qPrintable(describe(first)));
            QList<QWidget *> typing;
            for (QWidget *box : page->findChildren<QWidget *>())
                if (isTypingBox(box))
                    typing.append(box);
            const QList<QWidget *> stops = tabWalk(page);
            QStringList names;
            for (QWidget *s : stops)
                names << describe(s);
            walk = names.join(QStringLiteral(" > "));
            for (QWidget *s : stops)
                if (isReadOnlyBox(s))
                    problems << QStringLiteral("read-only stop ") + describe(s);
            for (QWidget *box : std::as_const(typing))
                if (!stops.contains(box))
                    problems << QStringLiteral("never reached ") + describe(box);
            // Round the page once in reading order: the only step back is
            // the one from the last stop to the first.
            QStringList backSteps;
            for (int i = 0; i < stops.size() && stops.size() > 1; ++i) {
                QWidget *from = stops[i], *to = stops[(i + 1) % stops.size()];
                const QRect a = placeOf(from), b = placeOf(to);
                const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
                const bool below = b.top() >= a.bottom() - 2;
                const bool nextColumn = b.left() >= a.center().x();
                if (!(sameRow ? b.left() > a.left() : (below || nextColumn)))
                    backSteps << QStringLiteral("%1 then %2 goes back").arg(describe(from), describe(to));
            }
            if (backSteps.size() > 1)
                problems << backSteps;
        });
        QVERIFY2(!walk.isEmpty(), "no Tab stop");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; ")) + QStringLiteral(" -- walk: ") + walk));
    }

    // Escape on an edit page with changes asks "Salvare le modifiche?"
    // first: "Annulla" stays with the typing, "No" gives the row up (the
    // window then closes when it may be closed from its list), "Sì" runs the
    // window's own OK.
    void escapeAsksFirst_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("answer");
        for (const WindowCase &c : kWindows) {
            QTest::addRow("%s annulla", c.name) << QString::fromLatin1(c.name) << int(MessageService::Answer::Cancel);
            QTest::addRow("%s no", c.name) << QString::fromLatin1(c.name) << int(MessageService::Answer::No);
        }
    }
    void escapeAsksFirst()
    {
        QFETCH(QString, window);
        QFETCH(int, answer);
        const WindowCase *c = windowCase(window);
        const auto said = MessageService::Answer(answer);
        bool stayedOnEdit = false, closed = false, typingKept = false, rowPending = true;
        Cursor *cursor = nullptr;
        int rowsBefore = -1;
        run(*c, [&](ui::RegisterWindow *w) {
            QVERIFY(activate(w));
            cursor = w->registerCursor();
            rowsBefore = cursor->recordCount();
            w->editRecord();
            QVERIFY(w->isEditPageShowing());
            // The first box a user types in (the first editor may be a list).
            QLineEdit *line = nullptr;
            for (ui::DbEdit *box : w->editPage()->findChildren<ui::DbEdit *>())
                if (!line && isTypingBox(box) && !box->inherits("ui::DbDateEdit") && !box->inherits("ui::DbTimeEdit"))
                    line = box;
            QVERIFY(line);
            line->setFocus();
            // A digit: a text, a code or an amount takes it.
            QTest::keyClicks(line, QStringLiteral("7"));
            m_messages.answer(said);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            closed = !w->isVisible();
            stayedOnEdit = !closed && w->isEditPageShowing();
            typingKept = line->text().contains(QStringLiteral("7"));
            rowPending = cursor->isEditing();
        });
        QCOMPARE(m_messages.textsOf("question"), QStringList{QStringLiteral("Salvare le modifiche?")});
        // No refusal repeated after an answer.
        QCOMPARE(m_messages.textsOf("information"), QStringList());
        if (said == MessageService::Answer::Cancel) {
            QVERIFY(stayedOnEdit);
            QVERIFY(typingKept);
            return;
        }
        QVERIFY(!stayedOnEdit);
        QVERIFY(!rowPending);
        QCOMPARE(closed, !c->guardedOnList);
        QCOMPARE(m_fx->dm().Tabcomuni->isEditing(), false);
        Q_UNUSED(rowsBefore);
    }

    // Nothing typed: nothing to ask. A guarded window says its words, an
    // unguarded one closes and drops the empty row.
    void escapeWithoutChangesDoesNotAsk_data()
    {
        QTest::addColumn<QString>("window");
        for (const WindowCase &c : kWindows)
            QTest::newRow(c.name) << QString::fromLatin1(c.name);
    }
    void escapeWithoutChangesDoesNotAsk()
    {
        QFETCH(QString, window);
        const WindowCase *c = windowCase(window);
        bool closed = false;
        run(*c, [&](ui::RegisterWindow *w) {
            QVERIFY(activate(w));
            w->editRecord();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            closed = !w->isVisible();
        });
        QCOMPARE(m_messages.textsOf("question"), QStringList());
        QCOMPARE(closed, m_messages.textsOf("information").isEmpty());
    }

    // "Sì" saves through "OK": a municipality has no checks and is stored,
    // and the window, free to close, closes.
    void escapeYesSaves()
    {
        const int before = m_fx->dm().Tabcomuni->recordCount();
        bool closed = false;
        run(*windowCase("TcomuniForm"), [&](ui::RegisterWindow *w) {
            QVERIFY(activate(w));
            w->newRecord();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("BORGO NUOVO"));
            m_messages.answer(MessageService::Answer::Yes);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            closed = !w->isVisible();
        });
        QVERIFY(closed);
        QCOMPARE(m_fx->dm().Tabcomuni->recordCount(), before + 1);
        QVERIFY(m_fx->dm().Tabcomuni->locate("COMUNE", "BORGO NUOVO"));
    }

    // "Sì" whose check refuses: the message, and the edit page stays with
    // the typing and the focus on the box named.
    void escapeYesRefusedStays()
    {
        bool onEdit = false;
        QString focus, text;
        run(*windowCase("TesercizioForm"), [&](ui::RegisterWindow *w) {
            QVERIFY(activate(w));
            w->newRecord();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("GAMMA SRL"));
            m_messages.answer(MessageService::Answer::Yes);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QCoreApplication::processEvents();
            onEdit = w->isVisible() && w->isEditPageShowing();
            focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            text = w->findChild<QLineEdit *>("ragioneSociale")->text();
        });
        QVERIFY(onEdit);
        QCOMPARE(text, QStringLiteral("GAMMA SRL"));
        QVERIFY(!m_messages.textsOf("information").isEmpty());
        QCOMPARE(focus, QStringLiteral("piva"));
        QCOMPARE(m_fx->dm().Tabesercizio->recordCount(), 0);
    }

    // After "Errore P. Iva" the user is back in the P.iva box, whether the
    // box was left with Enter or with Tab: the corrected number goes there.
    void focusBackAfterARefusedVatNumber_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("enter") << int(Qt::Key_Return);
        QTest::newRow("tab") << int(Qt::Key_Tab);
    }
    void focusBackAfterARefusedVatNumber()
    {
        QFETCH(int, key);
        QString focus;
        run(*windowCase("TesercizioForm"), [&](ui::RegisterWindow *w) {
            QVERIFY(activate(w));
            w->newRecord();
            auto *piva = w->findChild<QLineEdit *>("piva");
            piva->setFocus();
            QTest::keyClicks(piva, QStringLiteral("12345678901"));
            QTest::keyClick(piva, Qt::Key(key));
            QCoreApplication::processEvents();
            focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("9"));
        });
        QVERIFY(m_messages.textsOf("warning").contains(QStringLiteral("Errore P. Iva")));
        QCOMPARE(focus, QStringLiteral("piva"));
    }

    // Enter on a button that has the focus presses it, on the list page as
    // on the edit page.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("pageAfter");
        QTest::newRow("nuovo") << "TmisuratoriForm" << "nuovoButton" << "editPage";
        QTest::newRow("annulla") << "TmisuratoriForm" << "annullaButton" << "listPage";
        QTest::newRow("ok") << "TcomuniForm" << "okButton" << "listPage";
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, window);
        QFETCH(QString, button);
        QFETCH(QString, pageAfter);
        QString shown;
        run(*windowCase(window), [&](ui::RegisterWindow *w) {
            QVERIFY(activate(w));
            if (button != QLatin1String("nuovoButton"))
                w->newRecord();
            auto *b = w->findChild<QPushButton *>(button);
            QVERIFY(b);
            b->setFocus(Qt::TabFocusReason);
            QCOMPARE(QApplication::focusWidget(), b);
            QTest::keyClick(b, Qt::Key_Return);
            shown = page(w);
        });
        QCOMPARE(shown, pageAfter);
    }

    // The settings window keeps its buttons from being the default (Enter
    // in the rate box must not confirm): Enter on the focused button still
    // presses it.
    void enterPressesAButtonThatIsNotTheDefault()
    {
        Cursor *settings = m_fx->dm().Tabimpostazioni;
        if (!settings->isEmpty())
            settings->first();
        settings->edit();
        const int result = WindowDriver::runWindow<TimpostazioniForm>([] { return showTimpostazioniForm(); },
                                                                      [&](TimpostazioniForm *w) {
                                                                          QVERIFY(activate(w));
                                                                          auto *b = w->findChild<QPushButton *>("annullaButton");
                                                                          b->setFocus(Qt::TabFocusReason);
                                                                          QTest::keyClick(b, Qt::Key_Return);
                                                                          if (w->isVisible())
                                                                              w->done(QDialog::Accepted);
                                                                      });
        if (settings->isEditing())
            settings->cancel();
        QCOMPARE(result, int(QDialog::Rejected));
    }

    // The new technician's tax code and birth province show as soon as the
    // data they come from are typed, as they do when a technician is edited.
    void newTechnicianShowsTheDerivedBoxes_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::newRow("new") << true;
        QTest::newRow("edited") << false;
    }
    void newTechnicianShowsTheDerivedBoxes()
    {
        QFETCH(bool, isNew);
        if (!isNew)
            m_fx->addRow("tecnici", {{"Id_tecnico", 1}, {"Cognome", "BIANCHI"}, {"Nome", "LUCA"}, {"Vf_sn", false}});
        m_fx->dm().Tabtecnico->refresh();
        QString cf, prov;
        run(*windowCase("TtecnicoForm"), [&](ui::RegisterWindow *w) {
            QVERIFY(activate(w));
            if (isNew) {
                ModalAction::whenShown([](QWidget *kind) { ModalAction::clickButton(kind, "okButton"); },
                                       "Ttipo_tecnicoForm");
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
            } else {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
            }
            QVERIFY(w->isEditPageShowing());
            QVERIFY(activate(w));
            QCOMPARE(w->focusWidget(), w->findChild<QWidget *>("cognome"));
            // Another window is the active one (as while a message box was
            // closing): the focus moves inside the window without telling
            // the boxes, so only the keys can write them.
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            // As a user types it: each box, then Tab to the next.
            for (const QString &text : {QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("ROMA"),
                                        QStringLiteral("M"), QStringLiteral("01011980")}) {
                QWidget *box = w->focusWidget();
                if (auto *line = qobject_cast<QLineEdit *>(box))
                    line->selectAll();
                QTest::keyClicks(box, text);
                QTest::keyClick(box, Qt::Key_Tab);
            }
            cf = w->findChild<QLineEdit *>("cf")->text();
            prov = w->findChild<QLineEdit *>("provNascita")->text();
        });
        QCOMPARE(prov, QStringLiteral("RM"));
        QCOMPARE(cf, QStringLiteral("RSSMRA80A01H501U"));
    }
};

CS_UI_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
