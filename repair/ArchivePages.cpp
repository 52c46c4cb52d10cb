/*
 * Reads a SQLite file's pages straight from memory so that rows can be sorted into tables by where
 * they were found. PageFile loads the file once and parses the page size, the reserved bytes and
 * the free list; payload and decodeRecord turn a cell into a rowid and values, and fitsLevel
 * judges those against a TableShape. walkTable and claimTree record the pages they accept in
 * m_claimed, and walkIndex gathers rowid-to-key entries. placeOrphans must run after them, since
 * it offers only unclaimed, non-free table leaves to the tables.
 */
#include "ArchivePages.h"

#include <QFile>

#include <cstring>

namespace archiverepair::pages {

namespace {

// Bounds of the whole rowid range; kMin as a lower bound means nothing lies below it, so no one
// may be added to it.
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Big-endian unsigned read of `width` bytes, at most four: bytes 0x01 0x00 give 256.
quint32 be(const uchar *p, int width)
{
    quint32 v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

// A varint at p, within end; false when it runs past end.
bool varint(const uchar *&p, const uchar *end, qint64 *value)
{
    quint64 v = 0;
    // Up to eight bytes give their low seven bits while their high bit is set, and a ninth gives
    // all eight: 0x81 0x00 decodes to 128. On success p is left past the bytes read.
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

// A range of rowids above lo (exclusive) up to hi.
Range rangeOf(qint64 lo, qint64 hi, int page)
{
    // Bounds are (lo, hi]: lo 5 and hi 9 give 6..9, while kMin stays kMin so that adding one
    // cannot overflow.
    return {lo == kMin ? kMin : lo + 1, hi, page};
}

// A value of a row against the same value in an index entry: a REAL
// column's whole numbers may be stored as integers in one and not the other.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // NULL matches only NULL.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const auto numeric = [](const QVariant &v) { return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double; };
    // Integers and reals compare as doubles, so 3 and 3.0 match; otherwise both type and value
    // must agree, so text "3" does not match integer 3.
    if (numeric(a) && numeric(b))
        return a.toDouble() == b.toDouble();
    return a.typeId() == b.typeId() && a == b;
}

} // namespace

Affinity affinityOf(const QString &declared)
{
    // The first rule that matches wins: "CHARINT" is Integer because INT is tested first,
    // "FLOATING POINT" is Integer too because POINT contains INT, an empty type is Blob, and
    // "DECIMAL" falls through to Numeric.
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

bool decodeRecord(const QByteArray &payload, QList<QVariant> *values)
{
    const uchar *start = reinterpret_cast<const uchar *>(payload.constData());
    const uchar *end = start + payload.size();
    const uchar *p = start;
    qint64 headerSize = 0;
    // The header size counts its own varint, so it is at least 1 and cannot exceed the payload.
    if (!varint(p, end, &headerSize) || headerSize < 1 || headerSize > payload.size())
        return false;
    const uchar *headerEnd = start + headerSize;
    const uchar *body = headerEnd;
    while (p < headerEnd) {
        qint64 type = 0;
        // Serial types 10 and 11 are reserved, so a record that uses them is taken as damaged.
        if (!varint(p, headerEnd, &type) || type < 0 || type == 10 || type == 11)
            return false;
        qint64 length = 0;
        // Types 1 to 4 take that many bytes, 5 takes six, and 6 and 7 take eight. Types 8 and 9
        // take none, being the constants 0 and 1. From 12 up the length is (type-12)/2, so type 13
        // is empty text and 19 is three bytes of text.
        if (type >= 1 && type <= 4)
            length = type;
        else if (type == 5)
            length = 6;
        else if (type == 6 || type == 7)
            length = 8;
        else if (type >= 12)
            length = (type - 12) / 2;
        // Checked before anything is read, so a header that claims more than the body holds fails
        // instead of reading past the end.
        if (length > end - body)
            return false;
        if (type == 0) {
            values->append(QVariant());
        } else if (type <= 6) {
            // Sign extension starts from -1 when the top bit is set: bytes 0xFF 0xFE under type 2
            // give -2.
            qint64 v = (body[0] & 0x80) ? -1 : 0;
            for (qint64 i = 0; i < length; ++i)
                v = qint64((quint64(v) << 8) | body[i]);
            values->append(v);
        } else if (type == 7) {
            // Eight big-endian bytes are gathered, then their bit pattern is copied into a double.
            quint64 bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = (bits << 8) | body[i];
            double d;
            std::memcpy(&d, &bits, sizeof d);
            values->append(d);
        } else if (type == 8 || type == 9) {
            values->append(qint64(type == 9 ? 1 : 0));
        } else if (type % 2 == 0) {
            // From 12 up, even types are blobs and odd types are text.
            values->append(QByteArray(reinterpret_cast<const char *>(body), int(length)));
        } else {
            const QByteArray utf8(reinterpret_cast<const char *>(body), int(length));
            const QString text = QString::fromUtf8(utf8);
            // Text that is not valid UTF-8 was not written by SQLite.
            if (text.toUtf8() != utf8)
                return false;
            values->append(text);
        }
        body += length;
    }
    // The body ends where the header says: bytes left over mean the
    // header was read wrong.
    return !values->isEmpty() && body == end;
}

PageFile::PageFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened stays empty, and the size check then leaves the page size 0, so
    // usable() is false.
    if (f.open(QIODevice::ReadOnly))
        m_file = f.readAll();
    if (m_file.size() < 100 || m_file.size() > 0x7FFFFFFF)
        return;
    const uchar *h = reinterpret_cast<const uchar *>(m_file.constData());
    // The page size lies in bytes 16-17, and 1 stands for 65536. It must be a power of two of at
    // least 512.
    int size = int(be(h + 16, 2));
    if (size == 1)
        size = 65536;
    if (size < 512 || (size & (size - 1)) != 0)
        return;
    m_pageSize = size;
    // Byte 20 is the space reserved at the end of every page; the usable rest must be at least 480
    // bytes.
    m_usable = m_pageSize - h[20];
    if (m_usable < 480) {
        m_pageSize = 0;
        return;
    }
    // Bytes short of a whole page at the end are ignored. The flag vectors get one extra slot so
    // that pages can be indexed from 1.
    m_pages = int(m_file.size() / m_pageSize);
    m_claimed.assign(size_t(m_pages) + 1, false);
    m_free.assign(size_t(m_pages) + 1, false);
    // The free list's first trunk is at offset 32. Each trunk holds the next trunk, a leaf count
    // and the leaf page numbers.
    quint32 trunk = be(h + 32, 4);
    // Stops at a page number out of range, at a trunk already seen, or after m_pages trunks, so a
    // list that loops still ends.
    for (int guard = 0; trunk >= 1 && trunk <= quint32(m_pages) && !m_free[trunk] && guard < m_pages; ++guard) {
        m_free[trunk] = true;
        const uchar *t = page(int(trunk));
        const quint32 count = be(t + 4, 4);
        // Leaf entries are read only while they lie inside the trunk's usable bytes, so a damaged
        // count cannot run off the page.
        for (quint32 i = 0; i < count && 8 + 4 * qint64(i) + 4 <= m_usable; ++i) {
            const quint32 leaf = be(t + 8 + 4 * i, 4);
            if (leaf >= 1 && leaf <= quint32(m_pages))
                m_free[leaf] = true;
        }
        trunk = be(t, 4);
    }
}

const uchar *PageFile::page(int n) const
{
    // Pages number from 1: page 1 starts at offset 0, and page 3 at twice the page size.
    return reinterpret_cast<const uchar *>(m_file.constData()) + qint64(n - 1) * m_pageSize;
}

bool PageFile::header(int n, Header *h) const
{
    if (n < 1 || n > m_pages)
        return false;
    // Page 1 begins with the 100-byte file header, so its b-tree header starts at 100.
    const uchar *p = page(n) + (n == 1 ? 100 : 0);
    h->type = p[0];
    // Only 0x02 (interior index), 0x05 (interior table), 0x0A (leaf index) and 0x0D (leaf table)
    // are accepted.
    if (h->type != 0x02 && h->type != 0x05 && h->type != 0x0A && h->type != 0x0D)
        return false;
    const bool interior = h->type == 0x02 || h->type == 0x05;
    h->cells = int(be(p + 3, 2));
    // Only interior pages carry a right-most child at byte 8, which makes their header 12 bytes
    // instead of 8.
    h->right = interior ? be(p + 8, 4) : 0;
    h->cellStart = (n == 1 ? 100 : 0) + (interior ? 12 : 8);
    // The pointer array must fit in the usable area: with usable 4096, a leaf other than page 1
    // holding 2044 cells needs 8 + 4088 bytes and just fits.
    return h->cellStart + 2 * h->cells <= m_usable;
}

int PageFile::cellOffset(int n, const Header &h, int i) const
{
    // SQLite reads a cell pointer within the page size, whatever its high
    // bits say: a flipped high bit leaves the cell where it was.
    const int at = int(be(page(n) + h.cellStart + 2 * i, 2)) & (m_pageSize - 1);
    // A cell must start past the pointer array and inside the usable area, otherwise -1 is
    // returned. With 4096-byte pages a pointer of 0x1F00 masks to 0x0F00, which is 3840.
    return at >= h.cellStart + 2 * h.cells && at < m_usable ? at : -1;
}

bool PageFile::payload(int n, int at, bool table, qint64 *rowid, QByteArray *bytes, QList<int> *overflow) const
{
    const uchar *base = page(n);
    const uchar *end = base + m_usable;
    const uchar *p = base + at;
    Header h;
    // The header is read again to learn the page kind, because interior index cells begin with a
    // 4-byte child pointer.
    header(n, &h);
    if (h.type == 0x02)
        p += 4;
    qint64 size = 0;
    // Payloads above 1 GiB are taken as damage.
    if (!varint(p, end, &size) || size < 1 || size > (qint64(1) << 30))
        return false;
    if (table && !varint(p, end, rowid))
        return false;
    const qint64 u = m_usable;
    // Table leaves keep up to usable-35 bytes in the page and index cells (usable-12)*64/255-23.
    // Above that, minLocal + (size-minLocal) mod (usable-4) stays local when it fits, else
    // minLocal. With usable 4096, a 5000-byte row gives minLocal 489 and k 489+419 = 908, which is
    // at most 4061, so 908 bytes stay local.
    const qint64 maxLocal = table ? u - 35 : (u - 12) * 64 / 255 - 23;
    const qint64 minLocal = (u - 12) * 32 / 255 - 23;
    qint64 local = size;
    if (size > maxLocal) {
        const qint64 k = minLocal + (size - minLocal) % (u - 4);
        local = k <= maxLocal ? k : minLocal;
    }
    if (local < 0 || p + local > end)
        return false;
    *bytes = QByteArray(reinterpret_cast<const char *>(p), int(local));
    if (local < size) {
        if (p + local + 4 > end)
            return false;
        // The first overflow page number follows the local bytes.
        quint32 next = be(p + local, 4);
        for (int guard = 0; bytes->size() < size; ++guard) {
            // Overflow pages must be in range, not page 1 and not repeated, and the chain may be
            // no longer than the page count, so a cycle ends in failure. `overflow` is also the
            // visited list, so callers pass an empty one.
            if (next < 2 || next > quint32(m_pages) || guard > m_pages || overflow->contains(int(next)))
                return false;
            overflow->append(int(next));
            // Each overflow page holds its next pointer in its first four bytes, followed by up to
            // usable-4 bytes of payload.
            const qint64 take = qMin<qint64>(size - bytes->size(), u - 4);
            bytes->append(reinterpret_cast<const char *>(page(int(next)) + 4), int(take));
            next = be(page(int(next)), 4);
        }
    }
    return true;
}

int fitsLevel(const Row &row, const TableShape &t)
{
    // The result is 0 when the row cannot be the table's, 1 when it fits with fewer columns than
    // the table has, and 2 at exactly the table's width.
    const int n = int(row.values.size());
    if (n < 1 || n > t.columns.size())
        return 0;
    for (int i = 0; i < n; ++i) {
        const QVariant &v = row.values.at(i);
        if (v.isNull())
            continue;
        const int type = v.typeId();
        switch (t.affinity.at(i)) {
        case Affinity::Text:
            // Numbers given to a text column are stored as text.
            if (type == QMetaType::LongLong || type == QMetaType::Double)
                return 0;
            // Text longer than a declared width is rejected: 41 characters fail VARCHAR(40).
            if (type == QMetaType::QString && t.width.at(i) > 0 && v.toString().size() > t.width.at(i))
                return 0;
            break;
        case Affinity::Integer:
        case Affinity::Real:
        case Affinity::Numeric:
            // Text that reads as a number is stored as a number; blobs
            // are stored as given.
            if (type == QMetaType::QString) {
                bool number = false;
                // " 12 " reads as a number, and a numeric column would have stored it as 12, not
                // as text.
                v.toString().trimmed().toDouble(&number);
                if (number)
                    return 0;
            }
            break;
        case Affinity::Blob:
            break;
        }
    }
    if (t.keyColumn >= 0 && t.keyColumn < n && !row.values.at(t.keyColumn).isNull())
        return 0; // the rowid alias is stored as NULL
    return n == t.columns.size() ? 2 : 1;
}

bool PageFile::fits(const Row &row, const TableShape &t, bool strict)
{
    const int level = fitsLevel(row, t);
    // Strict takes only full-width rows; lenient also takes shorter ones.
    return strict ? level == 2 : level > 0;
}

TableFind PageFile::walkTable(const TableShape &t, const QList<TableShape> &all)
{
    TableFind find;
    if (!usable())
        return find;
    // Another table whose rows have as many columns could lend its pages
    // undetected: then rowid bounds must hold too.
    bool unique = true;
    // m_otherWidths is rebuilt for each table walked and read by walkTablePage.
    m_otherWidths.clear();
    for (const TableShape &o : all) {
        // unique stays true only while no other table has exactly this table's column count.
        unique = unique && (o.name == t.name || o.columns.size() != t.columns.size());
        if (o.name != t.name)
            m_otherWidths.insert(int(o.columns.size()));
    }
    QSet<int> seen;
    // The root's bounds are the whole rowid range.
    walkTablePage(t.root, kMin, kMax, 0, t, unique, &find, &seen);
    return find;
}

void PageFile::walkTablePage(int n, qint64 lo, qint64 hi, int depth, const TableShape &t, bool shapeUnique,
                             TableFind *find, QSet<int> *seen)
{
    auto lose = [&] {
        find->lost.append(rangeOf(lo, hi, n));
        // A page below the root holds at least one row; the root of an
        // empty table none.
        if (depth > 0)
            ++find->lostPages;
        else
            find->rootLost = true;
    };
    Header h;
    // A page is lost when it lies deeper than 40 levels, was already visited (a cycle, or one page
    // under two pointers), has an unreadable header, or is not a table page.
    if (depth > 40 || seen->contains(n) || !header(n, &h) || (h.type != 0x05 && h.type != 0x0D)) {
        lose();
        return;
    }
    seen->insert(n);
    const uchar *base = page(n);
    if (h.type == 0x05) {
        // prev is the lower bound of the next child: each child's rowids lie in (prev, key].
        qint64 prev = lo;
        bool pendingLoss = false;
        for (int i = 0; i < h.cells; ++i) {
            const int at = cellOffset(n, h, i);
            qint64 key = 0;
            const uchar *p = base + at + 4;
            if (at < 0 || at + 4 > m_usable || !varint(p, base + m_usable, &key)) {
                pendingLoss = true; // its child's rows are somewhere up to the next key
                continue;
            }
            // Keys are clamped to the parent's bounds, so a damaged key cannot widen a child's
            // range: with prev 10, hi 50 and key 80 the child gets (10, 50].
            const qint64 childHi = qBound(prev, key, hi);
            // The child of an earlier unreadable cell is reported lost over the span up to this
            // key.
            if (pendingLoss)
                find->lost.append(rangeOf(prev, childHi, n));
            pendingLoss = false;
            walkTablePage(int(be(base + at, 4)), prev, childHi, depth + 1, t, shapeUnique, find, seen);
            prev = childHi;
        }
        if (pendingLoss)
            find->lost.append(rangeOf(prev, hi, n));
        // The right-most child takes what remains, (prev, hi].
        walkTablePage(int(h.right), prev, hi, depth + 1, t, shapeUnique, find, seen);
        return;
    }
    if (h.cells == 0) {
        m_claimed[size_t(n)] = true; // an empty table's root, or a leaf emptied by deletes
        return;
    }
    // A leaf: its rows are the table's when they have its shape.
    struct Cell {
        Row row;
        QList<int> overflow;
        int level = 0;
    };
    QList<Cell> cells;
    QList<Row> unreadable;
    int strict = 0, lenient = 0, wrong = 0;
    for (int i = 0; i < h.cells; ++i) {
        const int at = cellOffset(n, h, i);
        Cell c;
        c.row.page = n;
        QByteArray bytes;
        if (at < 0 || !payload(n, at, true, &c.row.rowid, &bytes, &c.overflow) || !decodeRecord(bytes, &c.row.values)) {
            unreadable.append(c.row);
            continue;
        }
        c.level = fitsLevel(c.row, t);
        // Fewer columns than the table has: rows written before columns were
        // added, unless another table has just that many.
        if (c.level == 1 && m_otherWidths.contains(int(c.row.values.size())))
            c.level = 0;
        (c.level == 2 ? strict : c.level == 1 ? lenient : wrong)++;
        cells.append(c);
    }
    // Rowids on a leaf ascend: a cell out of the longest ascending run had
    // its rowid or its place in the cell array damaged, and is left out.
    {
        // Finds the longest strictly ascending run of rowids among shaped cells by quadratic
        // dynamic programming: length[i] is the longest run ending at shaped[i], and from[i] is
        // its predecessor. Rowids 1, 2, 90, 4, 5 keep 1, 2, 4, 5 and drop 90.
        QList<int> shaped;
        for (qsizetype i = 0; i < cells.size(); ++i)
            if (cells.at(i).level > 0)
                shaped.append(int(i));
        QList<int> length(shaped.size(), 1), from(shaped.size(), -1);
        int best = -1;
        for (qsizetype i = 0; i < shaped.size(); ++i) {
            for (qsizetype j = 0; j < i; ++j) {
                if (cells.at(shaped.at(j)).row.rowid < cells.at(shaped.at(i)).row.rowid && length.at(j) + 1 > length.at(i)) {
                    length[i] = length.at(j) + 1;
                    from[i] = int(j);
                }
            }
            // On a tie the earliest run end is kept.
            if (best < 0 || length.at(i) > length.at(best))
                best = int(i);
        }
        QSet<int> run;
        for (int i = best; i >= 0; i = from.at(i))
            run.insert(shaped.at(i));
        for (int i : std::as_const(shaped)) {
            if (!run.contains(i)) {
                (cells[i].level == 2 ? strict : lenient)--;
                ++wrong;
                cells[i].level = 0;
            }
        }
    }
    // bounded holds when every kept row lies inside the bounds the parent keys gave this page.
    bool bounded = true;
    for (const Cell &c : std::as_const(cells)) {
        if (c.level > 0)
            bounded = bounded && (lo == kMin || c.row.rowid > lo) && c.row.rowid <= hi;
    }
    // Most of its rows must be of another shape for the page to be
    // another table's; a few are cells damaged in place.
    if (strict + lenient == 0 || wrong > strict + lenient) {
        lose();
        return;
    }
    // Rows shorter than the table's (written before columns were added)
    // only where nothing else can explain them.
    if (!bounded && (!shapeUnique || lenient > 0)) {
        lose();
        return;
    }
    // Reached out of bounds only when the shape is this table's alone and every row is full width.
    if (!bounded)
        find->lost.append(rangeOf(lo, hi, n)); // the rows that belong there may be elsewhere
    m_claimed[size_t(n)] = true;
    for (const Cell &c : std::as_const(cells)) {
        if (c.level == 0) {
            find->failedCells.append(c.row);
            continue;
        }
        // A rowid already placed from an earlier page is kept once; the later cell is dropped
        // without a note.
        if (find->rowids.contains(c.row.rowid))
            continue;
        find->rowids.insert(c.row.rowid);
        find->rows.append(c.row);
        // Overflow pages are claimed only for rows that are kept.
        for (int o : c.overflow)
            m_claimed[size_t(o)] = true;
    }
    // Unreadable cells carry a rowid only when payload read that far.
    find->failedCells.append(unreadable);
}

void PageFile::claimTree(int root)
{
    if (!usable())
        return;
    // Depth-first walk with its own seen set: every readable page is claimed, but only interior
    // pages, index or table, are followed.
    QList<int> todo{root};
    QSet<int> seen;
    while (!todo.isEmpty()) {
        const int n = todo.takeLast();
        Header h;
        if (seen.contains(n) || !header(n, &h))
            continue;
        seen.insert(n);
        m_claimed[size_t(n)] = true;
        if (h.type != 0x05 && h.type != 0x02)
            continue;
        for (int i = 0; i < h.cells; ++i) {
            const int at = cellOffset(n, h, i);
            if (at >= 0 && at + 4 <= m_usable)
                todo.append(int(be(page(n) + at, 4)));
        }
        todo.append(int(h.right));
    }
}

IndexFind PageFile::walkIndex(const IndexShape &ix)
{
    IndexFind find;
    if (!usable())
        return find;
    // An index with an expression key (-1) is never intact, because its keys cannot be checked
    // against table columns.
    find.intact = !ix.columns.contains(-1);
    QSet<int> seen;
    walkIndexPage(ix.root, 0, ix, &find, &seen);
    return find;
}

void PageFile::walkIndexPage(int n, int depth, const IndexShape &ix, IndexFind *find, QSet<int> *seen)
{
    Header h;
    // A bad, repeated, too-deep or non-index page marks the whole index not intact, but the walk
    // goes on and collects what it can.
    if (depth > 40 || seen->contains(n) || !header(n, &h) || (h.type != 0x02 && h.type != 0x0A)) {
        find->intact = false;
        return;
    }
    seen->insert(n);
    const uchar *base = page(n);
    for (int i = 0; i < h.cells; ++i) {
        const int at = cellOffset(n, h, i);
        if (at < 0) {
            find->intact = false;
            continue;
        }
        if (h.type == 0x02) {
            if (at + 4 > m_usable) {
                find->intact = false;
                continue;
            }
            // The left child is walked before this interior cell's own entry is read.
            walkIndexPage(int(be(base + at, 4)), depth + 1, ix, find, seen);
        }
        // In an index every cell, interior ones too, is an entry.
        QByteArray bytes;
        QList<int> overflow;
        qint64 unused = 0;
        QList<QVariant> values;
        // An entry is the key columns followed by an integer rowid. A wrong count, a non-integer
        // rowid or a rowid already seen marks the index not intact and skips the entry.
        if (!payload(n, at, false, &unused, &bytes, &overflow) || !decodeRecord(bytes, &values)
            || values.size() != ix.columns.size() + 1 || values.last().typeId() != QMetaType::LongLong
            || find->entries.contains(values.last().toLongLong())) {
            find->intact = false;
            continue;
        }
        const qint64 rowid = values.takeLast().toLongLong();
        find->entries.insert(rowid, values);
    }
    if (h.type == 0x02)
        walkIndexPage(int(h.right), depth + 1, ix, find, seen);
}

void PageFile::placeOrphans(const QList<TableShape> &tables, QList<TableFind> *finds,
                            const QList<QList<const IndexFind *>> &intactIndexes,
                            const QList<QList<const IndexShape *>> &indexShapes, QList<Unplaced> *unplaced)
{
    if (!usable())
        return;
    // Page 1 is never offered; only table leaves that are neither claimed nor free are.
    for (int n = 2; n <= m_pages; ++n) {
        Header h;
        if (m_claimed[size_t(n)] || m_free[size_t(n)] || !header(n, &h) || h.type != 0x0D)
            continue;
        QList<Row> rows;
        QList<QByteArray> records;
        QList<QList<int>> overflows;
        for (int i = 0; i < h.cells; ++i) {
            const int at = cellOffset(n, h, i);
            Row row;
            row.page = n;
            QByteArray bytes;
            QList<int> overflow;
            // Unreadable cells of an orphan page are dropped and not listed.
            if (at >= 0 && payload(n, at, true, &row.rowid, &bytes, &overflow) && decodeRecord(bytes, &row.values)) {
                rows.append(row);
                records.append(bytes);
                overflows.append(overflow);
            }
        }
        if (rows.isEmpty())
            continue;
        // A row may go to a table when it has the table's exact shape, its
        // rowid is not taken there, and either the table's intact index
        // has its entry with the same key or the rowid lies where the
        // table lost rows. The page goes to the one table most of its
        // rows may go to; rows of it that may not stay unplaced.
        int owner = -1;
        int candidates = 0;
        QList<bool> ownerRows;
        for (qsizetype t = 0; t < tables.size(); ++t) {
            const TableFind &f = finds->at(t);
            QList<bool> ok(rows.size(), false);
            int passing = 0;
            for (qsizetype r = 0; r < rows.size(); ++r) {
                const Row &row = rows.at(r);
                // Only full-width rows whose rowid the table does not already hold can pass.
                if (!fits(row, tables.at(t), true) || f.rowids.contains(row.rowid))
                    continue;
                bool good = false;
                // Only the table's first intact index is consulted.
                if (!intactIndexes.at(t).isEmpty()) {
                    const IndexFind *ix = intactIndexes.at(t).first();
                    const IndexShape *shape = indexShapes.at(t).first();
                    const auto entry = ix->entries.constFind(row.rowid);
                    good = entry != ix->entries.constEnd();
                    for (qsizetype k = 0; good && k < shape->columns.size(); ++k) {
                        const int col = shape->columns.at(k);
                        // The rowid alias column is compared with the rowid, since the record
                        // holds NULL there.
                        const QVariant v = col == tables.at(t).keyColumn ? QVariant(row.rowid) : row.values.value(col);
                        good = sameValue(v, entry->at(k));
                    }
                } else {
                    for (const Range &range : f.lost)
                        good = good || range.contains(row.rowid);
                }
                ok[r] = good;
                passing += good ? 1 : 0;
            }
            // A table qualifies when more than half the page's rows pass: 3 of 5 qualify, 2 of 4
            // do not. Two tables can both qualify.
            if (passing * 2 > rows.size()) {
                ++candidates;
                owner = int(t);
                ownerRows = ok;
            }
        }
        // With no qualifying table, or with several, every row of the page goes unplaced.
        if (candidates == 1) {
            TableFind &f = (*finds)[owner];
            ++f.recoveredPages;
            m_claimed[size_t(n)] = true;
            for (qsizetype i = 0; i < rows.size(); ++i) {
                // Rows that failed go unplaced; a passing row whose rowid an earlier row of this
                // page already took is dropped.
                if (!ownerRows.at(i) || f.rowids.contains(rows.at(i).rowid)) {
                    if (!ownerRows.at(i))
                        unplaced->append({n, rows.at(i), records.at(i)});
                    continue;
                }
                f.rowids.insert(rows.at(i).rowid);
                f.rows.append(rows.at(i));
                for (int o : overflows.at(i))
                    m_claimed[size_t(o)] = true;
            }
        } else {
            for (qsizetype i = 0; i < rows.size(); ++i)
                unplaced->append({n, rows.at(i), records.at(i)});
        }
    }
}

bool matchesIndex(const Row &row, const TableShape &t, const IndexShape &shape, const IndexFind &ix)
{
    // False without an entry for the rowid. Columns beyond a short row, and keys missing from the
    // entry, compare as NULL through value().
    const auto entry = ix.entries.constFind(row.rowid);
    if (entry == ix.entries.constEnd())
        return false;
    for (qsizetype k = 0; k < shape.columns.size(); ++k) {
        const int col = shape.columns.at(k);
        const QVariant v = col == t.keyColumn ? QVariant(row.rowid) : row.values.value(col);
        if (!sameValue(v, entry->value(k)))
            return false;
    }
    return true;
}

} // namespace archiverepair::pages
