#pragma once

#include "ArchiveSettings.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class QSocketNotifier;

// Tells a desk that another desk changed a table it shows. Every table of a
// server year notifies the channel pg::kTableChangedChannel when a
// statement changes its rows (PgSchema.h); this listener keeps a session of
// its own that LISTENs there, wakes on the session's socket in the event
// loop, and emits tableChanged() for the tables followed. A desk's own
// changes come back too: re-reading what it has just written is harmless.

namespace store {

class PgConnection;

class TableChangeListener : public QObject
{
    Q_OBJECT
public:
    // Connects as a desk does, named `deskName` + " [avvisi]". Throws
    // StoreError (Italian, naming the server) when it cannot connect.
    TableChangeListener(const ArchiveSettings &settings, const QString &deskName, QObject *parent = nullptr);
    ~TableChangeListener() override;

    // Follows a table of a year, or stops following it; the table's name as
    // declared (Schema.h), compared without regard to case.
    void follow(const QString &year, const QString &table);
    void unfollow(const QString &year, const QString &table);
    bool follows(const QString &year, const QString &table) const;
    // False once the session to the server is lost.
    bool isListening() const;

    // Reads what has arrived without waiting for the event loop (a test, or
    // a desk about to re-read anyway).
    void poll();

signals:
    void tableChanged(const QString &year, const QString &table);
    // The session to the server is gone: lists no longer follow the others.
    void listeningLost();

private:
    static QString key(const QString &year, const QString &table);
    void readNotices();

    std::unique_ptr<PgConnection> m_connection;
    QSocketNotifier *m_notifier = nullptr;
    QSet<QString> m_followed; // "anno_2026.tabella", lower case
};

} // namespace store
