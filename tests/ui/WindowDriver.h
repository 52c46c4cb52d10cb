#pragma once

#include "ModalAction.h"

#include "ui/DbComboBox.h"
#include "ui/DbEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <functional>

// Drives a window as a user would, finding its widgets by object name: the
// helpers every window test shares, so that each suite says only what it
// checks.

namespace WindowDriver {

// The words every register window uses for a refused confirm and for its
// close guard.
inline const QString kRequired = QStringLiteral("Per confermare è necessario inserire tutti i valori nei campi");
inline const QString kOnEdit = QStringLiteral("Terminare la fase di inserimento con i tasti di conferma");
inline const QString kOnOther = QStringLiteral("Per uscire dalla finestra usare i tasti opportuni");

// The child of `window` with that object name; a warning names a missing one
// (the caller's comparison then fails on the null pointer).
template<class T>
T *child(QWidget *window, const char *name)
{
    T *w = window->findChild<T *>(QLatin1String(name));
    if (!w)
        qWarning("no widget %s", name);
    return w;
}

// The object name of the page the window's "pages" stack shows.
inline QString page(QWidget *window)
{
    auto *pages = child<QStackedWidget>(window, "pages");
    return pages && pages->currentWidget() ? pages->currentWidget()->objectName() : QString();
}

inline void click(QWidget *window, const char *button)
{
    QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
}

// Replaces what a box shows by typing, as a user would, and writes it as
// leaving the box would.
inline void type(QWidget *window, const char *box, const QString &text)
{
    auto *edit = child<ui::DbEdit>(window, box);
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
    edit->commit();
}

// Types into a box without leaving it: the typing is still pending.
inline void typePending(QWidget *window, const char *box, const QString &text)
{
    auto *edit = child<ui::DbEdit>(window, box);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Chooses the item of a coded drop-down that stores `code`, with the arrow
// keys as a user would (each step writes, as a user's would); false when
// the box offers no such code.
inline bool chooseCode(QWidget *window, const char *box, const QString &code)
{
    auto *combo = child<ui::DbComboBox>(window, box);
    const int target = combo ? combo->findData(code) : -1;
    if (target < 0)
        return false;
    combo->setFocus();
    for (int guard = combo->count() + 1; combo->currentIndex() != target && guard > 0; --guard)
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    return combo->currentIndex() == target;
}

// Makes the window the active one, for keys that go where the focus is.
inline bool activate(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Tries to close the window with Escape or its close box, as a user would;
// true when the window refused and is still showing.
inline bool closeRefused(QWidget *window, bool byEscape)
{
    if (byEscape)
        QTest::keyClick(window, Qt::Key_Escape);
    else if (window->close())
        return false;
    return window->isVisible();
}

// A key pressed wherever the focus is in the application.
inline void pressKey(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

// Runs a modal window opened by `show` (e.g. showTesercizioForm); `action`
// drives it from inside its event loop and must close it. Returns the modal
// result.
template<class Window>
int runWindow(const std::function<int()> &show, const std::function<void(Window *)> &action)
{
    bool ran = false;
    ModalAction::whenShown([&](QWidget *modal) {
        ran = true;
        action(qobject_cast<Window *>(modal));
    });
    const int result = show();
    if (!ran)
        qWarning("the window never came up");
    return result;
}

} // namespace WindowDriver
