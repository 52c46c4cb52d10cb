#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one exception the table store raises: it carries the engine's message,
// which a window may replace with its own or show in the standard error box.

namespace store {

class StoreError : public std::exception
{
public:
    explicit StoreError(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {
    }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace store
