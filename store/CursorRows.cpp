// The cursor over its list of visible rows: stepping the scan without losing
// the values of the row it stands on, completing the list on demand, the
// place of a row that is not visible, and the position invariant that
// navigation and post rely on.

#include "Cursor.h"

#include "Log.h"
#include "SqlGuard.h"
#include "StoreError.h"

#include <algorithm>

namespace store {

void Cursor::archiveWillWrite(const QString &)
{
    // A statement part-way through its rows must not be stepped across a
    // write; the rows read so far stay, the rest are read afresh.
    dropScan();
}

void Cursor::dropScan()
{
    if (!m_list.hasScan())
        return;
    materializeBuffer();
    m_list.dropScan();
}

void Cursor::restartScan()
{
    dropScan();
    bool hasMaster = false;
    m_linkValues = masterValues(&hasMaster);
    m_list.restart(statements(), m_columns);
}

// A field of the current row, which the scan stands on, not yet read.
void Cursor::readScanColumn(const DataColumn &column)
{
    if (m_list.scanColumn(column.slot) < 0 && !m_list.widen(column.slot, statements(), m_columns)) {
        m_buffer.leaveScan();
        fillMissingById();
        return;
    }
    m_buffer.readFromScan(m_list.scan(), m_list.scanColumn(column.slot), column);
}

// The data fields of the current row not read yet, from the archive.
void Cursor::fillMissingById()
{
    guarded(m_table, [&] {
        EngineStatement &st = m_archive->statement(m_selectById);
        st.bindRowId(1, m_buffer.rowid());
        // Deleted meanwhile by another program: the row reads as empty.
        m_buffer.fillMissing(st.step() ? &st : nullptr, m_columns);
        st.reset();
    });
}

bool Cursor::stepScan(bool leavingCurrent)
{
    if (!m_list.hasScan())
        return false;
    // The step ends the values of the row the scan stands on. A current row
    // read from the scan keeps them by converting every column first, unless
    // the cursor is moving off it: a walk reads only the fields it asks for.
    // Should there be no row to move to, the current one is read again.
    const bool leaving = leavingCurrent && m_buffer.fromScan() && m_list.scanRow() == m_pos && m_pos >= 0
                         && m_list.at(m_pos) == m_buffer.rowid();
    if (!leaving)
        materializeBuffer();
    bool row = false;
    try {
        row = m_list.step();
    } catch (const StoreError &) {
        if (leaving) {
            m_buffer.leaveScan();
            try {
                loadRowById(m_buffer.rowid());
            } catch (const StoreError &again) {
                // The step's own error is the one worth reporting.
                qCWarning(lcStore) << "cannot read the current row again:" << again.message();
            }
        }
        throw;
    }
    if (!row) {
        if (leaving) {
            m_buffer.leaveScan();
            if (!loadRowById(m_buffer.rowid()))
                m_buffer.clear(); // deleted meanwhile by another program
        }
        return false;
    }
    if (leaving)
        m_buffer.leaveScan(); // the caller makes the new row current at once
    return true;
}

bool Cursor::fetchUpTo(int position, bool leavingCurrent)
{
    while (position >= m_list.size()) {
        if (m_list.isComplete())
            return false;
        if (!m_list.hasScan()) {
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
    if (m_list.isComplete())
        return;
    dropScan();
    bool hasMaster = false;
    m_linkValues = masterValues(&hasMaster);
    m_list.readAll(statements());
    // Rows written since the first part of the list was read may have moved
    // the current row: find it again.
    const qint64 rowid = m_buffer.rowid();
    if (rowid != 0 && m_state != State::Insert) {
        const int p = m_list.positionOf(rowid);
        if (p >= 0) {
            m_pos = p;
            m_posKnown = true;
            m_offList = false;
        } else if (m_posKnown) {
            // Gone from the visible rows (deleted through another cursor):
            // it stands before the row that took its place.
            m_pos = std::min(m_pos, m_list.size()) - 1;
            m_offList = true;
        }
    }
}

void Cursor::ensurePositionKnown()
{
    if (m_posKnown)
        return;
    ensureComplete();
    m_offList = false;
    const int p = m_list.positionOf(m_buffer.rowid());
    if (p >= 0) {
        m_pos = p;
    } else {
        // The current row is not among the visible ones (a post took it out
        // of the filter): it stands just after the row before its place, so
        // Next goes to the row after it and Prior to the row before it.
        m_pos = m_list.insertionPoint(m_buffer.rowid()) - 1;
        m_offList = true;
    }
    m_posKnown = true;
}

void Cursor::checkPosition() const
{
    // Navigation and post step from m_pos: when it is taken as known it must
    // name the current row (or, for a row the filter left out, stand before
    // its place). Cheap enough to hold in every build.
    Q_ASSERT_X(m_list.consistent(), "Cursor", "the scan does not stand on a listed row");
    const qint64 rowid = m_buffer.rowid();
    if (!m_posKnown || rowid == 0 || m_state == State::Insert)
        return;
    const int n = m_list.size();
    const bool ok = m_offList ? (m_pos >= -1 && m_pos < n) : (m_pos >= 0 && m_pos < n && m_list.at(m_pos) == rowid);
    Q_ASSERT_X(ok, "Cursor", "current position does not name the current row");
    if (!ok)
        throw StoreError(QStringLiteral("Errore interno sulla tabella %1: posizione della riga corrente incoerente")
                             .arg(m_tableName));
}
} // namespace store
