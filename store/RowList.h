#pragma once

#include "EngineStatement.h"
#include "RowBuffer.h"
#include "Statements.h"

#include <memory>
#include <string>
#include <vector>


// The visible rows of a cursor as their rowids in order, read lazily by one
// scan statement and completed on demand. The scan stands on the last row
// listed; it selects only the columns callers have read off the rows it
// stood on ("hot" columns), so a walk pays for the fields it uses.
//
// Whoever reads values off the scan's row (the cursor's buffer) must take
// them before calling anything here that steps or drops the scan.

namespace store {

class Archive;

class RowList
{
public:
    // On the archive's table, with `slotCount` buffer slots and the statement
    // that selects a row's sort key by rowid. The hot columns start empty.
    void attach(std::shared_ptr<Archive> archive, const TableDef *table, int slotCount, std::string sortKeySql);
    void detach();

    const std::vector<qint64> &ids() const { return m_ids; }
    int size() const { return int(m_ids.size()); }
    bool isEmpty() const { return m_ids.empty(); }
    qint64 at(int position) const { return m_ids[size_t(position)]; }
    bool isComplete() const { return m_complete; }
    int positionOf(qint64 rowid) const;

    // No row known; the list will be read again.
    void forget();
    // Known to hold no row (every visible row deleted).
    void setCompleteEmpty();
    void erase(int position);
    void insert(int position, qint64 rowid);

    // A fresh scan over the rows `sql` makes visible; the list starts empty.
    void restart(const Statements &sql, const std::vector<DataColumn> &columns);
    bool hasScan() const { return m_scan != nullptr; }
    // List position the scan stands on, -1 without a scan.
    int scanRow() const { return m_scanRow; }
    bool scanStandsOn(int position) const { return m_scan && m_scanRow == position; }
    EngineStatement &scan() { return *m_scan; }
    void dropScan();
    // The next row onto the list; false when there is none (the list is then
    // complete). An error drops the scan and leaves as StoreError.
    bool step();

    // Column of a slot in the current scan, -1 when it is not selected.
    int scanColumn(int slot) const { return m_scanColumn[size_t(slot)]; }
    const std::vector<int> &scanColumns() const { return m_scanColumn; }
    bool isHot(int slot) const { return m_hot[size_t(slot)] != 0; }
    // The slot is read from now on: a new scan with it, stepped back to the
    // row the old one stood on. False when the rows are no longer the ones
    // listed: the scan is then gone, as after a write.
    bool widen(int slot, const Statements &sql, const std::vector<DataColumn> &columns);

    // Every visible row, read in one statement; the scan is dropped.
    void readAll(const Statements &sql);
    // Where a row that is not listed would stand in the order, by comparing
    // sort keys as SQLite orders them.
    int insertionPoint(qint64 rowid);
    bool isVisible(const Statements &sql, qint64 rowid);

    // The list's own invariant; true when it holds.
    bool consistent() const;

private:
    std::unique_ptr<EngineStatement> prepareScan(const Statements &sql, const std::vector<DataColumn> &columns);

    std::shared_ptr<Archive> m_archive;
    const TableDef *m_table = nullptr;
    std::string m_sortKeySql;

    std::vector<qint64> m_ids;
    bool m_complete = false;
    std::unique_ptr<EngineStatement> m_scan;
    int m_scanRow = -1;
    // Per slot: whether callers read it (kept across scans), and its column
    // in the current scan (-1: not selected).
    std::vector<char> m_hot;
    std::vector<int> m_scanColumn;
};

} // namespace store
