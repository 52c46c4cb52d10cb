// The cursor's row buffer: the values of the current row with a presence
// flag per field, filled from the scan or by rowid as fields are read;
// lookups and calculated fields; and the exception-safe reading of another
// row for a grid, which leaves every cursor where it was.

#include "Cursor.h"

#include "CursorSupport.h"
#include "Log.h"
#include "SqlGuard.h"
#include "StoreError.h"
#include "Values.h"

#include <algorithm>

namespace store {

namespace {

using detail::quoted;
using detail::splitNames;

} // namespace

// ---- the row buffer -------------------------------------------------------

void Cursor::clearBuffer()
{
    // Runs for every row of a walk, where most slots were never filled.
    for (auto &v : m_buffer)
        if (v.isValid())
            v = QVariant();
    std::fill(m_have.begin(), m_have.end(), 0);
    m_bufferFromScan = false;
    m_calcValid = false;
}

void Cursor::materializeBuffer()
{
    if (!m_bufferFromScan || !m_scan)
        return;
    bool missing = false;
    for (Field *f : m_dataFields) {
        const size_t slot = size_t(f->m_slot);
        if (m_have[slot])
            continue;
        if (m_scanColumn[slot] >= 0) {
            m_buffer[f->m_slot] = readColumn(*m_scan, m_scanColumn[slot], f->type());
            m_have[slot] = 1;
        } else {
            missing = true;
        }
    }
    m_bufferFromScan = false;
    if (missing)
        fillMissingById();
}

bool Cursor::readRow(int position)
{
    m_offList = false;
    const qint64 rowid = m_rows[size_t(position)];
    if (m_scan && m_scanRow == position) {
        // The scan stands on this row: take its values as they are asked for.
        // Only the presence flags are cleared, once per step of a walk: a
        // value is never read without its flag.
        std::fill(m_have.begin(), m_have.end(), 0);
        m_calcValid = false;
        m_bufferFromScan = true;
        m_rowid = rowid;
        m_pos = position;
        m_posKnown = true;
        return true;
    }
    if (!loadRowById(rowid))
        return false;
    m_pos = position;
    m_posKnown = true;
    return true;
}

bool Cursor::loadRowById(qint64 rowid)
{
    return guarded(m_table, [&] {
        SQLite::Statement &st = m_archive->statement(m_selectById);
        st.bind(1, static_cast<int64_t>(rowid));
        if (!st.executeStep()) {
            st.tryReset();
            return false;
        }
        readBuffer(st, rowid);
        st.reset();
        return true;
    });
}

// The row a statement selecting the rowid and every data column stands on
// becomes the buffer.
void Cursor::readBuffer(SQLite::Statement &st, qint64 rowid)
{
    clearBuffer();
    for (Field *f : m_dataFields) {
        m_buffer[f->m_slot] = readColumn(st, f->m_column, f->type());
        m_have[size_t(f->m_slot)] = 1;
    }
    m_rowid = rowid;
}

void Cursor::setEmpty()
{
    m_offList = false;
    clearBuffer();
    m_rowid = 0;
    m_pos = -1;
    m_posKnown = true;
    m_eof = m_bof = true;
}

void Cursor::moveToPosition(int position, int direction)
{
    // Rows deleted through another cursor since the list was read are
    // skipped in the direction of the move.
    while (true) {
        if (position < 0 || !fetchUpTo(position)) {
            if (m_rows.empty() && m_complete) {
                setEmpty();
                return;
            }
            if (position < 0)
                position = 0;
            else
                position = int(m_rows.size()) - 1;
            if (position < 0) {
                setEmpty();
                return;
            }
        }
        if (readRow(position))
            return;
        m_rows.erase(m_rows.begin() + position);
        if (m_scan && m_scanRow > position)
            --m_scanRow;
        if (direction < 0)
            --position;
    }
}

// ---- field values ---------------------------------------------------------

QVariant Cursor::fieldValue(const Field &field)
{
    if (!isOpen())
        return {};
    const size_t slot = size_t(field.m_slot);
    if (slot >= m_have.size())
        return {};
    switch (field.kind()) {
    case Field::Data:
        if (!m_have[slot] && m_bufferFromScan && m_scan)
            readScanColumn(field);
        return m_buffer[field.m_slot];
    case Field::Lookup:
        if (!m_have[slot]) {
            m_buffer[field.m_slot] = lookupValue(field);
            m_have[slot] = 1;
        }
        return m_buffer[field.m_slot];
    case Field::Calculated:
        if (m_state != State::CalcFields)
            ensureCalculated();
        return m_buffer[field.m_slot];
    }
    return {};
}

void Cursor::setFieldValue(Field &field, const QVariant &value)
{
    checkOpen();
    if (field.kind() == Field::Calculated) {
        if (m_state != State::CalcFields)
            throw StoreError(QStringLiteral("Il campo calcolato '%1' si scrive solo nel calcolo dei campi").arg(field.name()));
        m_buffer[field.m_slot] = normalizeValue(field.def(), value);
        m_have[size_t(field.m_slot)] = 1;
        return;
    }
    if (field.kind() == Field::Lookup)
        throw StoreError(QStringLiteral("Il campo '%1' è in sola lettura").arg(field.name()));
    if (!isEditing())
        throw StoreError(QStringLiteral("La tabella %1 non è in modifica o inserimento").arg(m_table->name));
    materializeBuffer();
    m_buffer[field.m_slot] = normalizeValue(field.def(), value);
    m_have[size_t(field.m_slot)] = 1;
    m_modified = true;
    // Lookups keyed on this field, and calculated fields, follow the change.
    for (Field *f : m_fieldList)
        if (f->kind() == Field::Lookup && splitNames(f->keyFields()).contains(field.name(), Qt::CaseInsensitive))
            m_have[size_t(f->m_slot)] = 0;
    m_calcValid = false;
    if (field.m_onChange)
        field.m_onChange(field);
    notifyField(&field);
}

QVariant Cursor::lookupValue(const Field &field)
{
    Cursor *lc = field.lookupCursor();
    if (!lc || !lc->isOpen())
        return {};
    const QStringList keys = splitNames(field.keyFields());
    QVariantList values;
    for (const QString &k : keys) {
        const Field *kf = findField(k);
        if (!kf)
            return {};
        values << fieldValue(*kf);
        if (!values.last().isValid())
            return {};
    }
    return lc->lookupFor(splitNames(field.lookupKeyFields()), values, field.lookupResultField());
}

QVariant Cursor::lookupFor(const QStringList &keyFields, const QVariantList &keys, const QString &resultField)
{
    // The first visible row (filter and master link of this cursor applied)
    // whose key equals the value, in this cursor's order.
    const Field *result = findField(resultField);
    if (!result || result->kind() != Field::Data || keyFields.size() != keys.size())
        return {};
    QStringList conds;
    QList<QVariant> binds;
    for (int i = 0; i < keyFields.size(); ++i) {
        const FieldDef *kf = m_table->field(keyFields[i]);
        if (!kf)
            return {};
        conds << QStringLiteral("%1 = ?").arg(quoted(kf->name));
        QVariant v;
        try {
            v = normalizeValue(*kf, keys[i]);
        } catch (const StoreError &e) {
            // A key no row of this table can hold matches none.
            qCWarning(lcStore) << "lookup in" << m_table->name << "with an impossible key:" << e.message();
            return {};
        }
        binds << storedForm(kf->type, v);
    }
    const SqlStatement sql = statements().firstMatch({conds.join(QStringLiteral(" AND ")), binds}, {result->name()});
    return guarded(m_table, [&] {
        SQLite::Statement &st = prepared(sql);
        QVariant out;
        if (st.executeStep())
            out = readColumn(st, 1, result->type());
        st.reset();
        return out;
    });
}

void Cursor::ensureCalculated()
{
    if (!m_hasCalc || m_calcValid || m_inCalc)
        return;
    runCalc();
}

void Cursor::runCalc()
{
    for (Field *f : m_fieldList)
        if (f->kind() == Field::Calculated) {
            m_buffer[f->m_slot] = QVariant();
            m_have[size_t(f->m_slot)] = 1;
        }
    m_calcValid = true;
    if (!onCalcFields || (m_rowid == 0 && m_state == State::Browse))
        return;
    const State saved = m_state;
    m_inCalc = true;
    m_state = State::CalcFields;
    try {
        onCalcFields(*this);
    } catch (...) {
        m_state = saved;
        m_inCalc = false;
        throw;
    }
    m_state = saved;
    m_inCalc = false;
}

// Reading another row for a grid leaves every cursor where it was: this
// cursor's own row and buffer (RowSwap) and any cursor that the lookups or the
// calculation of that row move (PlaceKeeper), whatever is thrown meanwhile.
class PlaceKeeper
{
public:
    PlaceKeeper()
        : m_outer(s_current)
    {
        s_current = this;
    }
    ~PlaceKeeper()
    {
        s_current = m_outer;
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (!it->first)
                continue;
            try {
                it->first->restorePlace(it->second);
            } catch (const std::exception &e) {
                qCWarning(lcStore) << "cannot put" << it->first->tableName() << "back on its row:" << e.what();
            }
            --it->first->m_silentCount;
        }
    }
    PlaceKeeper(const PlaceKeeper &) = delete;
    PlaceKeeper &operator=(const PlaceKeeper &) = delete;

    static void remember(Cursor *cursor)
    {
        PlaceKeeper *k = s_current;
        if (!k || cursor->m_state != Cursor::State::Browse)
            return;
        for (const auto &saved : k->m_saved)
            if (saved.first == cursor)
                return;
        k->m_saved.emplace_back(QPointer<Cursor>(cursor), cursor->place());
        ++cursor->m_silentCount;
    }

private:
    static thread_local PlaceKeeper *s_current;
    PlaceKeeper *m_outer;
    std::vector<std::pair<QPointer<Cursor>, Cursor::Place>> m_saved;
};

thread_local PlaceKeeper *PlaceKeeper::s_current = nullptr;

// Another row read into the buffer in place of the current one, in browse
// state, for as long as the object lives.
class RowSwap
{
public:
    explicit RowSwap(Cursor &c)
        : m_c(c)
        , m_place(c.place())
        , m_state(c.m_state)
    {
        c.m_state = Cursor::State::Browse;
    }
    ~RowSwap()
    {
        m_c.m_state = m_state;
        m_c.m_buffer = m_place.buffer;
        m_c.m_have = m_place.have;
        m_c.m_rowid = m_place.rowid;
        m_c.m_calcValid = m_place.calcValid;
        m_c.m_bufferFromScan = false;
    }
    RowSwap(const RowSwap &) = delete;
    RowSwap &operator=(const RowSwap &) = delete;

private:
    Cursor &m_c;
    Cursor::Place m_place;
    Cursor::State m_state;
};

Cursor::Place Cursor::place()
{
    materializeBuffer(); // the scan may be stepped or dropped meanwhile
    Place p;
    p.rowid = m_rowid;
    p.pos = m_pos;
    p.posKnown = m_posKnown;
    p.offList = m_offList;
    p.eof = m_eof;
    p.bof = m_bof;
    p.calcValid = m_calcValid;
    p.buffer = m_buffer;
    p.have = m_have;
    return p;
}

void Cursor::restorePlace(const Place &p)
{
    if (m_state != State::Browse)
        return;
    dropScan();
    m_rowid = p.rowid;
    m_buffer = p.buffer;
    m_have = p.have;
    m_calcValid = p.calcValid;
    m_bufferFromScan = false;
    m_eof = p.eof;
    m_bof = p.bof;
    m_offList = p.offList;
    m_pos = p.pos;
    // The list may have been read afresh meanwhile: the position holds only
    // if it still names the row.
    const bool onList = p.offList ? p.pos < int(m_rows.size())
                                  : p.pos >= 0 && p.pos < int(m_rows.size()) && m_rows[size_t(p.pos)] == p.rowid;
    m_posKnown = p.posKnown && (p.rowid == 0 || onList);
    if (!m_posKnown)
        m_offList = false;
}

void Cursor::aboutToMove()
{
    PlaceKeeper::remember(this);
}

QVariantList Cursor::rowValues(int position)
{
    checkOpen();
    QVariantList out;
    if (position < 0 || !fetchUpTo(position))
        return out;
    if (position == m_pos && m_posKnown && !m_offList) {
        for (Field *f : m_fieldList)
            out << fieldValue(*f);
        return out;
    }
    PlaceKeeper keeper;
    materializeBuffer();
    RowSwap swap(*this);
    if (loadRowById(m_rows[size_t(position)])) {
        for (Field *f : m_fieldList)
            out << fieldValue(*f);
    }
    return out;
}
} // namespace store
