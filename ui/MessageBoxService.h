#pragma once

#include "store/Messages.h"

class QWidget;

// The program's message service: real modal message boxes in Italian, and
// the focus put back on the editor of a field in an open window.

namespace ui {

class MessageBoxService : public store::MessageService
{
public:
    void information(const QString &text) override;
    void warning(const QString &text) override;
    void error(const QString &text) override;
    // "Sì" and "No" buttons; anything but "Sì" (Escape, closing) is No.
    // Enter answers "Sì"; S and N answer from the keyboard too.
    bool question(const QString &text) override;
    // The same box with "No" as the answer Enter gives.
    bool destructiveQuestion(const QString &text) override;
    // "Sì", "No" and "Annulla"; Enter answers "Sì", Escape and closing the
    // box "Annulla"; S, N and A answer from the keyboard too.
    Answer questionWithCancel(const QString &text) override;
    void focusEditor(const QString &windowClass, const QString &fieldName) override;

private:
    static QWidget *parentWindow();
    static bool ask(const QString &text, bool yesByDefault);
};

} // namespace ui
