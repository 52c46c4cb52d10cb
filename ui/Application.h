#pragma once

#include <QApplication>

// The program's application object: an error of the table store (or any
// other exception) that escapes an event handler is shown in the standard
// error box, and the program goes on with the cursor as the error left it.
// Enter on a push or tool button that has the focus presses it, in every
// window.

namespace ui {

class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace ui
