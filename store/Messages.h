#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The one way the program speaks to the user: information, warnings,
// errors and Yes/No questions, and putting the focus back on an editor of
// an open window. The windows install message boxes; tests install a
// recorder that also answers the questions. The record rules use it
// without knowing about widgets.

namespace store {

class MessageService
{
public:
    virtual ~MessageService() = default;
    virtual void information(const QString &text) = 0;
    virtual void warning(const QString &text) = 0;
    virtual void error(const QString &text) = 0;
    virtual bool question(const QString &text) = 0; // Yes/No, true for Yes
    // A Yes/No question whose Yes destroys data (a delete, emptying the
    // archives, an import over them): No is the answer Enter gives.
    virtual bool destructiveQuestion(const QString &text) { return question(text); }
    // A question with a third way out ("Sì", "No", "Annulla"): leaving a
    // page whose changes are not saved. Cancel stays where the user was.
    enum class Answer { Yes, No, Cancel };
    virtual Answer questionWithCancel(const QString &text) { return question(text) ? Answer::Yes : Answer::No; }
    // Focus the editor bound to `fieldName` in the open window of the given
    // class (e.g. "TesercizioForm"); nothing happens when it is not open.
    virtual void focusEditor(const QString &windowClass, const QString &fieldName) = 0;
    // Locks the editor bound to `fieldName` in the open window of the given
    // class (silver background, read-only) or opens it again (white,
    // editable); nothing happens when the window is not open. Services that
    // drive no windows keep this default.
    virtual void setEditorLocked(const QString &windowClass, const QString &fieldName, bool locked)
    {
        Q_UNUSED(windowClass);
        Q_UNUSED(fieldName);
        Q_UNUSED(locked);
    }

    // The service in force; a silent one until a program or test sets it.
    static MessageService &instance();
    static void setInstance(MessageService *service);
};

// Installs a service for the lifetime of the guard, then puts back the one
// that was in force.
class ScopedMessageService
{
public:
    explicit ScopedMessageService(MessageService *service);
    ~ScopedMessageService();

private:
    MessageService *m_previous;
};

} // namespace store
