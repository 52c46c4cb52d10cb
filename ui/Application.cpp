#include "Application.h"

#include "FieldLink.h"
#include "store/Messages.h"

namespace ui {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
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
