#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include "EngineStatement.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <functional>
#include <map>
#include <memory>

class QTimer;
#include <vector>

// One open year archive (the SQLite file archivio.db of a year folder, or
// a year on the office's server), shared by every cursor and query working
// on that folder, so that two cursors on one table see the same rows.

namespace store {

class ArchiveListener
{
public:
    virtual ~ArchiveListener() = default;
    // Called before rows of `table` are written through any cursor, and
    // with an empty name before a transaction begins: a reader part-way
    // through a statement lets it go.
    virtual void archiveWillWrite(const QString &table) = 0;
};

class Archive
{
public:
    static constexpr const char *kFileName = "archivio.db";

    // The archive of a folder, opened on first use and shared afterwards.
    // Throws StoreError when the folder holds no archive, when the file is
    // not an archive or is damaged, or when it is newer than this program.
    static std::shared_ptr<Archive> open(const QString &folder);
    // The path of the archive file of a folder (the folder is taken as the
    // program builds it: a trailing separator may be present or not).
    static QString filePath(const QString &folder);

    // Where a year folder's archive is found when it is not a file of the
    // folder: a program set to work on the office's server installs one at
    // start-up (ServerYears::installOpener), which gives the folder's year
    // on the server, or nothing for a folder it does not serve.
    using Opener = std::function<std::shared_ptr<Archive>(const QString &folder)>;
    static void setOpener(Opener opener);
    // A year on the server, open under `key` (what Archive::open(key) and a
    // cursor's folder find it by) for as long as someone holds it.
    static std::shared_ptr<Archive> openServer(const QString &key, std::unique_ptr<ServerEngine> engine);
    // The archive open under `key` now, or nothing.
    static std::shared_ptr<Archive> findOpen(const QString &key);

    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    const QString &path() const { return m_path; }
    // The SQLite file's own connection. Throws StoreError on a server year:
    // work that needs it (checks, copies) is for SQLite archives only.
    SQLite::Database &db();
    bool onServer() const { return m_server != nullptr; }
    bool hasTable(const QString &name) const;
    // Every row of a table of the archive, whatever filter a cursor on it
    // has; `table` is one of the schema's names, never a user's text.
    int rowCount(const QString &table);

    // A prepared statement kept for reuse; reset and unbound when handed out.
    EngineStatement &statement(const std::string &sql);
    // A statement of its own, for one run (a scan, a count).
    std::unique_ptr<EngineStatement> prepare(const std::string &sql);

    // Rows of `table` changed on another desk: `handler` is called from the
    // event loop until the returned token is given back. A SQLite archive
    // has no other desk and never calls it.
    using ChangeHandler = std::function<void(const QString &table)>;
    int followChanges(const QString &table, ChangeHandler handler);
    void unfollowChanges(int token);

    void addListener(ArchiveListener *listener);
    void removeListener(ArchiveListener *listener);
    void willWrite(const QString &table);

    // Transactions nest: the outermost one is a real transaction, inner
    // ones are savepoints.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

    // Moves the write-ahead log into the archive file a little later, once
    // no transaction is open. Every commit is already durable on its own
    // (full sync of the log), so this only keeps the log short; doing it per
    // post made a municipality import take minutes.
    void scheduleCheckpoint();
    bool checkpointPending() const;
    // Runs the pending checkpoint now when no transaction is open.
    void checkpointNow();

    // Runs SQLite's integrity check; returns "ok" or the problems found.
    QString integrityCheck();

    // Holds the year for this process alone while an operation replaces or
    // deletes its rows (an import, the emptying): false, with *holder naming
    // the program in the way, when another program has it open, whose
    // windows would go on showing and writing rows that are gone. Nests;
    // each successful call is matched by releaseExclusive().
    bool holdExclusively(QString *holder, QString *error = nullptr);
    void releaseExclusive();

private:
    explicit Archive(QString path);
    Archive(QString key, std::unique_ptr<ServerEngine> engine);
    void execute(const std::string &sql);
    void configure();
    void upgrade(int fromVersion);

    QString m_path;
    std::unique_ptr<SQLite::Database> m_db;
    QSet<QString> m_tables; // lower case
    std::unique_ptr<ServerEngine> m_server;
    std::unordered_map<std::string, std::unique_ptr<EngineStatement>> m_statements;
    std::vector<ArchiveListener *> m_listeners;
    void tableChanged(const QString &table);
    std::map<int, std::pair<QString, ChangeHandler>> m_followers;
    QSet<QString> m_followedTables; // lower case, told to the engine once
    int m_nextFollower = 1;
    int m_depth = 0;
    int m_exclusive = 0;
    std::unique_ptr<QTimer> m_checkpointTimer;
};

// All-or-nothing work: commits when commit() is called, rolls back when the
// guard is destroyed without it (also when an exception escapes).
class Transaction
{
public:
    explicit Transaction(std::shared_ptr<Archive> archive);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    std::shared_ptr<Archive> m_archive;
    bool m_done = false;
};

} // namespace store
