#include "ArchiveRepair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QVariant>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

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
        m_out->problems.append(QStringLiteral("%1: le righe dal rowid %2 al %3 non sono leggibili").arg(m_table).arg(bad).arg(working - 1));
        m_lost.append({bad, working - 1});
        if (probe(working) == 0)
            *finished = true;
        return working;
    }

public:
    // Rowid ranges the table could not be read in, for the page scan.
    const QList<QPair<qint64, qint64>> &lost() const { return m_lost; }

private:
    QList<QPair<qint64, qint64>> m_lost;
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


// Rows of a table whose b-tree cannot be walked (a damaged interior page
// hides every leaf below it) still lie whole on their leaf pages. As
// SQLite's own recovery does, the file's pages are read directly: every
// table leaf page that no readable b-tree of another table (nor the free
// list) claims is decoded, and its rows whose rowid lies where the table
// could not be read, and whose fields fit the table's columns, go into it.
class PageScanner
{
public:
    explicit PageScanner(const QString &path)
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            m_file = f.readAll();
        if (m_file.size() < 100)
            return;
        m_pageSize = int(bigEndian(m_file, 16, 2));
        if (m_pageSize == 1)
            m_pageSize = 65536;
        if (m_pageSize < 512 || (m_pageSize & (m_pageSize - 1)) != 0) {
            m_pageSize = 0;
            return;
        }
        m_usable = m_pageSize - quint8(m_file.at(20));
        m_pages = int(qMin<qint64>(m_file.size() / m_pageSize, 0x7FFFFFFF));
        m_claimed.assign(size_t(m_pages) + 1, false);
        // The free list: trunk pages and the leaves they list hold rows
        // that were deleted, which must not come back.
        quint32 trunk = bigEndian(m_file, 32, 4);
        for (int guard = 0; trunk >= 1 && trunk <= quint32(m_pages) && !m_claimed[trunk] && guard < m_pages; ++guard) {
            m_claimed[trunk] = true;
            const qint64 at = qint64(trunk - 1) * m_pageSize;
            const quint32 count = bigEndian(m_file, int(at + 4), 4);
            for (quint32 i = 0; i < count && 8 + 4 * qint64(i) + 4 <= m_pageSize; ++i) {
                const quint32 leaf = bigEndian(m_file, int(at + 8 + 4 * i), 4);
                if (leaf >= 1 && leaf <= quint32(m_pages))
                    m_claimed[leaf] = true;
            }
            trunk = bigEndian(m_file, int(at), 4);
        }
    }

    bool usable() const { return m_pageSize > 0 && m_file.size() <= 0x7FFFFFFF; }

    // Marks the pages a b-tree reaches through its readable pages.
    void claimTree(int root)
    {
        QList<int> todo{root};
        while (!todo.isEmpty()) {
            const int page = todo.takeLast();
            if (page < 1 || page > m_pages || m_claimed[size_t(page)])
                continue;
            m_claimed[size_t(page)] = true;
            const qint64 base = qint64(page - 1) * m_pageSize;
            const qint64 head = base + (page == 1 ? 100 : 0);
            const quint8 type = quint8(m_file.at(head));
            if (type != 0x05 && type != 0x02)
                continue;
            const int cells = int(bigEndian(m_file, int(head + 3), 2));
            todo.append(int(bigEndian(m_file, int(head + 8), 4)));
            for (int i = 0; i < cells && head + 12 + 2 * i + 2 <= base + m_pageSize; ++i) {
                const int at = int(bigEndian(m_file, int(head + 12 + 2 * i), 2));
                if (at + 4 <= m_pageSize)
                    todo.append(int(bigEndian(m_file, int(base + at), 4)));
            }
        }
    }

    struct Row {
        qint64 rowid = 0;
        QList<QVariant> values; // null QVariant for NULL
    };
    // Every row on table leaf pages nobody claimed.
    QList<Row> orphanRows() const
    {
        QList<Row> rows;
        for (int page = 2; page <= m_pages; ++page) {
            if (m_claimed[size_t(page)])
                continue;
            const qint64 base = qint64(page - 1) * m_pageSize;
            if (quint8(m_file.at(base)) != 0x0D)
                continue;
            const int cells = int(bigEndian(m_file, int(base + 3), 2));
            for (int i = 0; i < cells && 8 + 2 * i + 2 <= m_pageSize; ++i) {
                const int at = int(bigEndian(m_file, int(base + 8 + 2 * i), 2));
                Row row;
                if (at >= 8 && at < m_pageSize && readCell(base, at, &row))
                    rows.append(row);
            }
        }
        return rows;
    }

private:
    // A varint at p, within end; false when it runs past end.
    static bool varint(const uchar *&p, const uchar *end, qint64 *value)
    {
        quint64 v = 0;
        for (int i = 0; i < 9; ++i) {
            if (p >= end)
                return false;
            const uchar b = *p++;
            if (i == 8) {
                v = (v << 8) | b;
                *value = qint64(v);
                return true;
            }
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                *value = qint64(v);
                return true;
            }
        }
        return false;
    }

    bool readCell(qint64 base, int at, Row *row) const
    {
        const uchar *page = reinterpret_cast<const uchar *>(m_file.constData() + base);
        const uchar *end = page + m_pageSize;
        const uchar *p = page + at;
        qint64 size = 0;
        if (!varint(p, end, &size) || !varint(p, end, &row->rowid) || size < 0 || size > (qint64(1) << 30))
            return false;
        // The part of the payload on the page; the rest on overflow pages.
        const qint64 maxLocal = m_usable - 35;
        const qint64 minLocal = (qint64(m_usable) - 12) * 32 / 255 - 23;
        qint64 local = size;
        if (size > maxLocal) {
            const qint64 k = minLocal + (size - minLocal) % (m_usable - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        if (local < 0 || p + local > end)
            return false;
        QByteArray payload(reinterpret_cast<const char *>(p), int(local));
        if (local < size) {
            if (p + local + 4 > end)
                return false;
            quint32 next = bigEndian(QByteArray(reinterpret_cast<const char *>(p + local), 4), 0, 4);
            for (int guard = 0; payload.size() < size; ++guard) {
                if (next < 1 || next > quint32(m_pages) || guard > m_pages)
                    return false;
                const qint64 ob = qint64(next - 1) * m_pageSize;
                const qint64 take = qMin<qint64>(size - payload.size(), m_usable - 4);
                payload.append(m_file.constData() + ob + 4, int(take));
                next = bigEndian(m_file, int(ob), 4);
            }
        }
        return decodeRecord(payload, &row->values);
    }

    static bool decodeRecord(const QByteArray &payload, QList<QVariant> *values)
    {
        const uchar *start = reinterpret_cast<const uchar *>(payload.constData());
        const uchar *end = start + payload.size();
        const uchar *p = start;
        qint64 headerSize = 0;
        if (!varint(p, end, &headerSize) || headerSize < 1 || headerSize > payload.size())
            return false;
        const uchar *headerEnd = start + headerSize;
        const uchar *body = headerEnd;
        while (p < headerEnd) {
            qint64 type = 0;
            if (!varint(p, headerEnd, &type) || type < 0 || type == 10 || type == 11)
                return false;
            qint64 length = 0;
            if (type >= 1 && type <= 4)
                length = type;
            else if (type == 5)
                length = 6;
            else if (type == 6 || type == 7)
                length = 8;
            else if (type >= 12)
                length = (type - 12) / 2;
            if (length > end - body)
                return false;
            if (type == 0) {
                values->append(QVariant());
            } else if (type <= 6) {
                qint64 v = (body[0] & 0x80) ? -1 : 0;
                for (qint64 i = 0; i < length; ++i)
                    v = qint64((quint64(v) << 8) | body[i]);
                values->append(v);
            } else if (type == 7) {
                quint64 bits = 0;
                for (int i = 0; i < 8; ++i)
                    bits = (bits << 8) | body[i];
                double d;
                std::memcpy(&d, &bits, sizeof d);
                values->append(d);
            } else if (type == 8 || type == 9) {
                values->append(qint64(type == 9 ? 1 : 0));
            } else if (type % 2 == 0) {
                values->append(QByteArray(reinterpret_cast<const char *>(body), int(length)));
            } else {
                values->append(QString::fromUtf8(reinterpret_cast<const char *>(body), int(length)));
            }
            body += length;
        }
        return !values->isEmpty();
    }

    QByteArray m_file;
    int m_pageSize = 0;
    int m_usable = 0;
    int m_pages = 0;
    std::vector<bool> m_claimed;
};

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
        struct Damaged {
            QString table;
            QStringList columns;
            QList<QPair<qint64, qint64>> lost;
        };
        QList<Damaged> damaged;
        for (qsizetype i = 0; i < tables.size(); ++i) {
            const SchemaEntry &t = tables.at(i);
            const bool hasRowid = !t.sql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive);
            QString error;
            const QStringList columns = columnsOf(source.db(), t.name);
            RowCopier copier(source.db(), c.db(), t.name, columns, hasRowid, &out);
            if (!copier.run(&error))
                return fail(QStringLiteral("%1: %2").arg(t.name, error));
            if (!copier.lost().isEmpty() && !columns.isEmpty())
                damaged.append({t.name, columns, copier.lost()});
            notify(progress, int((i + 1) * 100 / tables.size()), 2);
        }
        if (!damaged.isEmpty()) {
            // Pages of the trees that read fine are theirs; the orphans are
            // what the damaged trees lost. The log goes into the file first,
            // so that the pages read are the latest ones.
            QString ignored;
            source.exec(QStringLiteral("PRAGMA main.wal_checkpoint(TRUNCATE)"), &ignored);
            PageScanner scanner(copy.path());
            if (scanner.usable()) {
                scanner.claimTree(1);
                QSet<QString> damagedNames;
                for (const Damaged &d : std::as_const(damaged))
                    damagedNames.insert(d.table);
                Statement roots(source.db(), QStringLiteral("SELECT name, rootpage FROM sqlite_master WHERE rootpage > 0"));
                while (roots.prepared() && sqlite3_step(roots.get()) == SQLITE_ROW) {
                    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(roots.get(), 0)));
                    if (!damagedNames.contains(name))
                        scanner.claimTree(sqlite3_column_int(roots.get(), 1));
                }
                const QList<PageScanner::Row> orphans = scanner.orphanRows();
                for (const Damaged &d : std::as_const(damaged)) {
                    QStringList cols{QStringLiteral("rowid")};
                    for (const QString &col : d.columns)
                        cols.append(quoted(col));
                    QStringList params;
                    for (qsizetype k = 0; k < cols.size(); ++k)
                        params.append(QStringLiteral("?"));
                    Statement insert(c.db(), QStringLiteral("INSERT OR IGNORE INTO main.%1(%2) VALUES(%3)")
                                                 .arg(quoted(d.table), cols.join(QLatin1Char(',')), params.join(QLatin1Char(','))));
                    if (!insert.prepared())
                        continue;
                    const int alias = rowidColumn(c.db(), d.table, d.columns);
                    qint64 recovered = 0;
                    for (const PageScanner::Row &row : orphans) {
                        if (row.values.size() > d.columns.size())
                            continue;
                        bool inLost = false;
                        for (const auto &[from, to] : d.lost)
                            inLost = inLost || (row.rowid >= from && row.rowid <= to);
                        if (!inLost)
                            continue;
                        sqlite3_reset(insert.get());
                        sqlite3_clear_bindings(insert.get());
                        sqlite3_bind_int64(insert.get(), 1, row.rowid);
                        for (int k = 0; k < d.columns.size(); ++k) {
                            const QVariant v = k == alias && row.values.value(k).isNull() ? QVariant(row.rowid) : row.values.value(k);
                            bindVariant(insert.get(), k + 2, v);
                        }
                        if (sqlite3_step(insert.get()) == SQLITE_DONE && sqlite3_changes(c.db()) == 1)
                            ++recovered;
                    }
                    out.rowsCopied += recovered;
                    if (recovered > 0)
                        out.problems.append(QStringLiteral("%1: %2 righe recuperate leggendo direttamente le pagine del file")
                                                .arg(d.table).arg(recovered));
                }
            }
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
