// The cursor's list of visible rows: their ids in order, read lazily by one
// scan statement, completed on demand, the place of a row that is not
// visible, and the position invariant that navigation and post rely on.

#include "Cursor.h"

#include "CursorSupport.h"
#include "Log.h"
#include "SqlGuard.h"
#include "StoreError.h"
#include "Values.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace store {

namespace {

// The value of a column as SQLite orders it: NULL, numbers, texts, blobs.
struct SortValue
{
    int rank = 0; // 0 null, 1 number, 2 text, 3 blob
    double number = 0;
    QByteArray bytes;
};

int compareSort(const SortValue &a, const SortValue &b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    if (a.rank == 1)
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    if (a.rank >= 2) {
        const int c = std::memcmp(a.bytes.constData(), b.bytes.constData(),
                                  size_t(std::min(a.bytes.size(), b.bytes.size())));
        if (c != 0)
            return c < 0 ? -1 : 1;
        return a.bytes.size() < b.bytes.size() ? -1 : (a.bytes.size() > b.bytes.size() ? 1 : 0);
    }
    return 0;
}

SortValue sortValue(SQLite::Statement &st, int col)
{
    SortValue v;
    const SQLite::Column c = st.getColumn(col);
    switch (c.getType()) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        v.rank = 1;
        v.number = c.getDouble();
        break;
    case SQLITE_TEXT:
        v.rank = 2;
        v.bytes = QByteArray(c.getText(), c.getBytes());
        break;
    default:
        v.rank = 3;
        v.bytes = QByteArray(static_cast<const char *>(c.getBlob()), c.getBytes());
    }
    return v;
}

} // namespace

// ---- the list of visible rows ----------------------------------------------

void Cursor::archiveWillWrite(const QString &)
{
    // A statement part-way through its rows must not be stepped across a
    // write; the rows read so far stay, the rest are read afresh.
    dropScan();
}

void Cursor::dropScan()
{
    if (!m_scan)
        return;
    materializeBuffer();
    m_scan.reset();
    m_scanRow = -1;
}

void Cursor::restartScan()
{
    dropScan();
    bool hasMaster = false;
    m_linkValues = masterValues(&hasMaster);
    m_rows.clear();
    m_complete = false;
    m_scan = prepareScan();
}

// A walk that reads five fields of a fifty-column table should not pay for
// the other forty-five on every step: the scan selects the columns callers
// have read, and is widened when they read another.
std::unique_ptr<SQLite::Statement> Cursor::prepareScan()
{
    QStringList columns;
    int column = 1;
    m_scanColumn.assign(m_fieldList.size(), -1);
    for (Field *f : m_dataFields)
        if (m_hot[size_t(f->m_slot)]) {
            columns << f->name();
            m_scanColumn[size_t(f->m_slot)] = column++;
        }
    const SqlStatement sql = statements().scan(columns);
    return guarded(m_table, [&] {
        auto st = std::make_unique<SQLite::Statement>(m_archive->db(), sql.text);
        bindAll(*st, sql.binds);
        return st;
    });
}

// A new scan with the hot columns, stepped back to the row the old one stood
// on. Paid once per newly read field, in practice on the first rows of a
// walk. False when the rows are no longer the ones listed: the scan is then
// gone, as after a write, and the list is completed afresh when needed.
bool Cursor::widenScan()
{
    const int upTo = m_scanRow;
    m_scan.reset();
    m_scanRow = -1;
    std::unique_ptr<SQLite::Statement> st = prepareScan();
    const bool same = guarded(m_table, [&] {
        for (int i = 0; i <= upTo; ++i)
            if (!st->executeStep() || st->getColumn(0).getInt64() != m_rows[size_t(i)])
                return false;
        return true;
    });
    if (!same)
        return false; // as after a write: the list is completed afresh
    m_scan = std::move(st);
    m_scanRow = upTo;
    return true;
}

// A field of the current row, which the scan stands on, not yet read.
void Cursor::readScanColumn(const Field &field)
{
    const size_t slot = size_t(field.m_slot);
    if (m_scanColumn[slot] < 0) {
        m_hot[slot] = 1;
        if (!widenScan()) {
            m_bufferFromScan = false;
            fillMissingById();
            return;
        }
    }
    m_buffer[field.m_slot] = readColumn(*m_scan, m_scanColumn[slot], field.type());
    m_have[slot] = 1;
}

// The data fields of the current row not read yet, from the archive.
void Cursor::fillMissingById()
{
    guarded(m_table, [&] {
        SQLite::Statement &st = m_archive->statement(m_selectById);
        st.bind(1, static_cast<int64_t>(m_rowid));
        if (st.executeStep()) {
            for (Field *f : m_dataFields)
                if (!m_have[size_t(f->m_slot)]) {
                    m_buffer[f->m_slot] = readColumn(st, f->m_column, f->type());
                    m_have[size_t(f->m_slot)] = 1;
                }
        } else {
            // Deleted meanwhile by another program: the row reads as empty.
            for (Field *f : m_dataFields)
                m_have[size_t(f->m_slot)] = 1;
        }
        st.reset();
    });
}

bool Cursor::stepScan(bool leavingCurrent)
{
    if (!m_scan)
        return false;
    // The step ends the values of the row the scan stands on. A current row
    // read from the scan keeps them by converting every column first, unless
    // the cursor is moving off it: a walk reads only the fields it asks for.
    // Should there be no row to move to, the current one is read again.
    const bool leaving = leavingCurrent && m_bufferFromScan && m_scanRow == m_pos && m_pos >= 0
                         && m_rows[size_t(m_pos)] == m_rowid;
    if (!leaving)
        materializeBuffer();
    bool row = false;
    try {
        row = m_scan->executeStep();
    } catch (const SQLite::Exception &e) {
        m_scan.reset();
        m_scanRow = -1;
        if (leaving) {
            m_bufferFromScan = false;
            try {
                loadRowById(m_rowid);
            } catch (const StoreError &again) {
                // The step's own error is the one worth reporting.
                qCWarning(lcStore) << "cannot read the current row again:" << again.message();
            }
        }
        throw sqlError(e, m_table);
    }
    if (!row) {
        m_scan.reset();
        m_scanRow = -1;
        m_complete = true;
        if (leaving) {
            m_bufferFromScan = false;
            if (!loadRowById(m_rowid))
                clearBuffer(); // deleted meanwhile by another program
        }
        return false;
    }
    if (leaving)
        m_bufferFromScan = false; // the caller makes the new row current at once
    m_rows.push_back(m_scan->getColumn(0).getInt64());
    m_scanRow = int(m_rows.size()) - 1;
    return true;
}

bool Cursor::fetchUpTo(int position, bool leavingCurrent)
{
    while (position >= int(m_rows.size())) {
        if (m_complete)
            return false;
        if (!m_scan) {
            ensureComplete();
            continue;
        }
        if (!stepScan(leavingCurrent && position == m_pos + 1))
            return false;
    }
    return true;
}

void Cursor::ensureComplete()
{
    if (m_complete)
        return;
    dropScan();
    bool hasMaster = false;
    m_linkValues = masterValues(&hasMaster);
    std::vector<qint64> rows;
    const SqlStatement sql = statements().rowIds();
    guarded(m_table, [&] {
        SQLite::Statement st(m_archive->db(), sql.text);
        bindAll(st, sql.binds);
        while (st.executeStep())
            rows.push_back(st.getColumn(0).getInt64());
    });
    m_rows = std::move(rows);
    m_complete = true;
    // Rows written since the first part of the list was read may have moved
    // the current row: find it again.
    if (m_rowid != 0 && m_state != State::Insert) {
        const int p = positionOf(m_rowid);
        if (p >= 0) {
            m_pos = p;
            m_posKnown = true;
            m_offList = false;
        } else if (m_posKnown) {
            // Gone from the visible rows (deleted through another cursor):
            // it stands before the row that took its place.
            m_pos = std::min(m_pos, int(m_rows.size())) - 1;
            m_offList = true;
        }
    }
}

int Cursor::positionOf(qint64 rowid)
{
    const auto it = std::find(m_rows.begin(), m_rows.end(), rowid);
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

void Cursor::ensurePositionKnown()
{
    if (m_posKnown)
        return;
    ensureComplete();
    m_offList = false;
    const int p = positionOf(m_rowid);
    if (p >= 0) {
        m_pos = p;
    } else {
        // The current row is not among the visible ones (a post took it out
        // of the filter): it stands just after the row before its place, so
        // Next goes to the row after it and Prior to the row before it.
        m_pos = insertionPoint(m_rowid) - 1;
        m_offList = true;
    }
    m_posKnown = true;
}

int Cursor::insertionPoint(qint64 rowid)
{
    // Where a row that is not among the visible ones would stand in the
    // current order, found by comparing sort keys as SQLite orders them.
    auto keyOf = [&](qint64 id, std::vector<SortValue> &out) {
        return guarded(m_table, [&] {
            SQLite::Statement &st = m_archive->statement(m_sortKeySql);
            st.bind(1, static_cast<int64_t>(id));
            out.clear();
            if (!st.executeStep())
                return false;
            for (int i = 0; i < st.getColumnCount(); ++i)
                out.push_back(sortValue(st, i));
            st.reset();
            return true;
        });
    };
    std::vector<SortValue> target, probe;
    if (!keyOf(rowid, target))
        return 0;
    auto before = [&](qint64 id) { // the listed row sorts before the target
        if (!keyOf(id, probe))
            return false;
        int cmp = 0;
        for (size_t i = 0; i < target.size() && cmp == 0; ++i)
            cmp = compareSort(probe[i], target[i]);
        return cmp < 0;
    };
    // Rows are mostly added at the end of their order (new identifiers, an
    // import in its own order): one comparison instead of a search.
    if (m_rows.empty() || before(m_rows.back()))
        return int(m_rows.size());
    int lo = 0, hi = int(m_rows.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (before(m_rows[size_t(mid)]))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool Cursor::isVisible(qint64 rowid)
{
    const Statements sql = statements();
    if (sql.visible().sql.isEmpty())
        return true; // every row of the table is visible
    return guarded(m_table, [&] {
        SQLite::Statement &st = prepared(sql.isVisible(rowid));
        const bool visible = st.executeStep();
        st.reset();
        return visible;
    });
}

void Cursor::checkPosition() const
{
    // Navigation and post step from m_pos: when it is taken as known it must
    // name the current row (or, for a row the filter left out, stand before
    // its place). Cheap enough to hold in every build.
    if (!m_posKnown || m_rowid == 0 || m_state == State::Insert)
        return;
    const int n = int(m_rows.size());
    const bool ok = m_offList ? (m_pos >= -1 && m_pos < n) : (m_pos >= 0 && m_pos < n && m_rows[size_t(m_pos)] == m_rowid);
    Q_ASSERT_X(ok, "Cursor", "current position does not name the current row");
    if (!ok)
        throw StoreError(QStringLiteral("Errore interno sulla tabella %1: posizione della riga corrente incoerente")
                             .arg(m_tableName));
}
} // namespace store
