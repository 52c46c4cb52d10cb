#pragma once

#include "Schema.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <vector>

namespace store {
class EngineStatement;
}

// The values of one row of a cursor, a slot per field, each with a flag that
// says whether it holds the row's value yet. A row read by rowid is whole; a
// row the scan statement stands on is read a field at a time, as fields are
// asked for, and must be taken whole from the scan before the scan moves.

namespace store {

// A data field as the buffer and the row list see it: its slot in the
// buffer, its column in a statement that selects the rowid and then every
// data column in order, its type and name.
struct DataColumn
{
    int slot = -1;
    int column = -1;
    FieldType type = FieldType::String;
    QString name;
};

class RowBuffer
{
public:
    // What the buffer holds, to put it back as it was.
    struct Saved
    {
        qint64 rowid = 0;
        QVariantList values;
        std::vector<char> have;
        bool calcValid = false;
    };

    // Puts another row in the buffer for as long as it lives; the buffer
    // is back as it was when it goes, whatever was thrown meanwhile.
    class Swap
    {
    public:
        explicit Swap(RowBuffer &buffer)
            : m_buffer(buffer)
            , m_saved(buffer.save())
        {
        }
        ~Swap() { m_buffer.restore(m_saved); }
        Swap(const Swap &) = delete;
        Swap &operator=(const Swap &) = delete;

    private:
        RowBuffer &m_buffer;
        Saved m_saved;
    };

    // `slotCount` slots, no row.
    void reset(int slotCount);
    int size() const { return int(m_values.size()); }

    qint64 rowid() const { return m_rowid; }
    void setRowid(qint64 rowid) { m_rowid = rowid; }
    bool has(int slot) const { return m_have[size_t(slot)] != 0; }
    const QVariant &value(int slot) const { return m_values[size_t(slot)]; }
    void set(int slot, const QVariant &value);
    void forget(int slot) { m_have[size_t(slot)] = 0; }
    const QVariantList &values() const { return m_values; }
    // Values kept aside earlier (an edit's original row), flags as they are.
    void setValues(const QVariantList &values);

    // Every value and flag gone; the rowid stays.
    void clear();
    // No row at all.
    void empty();
    // A new row: every data field present and empty.
    void startNew(const std::vector<DataColumn> &columns);

    // The row a statement selecting the rowid and every data column stands
    // on becomes the buffer.
    void readAll(EngineStatement &statement, const std::vector<DataColumn> &columns, qint64 rowid);
    // The data fields not present yet, from a statement standing on this
    // row as readAll's does; none (the row is gone) leaves them empty.
    void fillMissing(EngineStatement *statement, const std::vector<DataColumn> &columns);

    // The row the scan stands on, its values read as they are asked for.
    void followScan(qint64 rowid);
    bool fromScan() const { return m_fromScan; }
    void leaveScan() { m_fromScan = false; }
    // One field of that row from the scan, at its column there.
    void readFromScan(EngineStatement &scan, int scanColumn, const DataColumn &column);
    // Every field of that row the scan selects, before it moves off the row.
    // True when some data field is still missing (the scan does not select
    // it): fillMissing must complete the row.
    bool takeFromScan(EngineStatement &scan, const std::vector<int> &scanColumns,
                      const std::vector<DataColumn> &columns);

    bool calcValid() const { return m_calcValid; }
    void setCalcValid(bool valid) { m_calcValid = valid; }

    Saved save() const;
    void restore(const Saved &saved);

private:
    qint64 m_rowid = 0;
    QVariantList m_values;
    std::vector<char> m_have; // per slot: the value is the row's
    bool m_fromScan = false;  // data fields not present are read off the scan
    bool m_calcValid = false;
};

} // namespace store
