#include "Cursor.h"

#include "DataSource.h"
#include "Log.h"
#include "SqlGuard.h"
#include "StoreError.h"
#include "Values.h"

#include <QDir>
#include <SQLiteCpp/Exception.h>
#include <algorithm>
#include <sqlite3.h>

namespace store {

namespace {

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QStringList splitNames(const QString &names)
{
    QStringList out;
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out << n.trimmed();
    return out;
}

QStringList namesOf(const std::vector<Field *> &fields)
{
    QStringList out;
    for (const Field *f : fields)
        out << f->name();
    return out;
}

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

Cursor::Cursor(QObject *parent)
    : QObject(parent)
{
}

Cursor::~Cursor()
{
    m_scan.reset();
    if (m_archive)
        m_archive->removeListener(this);
}

// ---- set-up ---------------------------------------------------------------

void Cursor::checkOpen() const
{
    if (m_state == State::Inactive)
        throw StoreError(QStringLiteral("Operazione non possibile: la tabella %1 è chiusa").arg(m_tableName));
}

void Cursor::checkClosed(const char *what) const
{
    if (m_state != State::Inactive)
        throw StoreError(QStringLiteral("Operazione non possibile con la tabella %1 aperta: %2")
                             .arg(m_tableName, QLatin1String(what)));
}

void Cursor::setFolder(const QString &folder)
{
    checkClosed("cambio della cartella");
    m_folder = folder;
}

void Cursor::setTableName(const QString &name)
{
    checkClosed("cambio della tabella");
    m_tableName = name;
    m_table = findTable(name);
}

void Cursor::setIndexName(const QString &name)
{
    reorder(name, QString());
}

void Cursor::setIndexFieldNames(const QString &fields)
{
    reorder(QString(), fields);
}

void Cursor::reorder(const QString &indexName, const QString &fieldNames)
{
    if (!isOpen()) {
        m_indexName = indexName;
        m_indexFieldNames = fieldNames;
        return;
    }
    checkBrowseMode();
    const QString oldName = m_indexName, oldFields = m_indexFieldNames;
    m_indexName = indexName;
    m_indexFieldNames = fieldNames;
    try {
        buildQueries(); // refuses an order no index gives
    } catch (...) {
        m_indexName = oldName;
        m_indexFieldNames = oldFields;
        throw;
    }
    refresh();
}

void Cursor::setFilter(const QString &text)
{
    std::unique_ptr<FilterNode> tree;
    SqlCondition sql;
    if (!text.trimmed().isEmpty() && m_filtered) {
        // Parsed at once when it matters, so a broken filter fails here.
        tree = Filter::parse(text);
        if (m_table)
            sql = Filter::compile(*tree, *m_table);
    }
    m_filterText = text;
    m_filterTree = std::move(tree);
    m_filterSql = sql;
    if (isOpen() && m_filtered)
        requery();
}

void Cursor::setFiltered(bool filtered)
{
    if (filtered && !m_filterText.trimmed().isEmpty() && m_table) {
        auto tree = Filter::parse(m_filterText);
        m_filterSql = Filter::compile(*tree, *m_table);
        m_filterTree = std::move(tree);
    }
    if (filtered == m_filtered)
        return;
    m_filtered = filtered;
    if (isOpen())
        requery();
}

void Cursor::applyFilter(const QString &text)
{
    std::unique_ptr<FilterNode> tree;
    SqlCondition sql;
    if (!text.trimmed().isEmpty()) {
        tree = Filter::parse(text);
        if (m_table)
            sql = Filter::compile(*tree, *m_table);
    }
    m_filterText = text;
    m_filterTree = std::move(tree);
    m_filterSql = sql;
    m_filtered = true;
    if (isOpen())
        requery();
}

void Cursor::setMasterSource(DataSource *master, const QString &masterFields)
{
    for (auto &c : m_masterConnections)
        disconnect(c);
    m_masterConnections.clear();
    m_master = master;
    m_masterFields = splitNames(masterFields);
    if (!master)
        return;
    m_masterConnections.push_back(connect(master, &DataSource::rowChanged, this, &Cursor::onMasterChanged));
    m_masterConnections.push_back(connect(master, &DataSource::rowsChanged, this, &Cursor::onMasterChanged));
    m_masterConnections.push_back(connect(master, &DataSource::fieldChanged, this, [this](Field *f) {
        if (f && m_masterFields.contains(f->name(), Qt::CaseInsensitive))
            onMasterChanged();
    }));
}

void Cursor::onMasterChanged()
{
    if (!isOpen())
        return;
    // Only a change of the link values moves the detail: posting the master
    // row or refreshing it in place leaves the detail where it is.
    bool hasMaster = false;
    const QList<QVariant> values = masterValues(&hasMaster);
    if (values == m_linkValues)
        return;
    requery();
}

void Cursor::requery()
{
    checkBrowseMode();
    first();
    // Other rows are visible now: grids must count and read them again.
    notifyRows();
}

void Cursor::setQueryParts(const SqlCondition &condition, const QStringList &orderFields)
{
    m_querySql = condition;
    m_queryOrder = orderFields;
}

// ---- fields ---------------------------------------------------------------

Field *Cursor::addField(const QString &name)
{
    checkClosed("aggiunta di un campo");
    if (Field *existing = findField(name))
        return existing;
    FieldDef def;
    def.name = name;
    if (m_table) {
        const FieldDef *tf = m_table->field(name);
        if (!tf)
            throw StoreError(QStringLiteral("Il campo '%1' non esiste nella tabella %2").arg(name, m_table->name));
        def = *tf;
    }
    auto f = std::unique_ptr<Field>(new Field(this, Field::Data, def));
    Field *raw = f.get();
    m_ownedFields.push_back(std::move(f));
    m_fieldList.push_back(raw);
    m_fieldsDeclared = true;
    return raw;
}

void Cursor::addAllFields()
{
    if (!m_table)
        throw StoreError(QStringLiteral("Tabella sconosciuta: %1").arg(m_tableName));
    for (const FieldDef &f : m_table->fields)
        addField(f.name);
}

Field *Cursor::addLookupField(const QString &name, FieldType type, int size, const QString &keyFields,
                              Cursor *lookupCursor, const QString &lookupKeyFields, const QString &resultField)
{
    checkClosed("aggiunta di un campo");
    FieldDef def{name, type, size, false};
    auto f = std::unique_ptr<Field>(new Field(this, Field::Lookup, def));
    f->m_lookupCursor = lookupCursor;
    f->m_keyFields = keyFields;
    f->m_lookupKeyFields = lookupKeyFields;
    f->m_lookupResultField = resultField;
    Field *raw = f.get();
    m_ownedFields.push_back(std::move(f));
    m_fieldList.push_back(raw);
    return raw;
}

Field *Cursor::addCalculatedField(const QString &name, FieldType type, int size)
{
    checkClosed("aggiunta di un campo");
    FieldDef def{name, type, size, false};
    auto f = std::unique_ptr<Field>(new Field(this, Field::Calculated, def));
    Field *raw = f.get();
    m_ownedFields.push_back(std::move(f));
    m_fieldList.push_back(raw);
    m_hasCalc = true;
    return raw;
}

Field *Cursor::findField(const QString &name) const
{
    for (Field *f : m_fieldList)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Field *Cursor::fieldByName(const QString &name) const
{
    if (Field *f = findField(name))
        return f;
    throw StoreError(QStringLiteral("%1: campo '%2' non trovato").arg(m_tableName, name));
}

void Cursor::resolveFields()
{
    if (!m_fieldsDeclared) {
        // Every column is a field, ahead of any lookup or calculated field.
        std::vector<Field *> extra = m_fieldList;
        std::vector<std::unique_ptr<Field>> owned = std::move(m_ownedFields);
        m_ownedFields.clear();
        m_fieldList.clear();
        for (const FieldDef &def : m_table->fields) {
            auto f = std::unique_ptr<Field>(new Field(this, Field::Data, def));
            m_fieldList.push_back(f.get());
            m_ownedFields.push_back(std::move(f));
        }
        for (auto &o : owned)
            m_ownedFields.push_back(std::move(o));
        for (Field *f : extra)
            m_fieldList.push_back(f);
        m_fieldsDeclared = true;
    }
    m_dataFields.clear();
    int slot = 0;
    for (Field *f : m_fieldList) {
        f->m_slot = slot++;
        if (f->kind() == Field::Data) {
            const FieldDef *tf = m_table->field(f->name());
            if (!tf)
                throw StoreError(QStringLiteral("Il campo '%1' non esiste nella tabella %2").arg(f->name(), m_table->name));
            const bool required = f->m_def.required;
            f->m_def = FieldDef{tf->name, tf->type, tf->size, required || tf->required};
            f->m_column = int(m_dataFields.size()) + 1; // column 0 of every select is the rowid
            m_dataFields.push_back(f);
        }
    }
}

// ---- queries --------------------------------------------------------------

QStringList Cursor::orderFieldList() const
{
    return Statements::orderFields(*m_table, m_indexName, m_indexFieldNames, m_queryOrder);
}

QList<QVariant> Cursor::masterValues(bool *hasMaster) const
{
    *hasMaster = m_master && !m_masterFields.isEmpty();
    QList<QVariant> values;
    if (!*hasMaster)
        return values;
    Cursor *mc = m_master->cursor();
    for (const QString &name : m_masterFields) {
        QVariant v;
        if (mc && mc->isOpen() && !(mc->eof() && mc->bof() && mc->m_rowid == 0 && !mc->isEditing())) {
            Field *mf = mc->findField(name);
            if (mf)
                v = mf->value();
        }
        values << v;
    }
    return values;
}

// The statements over the rows visible now: filter, query condition and the
// master's current link values.
Statements Cursor::statements() const
{
    const QStringList order = orderFieldList();
    bool hasMaster = false;
    const QList<QVariant> mv = masterValues(&hasMaster);
    const SqlCondition visible = Statements::allOf({m_filtered ? m_filterSql : SqlCondition(), m_querySql,
                                                    hasMaster ? Statements::link(*m_table, order, mv) : SqlCondition()});
    QStringList columns;
    for (Field *f : m_dataFields)
        columns << f->name();
    return Statements(*m_table, order, visible, columns);
}

SQLite::Statement &Cursor::prepared(const SqlStatement &sql)
{
    SQLite::Statement &st = m_archive->statement(sql.text);
    bindAll(st, sql.binds);
    return st;
}

void Cursor::buildQueries()
{
    const Statements sql = statements(); // refuses an order no index gives
    m_selectById = sql.selectById();
    m_insertSql = sql.insert();
    m_updateSql = sql.update();
    m_deleteSql = sql.deleteById();
    m_sortKeySql = sql.sortKeyById();
    m_emptyKeySql = sql.emptyKeyClash();
}

// ---- open and close -------------------------------------------------------

void Cursor::open()
{
    if (isOpen())
        return;
    if (!m_table)
        m_table = findTable(m_tableName);
    if (!m_table)
        throw StoreError(QStringLiteral("Tabella '%1' sconosciuta").arg(m_tableName));
    auto archive = Archive::open(m_folder);
    if (!archive->hasTable(m_table->name))
        throw StoreError(QStringLiteral("Tabella '%1' non trovata in %2")
                             .arg(m_table->name, QDir::toNativeSeparators(m_folder)));
    if (m_filtered && !m_filterText.trimmed().isEmpty()) {
        auto tree = Filter::parse(m_filterText);
        m_filterSql = Filter::compile(*tree, *m_table);
        m_filterTree = std::move(tree);
    }
    resolveFields();
    buildQueries();
    m_archive = archive;
    m_archive->addListener(this);
    m_buffer = QVariantList(int(m_fieldList.size()));
    m_have.assign(m_fieldList.size(), 0);
    m_hot.assign(m_fieldList.size(), 0);
    m_scanColumn.assign(m_fieldList.size(), -1);
    m_state = State::Browse;
    try {
        first();
    } catch (...) {
        close();
        throw;
    }
    notifyState();
    notifyRows();
}

void Cursor::close()
{
    if (!isOpen())
        return;
    m_scan.reset();
    m_scanRow = -1;
    if (m_archive)
        m_archive->removeListener(this);
    m_archive.reset();
    m_rows.clear();
    m_complete = false;
    m_pos = -1;
    m_rowid = 0;
    m_eof = m_bof = true;
    m_state = State::Inactive;
    m_modified = false;
    clearBuffer();
    notifyState();
    notifyRows();
}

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

// ---- navigation -----------------------------------------------------------

void Cursor::first()
{
    checkOpen();
    aboutToMove();
    checkBrowseMode();
    restartScan();
    if (!fetchUpTo(0)) {
        setEmpty();
    } else {
        moveToPosition(0, 1);
        m_bof = true;
        m_eof = m_rows.empty();
    }
    notifyRow();
}

void Cursor::last()
{
    checkOpen();
    aboutToMove();
    checkBrowseMode();
    if (m_complete) {
        if (m_rows.empty()) {
            setEmpty();
        } else {
            moveToPosition(int(m_rows.size()) - 1, -1);
            m_bof = false;
            m_eof = true;
        }
        notifyRow();
        return;
    }
    // The last row is read directly from the far end of the order; its
    // position is found only if a later move needs it.
    dropScan();
    const SqlStatement sql = statements().lastRowId();
    const qint64 rowid = guarded(m_table, [&] {
        SQLite::Statement st(m_archive->db(), sql.text);
        bindAll(st, sql.binds);
        return st.executeStep() ? qint64(st.getColumn(0).getInt64()) : qint64(0);
    });
    if (rowid == 0 || !loadRowById(rowid)) {
        m_rows.clear();
        m_complete = false;
        ensureComplete();
        if (m_rows.empty()) {
            setEmpty();
            notifyRow();
            return;
        }
        moveToPosition(int(m_rows.size()) - 1, -1);
    } else {
        m_posKnown = false;
        m_pos = -1;
    }
    m_bof = false;
    m_eof = true;
    notifyRow();
}

void Cursor::next()
{
    checkOpen();
    aboutToMove();
    checkBrowseMode();
    if (m_rowid == 0) {
        m_eof = true;
        return;
    }
    ensurePositionKnown();
    checkPosition();
    const int target = m_pos + 1;
    if (!fetchUpTo(target, true)) {
        m_eof = true;
        return;
    }
    const qint64 before = m_rowid;
    moveToPosition(target, 1);
    if (m_rowid == before) {
        m_eof = true;
        return;
    }
    m_eof = m_bof = false;
    notifyRow();
}

void Cursor::prior()
{
    checkOpen();
    aboutToMove();
    checkBrowseMode();
    if (m_rowid == 0) {
        m_bof = true;
        return;
    }
    ensurePositionKnown();
    checkPosition();
    const int target = m_offList ? m_pos : m_pos - 1;
    if (target < 0) {
        m_bof = true;
        return;
    }
    const qint64 before = m_rowid;
    moveToPosition(target, -1);
    if (m_rowid == before) {
        m_bof = true;
        return;
    }
    m_eof = m_bof = false;
    notifyRow();
}

bool Cursor::isEmpty()
{
    checkOpen();
    if (m_state == State::Insert)
        return false;
    if (m_rowid != 0)
        return false;
    return !fetchUpTo(0);
}

int Cursor::recordCount()
{
    checkOpen();
    if (m_complete)
        return int(m_rows.size());
    // Counting does not need the list of rows.
    const SqlStatement sql = statements().count();
    return guarded(m_table, [&] {
        SQLite::Statement st(m_archive->db(), sql.text);
        bindAll(st, sql.binds);
        st.executeStep();
        return st.getColumn(0).getInt();
    });
}

int Cursor::recNo()
{
    checkOpen();
    if (m_rowid == 0)
        return -1;
    ensurePositionKnown();
    return m_pos;
}

void Cursor::setRecNo(int position)
{
    checkOpen();
    aboutToMove();
    checkBrowseMode();
    if (position < 0)
        position = 0;
    if (!fetchUpTo(position)) {
        last();
        return;
    }
    if (m_posKnown && m_pos == position && m_rowid != 0)
        return;
    moveToPosition(position, 1);
    m_bof = position == 0;
    m_eof = false;
    notifyRow();
}

Cursor::Bookmark Cursor::bookmark()
{
    checkOpen();
    return m_rowid;
}

bool Cursor::bookmarkValid(Bookmark bookmark)
{
    if (!isOpen() || bookmark == 0)
        return false;
    ensureComplete();
    return positionOf(bookmark) >= 0;
}

void Cursor::gotoBookmark(Bookmark bookmark)
{
    checkOpen();
    aboutToMove();
    checkBrowseMode();
    ensureComplete();
    const int p = bookmark == 0 ? -1 : positionOf(bookmark);
    if (p < 0 || !readRow(p))
        throw StoreError(QStringLiteral("Riga non trovata nella tabella %1").arg(m_table->name));
    m_eof = m_bof = false;
    notifyRow();
}

bool Cursor::locate(const QString &fieldNames, const QVariant &values, bool partialKey)
{
    checkOpen();
    aboutToMove();
    checkBrowseMode();
    const QStringList names = splitNames(fieldNames);
    const QVariantList vals = names.size() > 1 ? values.toList() : QVariantList{values};
    if (names.isEmpty() || vals.size() != names.size())
        throw StoreError(QStringLiteral("Ricerca non valida sulla tabella %1").arg(m_table->name));
    QStringList conds;
    QList<QVariant> binds;
    for (int i = 0; i < names.size(); ++i) {
        const Field *f = fieldByName(names[i]);
        if (f->kind() != Field::Data)
            throw StoreError(QStringLiteral("Ricerca non possibile sul campo '%1'").arg(f->name()));
        const QVariant v = normalizeValue(f->def(), vals[i]);
        const QString col = quoted(f->name());
        const bool isText = f->type() == FieldType::String || f->type() == FieldType::FormattedMemo;
        if (!v.isValid()) {
            conds << QStringLiteral("%1 IS NULL").arg(col);
            continue;
        }
        if (isText && partialKey && i == names.size() - 1) {
            // Case-sensitive prefix as a range the index can use: in SQLite's
            // byte order the texts starting with the prefix are exactly those
            // from the prefix up to the prefix followed by the last code
            // point, U+10FFFF (a noncharacter no name holds).
            const QString prefix = v.toString();
            conds << QStringLiteral("(%1 >= ? AND %1 < ?)").arg(col);
            binds << prefix << prefix + QString(QChar(0xDBFF)) + QString(QChar(0xDFFF));
            continue;
        }
        conds << QStringLiteral("%1 = ?").arg(col);
        binds << storedForm(f->type(), v);
    }
    // The statement is kept for the next search (a search box locates on
    // every key typed) and reads the found row itself, so finding a row costs
    // one query.
    const Statements statementsNow = statements();
    const SqlStatement sql = statementsNow.firstMatch({conds.join(QStringLiteral(" AND ")), binds},
                                                      namesOf(m_dataFields));
    qint64 found = 0;
    guarded(m_table, [&] {
        SQLite::Statement &st = prepared(sql);
        try {
            if (st.executeStep()) {
                found = st.getColumn(0).getInt64();
                dropScan();
                readBuffer(st, found);
            }
        } catch (...) {
            st.tryReset();
            throw;
        }
        st.reset();
    });
    if (found == 0)
        return false;
    const int p = m_complete && !m_scan ? positionOf(found) : -1;
    m_posKnown = p >= 0;
    m_pos = p;
    m_offList = false;
    m_eof = m_bof = false;
    notifyRow();
    return true;
}

// ---- editing --------------------------------------------------------------

void Cursor::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    notifyState();
}

void Cursor::append()
{
    checkOpen();
    if (m_readOnly)
        throw StoreError(QStringLiteral("La tabella %1 è in sola lettura").arg(m_table->name));
    checkBrowseMode();
    dropScan();
    m_insertReturnRow = m_rowid;
    clearBuffer();
    for (Field *f : m_dataFields)
        m_have[size_t(f->m_slot)] = 1;
    m_rowid = 0;
    m_modified = false;
    // A detail row belongs to the master's current row.
    bool hasMaster = false;
    const QList<QVariant> mv = masterValues(&hasMaster);
    if (hasMaster) {
        const QStringList linkFields = orderFieldList();
        for (int i = 0; i < mv.size() && i < linkFields.size(); ++i)
            if (Field *lf = findField(linkFields[i]))
                m_buffer[lf->m_slot] = normalizeValue(lf->def(), mv[i]);
    }
    m_eof = m_bof = false;
    setState(State::Insert);
    notifyRow();
    if (afterInsert)
        afterInsert(*this);
}

void Cursor::edit()
{
    checkOpen();
    if (isEditing())
        return;
    if (m_readOnly)
        throw StoreError(QStringLiteral("La tabella %1 è in sola lettura").arg(m_table->name));
    if (m_rowid == 0) {
        append();
        return;
    }
    // Edit what is on disk now, which another cursor may have changed.
    dropScan();
    if (!loadRowById(m_rowid))
        throw StoreError(QStringLiteral("La riga è stata eliminata da un altro utente della tabella %1").arg(m_table->name));
    m_savedBuffer = m_buffer;
    m_modified = false;
    setState(State::Edit);
    notifyRow();
}

void Cursor::checkBrowseMode()
{
    if (!isEditing())
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void Cursor::post()
{
    checkOpen();
    if (!isEditing())
        return;
    if (beforePost)
        beforePost(*this);
    if (!isEditing())
        return;
    for (Field *f : m_dataFields)
        if (f->isRequired() && !m_buffer[f->m_slot].isValid())
            throw StoreError(QStringLiteral("Il campo '%1' deve avere un valore").arg(f->name()));

    const bool inserting = m_state == State::Insert;
    qint64 rowid = m_rowid;
    guarded(m_table, [&] {
        Transaction tr(m_archive);
        m_archive->willWrite(m_table->name);
        SQLite::Statement &st = m_archive->statement(inserting ? m_insertSql : m_updateSql);
        int i = 1;
        for (Field *f : m_dataFields)
            bindValue(st, i++, f->type(), m_buffer[f->m_slot]);
        if (!inserting)
            st.bind(i, static_cast<int64_t>(rowid));
        st.exec();
        st.reset();
        if (inserting)
            rowid = m_archive->db().getLastInsertRowid();
        checkEmptyKey(rowid);
        tr.commit();
    });

    // The posted row is current; where it stands in the order is found when
    // a move needs it.
    if (m_complete) {
        if (!inserting) {
            const int p = positionOf(rowid);
            if (p >= 0)
                m_rows.erase(m_rows.begin() + p);
        }
        if (isVisible(rowid)) {
            const int at = insertionPoint(rowid);
            m_rows.insert(m_rows.begin() + at, rowid);
            m_pos = at;
            m_posKnown = true;
        } else {
            m_posKnown = false;
        }
    } else {
        m_rows.clear();
        m_posKnown = false;
    }
    loadRowById(rowid);
    m_modified = false;
    m_savedBuffer.clear();
    m_offList = false;
    m_eof = m_bof = false;
    m_state = State::Browse;
    notifyState();
    notifyRows();
    if (afterPost)
        afterPost(*this);
}

void Cursor::checkEmptyKey(qint64 rowid)
{
    // The unique index on the identifier lets any number of nulls through,
    // while an empty key is a key like any other: a second row without an
    // identifier would be unreachable (a contract without one shows no lines).
    if (m_table->identifier.isEmpty())
        return;
    SQLite::Statement &st = m_archive->statement(m_emptyKeySql);
    st.bind(1, static_cast<int64_t>(rowid));
    const bool clash = st.executeStep();
    st.reset();
    if (clash)
        throw StoreError(QStringLiteral("Violazione di chiave: nella tabella %1 esiste già una riga con %2 vuoto.")
                             .arg(m_table->name, m_table->identifier));
}

void Cursor::cancel()
{
    checkOpen();
    if (!isEditing())
        return;
    const bool inserting = m_state == State::Insert;
    m_state = State::Browse;
    m_modified = false;
    if (inserting) {
        if (m_insertReturnRow != 0 && loadRowById(m_insertReturnRow)) {
            // back on the row that was current before the insert
        } else {
            setEmpty();
            if (fetchUpTo(0))
                moveToPosition(0, 1);
        }
    } else if (!loadRowById(m_rowid)) {
        m_buffer = m_savedBuffer;
    }
    m_savedBuffer.clear();
    notifyState();
    notifyRow();
}

void Cursor::deleteRow()
{
    checkOpen();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    checkBrowseMode();
    if (m_readOnly)
        throw StoreError(QStringLiteral("La tabella %1 è in sola lettura").arg(m_table->name));
    if (m_rowid == 0)
        throw StoreError(QStringLiteral("Impossibile eliminare: la tabella %1 non ha righe").arg(m_table->name));
    ensureComplete();
    ensurePositionKnown();
    checkPosition();
    guarded(m_table, [&] {
        Transaction tr(m_archive);
        m_archive->willWrite(m_table->name);
        SQLite::Statement &st = m_archive->statement(m_deleteSql);
        st.bind(1, static_cast<int64_t>(m_rowid));
        st.exec();
        st.reset();
        tr.commit();
    });
    const int p = positionOf(m_rowid);
    int at = m_pos;
    if (p >= 0) {
        m_rows.erase(m_rows.begin() + p);
        at = p;
    }
    if (m_rows.empty()) {
        setEmpty();
    } else {
        // The next row becomes current, or the previous one at the end.
        if (at >= int(m_rows.size())) {
            moveToPosition(int(m_rows.size()) - 1, -1);
            m_eof = true;
            m_bof = false;
        } else {
            moveToPosition(std::max(at, 0), 1);
            m_eof = m_bof = false;
        }
    }
    notifyRows();
    notifyRow();
}

void Cursor::deleteAllRows()
{
    checkOpen();
    if (m_state == State::Insert)
        cancel();
    checkBrowseMode();
    if (m_readOnly)
        throw StoreError(QStringLiteral("La tabella %1 è in sola lettura").arg(m_table->name));
    dropScan();
    const SqlStatement sql = statements().deleteVisible();
    guarded(m_table, [&] {
        Transaction tr(m_archive);
        m_archive->willWrite(m_table->name);
        SQLite::Statement st(m_archive->db(), sql.text);
        bindAll(st, sql.binds);
        st.exec();
        tr.commit();
    });
    m_rows.clear();
    m_complete = true;
    setEmpty();
    notifyRows();
    notifyRow();
}

void Cursor::refresh()
{
    checkOpen();
    aboutToMove();
    checkBrowseMode();
    const qint64 keep = m_rowid;
    const int keepPos = m_posKnown ? m_pos : 0;
    dropScan();
    m_rows.clear();
    m_complete = false;
    ensureComplete();
    int p = keep ? positionOf(keep) : -1;
    if (m_rows.empty()) {
        setEmpty();
    } else {
        if (p < 0)
            p = std::clamp(keepPos, 0, int(m_rows.size()) - 1);
        moveToPosition(p, 1);
        m_eof = m_bof = false;
    }
    notifyRows();
    notifyRow();
}

void Cursor::flush()
{
    checkOpen();
    // Every post is already committed with a full sync; flushing also moves
    // the log into the archive file itself, which can wait for a quiet moment.
    m_archive->scheduleCheckpoint();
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

// ---- controls -------------------------------------------------------------

void Cursor::disableControls()
{
    ++m_disableCount;
}

void Cursor::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        emit rowsChanged();
        emit rowChanged();
    }
}

void Cursor::notifyRow()
{
    // A row has become current: its calculated fields are computed now, with
    // whatever their calculation does to other cursors, as the table layer
    // did on every read of a row into the cursor.
    m_calcValid = false;
    if (m_hasCalc && onCalcFields && !m_inCalc)
        runCalc();
    if (m_disableCount == 0 && m_silentCount == 0)
        emit rowChanged();
}

void Cursor::notifyRows()
{
    if (m_disableCount == 0 && m_silentCount == 0)
        emit rowsChanged();
}

void Cursor::notifyState()
{
    if (m_disableCount == 0 && m_silentCount == 0)
        emit stateChanged();
}

void Cursor::notifyField(Field *field)
{
    if (m_disableCount == 0 && m_silentCount == 0)
        emit fieldChanged(field);
}

} // namespace store
