#pragma once

#include "TableUtil.h"

#include <QString>

#include <array>
#include <stdexcept>

// An error of the table-utility layer that stops the run: it carries the
// layer's status and message, as the engine's errors do.
class EDBEngineError : public std::runtime_error
{
public:
    EDBEngineError(TUStatus status, const QString &message)
        : std::runtime_error(message.toStdString()), m_status(status), m_message(message)
    {
    }
    TUStatus status() const { return m_status; }
    QString message() const { return m_message; }

private:
    TUStatus m_status;
    QString m_message;
};

// Throws EDBEngineError for a non-zero status.
void Check(TUStatus status);

class TlsTableRepair;

// One table-utility session for one repair: opened when created (TUInit),
// closed when destroyed (TUExit), with the buffer the layer writes its
// progress reports into and the repair component that reads them.
class TBDEUtil
{
public:
    explicit TBDEUtil(TlsTableRepair *owner);
    ~TBDEUtil();
    TBDEUtil(const TBDEUtil &) = delete;
    TBDEUtil &operator=(const TBDEUtil &) = delete;

    // Closes the session and opens a fresh one; throws on a failure.
    void reopen();
    // Closes the session now, so that a failing TUExit can stop the run
    // (a destructor must not throw); throws on a failure.
    void close();

    hTUses handle() const { return m_handle; }
    quint8 *buffer() { return m_buffer.data(); }
    TlsTableRepair *owner() const { return m_owner; }

private:
    hTUses m_handle = 0;
    bool m_open = false;
    std::array<quint8, kProgressReportSize> m_buffer {};
    TlsTableRepair *m_owner;
};
