#pragma once

#include "store/Messages.h"

#include <QList>
#include <QString>
#include <QStringList>

// The message service of the tests: what the program said, in order, with
// the answers the test chose for its questions.

namespace store {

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
    // Answered from its own queue; Cancel (stay) when the queue is empty.
    Answer questionWithCancel(const QString &text) override
    {
        m_entries.append({QStringLiteral("question"), text});
        return m_threeWay.isEmpty() ? Answer::Cancel : m_threeWay.takeFirst();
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
    void answer(Answer a) { m_threeWay.append(a); }
    const QList<Entry> &entries() const { return m_entries; }
    QStringList texts() const
    {
        QStringList out;
        for (const Entry &e : m_entries)
            out << e.text;
        return out;
    }
    // The texts of one kind ("information", "warning", ...), in order.
    QStringList textsOf(const QString &kind) const
    {
        QStringList out;
        for (const Entry &e : m_entries)
            if (e.kind == kind)
                out << e.text;
        return out;
    }
    void clear() { m_entries.clear(); }

private:
    QList<Entry> m_entries;
    QList<bool> m_answers;
    QList<Answer> m_threeWay;
};

} // namespace store
