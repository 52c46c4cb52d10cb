#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <limits>
#include <vector>

// The archive's pages read directly, as SQLite lays them out, for the
// rebuild of a damaged archive. SQLite reading a table walks its b-tree and
// takes whatever rows the pages it reaches hold: a page of another table
// swapped in, or reached through a damaged pointer, comes back as rows of
// the wrong table, and a lost interior page hides every row below it. Here
// every row is placed by where it was found: a row goes into a table only
// when its page hangs from that table's root and the row has the table's
// shape, or, for a page nothing reaches, when exactly one table can own it
// (shape, types, rowids it lost and, when the table has an intact index,
// the index's own entry for that row).
namespace archiverepair::pages {

struct Row {
    qint64 rowid = 0;
    QList<QVariant> values; // null QVariant for NULL; qint64, double, QString, QByteArray
    int page = 0;
};

// Column affinity as SQLite derives it from a declared type.
enum class Affinity { Integer, Real, Numeric, Text, Blob };

struct TableShape {
    QString name;
    int root = 0;
    QStringList columns;       // stored columns, in record order
    QList<Affinity> affinity;  // one per column
    QList<int> width;          // declared width (VARCHAR(40)), 0 when none
    QList<bool> notNull;       // NOT NULL: a row rebuilt in part gets an empty value there
    int keyColumn = -1;        // INTEGER PRIMARY KEY: stored as NULL, the rowid stands for it
};

struct IndexShape {
    QString name;
    QString table;
    int root = 0;
    QList<int> columns; // table column of each key, -1 for an expression
    bool unique = false;
};

struct Range {
    qint64 from = 0, to = 0; // inclusive
    int page = 0;            // the page that should have held it
    bool contains(qint64 v) const { return v >= from && v <= to; }
};

// What was found of one table.
struct TableFind {
    QList<Row> rows;              // rows placed in it, each once
    QSet<qint64> rowids;
    QList<Range> lost;            // rowid ranges under pages that could not be read as its own
    int lostPages = 0;            // pages below its root that could not be read (each held at least one row)
    bool rootLost = false;        // its root could not be read: how many rows it had is unknown
    int recoveredPages = 0;       // pages found unattached and given back to it
    QList<Row> failedCells;       // cells of its pages that could not be read (rowid when known)
};

struct IndexFind {
    bool intact = false;
    QHash<qint64, QList<QVariant>> entries; // rowid -> key values
};

struct Unplaced {
    int page = 0;
    Row row;
    QByteArray record; // the cell's record as it lies, for the user
};

class PageFile
{
public:
    explicit PageFile(const QString &path);
    bool usable() const { return m_pageSize > 0; }
    int pageCount() const { return m_pages; }

    TableFind walkTable(const TableShape &t, const QList<TableShape> &all);
    // Marks every page a b-tree reaches as its own: the schema's and
    // SQLite's own tables, whose rows are not the user's.
    void claimTree(int root);
    IndexFind walkIndex(const IndexShape &ix);
    // Table leaf pages no table claimed: each given to the one table that
    // can own it, or listed.
    void placeOrphans(const QList<TableShape> &tables, QList<TableFind> *finds,
                      const QList<QList<const IndexFind *>> &intactIndexes,
                      const QList<QList<const IndexShape *>> &indexShapes, QList<Unplaced> *unplaced);

    static bool fits(const Row &row, const TableShape &t, bool strict);

private:
    struct Header {
        quint8 type = 0;
        int cells = 0;
        quint32 right = 0;
        int cellStart = 0; // offset of the cell pointer array within the page
    };
    const uchar *page(int n) const;
    bool header(int n, Header *h) const;
    int cellOffset(int n, const Header &h, int i) const;
    bool payload(int n, int at, bool table, qint64 *rowid, QByteArray *bytes, QList<int> *overflow) const;
    void walkTablePage(int n, qint64 lo, qint64 hi, int depth, const TableShape &t, bool shapeUnique,
                       TableFind *find, QSet<int> *seen);
    void walkIndexPage(int n, int depth, const IndexShape &ix, IndexFind *find, QSet<int> *seen);

    QByteArray m_file;
    int m_pageSize = 0;
    int m_usable = 0;
    int m_pages = 0;
    std::vector<bool> m_claimed; // pages of trees read as their own, overflow chains of rows kept
    std::vector<bool> m_free;    // the free list: deleted rows must not come back
    QSet<int> m_otherWidths;     // column counts of the other tables, for the table being walked
};

bool decodeRecord(const QByteArray &payload, QList<QVariant> *values);
// Whether the row's indexed columns hold what the index's entry for its rowid says.
bool matchesIndex(const Row &row, const TableShape &t, const IndexShape &shape, const IndexFind &ix);
Affinity affinityOf(const QString &declared);

} // namespace archiverepair::pages
