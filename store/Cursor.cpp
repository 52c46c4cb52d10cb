/*
 * A row-at-a-time view over one archive table. Folder, table, fields, order, filter and master are
 * set while it is closed. open() resolves the fields into slots and columns, builds the statement
 * texts through Statements, and attaches the row list and the buffer. Moves read rows by their
 * place in that list, or straight by rowid when the place is not needed, and mark the place as
 * unknown until a later move asks for it. Edits live in the buffer until post() writes them inside
 * a Transaction; on a server year the write must match the version read by edit(). The notify
 * methods emit signals unless controls are disabled or silenced.
 */
#include "Cursor.h"
#include "SqlName.h"

#include "DataSource.h"
#include "Log.h"
#include "SqlGuard.h"
#include "StoreError.h"
#include "Values.h"
#include "CursorSupport.h"

#include <QDir>
#include <SQLiteCpp/Exception.h>
#include <algorithm>
#include <sqlite3.h>

namespace store {

namespace {

using detail::namesOf;
using detail::splitNames;

} // namespace

Cursor::Cursor(QObject *parent)
    : QObject(parent)
{
}

// Unlike close(), this emits no signal from an object being destroyed.
Cursor::~Cursor()
{
    m_list.detach();
    if (m_archive)
        m_archive->removeListener(this);
}

// ---- set-up ---------------------------------------------------------------

void Cursor::checkOpen() const
{
    if (m_state == State::Inactive)
        throw StoreError(QStringLiteral("Operazione non possibile: la tabella %1 è chiusa").arg(m_tableName));
}

// Anything that shapes the field slots or the statement texts may change only while Inactive;
// `what` names the refused action in the message.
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
    // findTable may give null here; open() looks the name up again and throws only then.
    m_table = findTable(name);
}

void Cursor::setIndexName(const QString &name)
{
    // An index chosen by name clears any order by field names, and setIndexFieldNames clears the
    // index name, so only one of the two is in force.
    reorder(name, QString());
}

void Cursor::setIndexFieldNames(const QString &fields)
{
    reorder(QString(), fields);
}

// While closed the order is only stored and is checked at open. While open, a pending edit is
// ended first and the statements are rebuilt. A refused order restores the previous one before
// rethrowing, so refresh() runs only on an order that was accepted.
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

void Cursor::replaceFilter(const QString &text, bool parseNow)
{
    std::unique_ptr<FilterNode> tree;
    SqlCondition sql;
    if (parseNow && !text.trimmed().isEmpty()) {
        // Parsed at once when it matters, so a broken filter fails here and
        // leaves the filter in force as it was.
        tree = Filter::parse(text);
        // Without a table the tree is kept but no SQL is compiled; open() parses and compiles the
        // text again.
        if (m_table)
            sql = Filter::compile(*tree, *m_table);
    }
    m_filterText = text;
    m_filterTree = std::move(tree);
    m_filterSql = sql;
}

void Cursor::setFilter(const QString &text)
{
    // The text is parsed now only when filtering is on. A filter that is off is stored as text and
    // parsed when setFiltered(true) or open() turns it on.
    replaceFilter(text, m_filtered);
    if (isOpen() && m_filtered)
        requery();
}

void Cursor::setFiltered(bool filtered)
{
    // Parsing comes before the early return, so setFiltered(true) on a filter already in force
    // still recompiles its text. A parse failure leaves m_filtered as it was.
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
    // Parsed whatever the former state, so a broken text throws before filtering is switched on.
    replaceFilter(text, true);
    m_filtered = true;
    if (isOpen())
        requery();
}

void Cursor::applyFilter(const QList<FilterTerm> &terms)
{
    // A null tree leaves the condition empty. The text form is kept so that setFiltered and open()
    // can parse it again.
    std::unique_ptr<FilterNode> tree = Filter::tree(terms);
    SqlCondition sql;
    if (tree && m_table)
        sql = Filter::compile(*tree, *m_table);
    m_filterText = Filter::text(terms);
    m_filterTree = std::move(tree);
    m_filterSql = sql;
    m_filtered = true;
    if (isOpen())
        requery();
}

void Cursor::setMasterSource(DataSource *master, const QString &masterFields)
{
    // Earlier connections are dropped first, so a second call does not leave the cursor following
    // two masters.
    for (auto &c : m_masterConnections)
        disconnect(c);
    m_masterConnections.clear();
    m_master = master;
    m_masterFields = splitNames(masterFields);
    if (!master)
        return;
    m_masterConnections.push_back(connect(master, &DataSource::rowChanged, this, &Cursor::onMasterChanged));
    m_masterConnections.push_back(connect(master, &DataSource::rowsChanged, this, &Cursor::onMasterChanged));
    // A field change moves the detail only when it is one of the link fields, compared without
    // regard to case.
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
    // Equal lists leave the detail as it is, for example when the master row is posted again with
    // its link values unchanged.
    if (values == m_linkValues)
        return;
    requery();
}

void Cursor::requery()
{
    // A pending edit is posted or cancelled first; first() then reads from the start of the rows
    // visible now.
    checkBrowseMode();
    first();
    // Other rows are visible now: grids must count and read them again.
    notifyRows();
}

// Only stored. statements() and firstMatch() read these on each call, while the prebuilt texts
// take them in only at the next buildQueries().
void Cursor::setQueryParts(const SqlCondition &condition, const QStringList &orderFields)
{
    m_querySql = condition;
    m_queryOrder = orderFields;
}

// ---- fields ---------------------------------------------------------------

Field *Cursor::addField(const QString &name)
{
    checkClosed("aggiunta di un campo");
    // Declaring the same name twice returns the field already there.
    if (Field *existing = findField(name))
        return existing;
    FieldDef def;
    def.name = name;
    // With a known table the definition is copied from it, and an unknown name throws. Without a
    // table the field carries only its name until resolveFields checks it at open.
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
    // The name cache may hold a null for this name from an earlier miss, so it is emptied.
    m_fieldByName.clear();
    // Once a data field is declared, open() uses only the declared fields instead of every column.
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
    // Lookup and calculated fields are never required, and they leave m_fieldsDeclared alone: with
    // only these declared, open() still puts every column ahead of them.
    FieldDef def{name, type, size, false};
    auto f = std::unique_ptr<Field>(new Field(this, Field::Lookup, def));
    f->m_lookupCursor = lookupCursor;
    f->m_keyFields = keyFields;
    f->m_lookupKeyFields = lookupKeyFields;
    f->m_lookupResultField = resultField;
    Field *raw = f.get();
    m_ownedFields.push_back(std::move(f));
    m_fieldList.push_back(raw);
    m_fieldByName.clear();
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
    m_fieldByName.clear();
    // notifyRow() runs the calculation only when this flag is set.
    m_hasCalc = true;
    return raw;
}

Field *Cursor::findField(const QString &name) const
{
    // Grids and record rules ask for the same few names on every line: a
    // name found once is found again by hash, not by comparing every field.
    const auto known = m_fieldByName.constFind(name);
    if (known != m_fieldByName.constEnd())
        return *known;
    Field *found = nullptr;
    for (Field *f : m_fieldList)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0) {
            found = f;
            break;
        }
    // Misses are stored too, as null, which is why every add clears the cache. Past 256 names it
    // is emptied rather than trimmed.
    if (m_fieldByName.size() > 256)
        m_fieldByName.clear();
    m_fieldByName.insert(name, found);
    return found;
}

Field *Cursor::fieldByName(const QString &name) const
{
    if (Field *f = findField(name))
        return f;
    throw StoreError(QStringLiteral("%1: campo '%2' non trovato").arg(m_tableName, name));
}

void Cursor::resolveFields()
{
    m_fieldByName.clear(); // names take the table's spelling below
    if (!m_fieldsDeclared) {
        // Every column is a field, ahead of any lookup or calculated field.
        std::vector<Field *> extra = m_fieldList;
        // The lookup and calculated fields are moved aside and appended after the new column
        // fields, so data columns take the first slots. The same Field objects are kept, so
        // pointers already handed out still point at them.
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
    m_columns.clear();
    int slot = 0;
    for (Field *f : m_fieldList) {
        // For example, fields [Id, Nome, Calc] get slots 0, 1 and 2. Id and Nome get columns 1 and
        // 2, and the calculated field gets no column.
        f->m_slot = slot++;
        if (f->kind() == Field::Data) {
            const FieldDef *tf = m_table->field(f->name());
            if (!tf)
                throw StoreError(QStringLiteral("Il campo '%1' non esiste nella tabella %2").arg(f->name(), m_table->name));
            const bool required = f->m_def.required;
            // A field stays required if either it or the table marks it so; name, type and size
            // take the table's spelling.
            f->m_def = FieldDef{tf->name, tf->type, tf->size, required || tf->required};
            f->m_column = int(m_dataFields.size()) + 1; // column 0 of every select is the rowid
            m_dataFields.push_back(f);
            m_columns.push_back(DataColumn{f->m_slot, f->m_column, f->type(), f->name()});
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
        // A master that is closed, or stands on no row (at both ends with rowid 0) and is not
        // editing, gives nulls. A link field the master lacks gives null as well.
        if (mc && mc->isOpen() && !(mc->eof() && mc->bof() && mc->currentRowId() == 0 && !mc->isEditing())) {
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
    // The link condition is built from the order fields, so master value i is matched against the
    // cursor's order field i. append() fills the new row the same way.
    const SqlCondition visible = Statements::allOf({m_filtered ? m_filterSql : SqlCondition(), m_querySql,
                                                    hasMaster ? Statements::link(*m_table, order, mv) : SqlCondition()});
    Statements out(*m_table, order, visible, m_dataColumns);
    out.setDialect(m_dialect);
    return out;
}

SqlStatement Cursor::firstMatch(const SqlCondition &extra, const std::string &columns) const
{
    // Lookups and searches run this for every line a grid reads: the text
    // is made once per shape (order, visible rows, condition, columns) and
    // only the values are gathered each time.
    const QStringList order = orderFieldList();
    bool hasMaster = false;
    const QList<QVariant> mv = masterValues(&hasMaster);
    const SqlCondition visible = Statements::allOf({m_filtered ? m_filterSql : SqlCondition(), m_querySql,
                                                    hasMaster ? Statements::link(*m_table, order, mv) : SqlCondition()});
    // The \x01 separator keeps the parts apart: order "A" with condition "B" gives a different key
    // from order "AB" with no condition.
    const QChar sep(1);
    const QString key = order.join(sep) + sep + visible.sql + sep + extra.sql + sep + QLatin1String(columns.data(), qsizetype(columns.size()));
    auto it = m_matchTexts.find(key);
    if (it == m_matchTexts.end()) {
        // Past 64 shapes the cache is emptied rather than trimmed.
        if (m_matchTexts.size() > 64)
            m_matchTexts.clear();
        Statements sql(*m_table, order, visible, m_dataColumns);
        sql.setDialect(m_dialect);
        it = m_matchTexts.insert(key, sql.firstMatch(extra, columns).text);
    }
    // Only the text is cached. The binds are gathered on every call, the visible conditions'
    // before the extra condition's.
    return {*it, visible.binds + extra.binds};
}

EngineStatement &Cursor::prepared(const SqlStatement &sql)
{
    // The archive owns this statement and hands it out by its text, so callers reset it after use
    // instead of destroying it, unlike the unique_ptr that prepare() gives.
    EngineStatement &st = m_archive->statement(sql.text);
    st.bindAll(sql.binds);
    return st;
}

void Cursor::buildQueries()
{
    // The column names come from m_dataFields, so resolveFields() must have run first.
    m_dataColumns = namesOf(m_dataFields);
    m_columnText = Statements::columnText(m_dataColumns);
    m_matchTexts.clear(); // the table or its columns may be others now
    m_lookupShapes.clear();
    const Statements sql = statements(); // refuses an order no index gives
    m_versionSql = sql.versionById();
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
    // The name may have been unknown when setTableName ran.
    if (!m_table)
        m_table = findTable(m_tableName);
    if (!m_table)
        throw StoreError(QStringLiteral("Tabella '%1' sconosciuta").arg(m_tableName));
    // The archive is held in m_archive, which keeps it until close() resets it.
    auto archive = Archive::open(m_folder);
    if (!archive->hasTable(m_table->name))
        throw StoreError(QStringLiteral("Tabella '%1' non trovata in %2")
                             .arg(m_table->name, QDir::toNativeSeparators(m_folder)));
    // A filter set while closed is parsed now, so a broken text makes open() fail before any state
    // changes.
    if (m_filtered && !m_filterText.trimmed().isEmpty()) {
        auto tree = Filter::parse(m_filterText);
        m_filterSql = Filter::compile(*tree, *m_table);
        m_filterTree = std::move(tree);
    }
    resolveFields();
    // On a server the rows carry versions, and post() and deleteRow() then check the version read
    // by edit().
    m_dialect = archive->onServer() ? Statements::Dialect::Postgresql : Statements::Dialect::Sqlite;
    m_versioned = archive->onServer();
    buildQueries();
    // The archive is stored and the listener added only after every check and build has passed, so
    // a throw above leaves the cursor Inactive and unregistered.
    m_archive = archive;
    m_archive->addListener(this);
    m_buffer.reset(int(m_fieldList.size()));
    m_list.attach(m_archive, m_table, int(m_fieldList.size()), m_sortKeySql);
    m_state = State::Browse;
    // A failure reading the first row closes the cursor again, so open() either completes or
    // leaves it Inactive.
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
    m_list.detach();
    if (m_archive)
        m_archive->removeListener(this);
    m_archive.reset();
    m_pos = -1;
    m_eof = m_bof = true;
    m_state = State::Inactive;
    m_modified = false;
    m_buffer.empty();
    notifyState();
    notifyRows();
}

// ---- navigation -----------------------------------------------------------

void Cursor::first()
{
    checkOpen();
    aboutToMove();
    checkBrowseMode();
    // The scan restarts and only position 0 is asked for; no row there calls setEmpty().
    restartScan();
    if (!fetchUpTo(0)) {
        setEmpty();
    } else {
        moveToPosition(0, 1);
        m_bof = true;
        m_eof = m_list.isEmpty();
    }
    notifyRow();
}

void Cursor::last()
{
    checkOpen();
    aboutToMove();
    checkBrowseMode();
    // With the whole list read, the last row is just its end.
    if (m_list.isComplete()) {
        if (m_list.isEmpty()) {
            setEmpty();
        } else {
            moveToPosition(m_list.size() - 1, -1);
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
        const std::unique_ptr<EngineStatement> st = m_archive->prepare(sql.text);
        st->bindAll(sql.binds);
        return st->step() ? st->int64(0) : qint64(0);
    });
    // A rowid of 0 means no visible row, and a row deleted between the two reads fails
    // loadRowById. Either way the whole list is read and its end is used.
    if (rowid == 0 || !loadRowById(rowid)) {
        m_list.forget();
        ensureComplete();
        if (m_list.isEmpty()) {
            setEmpty();
            notifyRow();
            return;
        }
        moveToPosition(m_list.size() - 1, -1);
    } else {
        // The row is current but its place is unknown; recNo() or a later step finds it through
        // ensurePositionKnown().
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
    // With no current row, as on an empty table, only eof is set and no rowChanged is emitted.
    if (m_buffer.rowid() == 0) {
        m_eof = true;
        return;
    }
    ensurePositionKnown();
    checkPosition();
    int target = m_pos + 1;
    if (!fetchUpTo(target, true)) {
        m_eof = true;
        return;
    }
    // Completing the list (after a write elsewhere) may have found the
    // current row at another place: step from there.
    checkPosition();
    if (target != m_pos + 1) {
        target = m_pos + 1;
        if (!fetchUpTo(target, true)) {
            m_eof = true;
            return;
        }
    }
    const qint64 before = m_buffer.rowid();
    moveToPosition(target, 1);
    // If the same row is still current after the move, the step found nothing beyond it and counts
    // as the end.
    if (m_buffer.rowid() == before) {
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
    if (m_buffer.rowid() == 0) {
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
    const qint64 before = m_buffer.rowid();
    moveToPosition(target, -1);
    if (m_buffer.rowid() == before) {
        m_bof = true;
        return;
    }
    m_eof = m_bof = false;
    notifyRow();
}

bool Cursor::isEmpty()
{
    checkOpen();
    // A row being inserted counts as content, and a current row answers without a query.
    if (m_state == State::Insert)
        return false;
    if (m_buffer.rowid() != 0)
        return false;
    return !fetchUpTo(0);
}

int Cursor::recordCount()
{
    checkOpen();
    // With the whole list read, its size is the count.
    if (m_list.isComplete())
        return m_list.size();
    // Counting does not need the list of rows.
    const SqlStatement sql = statements().count();
    return guarded(m_table, [&] {
        const std::unique_ptr<EngineStatement> st = m_archive->prepare(sql.text);
        st->bindAll(sql.binds);
        return st->step() ? int(st->int64(0)) : 0;
    });
}

int Cursor::recNo()
{
    checkOpen();
    // -1 with no current row; otherwise the 0-based place, found first if a locate or post left it
    // unknown.
    if (m_buffer.rowid() == 0)
        return -1;
    ensurePositionKnown();
    return m_pos;
}

void Cursor::setRecNo(int position)
{
    checkOpen();
    aboutToMove();
    checkBrowseMode();
    // Negative positions become 0, and a position past the end goes to last(): setRecNo(100) on 10
    // rows lands on the last row.
    if (position < 0)
        position = 0;
    if (!fetchUpTo(position)) {
        last();
        return;
    }
    // Already there: nothing moves and no rowChanged is emitted.
    if (m_posKnown && m_pos == position && m_buffer.rowid() != 0)
        return;
    moveToPosition(position, 1);
    m_bof = position == 0;
    m_eof = false;
    notifyRow();
}

Cursor::Bookmark Cursor::bookmark()
{
    checkOpen();
    // A bookmark is the rowid, or 0 with no current row. It outlives reorders, but gotoBookmark
    // finds it only while the row is among the visible ones.
    return m_buffer.rowid();
}

bool Cursor::bookmarkValid(Bookmark bookmark)
{
    if (!isOpen() || bookmark == 0)
        return false;
    // The whole list is read first, so a row beyond the part read so far is still found.
    ensureComplete();
    return m_list.positionOf(bookmark) >= 0;
}

void Cursor::gotoBookmark(Bookmark bookmark)
{
    checkOpen();
    aboutToMove();
    checkBrowseMode();
    ensureComplete();
    const int p = bookmark == 0 ? -1 : m_list.positionOf(bookmark);
    // A bookmark of 0, a row no longer visible, or a row that cannot be read all throw.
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
    // Several names take a list of as many values, and one name takes the value itself; counts
    // that differ throw.
    const QVariantList vals = names.size() > 1 ? values.toList() : QVariantList{values};
    if (names.isEmpty() || vals.size() != names.size())
        throw StoreError(QStringLiteral("Ricerca non valida sulla tabella %1").arg(m_table->name));
    QStringList conds;
    QList<QVariant> binds;
    for (int i = 0; i < names.size(); ++i) {
        const Field *f = fieldByName(names[i]);
        if (f->kind() != Field::Data)
            throw StoreError(QStringLiteral("Ricerca non possibile sul campo '%1'").arg(f->name()));
        // The value is normalized as the field stores it, so a search matches the stored form; a
        // value that is invalid after this matches NULL rows.
        const QVariant v = normalizeValue(f->def(), vals[i]);
        const QString col = sqlName(f->name());
        const bool isText = f->type() == FieldType::String || f->type() == FieldType::FormattedMemo;
        if (!v.isValid()) {
            conds << QStringLiteral("%1 IS NULL").arg(col);
            continue;
        }
        // Only the last field may match by prefix. With fields A and B and partialKey set, A must
        // be equal and B starts with the text.
        if (isText && partialKey && i == names.size() - 1) {
            // Case-sensitive prefix as a range the index can use: in SQLite's
            // byte order the texts starting with the prefix are exactly those
            // from the prefix up to the prefix followed by the last code
            // point, U+10FFFF (a noncharacter no name holds).
            const QString prefix = v.toString();
            conds << QStringLiteral("(%1 >= ? AND %1 < ?)").arg(col);
            // The two QChars are the UTF-16 surrogate pair of U+10FFFF.
            binds << prefix << prefix + QString(QChar(0xDBFF)) + QString(QChar(0xDFFF));
            continue;
        }
        conds << QStringLiteral("%1 = ?").arg(col);
        binds << storedForm(f->type(), v);
    }
    // The statement is kept for the next search (a search box locates on
    // every key typed) and reads the found row itself, so finding a row costs
    // one query.
    const SqlStatement sql = firstMatch({conds.join(QStringLiteral(" AND ")), binds}, m_columnText);
    qint64 found = 0;
    guarded(m_table, [&] {
        EngineStatement &st = prepared(sql);
        try {
            if (st.step()) {
                found = st.int64(0);
                // The scan is dropped and the buffer replaced only once a row is found, so a
                // failed search leaves the current row and its reading as they were.
                dropScan();
                m_buffer.readAll(st, m_columns, found);
            }
        } catch (...) {
            // The shared statement is reset before rethrowing, so the next search gets it ready.
            st.tryReset();
            throw;
        }
        st.reset();
    });
    if (found == 0)
        return false;
    // The place is looked up only when the whole list is read and no scan is under way; otherwise
    // it stays unknown until a move needs it.
    const int p = m_list.isComplete() && !m_list.hasScan() ? m_list.positionOf(found) : -1;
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
    // stateChanged is emitted only on a real change.
    if (m_state == state)
        return;
    m_state = state;
    notifyState();
}

void Cursor::append()
{
    checkOpen();
    // The read-only check comes before checkBrowseMode, so a refused append leaves a pending edit
    // untouched.
    if (m_readOnly)
        throw StoreError(QStringLiteral("La tabella %1 è in sola lettura").arg(m_table->name));
    checkBrowseMode();
    dropScan();
    // Kept so that cancel() can go back to this row.
    m_insertReturnRow = m_buffer.rowid();
    m_buffer.startNew(m_columns);
    m_modified = false;
    // A detail row belongs to the master's current row.
    bool hasMaster = false;
    const QList<QVariant> mv = masterValues(&hasMaster);
    if (hasMaster) {
        const QStringList linkFields = orderFieldList();
        // For example, with an order on Id_esercizio then Data and a master value of 12, the new
        // row starts with Id_esercizio 12.
        for (int i = 0; i < mv.size() && i < linkFields.size(); ++i)
            if (Field *lf = findField(linkFields[i]))
                m_buffer.set(lf->m_slot, normalizeValue(lf->def(), mv[i]));
    }
    m_eof = m_bof = false;
    setState(State::Insert);
    notifyRow();
    // afterInsert sees the cursor already in Insert, with the link values filled in.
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
    // With no current row, editing becomes an append.
    if (m_buffer.rowid() == 0) {
        append();
        return;
    }
    // Edit what is on disk now, which another cursor may have changed.
    dropScan();
    if (!loadRowById(m_buffer.rowid()))
        throw StoreError(QStringLiteral("La riga è stata eliminata da un altro utente della tabella %1").arg(m_table->name));
    // The version read now is the one post() later requires to be still on disk.
    if (m_versioned)
        m_readVersion = readVersion(m_buffer.rowid());
    // cancel() restores these values if the row has gone from disk meanwhile.
    m_savedBuffer = m_buffer.values();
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
    // beforePost may itself end the edit; then there is nothing left to write.
    if (beforePost)
        beforePost(*this);
    if (!isEditing())
        return;
    // The check comes after beforePost, so the hook may fill in a required field.
    for (Field *f : m_dataFields)
        if (f->isRequired() && !m_buffer.value(f->m_slot).isValid())
            throw StoreError(QStringLiteral("Il campo '%1' deve avere un valore").arg(f->name()));

    const bool inserting = m_state == State::Insert;
    qint64 rowid = m_buffer.rowid();
    bool overtaken = false;
    guarded(m_table, [&] {
        // The transaction commits only through tr.commit(); leaving the lambda by return or throw
        // writes nothing.
        Transaction tr(m_archive);
        m_archive->willWrite(m_table->name);
        // Free numbers are sought only on a server year, and only for values recorded by
        // noteAllocated.
        if (m_versioned && !m_allocated.isEmpty())
            allocateFreeValues(inserting ? 0 : rowid);
        EngineStatement &st = m_archive->statement(inserting ? m_insertSql : m_updateSql);
        int i = 1;
        // Binds follow m_dataFields, the order buildQueries made the insert and update texts from;
        // an update then adds the rowid and, on a server, the version read.
        for (Field *f : m_dataFields)
            st.bindValue(i++, f->type(), m_buffer.value(f->m_slot));
        if (!inserting) {
            st.bindRowId(i++, rowid);
            if (m_versioned)
                st.bindRowId(i++, m_readVersion);
        }
        st.exec();
        // On a year shared by several desks the row is written only if it is
        // still the version this desk read when it started editing.
        overtaken = !inserting && m_versioned && st.changes() == 0;
        if (inserting)
            rowid = st.insertedRowId();
        st.reset();
        if (overtaken)
            return; // nothing written: the transaction goes back
        // The check runs before the commit, so a clash throws and the write goes back.
        checkEmptyKey(rowid);
        tr.commit();
    });
    if (overtaken)
        refuseOvertakenPost(rowid);
    // Cleared only after a successful write; a throw above leaves the recorded values as they
    // were.
    m_allocated.clear();

    // The posted row is current; where it stands in the order is found when
    // a move needs it.
    if (m_list.isComplete()) {
        // An edited row is taken out and put back where its new values fall. A name changed from
        // Bianchi to Verdi moves from near the top to near the end of a name order.
        if (!inserting) {
            const int p = m_list.positionOf(rowid);
            if (p >= 0)
                m_list.erase(p);
        }
        // New values outside the filter or master link keep the row current but out of the list,
        // with its place unknown.
        if (m_list.isVisible(statements(), rowid)) {
            const int at = m_list.insertionPoint(rowid);
            m_list.insert(at, rowid);
            m_pos = at;
            m_posKnown = true;
        } else {
            m_posKnown = false;
        }
    } else {
        // With only part of the list read, it is dropped and read again when needed.
        m_list.forget();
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

// Records a number handed to a field together with its scope fields, keyed by the table's
// spelling; a field the table lacks is ignored.
void Cursor::noteAllocated(const QString &field, const QVariant &value, const QStringList &scope) const
{
    const FieldDef *def = m_table ? m_table->field(field) : nullptr;
    if (!def)
        return;
    m_allocated.insert(def->name, Allocation{value, scope});
}

// Inside the post's transaction: the table's numbers are given out by one
// desk at a time until it commits, so a number found free here stays free.
void Cursor::allocateFreeValues(qint64 rowid)
{
    // The lock is keyed by the lowercased table name, so desks posting to the same table wait for
    // one another.
    EngineStatement &lock = m_archive->statement(Statements::allocationLock());
    lock.bindRowId(1, 0x43530041); // "CSA": the program's class of allocation locks
    lock.bindStored(2, m_table->name.toLower());
    lock.step();
    lock.reset();
    const Statements sql = statements();
    for (auto it = m_allocated.cbegin(); it != m_allocated.cend(); ++it) {
        Field *f = findField(it.key());
        if (!f || f->kind() != Field::Data || m_buffer.value(f->m_slot) != it->value)
            continue; // changed by hand since: the user's own value stands
        QList<QVariant> scope;
        for (const QString &s : it->scope) {
            Field *sf = fieldByName(s);
            scope << storedForm(sf->type(), m_buffer.value(sf->m_slot));
        }
        // valueTaken looks for a row other than `rowid` (0 when inserting) that holds the same
        // value within the same scope values.
        EngineStatement &taken = m_archive->statement(sql.valueTaken(f->name(), it->scope));
        taken.bindStored(1, storedForm(f->type(), it->value));
        taken.bindAll(scope, 2);
        taken.bindRowId(int(scope.size()) + 2, rowid);
        const bool clash = taken.step();
        taken.reset();
        if (!clash)
            continue;
        // nextValue gives the number to use instead within the scope. When it returns no row, the
        // recorded value stays.
        EngineStatement &next = m_archive->statement(sql.nextValue(f->name(), it->scope));
        next.bindAll(scope);
        if (next.step()) {
            const QVariant free = next.value(0, f->type());
            qCInfo(lcStore) << m_table->name << f->name() << it->value << "was taken by another desk:" << free;
            m_buffer.set(f->m_slot, free);
        }
        next.reset();
    }
}

qint64 Cursor::readVersion(qint64 rowid)
{
    return guarded(m_table, [&] {
        EngineStatement &st = m_archive->statement(m_versionSql);
        st.bindRowId(1, rowid);
        // 0 when the row is no longer there.
        const qint64 version = st.step() ? st.int64(0) : 0;
        st.reset();
        return version;
    });
}

void Cursor::refuseOvertakenPost(qint64 rowid)
{
    // The other desk's post stands: this desk sees it, out of editing, and
    // is told why its own changes are not there.
    m_modified = false;
    m_savedBuffer.clear();
    m_state = State::Browse;
    // A row still on disk is reloaded and stays current; a deleted one rereads the whole list
    // before the message.
    if (loadRowById(rowid)) {
        notifyState();
        notifyRow();
        throw StoreError(QStringLiteral("Il record è stato modificato da un'altra postazione: i dati sono stati ricaricati."));
    }
    notifyState();
    refresh();
    throw StoreError(QStringLiteral("Il record è stato eliminato da un'altra postazione: i dati sono stati ricaricati."));
}

void Cursor::checkEmptyKey(qint64 rowid)
{
    // The unique index on the identifier lets any number of nulls through,
    // while an empty key is a key like any other: a second row without an
    // identifier would be unreachable (a contract without one shows no lines).
    if (m_table->identifier.isEmpty())
        return;
    // The statement returns a row when another row also has an empty identifier.
    EngineStatement &st = m_archive->statement(m_emptyKeySql);
    st.bindRowId(1, rowid);
    const bool clash = st.step();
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
        // Back to the row that was current before append() if it still exists; otherwise to the
        // first row, or to empty.
        if (m_insertReturnRow != 0 && loadRowById(m_insertReturnRow)) {
            // back on the row that was current before the insert
        } else {
            setEmpty();
            if (fetchUpTo(0))
                moveToPosition(0, 1);
        }
    } else if (!loadRowById(m_buffer.rowid())) {
        // The row has gone from disk, so the buffer shows the values from when edit() began.
        m_buffer.setValues(m_savedBuffer);
    }
    m_savedBuffer.clear();
    notifyState();
    notifyRow();
}

void Cursor::deleteRow()
{
    checkOpen();
    // Deleting a new row not yet posted just discards it.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    checkBrowseMode();
    if (m_readOnly)
        throw StoreError(QStringLiteral("La tabella %1 è in sola lettura").arg(m_table->name));
    if (m_buffer.rowid() == 0)
        throw StoreError(QStringLiteral("Impossibile eliminare: la tabella %1 non ha righe").arg(m_table->name));
    // The whole list and the current place are needed to choose the row that becomes current
    // afterwards.
    ensureComplete();
    ensurePositionKnown();
    checkPosition();
    bool gone = false;
    guarded(m_table, [&] {
        Transaction tr(m_archive);
        m_archive->willWrite(m_table->name);
        EngineStatement &st = m_archive->statement(m_deleteSql);
        st.bindRowId(1, m_buffer.rowid());
        st.exec();
        // On a server, zero rows deleted means another desk removed the row first.
        gone = m_versioned && st.changes() == 0;
        st.reset();
        tr.commit();
    });
    if (gone) {
        // Another desk deleted it first: this desk's list follows.
        refresh();
        throw StoreError(QStringLiteral("Il record è stato eliminato da un'altra postazione: i dati sono stati ricaricati."));
    }
    const int p = m_list.positionOf(m_buffer.rowid());
    int at = m_pos;
    if (p >= 0) {
        m_list.erase(p);
        at = p;
    }
    if (m_list.isEmpty()) {
        setEmpty();
    } else {
        // The next row becomes current, or the previous one at the end.
        if (at >= m_list.size()) {
            // Deleting position 4 of 5 rows leaves 4 rows and `at` at 4, so position 3 becomes
            // current with eof set.
            moveToPosition(m_list.size() - 1, -1);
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
    // Only the visible rows are deleted, those the filter, query and master link let through; the
    // list is then known to be empty.
    const SqlStatement sql = statements().deleteVisible();
    guarded(m_table, [&] {
        Transaction tr(m_archive);
        m_archive->willWrite(m_table->name);
        const std::unique_ptr<EngineStatement> st = m_archive->prepare(sql.text);
        st->bindAll(sql.binds);
        st->exec();
        tr.commit();
    });
    m_list.setCompleteEmpty();
    setEmpty();
    notifyRows();
    notifyRow();
}

void Cursor::refresh()
{
    checkOpen();
    aboutToMove();
    checkBrowseMode();
    const qint64 keep = m_buffer.rowid();
    // With the place unknown, the fallback is the first row.
    const int keepPos = m_posKnown ? m_pos : 0;
    dropScan();
    m_list.forget();
    ensureComplete();
    int p = keep ? m_list.positionOf(keep) : -1;
    if (m_list.isEmpty()) {
        setEmpty();
    } else {
        // A current row deleted elsewhere stays near its old place: position 7 with 5 rows left is
        // clamped to 4.
        if (p < 0)
            p = std::clamp(keepPos, 0, m_list.size() - 1);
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

// ---- controls -------------------------------------------------------------

void Cursor::disableControls()
{
    // Calls nest. Controls resume only when every disable is matched, and then get one rowsChanged
    // and one rowChanged for everything that happened meanwhile.
    ++m_disableCount;
}

void Cursor::enableControls()
{
    // An extra enable is ignored instead of taking the count below zero.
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
    m_buffer.setCalcValid(false);
    // The calculation is skipped while m_inCalc is set, or when no onCalcFields is given.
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
