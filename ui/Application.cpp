#include "Application.h"

#include "FieldLink.h"
#include "store/Messages.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace ui {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

namespace {

// Enter on a button that has the focus presses it, wherever it stands: in a
// dialog whose buttons are kept from being the default (so that Enter in a
// box does not confirm the window), in the main window, in a tool strip.
bool pressFocusedButton(QObject *receiver, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
        return false;
    auto *button = qobject_cast<QAbstractButton *>(receiver);
    if (!button || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button)))
        return false;
    if (!button->hasFocus() || !button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    return true;
}

} // namespace

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        if (pressFocusedButton(receiver, event))
            return true;
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportError(e);
    } catch (...) {
        store::MessageService::instance().error(QStringLiteral("Errore imprevisto"));
    }
    // The event counts as handled: nothing else acts on it.
    return true;
}

} // namespace ui
