#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <memory>

class QTimer;
#include <vector>

// One open year archive (the SQLite file archivio.db of a year folder),
// shared by every cursor and query working on that folder, so that two
// cursors on one table see the same rows.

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

    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    const QString &path() const { return m_path; }
    SQLite::Database &db() { return *m_db; }
    bool hasTable(const QString &name) const;
    // Every row of a table of the archive, whatever filter a cursor on it
    // has; `table` is one of the schema's names, never a user's text.
    int rowCount(const QString &table);

    // A prepared statement kept for reuse; reset and unbound when handed out.
    SQLite::Statement &statement(const std::string &sql);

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
    void configure();
    void upgrade(int fromVersion);

    QString m_path;
    std::unique_ptr<SQLite::Database> m_db;
    QSet<QString> m_tables; // lower case
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> m_statements;
    std::vector<ArchiveListener *> m_listeners;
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
