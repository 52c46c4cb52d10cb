// The cursor over its row buffer (RowBuffer): the current row filled from
// the scan or by rowid as fields are read; lookups and calculated fields;
// and the exception-safe reading of another row for a grid, which leaves
// every cursor where it was.

#include "Cursor.h"
#include "SqlName.h"

#include "CursorSupport.h"
#include "Log.h"
#include "SqlGuard.h"
#include "StoreError.h"
#include "Values.h"

#include <algorithm>

namespace store {

namespace {

using detail::splitNames;

} // namespace

// ---- the row buffer -------------------------------------------------------

void Cursor::materializeBuffer()
{
    if (!m_buffer.fromScan() || !m_list.hasScan())
        return;
    if (m_buffer.takeFromScan(m_list.scan(), m_list.scanColumns(), m_columns))
        fillMissingById();
}

bool Cursor::readRow(int position)
{
    m_offList = false;
    const qint64 rowid = m_list.at(position);
    if (m_list.scanStandsOn(position)) {
        // The scan stands on this row: take its values as they are asked for.
        m_buffer.followScan(rowid);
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
        EngineStatement &st = m_archive->statement(m_selectById);
        st.bindRowId(1, rowid);
        if (!st.step()) {
            st.tryReset();
            return false;
        }
        m_buffer.readAll(st, m_columns, rowid);
        st.reset();
        return true;
    });
}

void Cursor::setEmpty()
{
    m_offList = false;
    m_buffer.empty();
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
            if (m_list.isEmpty() && m_list.isComplete()) {
                setEmpty();
                return;
            }
            if (position < 0)
                position = 0;
            else
                position = m_list.size() - 1;
            if (position < 0) {
                setEmpty();
                return;
            }
        }
        if (readRow(position))
            return;
        m_list.erase(position);
        if (direction < 0)
            --position;
    }
}

// ---- field values ---------------------------------------------------------

QVariant Cursor::fieldValue(const Field &field)
{
    if (!isOpen())
        return {};
    const int slot = field.m_slot;
    if (slot < 0 || slot >= m_buffer.size())
        return {};
    switch (field.kind()) {
    case Field::Data:
        if (!m_buffer.has(slot) && m_buffer.fromScan() && m_list.hasScan())
            readScanColumn(m_columns[size_t(field.m_column - 1)]);
        return m_buffer.value(slot);
    case Field::Lookup:
        if (!m_buffer.has(slot))
            m_buffer.set(slot, lookupValue(field));
        return m_buffer.value(slot);
    case Field::Calculated:
        if (m_state != State::CalcFields)
            ensureCalculated();
        return m_buffer.value(slot);
    }
    return {};
}

void Cursor::setFieldValue(Field &field, const QVariant &value)
{
    checkOpen();
    if (field.kind() == Field::Calculated) {
        if (m_state != State::CalcFields)
            throw StoreError(QStringLiteral("Il campo calcolato '%1' si scrive solo nel calcolo dei campi").arg(field.name()));
        m_buffer.set(field.m_slot, normalizeValue(field.def(), value));
        return;
    }
    if (field.kind() == Field::Lookup)
        throw StoreError(QStringLiteral("Il campo '%1' è in sola lettura").arg(field.name()));
    if (!isEditing())
        throw StoreError(QStringLiteral("La tabella %1 non è in modifica o inserimento").arg(m_table->name));
    materializeBuffer();
    m_buffer.set(field.m_slot, normalizeValue(field.def(), value));
    m_modified = true;
    // Lookups keyed on this field, and calculated fields, follow the change.
    for (Field *f : m_fieldList)
        if (f->kind() == Field::Lookup && splitNames(f->keyFields()).contains(field.name(), Qt::CaseInsensitive))
            m_buffer.forget(f->m_slot);
    m_buffer.setCalcValid(false);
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
    values.reserve(keys.size());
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
    const QString shapeKey = keyFields.join(QChar(1)) + QChar(2) + resultField;
    auto shape = m_lookupShapes.constFind(shapeKey);
    if (shape == m_lookupShapes.constEnd()) {
        LookupShape made;
        QStringList conds;
        for (const QString &name : keyFields) {
            const FieldDef *kf = m_table->field(name);
            if (!kf)
                return {};
            made.keys.push_back(kf);
            conds << QStringLiteral("%1 = ?").arg(sqlName(kf->name));
        }
        made.condition = conds.join(QStringLiteral(" AND "));
        made.column = Statements::columnText({result->name()});
        if (m_lookupShapes.size() > 64)
            m_lookupShapes.clear();
        shape = m_lookupShapes.insert(shapeKey, std::move(made));
    }
    QList<QVariant> binds;
    binds.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        const FieldDef *kf = shape->keys[size_t(i)];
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
    const SqlStatement sql = firstMatch({shape->condition, binds}, shape->column);
    return guarded(m_table, [&] {
        EngineStatement &st = prepared(sql);
        QVariant out;
        if (st.step())
            out = st.value(1, result->type());
        st.reset();
        return out;
    });
}

void Cursor::ensureCalculated()
{
    if (!m_hasCalc || m_buffer.calcValid() || m_inCalc)
        return;
    runCalc();
}

void Cursor::runCalc()
{
    for (Field *f : m_fieldList)
        if (f->kind() == Field::Calculated)
            m_buffer.set(f->m_slot, QVariant());
    m_buffer.setCalcValid(true);
    if (!onCalcFields || (m_buffer.rowid() == 0 && m_state == State::Browse))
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
        , m_state(c.m_state)
        , m_swap(c.m_buffer)
    {
        c.m_state = Cursor::State::Browse;
    }
    ~RowSwap() { m_c.m_state = m_state; }
    RowSwap(const RowSwap &) = delete;
    RowSwap &operator=(const RowSwap &) = delete;

private:
    Cursor &m_c;
    Cursor::State m_state;
    RowBuffer::Swap m_swap; // goes first: the buffer is back before the state
};

Cursor::Place Cursor::place()
{
    materializeBuffer(); // the scan may be stepped or dropped meanwhile
    Place p;
    p.pos = m_pos;
    p.posKnown = m_posKnown;
    p.offList = m_offList;
    p.eof = m_eof;
    p.bof = m_bof;
    p.buffer = m_buffer.save();
    return p;
}

void Cursor::restorePlace(const Place &p)
{
    if (m_state != State::Browse)
        return;
    dropScan();
    m_buffer.restore(p.buffer);
    m_eof = p.eof;
    m_bof = p.bof;
    m_offList = p.offList;
    m_pos = p.pos;
    // The list may have been read afresh meanwhile: the position holds only
    // if it still names the row.
    const qint64 rowid = p.buffer.rowid;
    const bool onList = p.offList ? p.pos < m_list.size()
                                  : p.pos >= 0 && p.pos < m_list.size() && m_list.at(p.pos) == rowid;
    m_posKnown = p.posKnown && (rowid == 0 || onList);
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
    out.reserve(qsizetype(m_fieldList.size()));
    if (position == m_pos && m_posKnown && !m_offList) {
        for (Field *f : m_fieldList)
            out << fieldValue(*f);
        return out;
    }
    PlaceKeeper keeper;
    materializeBuffer();
    RowSwap swap(*this);
    if (loadRowById(m_list.at(position))) {
        for (Field *f : m_fieldList)
            out << fieldValue(*f);
    }
    return out;
}

QList<QVariantList> Cursor::visibleValues(const QStringList &fieldNames)
{
    checkOpen();
    std::vector<Field *> fields;
    bool allData = true;
    for (const QString &name : fieldNames) {
        Field *f = fieldByName(name);
        fields.push_back(f);
        allData = allData && f->kind() == Field::Data;
    }
    auto pick = [&](const QVariantList &row) {
        QVariantList values;
        if (row.isEmpty()) // a row deleted meanwhile reads as nothing
            return values;
        for (Field *f : fields) {
            const int at = int(std::find(m_fieldList.begin(), m_fieldList.end(), f) - m_fieldList.begin());
            values << row.value(at);
        }
        return values;
    };
    QList<QVariantList> out;
    if (!allData) {
        // Looked-up and calculated values need each row as rowValues reads it.
        const int count = recordCount();
        for (int row = 0; row < count; ++row)
            out << pick(rowValues(row));
        return out;
    }
    ensureComplete();
    // One pass over the visible rows instead of one read a row; a row of the
    // list that the pass did not meet (written meanwhile through another
    // cursor) is read by itself, as rowValues would.
    QStringList columns;
    for (Field *f : fields)
        columns << f->name();
    // The pass reads in the list's own order, so each row is normally the
    // one the list holds at that place; only a list that changed meanwhile
    // needs the rows found by id.
    std::vector<qint64> ids;
    QList<QVariantList> read;
    ids.reserve(size_t(m_list.size()));
    read.reserve(m_list.size());
    const SqlStatement sql = statements().scan(columns);
    guarded(m_table, [&] {
        const std::unique_ptr<EngineStatement> st = m_archive->prepare(sql.text);
        st->bindAll(sql.binds);
        while (st->step()) {
            QVariantList values;
            values.reserve(qsizetype(fields.size()));
            for (size_t i = 0; i < fields.size(); ++i)
                values << st->value(int(i) + 1, fields[i]->type());
            ids.push_back(st->int64(0));
            read << std::move(values);
        }
    });
    QHash<qint64, qsizetype> byId; // made only when the orders part
    auto find = [&](int position) -> qsizetype {
        const qint64 id = m_list.at(position);
        if (byId.isEmpty() && size_t(position) < ids.size() && ids[size_t(position)] == id)
            return position;
        if (byId.isEmpty()) {
            byId.reserve(qsizetype(ids.size()));
            for (size_t i = 0; i < ids.size(); ++i)
                byId.insert(ids[i], qsizetype(i));
        }
        return byId.value(id, -1);
    };
    out.reserve(m_list.size());
    for (int position = 0; position < m_list.size(); ++position) {
        const qsizetype found = find(position);
        // The current row shows its pending edit.
        if (found >= 0 && !(position == m_pos && m_posKnown && !m_offList))
            out << read.at(found);
        else
            out << pick(rowValues(position));
    }
    return out;
}

} // namespace store
