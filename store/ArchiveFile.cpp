#include "store/ArchiveFile.h"

#include "store/EngineText.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace store {

namespace {

[[noreturn]] void fail(const QString &text)
{
    // SQLite's English said in Italian (logged as it was).
    throw StoreError(italianEngineText(text));
}

// One SQLite connection of our own, closed whatever happens.
class Connection
{
public:
    Connection(const QString &path, int flags)
    {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            fail(why);
        }
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Connection() { sqlite3_close_v2(m_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return m_db; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(error());
    }
    // Every row's first column, as text.
    QStringList column(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            fail(error());
        QStringList values;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail(error());
        return values;
    }
    int integer(const char *sql)
    {
        const QStringList values = column(sql);
        return values.isEmpty() ? 0 : values.first().toInt();
    }
    // A read of the schema: a journal left by a writer that died is rolled
    // back, and a file that is no database says so here.
    void touch() { column("SELECT count(*) FROM sqlite_master"); }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace

int copyArchiveFile(const QString &source, const QString &target, int pagesPerStep,
                    const std::function<void(double)> &done)
{
    Connection from(source, SQLITE_OPEN_READWRITE);
    // Without the one read transaction each write of another connection
    // would start the copy over.
    from.exec("BEGIN");
    from.touch();
    const int version = from.integer("PRAGMA user_version");
    Connection to(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A scratch file on its way into the zip: nothing to keep safe on it
    // until the zip itself is on disk.
    to.exec("PRAGMA synchronous=OFF");
    sqlite3_backup *copy = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!copy)
        fail(to.error());
    int rc;
    do {
        rc = sqlite3_backup_step(copy, pagesPerStep);
        const int total = sqlite3_backup_pagecount(copy);
        if (total > 0 && done)
            done(double(total - sqlite3_backup_remaining(copy)) / total);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errstr(rc)));
    from.exec("COMMIT");
    return version;
}

QString settleArchiveFile(const QString &path)
{
    try {
        Connection db(path, SQLITE_OPEN_READWRITE);
        db.touch();
        // SQLite removes the log when its last connection closes.
        if (db.integer("PRAGMA wal_checkpoint(TRUNCATE)") != 0)
            return QStringLiteral("l'archivio è in uso");
    } catch (const StoreError &e) {
        return e.message();
    }
    const QFileInfo log(path + QStringLiteral("-wal"));
    if (log.exists() && log.size() > 0)
        return QStringLiteral("il registro %1 contiene ancora scritture").arg(QDir::toNativeSeparators(log.filePath()));
    return {};
}

ArchiveFileState inspectArchiveFile(const QString &path)
{
    ArchiveFileState state;
    Connection check(path, SQLITE_OPEN_READWRITE);
    state.version = check.integer("PRAGMA user_version");
    if (state.version <= kSchemaVersion)
        state.problems = check.column("PRAGMA integrity_check");
    return state;
}

} // namespace store
