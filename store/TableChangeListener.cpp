#include "TableChangeListener.h"

#include "Log.h"
#include "PgConnection.h"
#include "PgSchema.h"

#include <QSocketNotifier>

namespace store {

TableChangeListener::TableChangeListener(const ArchiveSettings &settings, const QString &deskName, QObject *parent)
    : QObject(parent)
    , m_connection(PgConnection::connect(settings, PgConnection::sessionName(deskName, QStringLiteral(" [avvisi]"))))
{
    m_connection->exec(QStringLiteral("LISTEN %1").arg(pgIdentifier(QLatin1String(pg::kTableChangedChannel))));
    m_notifier = new QSocketNotifier(qintptr(m_connection->socket()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TableChangeListener::readNotices);
}

TableChangeListener::~TableChangeListener() = default;

QString TableChangeListener::key(const QString &year, const QString &table)
{
    return (pg::yearSchema(year) + QLatin1Char('.') + table).toLower();
}

void TableChangeListener::follow(const QString &year, const QString &table)
{
    m_followed.insert(key(year, table));
}

void TableChangeListener::unfollow(const QString &year, const QString &table)
{
    m_followed.remove(key(year, table));
}

bool TableChangeListener::follows(const QString &year, const QString &table) const
{
    return m_followed.contains(key(year, table));
}

bool TableChangeListener::isListening() const
{
    return m_notifier && m_notifier->isEnabled();
}

void TableChangeListener::poll()
{
    if (isListening())
        readNotices();
}

void TableChangeListener::readNotices()
{
    bool alive = true;
    const QList<PgNotice> notices = m_connection->takeNotices(&alive);
    // Several statements on one table between two reads: one re-read is enough.
    QSet<QString> told;
    for (const PgNotice &n : notices) {
        if (n.channel != QLatin1String(pg::kTableChangedChannel))
            continue;
        const QString payload = n.payload.toLower();
        if (!m_followed.contains(payload) || told.contains(payload))
            continue;
        told.insert(payload);
        // "anno_2026.tabella": the year after "anno_", the table as sent.
        const qsizetype dot = n.payload.indexOf(QLatin1Char('.'));
        emit tableChanged(n.payload.mid(5, dot - 5), n.payload.mid(dot + 1));
    }
    if (!alive) {
        qCWarning(lcStore) << "table change notices lost: the session to the server ended";
        m_notifier->setEnabled(false);
        emit listeningLost();
    }
}

} // namespace store
