#include "RowList.h"

#include "Archive.h"
#include "SqlGuard.h"

#include <algorithm>

namespace store {


void RowList::attach(std::shared_ptr<Archive> archive, const TableDef *table, int slotCount, std::string sortKeySql)
{
    detach();
    m_archive = std::move(archive);
    m_table = table;
    m_sortKeySql = std::move(sortKeySql);
    m_hot.assign(size_t(slotCount), 0);
    m_scanColumn.assign(size_t(slotCount), -1);
}

void RowList::detach()
{
    // The scan goes before the archive whose connection it runs on.
    m_scan.reset();
    m_scanRow = -1;
    m_ids.clear();
    m_complete = false;
    m_archive.reset();
}

int RowList::positionOf(qint64 rowid) const
{
    const auto it = std::find(m_ids.begin(), m_ids.end(), rowid);
    return it == m_ids.end() ? -1 : int(it - m_ids.begin());
}

void RowList::forget()
{
    dropScan();
    m_ids.clear();
    m_complete = false;
}

void RowList::setCompleteEmpty()
{
    dropScan();
    m_ids.clear();
    m_complete = true;
}

void RowList::erase(int position)
{
    m_ids.erase(m_ids.begin() + position);
    // The scan stands on the same row as before, one place earlier.
    if (m_scan && m_scanRow > position)
        --m_scanRow;
    else if (m_scan && m_scanRow == position)
        dropScan(); // its row is gone from the list: the rest is read afresh
}

void RowList::insert(int position, qint64 rowid)
{
    m_ids.insert(m_ids.begin() + position, rowid);
    if (m_scan && m_scanRow >= position)
        ++m_scanRow;
}

void RowList::restart(const Statements &sql, const std::vector<DataColumn> &columns)
{
    dropScan();
    m_ids.clear();
    m_complete = false;
    m_scan = prepareScan(sql, columns);
}

void RowList::dropScan()
{
    m_scan.reset();
    m_scanRow = -1;
}

// A walk that reads five fields of a fifty-column table should not pay for
// the other forty-five on every step: the scan selects the columns callers
// have read, and is widened when they read another.
std::unique_ptr<EngineStatement> RowList::prepareScan(const Statements &sql, const std::vector<DataColumn> &columns)
{
    QStringList names;
    int column = 1;
    std::fill(m_scanColumn.begin(), m_scanColumn.end(), -1);
    for (const DataColumn &c : columns)
        if (m_hot[size_t(c.slot)]) {
            names << c.name;
            m_scanColumn[size_t(c.slot)] = column++;
        }
    const SqlStatement scan = sql.scan(names);
    return guarded(m_table, [&] {
        std::unique_ptr<EngineStatement> st = m_archive->prepare(scan.text);
        st->bindAll(scan.binds);
        return st;
    });
}

bool RowList::step()
{
    if (!m_scan)
        return false;
    bool row = false;
    try {
        row = m_scan->step();
    } catch (const SQLite::Exception &e) {
        dropScan();
        throw sqlError(e, m_table);
    } catch (...) {
        dropScan();
        throw;
    }
    if (!row) {
        dropScan();
        m_complete = true;
        return false;
    }
    m_ids.push_back(m_scan->int64(0));
    m_scanRow = int(m_ids.size()) - 1;
    return true;
}

// Paid once per newly read field, in practice on the first rows of a walk.
bool RowList::widen(int slot, const Statements &sql, const std::vector<DataColumn> &columns)
{
    m_hot[size_t(slot)] = 1;
    const int upTo = m_scanRow;
    dropScan();
    std::unique_ptr<EngineStatement> st = prepareScan(sql, columns);
    const bool same = guarded(m_table, [&] {
        for (int i = 0; i <= upTo; ++i)
            if (!st->step() || st->int64(0) != m_ids[size_t(i)])
                return false;
        return true;
    });
    if (!same)
        return false; // as after a write: the list is completed afresh
    m_scan = std::move(st);
    m_scanRow = upTo;
    return true;
}

void RowList::readAll(const Statements &sql)
{
    dropScan();
    std::vector<qint64> ids;
    const SqlStatement all = sql.rowIds();
    guarded(m_table, [&] {
        const std::unique_ptr<EngineStatement> st = m_archive->prepare(all.text);
        st->bindAll(all.binds);
        while (st->step())
            ids.push_back(st->int64(0));
    });
    m_ids = std::move(ids);
    m_complete = true;
}

int RowList::insertionPoint(qint64 rowid)
{
    // Where a row that is not among the visible ones would stand in the
    // current order, found by comparing sort keys as SQLite orders them.
    auto keyOf = [&](qint64 id, std::vector<SortValue> &out) {
        return guarded(m_table, [&] {
            EngineStatement &st = m_archive->statement(m_sortKeySql);
            st.bindRowId(1, id);
            out.clear();
            if (!st.step())
                return false;
            for (int i = 0; i < st.columnCount(); ++i)
                out.push_back(st.sortValue(i));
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
    if (m_ids.empty() || before(m_ids.back()))
        return int(m_ids.size());
    int lo = 0, hi = int(m_ids.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (before(m_ids[size_t(mid)]))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool RowList::isVisible(const Statements &sql, qint64 rowid)
{
    if (sql.visible().sql.isEmpty())
        return true; // every row of the table is visible
    const SqlStatement one = sql.isVisible(rowid);
    return guarded(m_table, [&] {
        EngineStatement &st = m_archive->statement(one.text);
        st.bindAll(one.binds);
        const bool visible = st.step();
        st.reset();
        return visible;
    });
}

bool RowList::consistent() const
{
    // A complete list has nothing left to scan; a scan stands on a listed row.
    if (m_complete && m_scan)
        return false;
    if (m_scan ? (m_scanRow < -1 || m_scanRow >= int(m_ids.size())) : m_scanRow != -1)
        return false;
    return m_hot.size() == m_scanColumn.size();
}

} // namespace store
