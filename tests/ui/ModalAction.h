#pragma once

#include <QString>
#include <functional>

class QWidget;
class QMessageBox;

// Acts on a modal window that the code under test is about to open, so a
// test can drive nested dialogs and message boxes without waiting: armed
// before the call that opens the window, it runs its action from inside
// that window's own event loop as soon as the window is up.

class ModalAction
{
public:
    using Action = std::function<void(QWidget *modal)>;

    // Runs `action` once on the next modal window that comes up (not the one
    // active when armed); with `className`, only on a window of that class.
    static void whenShown(Action action, const char *className = nullptr);
    // The same for a message box.
    static void whenMessageBox(std::function<void(QMessageBox *box)> action);
    // Clicks the button of `modal` with that object name or text; false when
    // there is none.
    static bool clickButton(QWidget *modal, const QString &nameOrText);

    // Actions armed and not yet run.
    static int pending();
    // Actions dropped because their window never came up while the event
    // loop kept running (their unexpected modal, if any, is closed so the
    // test cannot hang).
    static int abandoned();
};
