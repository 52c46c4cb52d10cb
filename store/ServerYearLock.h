#pragma once

#include <QString>

// The year lock of a year on the office's server: what the lock file beside
// a SQLite archive is for a desk, a PostgreSQL advisory lock is for the
// server. Every desk that has a year open holds it shared; the work that
// replaces or deletes a year's rows (emptying, import, restore, conversion,
// carrying over, moving the year) takes it exclusively and is refused while
// any other desk is in the year, with a message naming the desks in the way.
// The server drops the lock when the desk's session ends, so a crashed desk
// never leaves the year locked.

namespace store {

class PgConnection;

class ServerYearLock
{
public:
    enum Mode { Shared, Exclusive };

    // The work that needs a year alone, as the other desks are told of it.
    enum class Work { Emptying, Import, Restore, Conversion, CarryOver, ToServer, NewYear };
    static QString workName(Work work);

    explicit ServerYearLock(PgConnection &connection);
    ~ServerYearLock(); // unlocks
    ServerYearLock(const ServerYearLock &) = delete;
    ServerYearLock &operator=(const ServerYearLock &) = delete;

    // Takes the lock without waiting. `work` says what an exclusive holder
    // is doing ("importazione", "svuotamento"...): the other desks are told.
    // False, with *refusal the Italian message (naming the holders), when
    // another desk is in the way. The same connection may take the year
    // exclusively while it holds it shared (an operation of an open desk).
    bool tryLock(const QString &year, Mode mode, const QString &work, QString *refusal);
    // Exclusively, for one of the program's works.
    bool tryLock(const QString &year, Work work, QString *refusal)
    {
        return tryLock(year, Exclusive, workName(work), refusal);
    }
    void unlock();
    bool isLocked() const { return !m_year.isEmpty(); }

    // The two keys of a year's advisory lock: the program's own class, and
    // the year.
    static constexpr int kLockClass = 0x43530059; // "CSY"
    static int lockKey(const QString &year);

    // The names (application_name) of the sessions other than this one
    // that hold a year's lock, shared or exclusive.
    QStringList holders(const QString &year);

private:
    PgConnection &m_connection;
    QString m_year;
    Mode m_mode = Shared;
    QString m_previousName; // the session's name before an exclusive work renamed it
};

} // namespace store
