#include "ArchiveRepair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace archiverepair {

namespace {

void notify(const Progress &progress, int percent, int phase)
{
    if (progress)
        progress(percent, phase);
}

QString quoted(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A connection closed on every way out.
class Connection
{
public:
    ~Connection() { close(); }
    bool open(const QString &path, int flags, QString *error)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            *error = message();
            close();
            return false;
        }
        sqlite3_extended_result_codes(m_db, 1);
        return true;
    }
    void close()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3 *db() const { return m_db; }
    QString message() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("memoria esaurita"); }
    bool exec(const QString &sql, QString *error)
    {
        char *text = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &text) == SQLITE_OK)
            return true;
        *error = text ? QString::fromUtf8(text) : message();
        sqlite3_free(text);
        return false;
    }

private:
    sqlite3 *m_db = nullptr;
};

class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql)
    {
        m_rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    bool prepared() const { return m_rc == SQLITE_OK && m_stmt; }
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

struct SchemaEntry {
    QString type, name, tableName, sql;
};

bool readEntries(sqlite3 *db, QList<SchemaEntry> *entries, QString *error)
{
    Statement st(db, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"));
    if (!st.prepared()) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        auto text = [&](int i) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), i))); };
        entries->append({text(0), text(1), text(2), text(3)});
    }
    if (rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    return true;
}

bool isUserTable(const SchemaEntry &e)
{
    return e.type == QLatin1String("table") && !e.name.startsWith(QLatin1String("sqlite_"));
}

bool fsyncFile(const QString &path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.flush();
#endif
}

void fsyncFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

bool copyDurably(const QString &from, const QString &to, QString *error)
{
    QFile::remove(to);
    if (!QFile::copy(from, to) || !fsyncFile(to)) {
        *error = QStringLiteral("impossibile copiare %1 in %2").arg(from, to);
        return false;
    }
    return true;
}

// Copies the rows of one rowid table from src to main, one at a time in
// rowid order (a failed INSERT ... SELECT can take the whole transaction
// down with it; a failed SELECT leaves the writes alone). Past an unreadable row the next readable rowid is searched for: a
// scan that starts inside a damaged page fails at once, one that starts
// past it works, so the smallest working start is found by doubling and
// then halving the distance.
class RowCopier
{
public:
    RowCopier(sqlite3 *src, sqlite3 *db, const QString &table, const QStringList &columns, bool hasRowid,
              RebuildOutcome *out)
        : m_src(src), m_db(db), m_table(table), m_out(out), m_hasRowid(hasRowid)
    {
        QStringList cols;
        for (const QString &c : columns)
            cols.append(quoted(c));
        if (m_hasRowid)
            cols.prepend(QStringLiteral("rowid"));
        const QString list = cols.join(QLatin1Char(','));
        // WITHOUT ROWID tables have no rowid to resume from: read in one go
        // up to the first damage.
        m_selectSql = m_hasRowid
            ? QStringLiteral("SELECT %1 FROM main.%2 WHERE rowid >= ?1 ORDER BY rowid").arg(list, quoted(table))
            : QStringLiteral("SELECT %1 FROM main.%2").arg(list, quoted(table));
        QStringList params;
        for (qsizetype i = 0; i < cols.size(); ++i)
            params.append(QStringLiteral("?"));
        m_insertSql = QStringLiteral("INSERT OR IGNORE INTO main.%1(%2) VALUES(%3)")
                          .arg(quoted(table), list, params.join(QLatin1Char(',')));
        m_columnCount = int(cols.size());
    }

    bool run(QString *error)
    {
        Statement insert(m_db, m_insertSql);
        if (!insert.prepared()) {
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
            return false;
        }
        qint64 from = std::numeric_limits<qint64>::min();
        for (;;) {
            bool finished = false;
            const qint64 next = copyRowByRow(from, insert.get(), &finished, error);
            if (!error->isEmpty())
                return false;
            if (finished)
                return true;
            from = next;
        }
    }

private:

    // -1: the first step from `from` fails; 0: nothing at or past it; 1: a row.
    int probe(qint64 from)
    {
        Statement st(m_src, m_selectSql + QStringLiteral(" LIMIT 1"));
        if (!st.prepared())
            return -1;
        sqlite3_bind_int64(st.get(), 1, from);
        const int rc = sqlite3_step(st.get());
        return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
    }

    // Copies rows from `from` one at a time until damage; returns where
    // reading can go on, or sets finished when nothing readable is left.
    // Rowids span the whole 64-bit range, so no step here may go past its
    // ends: `from` can be the smallest rowid and the last row the largest.
    qint64 copyRowByRow(qint64 from, sqlite3_stmt *insert, bool *finished, QString *error)
    {
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        Statement select(m_src, m_selectSql);
        if (!select.prepared()) {
            // The table's own definition cannot be read back: nothing of it.
            m_out->problems.append(QStringLiteral("%1: non leggibile (%2)").arg(m_table, QString::fromUtf8(sqlite3_errmsg(m_src))));
            *finished = true;
            return from;
        }
        if (m_hasRowid)
            sqlite3_bind_int64(select.get(), 1, from);
        qint64 last = 0;    // rowid of the last row read, when any
        qint64 count = 0;   // rows read by this statement
        int rc;
        while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
            ++count;
            last = m_hasRowid ? sqlite3_column_int64(select.get(), 0) : count;
            sqlite3_reset(insert);
            for (int i = 0; i < m_columnCount; ++i)
                sqlite3_bind_value(insert, i + 1, sqlite3_column_value(select.get(), i));
            const int irc = sqlite3_step(insert);
            if (irc != SQLITE_DONE) {
                *error = QStringLiteral("scrittura della riga %1: %2 (%3)").arg(last).arg(QString::fromUtf8(sqlite3_errmsg(m_db))).arg(irc);
                return from;
            }
            if (sqlite3_changes(m_db) == 1) {
                ++m_out->rowsCopied;
            } else {
                ++m_out->rowsLost;
                m_out->problems.append(QStringLiteral("%1: riga %2 rifiutata da un vincolo della tabella").arg(m_table).arg(last));
            }
        }
        if (rc == SQLITE_DONE) {
            *finished = true;
            return from;
        }
        sqlite3_reset(select.get());
        if (!m_hasRowid) {
            ++m_out->rowsLost;
            m_out->problems.append(QStringLiteral("%1: le righe dopo la %2a non sono leggibili").arg(m_table).arg(count));
            *finished = true;
            return from;
        }
        if (count > 0 && last == kMax) {
            // The last possible rowid was read: nothing can follow it.
            *finished = true;
            return from;
        }
        const qint64 bad = count > 0 ? last + 1 : from;
        return skipDamage(bad, finished);
    }

    // Looks further and further ahead of a failing start for one that
    // reads, then narrows down to the smallest such start. The distance
    // doubles but stops at the largest rowid, so the search ends after at
    // most 64 probes even when nothing past the damage reads at all.
    qint64 skipDamage(qint64 bad, bool *finished)
    {
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        qint64 failing = bad;
        quint64 step = 1;
        qint64 working = 0;
        bool found = false;
        while (failing < kMax) {
            const quint64 room = quint64(kMax) - quint64(failing);
            const qint64 candidate = step >= room ? kMax : qint64(quint64(failing) + step);
            if (probe(candidate) >= 0) {
                // A row, or nothing past candidate: the damage may still
                // hide rows in between, so narrow down either way.
                working = candidate;
                found = true;
                break;
            }
            failing = candidate;
            if (step < (quint64(1) << 62))
                step *= 2;
        }
        ++m_out->rowsLost; // at least one row was there
        if (!found) {
            *finished = true;
            m_out->problems.append(QStringLiteral("%1: le righe dal rowid %2 in poi non sono leggibili").arg(m_table).arg(bad));
            return bad;
        }
        while (quint64(working) - quint64(failing) > 1) {
            const qint64 mid = qint64(quint64(failing) + (quint64(working) - quint64(failing)) / 2);
            if (probe(mid) >= 0)
                working = mid;
            else
                failing = mid;
        }
        m_out->problems.append(QStringLiteral("%1: le righe dal rowid %2 al %3 non sono leggibili").arg(m_table).arg(bad).arg(working - 1));
        if (probe(working) == 0)
            *finished = true;
        return working;
    }

    sqlite3 *m_src;
    sqlite3 *m_db;
    QString m_table;
    RebuildOutcome *m_out;
    bool m_hasRowid;
    QString m_selectSql, m_insertSql;
    int m_columnCount = 1;
};

quint32 bigEndian(const QByteArray &b, int at, int width)
{
    quint32 v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

// The archive as SQLite should see it, in a private folder: the file with
// its rollback journal or write-ahead log, opened read-write there so that
// a hot journal left by a crash is rolled back (or the log replayed) as
// any writer of the archive would, while the original stays exactly as it
// was. A file cut short is padded with zeros to the pages its header
// counts, so that what is there can be read and the missing pages show up
// as damage instead of the whole file being refused.
class WorkingCopy
{
public:
    // Only when the original cannot be read as it lies: a journal or log
    // beside it, or a length that is not the whole pages its header says.
    static bool needed(const QString &path)
    {
        for (const char *suffix : {"-journal", "-wal"}) {
            if (QFileInfo(path + QLatin1String(suffix)).size() > 0)
                return true;
        }
        return paddedSize(path) != QFileInfo(path).size();
    }

    bool make(const QString &original, QString *error)
    {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("impossibile creare una cartella temporanea");
            return false;
        }
        m_path = m_dir.filePath(QFileInfo(original).fileName());
        for (const char *suffix : {"", "-journal", "-wal"}) {
            const QString from = original + QLatin1String(suffix);
            if (QFileInfo::exists(from) && !QFile::copy(from, m_path + QLatin1String(suffix))) {
                *error = QStringLiteral("impossibile copiare %1 in %2").arg(from, m_dir.path());
                return false;
            }
        }
        const qint64 size = QFileInfo(m_path).size();
        const qint64 padded = paddedSize(m_path);
        if (padded > size) {
            QFile f(m_path);
            if (!f.open(QIODevice::ReadWrite) || !f.resize(padded)) {
                *error = QStringLiteral("impossibile completare la copia di lavoro di %1").arg(original);
                return false;
            }
        }
        return true;
    }
    const QString &path() const { return m_path; }

private:
    static qint64 paddedSize(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray header = f.read(100);
        const qint64 size = f.size();
        if (header.size() < 100)
            return size;
        qint64 pageSize = bigEndian(header, 16, 2);
        if (pageSize == 1)
            pageSize = 65536;
        if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
            return size; // no page size to go by: the file is read as it is
        const qint64 pages = bigEndian(header, 28, 4);
        const qint64 whole = (size + pageSize - 1) / pageSize * pageSize;
        // The header's count only where it is plausible (a flipped bit in
        // it must not make a huge file).
        const qint64 counted = pages * pageSize;
        return counted > whole && counted - whole <= 16 * pageSize ? counted : whole;
    }

    QTemporaryDir m_dir;
    QString m_path;
};

// Opens the archive for reading: in place when it can be read as it lies,
// otherwise through a working copy held by `copy`.
bool openForReading(Connection *c, const QString &path, WorkingCopy *copy, bool alwaysCopy, QString *error)
{
    if (!alwaysCopy && !WorkingCopy::needed(path))
        return c->open(path, SQLITE_OPEN_READONLY, error);
    if (!copy->make(path, error))
        return false;
    return c->open(copy->path(), SQLITE_OPEN_READWRITE, error);
}

QStringList columnsOf(sqlite3 *db, const QString &table)
{
    QStringList columns;
    // table_xinfo: generated columns (hidden 2 and 3) are computed, not stored.
    Statement st(db, QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo(?1, 'main')"));
    if (!st.prepared())
        return columns;
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(st.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        const int hidden = sqlite3_column_int(st.get(), 1);
        if (hidden == 0)
            columns.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0))));
    }
    return columns;
}

} // namespace

bool isArchive(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

bool readSchema(const QString &path, Schema *schema, QString *error)
{
    Connection c;
    WorkingCopy copy;
    if (!openForReading(&c, path, &copy, false, error))
        return false;
    QList<SchemaEntry> entries;
    if (!readEntries(c.db(), &entries, error))
        return false;
    for (const SchemaEntry &e : std::as_const(entries)) {
        if (isUserTable(e))
            schema->tables.append(e.name);
        else if (e.type == QLatin1String("index") && !e.sql.isEmpty())
            schema->indexes.append(e.name);
    }
    return true;
}

bool verify(const QString &path, const Progress &progress, QStringList *problems)
{
    notify(progress, 0, 0);
    Connection c;
    WorkingCopy copy;
    QString error;
    if (!openForReading(&c, path, &copy, false, &error)) {
        problems->append(error);
        return false;
    }
    QList<SchemaEntry> entries;
    if (!readEntries(c.db(), &entries, &error)) {
        problems->append(error);
        return false;
    }
    notify(progress, 100, 0);
    notify(progress, 0, 2);
    Statement st(c.db(), QStringLiteral("PRAGMA integrity_check(1000)"));
    if (!st.prepared()) {
        problems->append(c.message());
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
        if (line != QLatin1String("ok"))
            problems->append(line);
    }
    if (rc != SQLITE_DONE) {
        problems->append(c.message());
        return false;
    }
    notify(progress, 100, 2);
    return true;
}

RebuildOutcome rebuild(const QString &path, const QString &backupFolder, const Progress &progress)
{
    RebuildOutcome out;
    notify(progress, 0, 0);
    const QFileInfo info(path);
    const QString fresh = info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".rebuild"));

    // Keep the original first, with its write-ahead log: committed rows
    // may still live only there.
    if (!QDir().mkpath(backupFolder)) {
        out.error = QStringLiteral("impossibile creare %1").arg(backupFolder);
        return out;
    }
    out.backup = QDir(backupFolder).filePath(info.fileName());
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        if (QFile::exists(path + suffix) && !copyDurably(path + suffix, out.backup + suffix, &out.error))
            return out;
    }
    fsyncFolder(backupFolder);

    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(fresh + suffix);

    QString journalMode = QStringLiteral("delete");
    {
        Connection c;
        if (!c.open(fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &out.error))
            return out;
        auto fail = [&](const QString &why) {
            out.error = why;
            c.close();
            QFile::remove(fresh);
            return out;
        };
        // The fresh file is worthless until renamed into place, so it is
        // not synced while written, only once at the end. The journal stays
        // (in memory) so that a failed statement can still roll back.
        if (!c.exec(QStringLiteral("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;"), &out.error))
            return fail(out.error);
        // The original is read through a connection of its own: damage met
        // there must not touch the write transaction of the fresh file.
        // Always through a working copy: the original is never written,
        // not even by the rollback of its journal.
        Connection source;
        WorkingCopy copy;
        if (!openForReading(&source, path, &copy, true, &out.error))
            return fail(QStringLiteral("impossibile aprire l'archivio: %1").arg(out.error));
        QList<SchemaEntry> entries;
        QString why;
        if (!readEntries(source.db(), &entries, &why))
            return fail(QStringLiteral("l'elenco delle tabelle non è leggibile, non c'è una struttura da ricostruire: %1").arg(why));
        for (const char *pragma : {"user_version", "application_id", "journal_mode"}) {
            Statement st(source.db(), QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma)));
            if (st.prepared() && sqlite3_step(st.get()) == SQLITE_ROW) {
                const QString value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
                if (qstrcmp(pragma, "journal_mode") == 0)
                    journalMode = value;
                else if (!c.exec(QStringLiteral("PRAGMA main.%1=%2").arg(QLatin1String(pragma), QString::number(value.toLongLong())), &out.error))
                    return fail(out.error);
            }
        }
        notify(progress, 100, 0);

        if (!c.exec(QStringLiteral("BEGIN"), &out.error))
            return fail(out.error);
        QList<SchemaEntry> tables;
        for (const SchemaEntry &e : std::as_const(entries)) {
            if (isUserTable(e) && !e.sql.isEmpty()) {
                if (!c.exec(e.sql, &out.error))
                    return fail(QStringLiteral("%1: %2").arg(e.name, out.error));
                tables.append(e);
            }
        }
        notify(progress, 0, 2);
        for (qsizetype i = 0; i < tables.size(); ++i) {
            const SchemaEntry &t = tables.at(i);
            const bool hasRowid = !t.sql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive);
            QString error;
            RowCopier copier(source.db(), c.db(), t.name, columnsOf(source.db(), t.name), hasRowid, &out);
            if (!copier.run(&error))
                return fail(QStringLiteral("%1: %2").arg(t.name, error));
            notify(progress, int((i + 1) * 100 / tables.size()), 2);
        }
        // AUTOINCREMENT counters, so that numbers already given out are not
        // given again.
        for (const SchemaEntry &e : std::as_const(entries)) {
            if (e.name == QLatin1String("sqlite_sequence")) {
                QString error;
                RowCopier copier(source.db(), c.db(), e.name, {QStringLiteral("name"), QStringLiteral("seq")}, true, &out);
                if (!c.exec(QStringLiteral("DELETE FROM main.sqlite_sequence"), &error) || !copier.run(&error))
                    out.problems.append(QStringLiteral("sqlite_sequence: %1").arg(error));
            }
        }
        notify(progress, 0, 8);
        // Indexes after the rows (faster, and a damaged index of the
        // original plays no part); then views and triggers, so that no
        // trigger fired while the rows were copied.
        int done = 0;
        for (const char *kind : {"index", "view", "trigger"}) {
            for (const SchemaEntry &e : std::as_const(entries)) {
                if (e.type != QLatin1String(kind) || e.sql.isEmpty())
                    continue;
                if (!c.exec(e.sql, &out.error))
                    return fail(QStringLiteral("%1: %2").arg(e.name, out.error));
                notify(progress, qMin(90, ++done * 90 / qMax<qsizetype>(1, entries.size())), 8);
            }
        }
        if (!c.exec(QStringLiteral("COMMIT"), &out.error))
            return fail(out.error);
        source.close();
        QStringList problems;
        {
            Statement st(c.db(), QStringLiteral("PRAGMA integrity_check"));
            while (st.prepared() && sqlite3_step(st.get()) == SQLITE_ROW) {
                const QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
                if (line != QLatin1String("ok"))
                    problems.append(line);
            }
        }
        if (!problems.isEmpty())
            return fail(QStringLiteral("il nuovo archivio non supera la propria verifica: %1").arg(problems.join(QStringLiteral("; "))));
        if (journalMode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0
            && !c.exec(QStringLiteral("PRAGMA journal_mode=WAL"), &out.error))
            return fail(out.error);
        c.close();
    }
    if (!fsyncFile(fresh)) {
        QFile::remove(fresh);
        out.error = QStringLiteral("impossibile scrivere %1 su disco").arg(fresh);
        return out;
    }
    // The old log belongs to the old file: left beside the fresh one,
    // SQLite would replay it onto pages it does not describe.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(fresh);
        out.error = QStringLiteral("impossibile mettere il nuovo archivio al posto di %1").arg(path);
        return out;
    }
    fsyncFolder(info.absolutePath());
    notify(progress, 100, 8);
    out.ok = true;
    return out;
}

} // namespace archiverepair
