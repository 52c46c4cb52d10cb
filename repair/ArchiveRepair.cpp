#include "ArchiveRepair.h"
#include "ArchivePages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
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
    int root = 0;
};

bool readEntries(sqlite3 *db, QList<SchemaEntry> *entries, QString *error)
{
    Statement st(db, QStringLiteral("SELECT type, name, tbl_name, sql, rootpage FROM sqlite_master ORDER BY rowid"));
    if (!st.prepared()) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        auto text = [&](int i) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), i))); };
        entries->append({text(0), text(1), text(2), text(3), sqlite3_column_int(st.get(), 4)});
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

// Puts a file in another's place in one step, replacing it. Windows' C
// rename refuses a name that exists (and takes the path in the ANSI code
// page), so there MoveFileEx does it.
bool replaceFile(const QString &from, const QString &to)
{
#ifdef _WIN32
    return MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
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
            m_notes.append(QStringLiteral("%1: non leggibile (%2)").arg(m_table, QString::fromUtf8(sqlite3_errmsg(m_src))));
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
                ++m_copied;
            } else {
                ++m_lostRows;
                m_notes.append(QStringLiteral("%1: riga %2 rifiutata da un vincolo della tabella").arg(m_table).arg(last));
            }
        }
        if (rc == SQLITE_DONE) {
            *finished = true;
            return from;
        }
        sqlite3_reset(select.get());
        if (!m_hasRowid) {
            ++m_lostRows;
            m_notes.append(QStringLiteral("%1: le righe dopo la %2a non sono leggibili").arg(m_table).arg(count));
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
        ++m_lostRows; // at least one row was there
        if (!found) {
            *finished = true;
            m_notes.append(QStringLiteral("%1: le righe dal rowid %2 in poi non sono leggibili").arg(m_table).arg(bad));
            m_lost.append({bad, kMax});
            return bad;
        }
        while (quint64(working) - quint64(failing) > 1) {
            const qint64 mid = qint64(quint64(failing) + (quint64(working) - quint64(failing)) / 2);
            if (probe(mid) >= 0)
                working = mid;
            else
                failing = mid;
        }
        m_notes.append(QStringLiteral("%1: le righe dal rowid %2 al %3 non sono leggibili").arg(m_table).arg(bad).arg(working - 1));
        m_lost.append({bad, working - 1});
        if (probe(working) == 0)
            *finished = true;
        return working;
    }

public:
    // Rowid ranges the table could not be read in, for the page scan.
    const QList<QPair<qint64, qint64>> &lost() const { return m_lost; }
    qint64 lostRows() const { return m_lostRows; }
    qint64 copied() const { return m_copied; }
    const QStringList &notes() const { return m_notes; }

private:
    QList<QPair<qint64, qint64>> m_lost;
    qint64 m_lostRows = 0;
    qint64 m_copied = 0;
    QStringList m_notes;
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
// was. A file cut short is read as far as it goes: it is padded with
// zeros to the pages its header counts (or, when that count cannot be
// believed, to its last whole page, and the count set to the pages there
// are): SQLite refuses a file shorter than its header says, and the
// missing pages then show up as damage of the tables they held.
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
        const Geometry g = geometry(path);
        return g.pageSize > 0 && (g.size % g.pageSize != 0 || g.counted > g.size / g.pageSize);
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
        const Geometry g = geometry(m_path);
        if (g.pageSize > 0) {
            qint64 pages = (g.size + g.pageSize - 1) / g.pageSize;
            // Cut short: zeros up to the pages the header counts, so that
            // the schema's root pages past the cut still lie inside the
            // file (SQLite refuses a schema naming a page past the end),
            // unless the count is beyond belief (a flipped bit in it).
            if (g.counted > pages && g.counted * g.pageSize <= g.size * 16 + (qint64(64) << 20))
                pages = g.counted;
            QFile f(m_path);
            if (!f.open(QIODevice::ReadWrite) || !f.resize(pages * g.pageSize)) {
                *error = QStringLiteral("impossibile completare la copia di lavoro di %1").arg(original);
                return false;
            }
            if (g.counted > pages) {
                // The copy is ours alone: its header may say what is there.
                const char count[4] = {char(pages >> 24), char(pages >> 16), char(pages >> 8), char(pages)};
                if (!f.seek(28) || f.write(count, 4) != 4) {
                    *error = QStringLiteral("impossibile completare la copia di lavoro di %1").arg(original);
                    return false;
                }
            }
        }
        return true;
    }
    const QString &path() const { return m_path; }

private:
    struct Geometry {
        qint64 size = 0;
        qint64 pageSize = 0; // 0: no page size to go by, the file is read as it is
        qint64 counted = 0;  // pages the header counts
    };
    static Geometry geometry(const QString &path)
    {
        Geometry g;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return g;
        const QByteArray header = f.read(100);
        g.size = f.size();
        if (header.size() < 100)
            return g;
        qint64 pageSize = bigEndian(header, 16, 2);
        if (pageSize == 1)
            pageSize = 65536;
        if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
            return g;
        g.pageSize = pageSize;
        g.counted = bigEndian(header, 28, 4);
        return g;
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


// The column that is the table's rowid ("INTEGER PRIMARY KEY"), or -1: in
// the stored record it is NULL and the rowid stands for it.
int rowidColumn(sqlite3 *db, const QString &table, const QStringList &columns)
{
    Statement st(db, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1, 'main')"));
    if (!st.prepared())
        return -1;
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(st.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    QString key;
    int keys = 0;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        if (sqlite3_column_int(st.get(), 2) > 0) {
            ++keys;
            if (QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 1))).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
        }
    }
    return keys == 1 && !key.isEmpty() ? int(columns.indexOf(key)) : -1;
}

void bindVariant(sqlite3_stmt *st, int index, const QVariant &v)
{
    if (v.isNull())
        sqlite3_bind_null(st, index);
    else if (v.typeId() == QMetaType::LongLong)
        sqlite3_bind_int64(st, index, v.toLongLong());
    else if (v.typeId() == QMetaType::Double)
        sqlite3_bind_double(st, index, v.toDouble());
    else if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    } else {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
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


QString text(sqlite3_stmt *st, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
}

// Columns of a table as stored, with their declared types.
pages::TableShape shapeOf(sqlite3 *db, const SchemaEntry &t)
{
    pages::TableShape shape;
    shape.name = t.name;
    shape.root = t.root;
    Statement st(db, QStringLiteral("SELECT name, type, hidden, \"notnull\" FROM pragma_table_xinfo(?1, 'main')"));
    if (!st.prepared())
        return shape;
    const QByteArray name = t.name.toUtf8();
    sqlite3_bind_text(st.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        if (sqlite3_column_int(st.get(), 2) != 0)
            continue; // generated: computed, not stored
        const QString type = text(st.get(), 1);
        shape.columns.append(text(st.get(), 0));
        shape.affinity.append(pages::affinityOf(type));
        const QRegularExpressionMatch m = width.match(type);
        shape.width.append(m.hasMatch() && shape.affinity.last() == pages::Affinity::Text ? m.captured(1).toInt() : 0);
        shape.notNull.append(sqlite3_column_int(st.get(), 3) != 0);
    }
    shape.keyColumn = rowidColumn(db, t.name, shape.columns);
    return shape;
}

pages::IndexShape indexShapeOf(sqlite3 *db, const SchemaEntry &e, const pages::TableShape &table)
{
    pages::IndexShape shape;
    shape.name = e.name;
    shape.table = e.tableName;
    shape.root = e.root;
    Statement st(db, QStringLiteral("SELECT cid, name FROM pragma_index_xinfo(?1, 'main') WHERE key = 1 ORDER BY seqno"));
    const QByteArray name = e.name.toUtf8();
    if (st.prepared()) {
        sqlite3_bind_text(st.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st.get()) == SQLITE_ROW)
            shape.columns.append(sqlite3_column_int(st.get(), 0) < 0 ? -1 : int(table.columns.indexOf(text(st.get(), 1))));
    }
    Statement u(db, QStringLiteral("SELECT \"unique\" FROM pragma_index_list(?1, 'main') WHERE name = ?2"));
    const QByteArray tableName = e.tableName.toUtf8();
    if (u.prepared()) {
        sqlite3_bind_text(u.get(), 1, tableName.constData(), int(tableName.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(u.get(), 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        shape.unique = sqlite3_step(u.get()) == SQLITE_ROW && sqlite3_column_int(u.get(), 0) != 0;
    }
    if (shape.columns.isEmpty())
        shape.columns.append(-1);
    return shape;
}

QString shown(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("(dati binari, %1 byte)").arg(v.toByteArray().size());
    return v.toString();
}

QString rangeText(const pages::Range &r)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    if (r.from == kMin && r.to == kMax)
        return QStringLiteral("tutte le righe");
    if (r.from == kMin)
        return QStringLiteral("le righe fino al numero %1").arg(r.to);
    if (r.to == kMax)
        return QStringLiteral("le righe dal numero %1 in poi").arg(r.from);
    return QStringLiteral("le righe dal numero %1 al %2").arg(r.from).arg(r.to);
}

// Every row of the archive's rowid tables, placed by where it was found in
// the file, into the fresh archive; rows lost from a table whose intact
// index remembers them come back with the index's columns.
bool recoverRows(sqlite3 *src, sqlite3 *dst, const QString &file, const QList<SchemaEntry> &entries,
                 const QList<SchemaEntry> &tables, RebuildOutcome *out, QHash<QString, QSet<qint64>> *suspects,
                 QString *error)
{
    pages::PageFile pagesOf(file);
    QList<pages::TableShape> shapes;
    QList<SchemaEntry> withoutRowid;
    for (const SchemaEntry &t : tables) {
        if (t.sql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive) || t.root <= 0)
            withoutRowid.append(t);
        else
            shapes.append(shapeOf(src, t));
    }
    // Tables SQLite keeps in another b-tree format are read through SQLite.
    for (const SchemaEntry &t : std::as_const(withoutRowid)) {
        RowCopier copier(src, dst, t.name, columnsOf(src, t.name), false, out);
        if (!copier.run(error))
            return false;
        out->rowsCopied += copier.copied();
        out->rowsTotal += copier.copied() + copier.lostRows();
        out->totalIsLowerBound = out->totalIsLowerBound || copier.lostRows() > 0;
        for (const QString &note : copier.notes())
            out->problems.append({t.name, 0, 0, note, {}});
    }
    if (!pagesOf.usable() && !shapes.isEmpty()) {
        *error = QStringLiteral("le pagine dell'archivio non sono leggibili: la dimensione di pagina dell'intestazione non è valida");
        return false;
    }

    // The schema and SQLite's own tables (sequences, statistics) hold no
    // rows of the user's tables: their pages are not unattached.
    pagesOf.claimTree(1);
    for (const SchemaEntry &e : entries) {
        if (e.root > 0 && e.name.startsWith(QLatin1String("sqlite_")) && e.type == QLatin1String("table"))
            pagesOf.claimTree(e.root);
    }
    QList<pages::TableFind> finds;
    for (const pages::TableShape &t : std::as_const(shapes))
        finds.append(pagesOf.walkTable(t, shapes));

    // Indexes: an index is trusted when every page of it reads as an index
    // of its own shape and it holds every row its table's tree gave.
    QList<pages::IndexShape> indexShapes;
    QList<pages::IndexFind> indexFinds;
    for (const SchemaEntry &e : entries) {
        // A partial index holds only some rows: it cannot count a table.
        if (e.type != QLatin1String("index") || e.root <= 0
            || e.sql.contains(QRegularExpression(QStringLiteral("\\bWHERE\\b"), QRegularExpression::CaseInsensitiveOption)))
            continue;
        for (const pages::TableShape &t : std::as_const(shapes)) {
            if (t.name.compare(e.tableName, Qt::CaseInsensitive) == 0) {
                indexShapes.append(indexShapeOf(src, e, t));
                indexFinds.append(pagesOf.walkIndex(indexShapes.last()));
            }
        }
    }
    QList<QList<const pages::IndexFind *>> intact(shapes.size());
    QList<QList<const pages::IndexShape *>> intactShapes(shapes.size());
    for (qsizetype i = 0; i < indexShapes.size(); ++i) {
        const pages::IndexFind &f = indexFinds.at(i);
        if (!f.intact)
            continue;
        for (qsizetype t = 0; t < shapes.size(); ++t) {
            if (shapes.at(t).name.compare(indexShapes.at(i).table, Qt::CaseInsensitive) != 0)
                continue;
            bool covers = true;
            for (qint64 rowid : std::as_const(finds.at(t).rowids))
                covers = covers && f.entries.contains(rowid);
            if (covers) {
                intact[t].append(&f);
                intactShapes[t].append(&indexShapes.at(i));
            }
        }
    }

    QList<pages::Unplaced> unplaced;
    pagesOf.placeOrphans(shapes, &finds, intact, intactShapes, &unplaced);

    for (qsizetype t = 0; t < shapes.size(); ++t) {
        const pages::TableShape &shape = shapes.at(t);
        pages::TableFind &find = finds[t];
        QStringList cols{QStringLiteral("rowid")};
        QStringList params{QStringLiteral("?")};
        for (const QString &col : shape.columns) {
            cols.append(quoted(col));
            params.append(QStringLiteral("?"));
        }
        Statement insert(dst, QStringLiteral("INSERT OR IGNORE INTO main.%1(%2) VALUES(%3)")
                                  .arg(quoted(shape.name), cols.join(QLatin1Char(',')), params.join(QLatin1Char(','))));
        if (!insert.prepared()) {
            *error = QStringLiteral("%1: %2").arg(shape.name, QString::fromUtf8(sqlite3_errmsg(dst)));
            return false;
        }
        auto write = [&](qint64 rowid, const QList<QVariant> &values) {
            sqlite3_reset(insert.get());
            sqlite3_clear_bindings(insert.get());
            sqlite3_bind_int64(insert.get(), 1, rowid);
            for (int k = 0; k < shape.columns.size(); ++k) {
                const QVariant v = k == shape.keyColumn ? QVariant(rowid) : values.value(k);
                bindVariant(insert.get(), k + 2, v);
            }
            const int rc = sqlite3_step(insert.get());
            if (rc != SQLITE_DONE) {
                *error = QStringLiteral("%1: scrittura della riga %2: %3").arg(shape.name).arg(rowid).arg(QString::fromUtf8(sqlite3_errmsg(dst)));
                return false;
            }
            return sqlite3_changes(dst) == 1;
        };
        // A row that disagrees with the table's intact indexes while another
        // cell of the same rowid agrees with them: a flipped byte gave its
        // rowid to a neighbour, and the cell that agrees is the row.
        if (!intact.at(t).isEmpty()) {
            QHash<qint64, pages::Row> others;
            for (const pages::Row &cell : std::as_const(find.failedCells)) {
                if (!cell.values.isEmpty() && pages::PageFile::fits(cell, shape, false))
                    others.insert(cell.rowid, cell);
            }
            for (pages::Row &row : find.rows) {
                bool agrees = true;
                for (qsizetype i = 0; i < intact.at(t).size() && agrees; ++i)
                    agrees = pages::matchesIndex(row, shape, *intactShapes.at(t).at(i), *intact.at(t).at(i));
                if (agrees)
                    continue;
                const auto other = others.constFind(row.rowid);
                bool otherAgrees = other != others.constEnd();
                for (qsizetype i = 0; i < intact.at(t).size() && otherAgrees; ++i)
                    otherAgrees = pages::matchesIndex(*other, shape, *intactShapes.at(t).at(i), *intact.at(t).at(i));
                // Otherwise the row stays as its page holds it: an index
                // entry may as well be the damaged one.
                if (otherAgrees)
                    row = *other;
                else
                    (*suspects)[shape.name].insert(row.rowid);
            }
        }
        std::sort(find.rows.begin(), find.rows.end(), [](const pages::Row &a, const pages::Row &b) { return a.rowid < b.rowid; });
        qint64 kept = 0;
        for (const pages::Row &row : std::as_const(find.rows)) {
            if (!write(row.rowid, row.values)) {
                if (!error->isEmpty())
                    return false;
                continue;
            }
            ++kept;
        }

        // The page a lost row lay on, when a lost range tells.
        auto pageOf = [&](qint64 rowid) {
            for (const pages::Range &r : std::as_const(find.lost)) {
                if (r.contains(rowid))
                    return r.page;
            }
            return 0;
        };
        // The row's key as the user knows it: the table's unique index.
        const pages::IndexShape *keyIndex = nullptr;
        for (qsizetype i = 0; i < intactShapes.at(t).size() && !keyIndex; ++i) {
            if (intactShapes.at(t).at(i)->unique)
                keyIndex = intactShapes.at(t).at(i);
        }
        auto keyText = [&](qint64 rowid) {
            if (keyIndex) {
                const qsizetype i = intactShapes.at(t).indexOf(keyIndex);
                QStringList parts;
                for (const QVariant &v : intact.at(t).at(i)->entries.value(rowid))
                    parts.append(shown(v));
                return QStringLiteral("chiave %1").arg(parts.join(QLatin1Char('|')));
            }
            return QStringLiteral("riga numero %1").arg(rowid);
        };

        qint64 partial = 0;
        qint64 total = kept;
        bool lowerBound = false;
        if (!intact.at(t).isEmpty()) {
            // The index holds an entry for every row of the table: the rows
            // it knows and the tree lost come back with what it remembers.
            QList<qint64> lost;
            for (auto it = intact.at(t).first()->entries.constBegin(); it != intact.at(t).first()->entries.constEnd(); ++it) {
                if (!find.rowids.contains(it.key()))
                    lost.append(it.key());
            }
            std::sort(lost.begin(), lost.end());
            for (qint64 rowid : std::as_const(lost)) {
                QList<QVariant> values(shape.columns.size());
                QStringList from;
                for (qsizetype i = 0; i < intact.at(t).size(); ++i) {
                    const auto entry = intact.at(t).at(i)->entries.constFind(rowid);
                    if (entry == intact.at(t).at(i)->entries.constEnd())
                        continue;
                    from.append(intactShapes.at(t).at(i)->name);
                    const QList<int> &columns = intactShapes.at(t).at(i)->columns;
                    for (qsizetype k = 0; k < columns.size() && k < entry->size(); ++k) {
                        if (columns.at(k) >= 0)
                            values[columns.at(k)] = entry->at(k);
                    }
                }
                // A column that may not be empty gets the empty value of
                // its kind, so that the row can be written at all.
                for (qsizetype k = 0; k < values.size(); ++k) {
                    if (values.at(k).isNull() && shape.notNull.value(k) && k != shape.keyColumn) {
                        const pages::Affinity a = shape.affinity.at(k);
                        values[k] = a == pages::Affinity::Text ? QVariant(QStringLiteral(""))
                            : a == pages::Affinity::Blob       ? QVariant(QByteArray(""))
                                                               : QVariant(qint64(0));
                    }
                }
                if (!write(rowid, values)) {
                    if (!error->isEmpty())
                        return false;
                    out->problems.append({shape.name, rowid, pageOf(rowid),
                                          QStringLiteral("%1, %2: la riga è persa; quanto ne ricordano gli indici non "
                                                         "rispetta i vincoli della tabella")
                                              .arg(shape.name, keyText(rowid)),
                                          {}});
                    continue;
                }
                ++partial;
                const int page = pageOf(rowid);
                out->problems.append({shape.name, rowid, page,
                                      QStringLiteral("%1, %2: la pagina %3che conteneva la riga non è leggibile; "
                                                     "ricostruita in parte dagli indici (%4), gli altri campi sono vuoti")
                                          .arg(shape.name, keyText(rowid),
                                               page > 0 ? QStringLiteral("%1 ").arg(page) : QString(),
                                               from.join(QStringLiteral(", "))),
                                      {}});
            }
            // Every row the index knows is counted, rebuilt or not.
            total = kept + lost.size();
            if (!lost.isEmpty())
                out->summary.append(QStringLiteral("%1: %2 record persi su %3; %4 ricostruiti in parte dagli indici")
                                        .arg(shape.name).arg(lost.size()).arg(total).arg(partial));
        } else {
            // No intact index: each page that could not be read held at
            // least one row, unless a page found elsewhere filled its place.
            for (const pages::Row &cell : std::as_const(find.failedCells)) {
                if (find.rowids.contains(cell.rowid))
                    continue;
                ++total;
                out->problems.append({shape.name, cell.rowid, cell.page,
                                      QStringLiteral("%1, riga numero %2: la riga nella pagina %3 non è leggibile, persa")
                                          .arg(shape.name).arg(cell.rowid).arg(cell.page),
                                      {}});
            }
            total += qMax(0, find.lostPages - find.recoveredPages);
            lowerBound = find.lostPages > 0 || find.rootLost || !find.failedCells.isEmpty();
            for (const pages::Range &r : std::as_const(find.lost)) {
                out->problems.append({shape.name, 0, r.page,
                                      QStringLiteral("%1: %2 dovevano stare nella pagina %3, che non è leggibile come pagina "
                                                     "della tabella; quelle ritrovate altrove nel file sono state recuperate, "
                                                     "le altre sono perse")
                                          .arg(shape.name, rangeText(r)).arg(r.page),
                                      {}});
            }
            if (total > kept || lowerBound)
                out->summary.append(QStringLiteral("%1: %2%3 record persi su %2%4")
                                        .arg(shape.name, lowerBound ? QStringLiteral("almeno ") : QString())
                                        .arg(total - kept)
                                        .arg(total));
        }
        out->rowsCopied += kept + partial;
        out->rowsPartial += partial;
        out->rowsTotal += total;
        out->totalIsLowerBound = out->totalIsLowerBound || lowerBound;
    }

    for (const pages::Unplaced &u : std::as_const(unplaced)) {
        QStringList values;
        for (const QVariant &v : u.row.values)
            values.append(shown(v));
        out->problems.append({QString(), u.row.rowid, u.page,
                              QStringLiteral("recuperati senza tabella: pagina %1, riga numero %2 (%3 campi): %4")
                                  .arg(u.page).arg(u.row.rowid).arg(u.row.values.size()).arg(values.join(QLatin1Char('|'))),
                              u.record});
    }
    out->rowsUnplaced = unplaced.size();
    if (!unplaced.isEmpty())
        out->summary.append(QStringLiteral("%1 record recuperati senza tabella: nessuna tabella può esserne la proprietaria").arg(unplaced.size()));
    return true;
}


// A unique index that cannot be built: a damaged byte gave two rows the
// same key. All but one of the rows with each key are left out and listed,
// so that the rest of the archive can still be rebuilt.
bool leaveOutDuplicates(sqlite3 *src, sqlite3 *dst, const SchemaEntry &index, const QHash<QString, QSet<qint64>> &suspects,
                        RebuildOutcome *out)
{
    QStringList columns;
    {
        Statement st(src, QStringLiteral("SELECT name FROM pragma_index_info(?1, 'main') ORDER BY seqno"));
        const QByteArray name = index.name.toUtf8();
        if (!st.prepared())
            return false;
        sqlite3_bind_text(st.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st.get()) == SQLITE_ROW) {
            if (sqlite3_column_type(st.get(), 0) == SQLITE_NULL)
                return false; // an expression: not compared here
            columns.append(quoted(text(st.get(), 0)));
        }
    }
    if (columns.isEmpty())
        return false;
    const QString list = columns.join(QLatin1Char(','));
    QStringList notNull;
    for (const QString &c : std::as_const(columns))
        notNull.append(c + QStringLiteral(" IS NOT NULL"));
    const QString table = quoted(index.tableName);
    // Of the rows sharing a key, the one its intact indexes agree with
    // stays (a flipped byte gave the other its key); else the first.
    const QSet<qint64> suspect = suspects.value(index.tableName);
    QHash<QString, QList<qint64>> byKey;
    QHash<qint64, QString> keyOf;
    {
        Statement st(dst, QStringLiteral("SELECT rowid, %1 FROM main.%2 WHERE %3 ORDER BY rowid")
                              .arg(list, table, notNull.join(QStringLiteral(" AND "))));
        if (!st.prepared())
            return false;
        while (sqlite3_step(st.get()) == SQLITE_ROW) {
            QStringList key;
            for (int i = 1; i < sqlite3_column_count(st.get()); ++i) {
                // 1 and 1.0 are one key to a unique index.
                const int type = sqlite3_column_type(st.get(), i);
                key.append(type == SQLITE_INTEGER || type == SQLITE_FLOAT
                               ? QStringLiteral("n:") + QString::number(sqlite3_column_double(st.get(), i), 'g', 17)
                               : QString::number(type) + QLatin1Char(':') + text(st.get(), i));
            }
            const qint64 rowid = sqlite3_column_int64(st.get(), 0);
            byKey[key.join(QChar(0x1F))].append(rowid);
            QStringList shownKey;
            for (int i = 1; i < sqlite3_column_count(st.get()); ++i)
                shownKey.append(text(st.get(), i));
            keyOf.insert(rowid, shownKey.join(QLatin1Char('|')));
        }
    }
    QList<qint64> rowids;
    for (const QList<qint64> &group : std::as_const(byKey)) {
        if (group.size() < 2)
            continue;
        qint64 keep = group.first();
        for (qint64 r : group) {
            if (!suspect.contains(r)) {
                keep = r;
                break;
            }
        }
        for (qint64 r : group) {
            if (r == keep)
                continue;
            rowids.append(r);
            out->problems.append({index.tableName, r, 0,
                                  QStringLiteral("%1, chiave %2: la riga numero %3 ripete la chiave di un'altra riga "
                                                 "(un dato danneggiato); lasciata fuori perché l'indice %4 non ammette doppioni")
                                      .arg(index.tableName, keyOf.value(r)).arg(r).arg(index.name),
                                  {}});
        }
    }
    Statement del(dst, QStringLiteral("DELETE FROM main.%1 WHERE rowid = ?1").arg(table));
    if (!del.prepared())
        return false;
    for (qint64 rowid : std::as_const(rowids)) {
        sqlite3_reset(del.get());
        sqlite3_bind_int64(del.get(), 1, rowid);
        if (sqlite3_step(del.get()) != SQLITE_DONE)
            return false;
        out->rowsCopied -= sqlite3_changes(dst);
    }
    return !rowids.isEmpty();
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
        // The log goes into the file first, so that the pages read are the
        // latest ones.
        {
            QString ignored;
            source.exec(QStringLiteral("PRAGMA main.wal_checkpoint(TRUNCATE)"), &ignored);
        }
        QString why2;
        QHash<QString, QSet<qint64>> suspects; // rows that disagree with their table's intact indexes
        if (!recoverRows(source.db(), c.db(), copy.path(), entries, tables, &out, &suspects, &why2))
            return fail(why2);
        notify(progress, 100, 2);
        // AUTOINCREMENT counters, so that numbers already given out are not
        // given again.
        for (const SchemaEntry &e : std::as_const(entries)) {
            if (e.name == QLatin1String("sqlite_sequence")) {
                QString error;
                RowCopier copier(source.db(), c.db(), e.name, {QStringLiteral("name"), QStringLiteral("seq")}, true, &out);
                if (!c.exec(QStringLiteral("DELETE FROM main.sqlite_sequence"), &error) || !copier.run(&error))
                    out.problems.append({e.name, 0, 0, QStringLiteral("i contatori AUTOINCREMENT non sono leggibili: %1").arg(error), {}});
                for (const QString &note : copier.notes())
                    out.problems.append({e.name, 0, 0, note, {}});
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
                if (!c.exec(e.sql, &out.error)
                    && !(e.type == QLatin1String("index") && leaveOutDuplicates(source.db(), c.db(), e, suspects, &out)
                         && c.exec(e.sql, &out.error)))
                    return fail(QStringLiteral("%1: %2").arg(e.name, out.error));
                out.error.clear();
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
    if (!replaceFile(fresh, path)) {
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
