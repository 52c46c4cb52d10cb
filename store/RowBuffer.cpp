/*
 * Keeps one cursor row as parallel value and flag lists indexed by slot, with its rowid and two
 * state flags. A row comes in whole through readAll, field by field from the scan after
 * followScan, or empty through startNew. fillMissing completes what the scan did not select. Swap
 * uses save and restore to put the row back.
 */
#include "RowBuffer.h"

#include "Values.h"

#include "EngineStatement.h"
#include <algorithm>

namespace store {

void RowBuffer::reset(int slotCount)
{
    m_values = QVariantList(slotCount);
    m_have.assign(size_t(slotCount), 0);
    m_rowid = 0;
    m_fromScan = false;
    m_calcValid = false;
}

void RowBuffer::set(int slot, const QVariant &value)
{
    m_values[slot] = value;
    m_have[size_t(slot)] = 1;
}

void RowBuffer::setValues(const QVariantList &values)
{
    // Kept aside from this same buffer, so the slots agree.
    Q_ASSERT(values.size() == m_values.size());
    // Flags are left as they are, so a slot whose flag is clear still counts as absent.
    m_values = values;
}

void RowBuffer::clear()
{
    // Runs for every row of a walk, where most slots were never filled.
    for (auto &v : m_values)
        if (v.isValid())
            v = QVariant();
    std::fill(m_have.begin(), m_have.end(), 0);
    m_fromScan = false;
    m_calcValid = false;
}

void RowBuffer::empty()
{
    clear();
    m_rowid = 0;
}

void RowBuffer::startNew(const std::vector<DataColumn> &columns)
{
    empty();
    // Only data columns get a flag; a slot not among `columns` stays absent.
    for (const DataColumn &c : columns)
        m_have[size_t(c.slot)] = 1;
}

void RowBuffer::readAll(EngineStatement &statement, const std::vector<DataColumn> &columns, qint64 rowid)
{
    clear();
    for (const DataColumn &c : columns) {
        m_values[c.slot] = statement.value(c.column, c.type);
        m_have[size_t(c.slot)] = 1;
    }
    m_rowid = rowid;
}

void RowBuffer::fillMissing(EngineStatement *statement, const std::vector<DataColumn> &columns)
{
    for (const DataColumn &c : columns)
        if (!m_have[size_t(c.slot)]) {
            // With no statement the flag is still set, so the field counts as present and empty
            // and is not asked for again.
            if (statement)
                m_values[c.slot] = statement->value(c.column, c.type);
            m_have[size_t(c.slot)] = 1;
        }
}

void RowBuffer::followScan(qint64 rowid)
{
    // Only the flags are cleared, once per step of a walk: a value is never
    // read without its flag.
    std::fill(m_have.begin(), m_have.end(), 0);
    m_calcValid = false;
    m_fromScan = true;
    m_rowid = rowid;
}

void RowBuffer::readFromScan(EngineStatement &scan, int scanColumn, const DataColumn &column)
{
    Q_ASSERT(m_fromScan && scanColumn >= 0);
    m_values[column.slot] = scan.value(scanColumn, column.type);
    m_have[size_t(column.slot)] = 1;
}

// Example: slots 0 to 2, slot 0 already present, scanColumns {1, -1, 2}. Slot 2 is read from scan
// column 2, slot 1 stays absent, and the result is true.
bool RowBuffer::takeFromScan(EngineStatement &scan, const std::vector<int> &scanColumns,
                             const std::vector<DataColumn> &columns)
{
    bool missing = false;
    for (const DataColumn &c : columns) {
        const size_t slot = size_t(c.slot);
        if (m_have[slot])
            continue;
        if (scanColumns[slot] >= 0) {
            m_values[c.slot] = scan.value(scanColumns[slot], c.type);
            m_have[slot] = 1;
        } else {
            missing = true;
        }
    }
    // Cleared in either case, so any field still absent is completed by fillMissing and not read
    // off the scan.
    m_fromScan = false;
    return missing;
}

RowBuffer::Saved RowBuffer::save() const
{
    return Saved{m_rowid, m_values, m_have, m_calcValid};
}

void RowBuffer::restore(const Saved &saved)
{
    m_rowid = saved.rowid;
    m_values = saved.values;
    m_have = saved.have;
    m_calcValid = saved.calcValid;
    // The restored row never reads off the scan, whatever it did when saved, since Saved keeps no
    // such flag.
    m_fromScan = false;
}

} // namespace store
