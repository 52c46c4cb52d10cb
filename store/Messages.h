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

// Keeps every message and focus request; answers questions from a queue
// (No when the queue is empty).
class RecordingMessages : public MessageService
{
public:
    struct Entry
    {
        QString kind; // "information", "warning", "error", "question", "focus", "lock", "open"
        QString text;
    };

    void information(const QString &text) override { m_entries.append({QStringLiteral("information"), text}); }
    void warning(const QString &text) override { m_entries.append({QStringLiteral("warning"), text}); }
    void error(const QString &text) override { m_entries.append({QStringLiteral("error"), text}); }
    bool question(const QString &text) override
    {
        m_entries.append({QStringLiteral("question"), text});
        return m_answers.isEmpty() ? false : m_answers.takeFirst();
    }
    void focusEditor(const QString &windowClass, const QString &fieldName) override
    {
        m_entries.append({QStringLiteral("focus"), windowClass + QLatin1Char('.') + fieldName});
    }

    void setEditorLocked(const QString &windowClass, const QString &fieldName, bool locked) override
    {
        m_entries.append({locked ? QStringLiteral("lock") : QStringLiteral("open"),
                          windowClass + QLatin1Char('.') + fieldName});
    }

    void answer(bool yes) { m_answers.append(yes); }
    const QList<Entry> &entries() const { return m_entries; }
    QStringList texts() const
    {
        QStringList out;
        for (const Entry &e : m_entries)
            out << e.text;
        return out;
    }
    void clear() { m_entries.clear(); }

private:
    QList<Entry> m_entries;
    QList<bool> m_answers;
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
