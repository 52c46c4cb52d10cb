/*
 * Takes and releases a PostgreSQL advisory lock on one year through the shared connection, keyed
 * by kLockClass and the year as a number. tryLock calls the shared or exclusive try function, and
 * on refusal asks holders for the other sessions' names to build the message. An exclusive lock
 * taken for a named work also renames the session, so refused desks see that work. unlock drops
 * the lock with the function matching the stored mode and restores the name. A non-empty m_year
 * marks the lock as held; each object holds at most one year at a time.
 */
#include "ServerYearLock.h"

#include "Log.h"
#include "PgConnection.h"
#include "PgSchema.h"
#include "StoreError.h"

#include <QStringList>

namespace store {

ServerYearLock::ServerYearLock(PgConnection &connection)
    : m_connection(connection)
{
}

ServerYearLock::~ServerYearLock()
{
    // A destructor must not let an exception escape, so a failing unlock is only logged.
    try {
        unlock();
    } catch (const StoreError &e) {
        // The session going drops the lock anyway.
        qCWarning(lcStore) << "server year lock not released:" << e.message();
    }
}

QString ServerYearLock::workName(Work work)
{
    switch (work) {
    case Work::Emptying: return QStringLiteral("svuotamento dell'anno");
    case Work::Import: return QStringLiteral("importazione");
    case Work::Restore: return QStringLiteral("ripristino di una copia");
    case Work::Conversion: return QStringLiteral("conversione");
    case Work::CarryOver: return QStringLiteral("riporto nel nuovo anno");
    case Work::ToServer: return QStringLiteral("trasferimento sul server");
    case Work::NewYear: return QStringLiteral("creazione dell'anno");
    }
    // This is reached only for a value outside the enumerators. The null string it returns counts
    // as no work in tryLock, so the session is not renamed.
    return QString();
}

int ServerYearLock::lockKey(const QString &year)
{
    // The call is made for its check alone and its result is dropped. Four digits make toInt
    // exact, for example "2024" gives 2024.
    pg::yearSchema(year); // refuses anything but four digits
    return year.toInt();
}

QStringList ServerYearLock::holders(const QString &year)
{
    // A two-key advisory lock shows in pg_locks with the first key as classid, the second as objid
    // and objsubid 2. Shared and exclusive granted holders are both listed, this backend is left
    // out, and an unnamed session is shown by its pid.
    const PgResult r = m_connection.exec(
        QStringLiteral("SELECT DISTINCT coalesce(nullif(a.application_name, ''), 'sessione ' || a.pid::text) "
                       "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                       "WHERE l.locktype = 'advisory' AND l.granted AND l.pid <> pg_backend_pid() "
                       "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                       "AND l.classid = $1::oid AND l.objid = $2::oid AND l.objsubid = 2 "
                       "ORDER BY 1"),
        {PgParam::number(kLockClass), PgParam::number(lockKey(year))});
    QStringList out;
    for (int i = 0; i < r.rows(); ++i)
        out << r.text(i, 0);
    return out;
}

bool ServerYearLock::tryLock(const QString &year, Mode mode, const QString &work, QString *refusal)
{
    // A second lock on the same object would leave the first with no matching unlock, so it is
    // refused.
    if (isLocked())
        throw StoreError(QStringLiteral("Il blocco dell'anno %1 è già preso da questa postazione.").arg(m_year));
    const QString function = mode == Exclusive ? QStringLiteral("pg_try_advisory_lock")
                                               : QStringLiteral("pg_try_advisory_lock_shared");
    const PgResult r = m_connection.exec(QStringLiteral("SELECT %1($1::int4, $2::int4)").arg(function),
                                         {PgParam::number(kLockClass), PgParam::number(lockKey(year))});
    // The boolean result is read as text, "t" or "f".
    if (r.text(0, 0) != QLatin1String("t")) {
        // The holders are queried only when the caller wants the message, which costs one more
        // round trip.
        if (refusal) {
            const QStringList who = holders(year);
            // The list can be empty, for instance when the holder leaves between the two queries.
            const QString names = who.isEmpty() ? QStringLiteral("un'altra postazione") : who.join(QLatin1String(", "));
            *refusal = mode == Exclusive
                ? QStringLiteral("L'anno %1 è in uso da %2 sul server %3: %4 vuole l'anno tutto per sé. Chiudere "
                                 "l'anno nelle altre postazioni e riprovare.")
                      .arg(year, names, m_connection.serverName(),
                           work.isEmpty() ? QStringLiteral("questa operazione") : work)
                : QStringLiteral("L'anno %1 è occupato da %2 sul server %3: attendere la fine e riprovare.")
                      .arg(year, names, m_connection.serverName());
        }
        // Nothing is stored, so isLocked stays false.
        return false;
    }
    m_year = year;
    // The mode is kept so that unlock calls the matching shared or exclusive release.
    m_mode = mode;
    if (mode == Exclusive && !work.isEmpty()) {
        // The desks refused meanwhile read the work in the holder's name.
        m_previousName = m_connection.applicationName();
        // Cutting at " [" drops a tag left by an earlier work, so "Desk [importazione]" becomes
        // "Desk" and the tags never stack.
        const QString base = m_previousName.section(QLatin1String(" ["), 0, 0);
        m_connection.setApplicationName(PgConnection::sessionName(base, QStringLiteral(" [") + work + QLatin1Char(']')));
    }
    return true;
}

void ServerYearLock::unlock()
{
    if (!isLocked())
        return;
    // m_year is cleared before the query, so an unlock that throws still reads as unlocked and the
    // destructor does not try again.
    const QString year = m_year;
    m_year.clear();
    const QString function = m_mode == Exclusive ? QStringLiteral("pg_advisory_unlock")
                                                 : QStringLiteral("pg_advisory_unlock_shared");
    m_connection.exec(QStringLiteral("SELECT %1($1::int4, $2::int4)").arg(function),
                      {PgParam::number(kLockClass), PgParam::number(lockKey(year))});
    // The name is set only after an exclusive rename. Clearing it keeps a later lock from
    // restoring a stale name.
    if (!m_previousName.isNull()) {
        m_connection.setApplicationName(m_previousName);
        m_previousName.clear();
    }
}

} // namespace store
