/*
 * Shows the rows of a store cursor, reached through a DataSource, as a Qt table whose columns are
 * named fields. Lines other than the current one are read with the cursor's rowValues and kept in
 * a cache of display text and colours. That cache is emptied when it reaches 512 lines and
 * whenever the columns or colour rules change. The current line is read from the cursor's fields
 * so that a pending edit shows, except during bulk work. DataSource signals drive full resets or
 * repaints of single lines, and on a server archive the model refreshes the cursor when another
 * desk changes its table.
 */
#include "CursorTableModel.h"

#include "FieldLink.h"
#include "GridColumns.h"
#include "store/Cursor.h"
#include "store/DataSource.h"
#include "store/Field.h"
#include "store/Values.h"
#include "store/Archive.h"
#include "store/Log.h"
#include "store/StoreError.h"

#include <algorithm>

namespace ui {

namespace {
// Enough for several screens of lines; a view never asks for more at once.
constexpr int kCacheLines = 512;
} // namespace

// The field's position in the cursor's field list is also its index in values. An unknown name
// gives a null field and an empty QVariant; a values list shorter than the fields gives an empty
// QVariant too.
QVariant GridRow::value(const QString &fieldName) const
{
    if (!cursor || !values)
        return {};
    const store::Field *f = cursor->findField(fieldName);
    const auto &fields = cursor->fields();
    const auto it = std::find(fields.begin(), fields.end(), f);
    const int at = int(it - fields.begin());
    return (f && at < values->size()) ? values->at(at) : QVariant();
}

CursorTableModel::CursorTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Every connection from the old source to this model is dropped first, so a source can be swapped
// without double signals. stateChanged goes to onRowChanged because entering or leaving edit or
// insert changes which line is current. The closing reset runs even when source is null, leaving
// an empty table.
void CursorTableModel::setDataSource(store::DataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &store::DataSource::rowsChanged, this, &CursorTableModel::reset);
        connect(m_source, &store::DataSource::rowChanged, this, &CursorTableModel::onRowChanged);
        connect(m_source, &store::DataSource::stateChanged, this, &CursorTableModel::onRowChanged);
        connect(m_source, &store::DataSource::fieldChanged, this, &CursorTableModel::onFieldChanged);
    }
    reset();
}

store::Cursor *CursorTableModel::cursor() const
{
    return m_source ? m_source->cursor() : nullptr;
}

void CursorTableModel::addColumn(const QString &fieldName, const QString &title)
{
    addColumns({{fieldName, title}});
}

// The empty case returns early because beginInsertColumns would get a last column before the
// first.
void CursorTableModel::addColumns(const QList<std::pair<QString, QString>> &columns)
{
    if (columns.isEmpty())
        return;
    // Columns inserted, not the model reset: a reset makes the view lay out
    // and measure every header again, for each column of each grid while a
    // window is built.
    const int first = int(m_columns.size());
    beginInsertColumns(QModelIndex(), first, first + int(columns.size()) - 1);
    for (const auto &[fieldName, title] : columns) {
        // A title equal to the field name counts as no title. For example,
        // addColumn("Descrizione", "Descrizione") takes the heading from GridColumns::title.
        const bool ownTitle = !title.isEmpty() && title != fieldName;
        m_columns.append({fieldName, ownTitle ? title : GridColumns::title(fieldName),
                          labelsOf(GridColumns::codes(fieldName))});
    }
    // Cached lines hold one display text and colour per column, so lines cached before the insert
    // would lack the new columns.
    forgetLines();
    endInsertColumns();
}

// An unknown field name is ignored. Otherwise the column's labels are replaced and the whole
// column is repainted, since every cached text may have changed.
void CursorTableModel::setColumnCodes(const QString &fieldName, const QStringList &codedItems)
{
    const int column = columnOf(fieldName);
    if (column < 0)
        return;
    m_columns[column].labels = labelsOf(codedItems);
    forgetLines();
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

// Turns "code=label" items into a lookup from code to label. "1=Nuova Istallazione" gives key "1"
// and label "Nuova Istallazione". Items with no '=' or with '=' first are skipped. Only the label
// is trimmed. A repeated code keeps its last label.
QHash<QString, QString> CursorTableModel::labelsOf(const QStringList &codedItems)
{
    QHash<QString, QString> labels;
    for (const QString &item : codedItems) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        QString label = item.mid(eq + 1).trimmed();
        // The drop-downs' lists end some labels with ";".
        if (label.endsWith(QLatin1Char(';')))
            label.chop(1);
        labels.insert(item.left(eq), label);
    }
    return labels;
}

void CursorTableModel::clearColumns()
{
    beginResetModel();
    m_columns.clear();
    forgetLines();
    endResetModel();
}

QString CursorTableModel::columnField(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).field : QString();
}

// The match ignores case and the first matching column wins; -1 means no column shows the field.
int CursorTableModel::columnOf(const QString &fieldName) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).field.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void CursorTableModel::setRowBackground(RowColor rule)
{
    m_background = std::move(rule);
    forgetLines();
    reset();
}

void CursorTableModel::setRowForeground(RowColor rule)
{
    m_foreground = std::move(rule);
    forgetLines();
    reset();
}

CursorTableModel::~CursorTableModel()
{
    stopFollowing();
}

// If the archive is already gone, the weak pointer yields nothing and there is no subscription
// left to cancel. The destructor calls this, so the callback capturing this is never left
// registered.
void CursorTableModel::stopFollowing()
{
    if (const std::shared_ptr<store::Archive> archive = m_followedArchive.lock())
        archive->unfollowChanges(m_followToken);
    m_followedArchive.reset();
    m_followedTable.clear();
    m_followToken = 0;
}

// An existing subscription is kept when it already covers this archive and table. Otherwise it is
// dropped, and a new one is made only for an open cursor whose archive is on a server.
void CursorTableModel::followOtherDesks()
{
    store::Cursor *c = cursor();
    const std::shared_ptr<store::Archive> archive = c && c->isOpen() ? c->archive() : nullptr;
    if (archive && archive == m_followedArchive.lock() && c->tableName() == m_followedTable)
        return;
    stopFollowing();
    if (!archive || !archive->onServer())
        return;
    m_followedArchive = archive;
    m_followedTable = c->tableName();
    m_followToken = archive->followChanges(m_followedTable, [this](const QString &) { otherDeskChanged(); });
}

// Called through the archive's change callback; the changed table's name it receives is not used.
void CursorTableModel::otherDeskChanged()
{
    store::Cursor *c = cursor();
    // A row being typed stays as it is (its post checks the other desk's
    // version), and so does a cursor an operation is walking.
    if (!c || c->state() != store::Cursor::State::Browse || c->controlsDisabled())
        return;
    // A failed refresh is only logged; the grid keeps the lines it had.
    try {
        c->refresh();
    } catch (const store::StoreError &e) {
        qCWarning(lcUi) << "lista non riletta dopo il cambiamento di un'altra postazione:" << e.message();
    }
}

// A row count of -1 means unknown, so the next rowCount asks the cursor again. currentRowChanged
// follows endResetModel, so listeners see the new row set.
void CursorTableModel::reset()
{
    followOtherDesks();
    beginResetModel();
    m_cache.clear();
    m_rowCount = -1;
    m_currentRow = cursorRow();
    endResetModel();
    emit currentRowChanged(m_currentRow);
}

// Returns -1 when there is no cursor, it is closed, it is inserting, or recNo throws; that error
// is reported first.
int CursorTableModel::cursorRow() const
{
    store::Cursor *c = cursor();
    try {
        // A row being inserted has no line yet.
        if (c && c->isOpen() && c->state() != store::Cursor::State::Insert)
            return c->recNo();
    } catch (const std::exception &e) {
        reportError(e);
    }
    return -1;
}

void CursorTableModel::updateCurrentRow()
{
    const int row = cursorRow();
    const int previous = m_currentRow;
    m_currentRow = row;
    // The line's values may have changed with it (an edit, a cancel).
    m_cache.remove(row);
    // The previous line is repainted only if it still exists; a row count that shrank would
    // otherwise get an index past the end.
    if (previous >= 0 && previous != row && previous < rowCount())
        emit dataChanged(index(previous, 0), index(previous, columnCount() - 1));
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit currentRowChanged(row);
}

void CursorTableModel::onRowChanged()
{
    updateCurrentRow();
}

// Only the current line reads live field values, so an edit in one field can change nothing else
// on screen.
void CursorTableModel::onFieldChanged(store::Field *)
{
    if (m_currentRow >= 0 && m_currentRow < rowCount())
        emit dataChanged(index(m_currentRow, 0), index(m_currentRow, columnCount() - 1));
}

// The count is computed once per reset and kept. A failing recordCount is reported and leaves the
// table with zero rows.
int CursorTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (m_rowCount < 0) {
        store::Cursor *c = cursor();
        m_rowCount = 0;
        try {
            if (c && c->isOpen())
                m_rowCount = c->recordCount();
        } catch (const std::exception &e) {
            reportError(e);
        }
    }
    return m_rowCount;
}

int CursorTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

store::Field *CursorTableModel::columnFieldPtr(int column) const
{
    store::Cursor *c = cursor();
    if (!c || !c->isOpen() || column < 0 || column >= m_columns.size())
        return nullptr;
    return c->findField(m_columns.at(column).field);
}

// Needs an open cursor. A field not in the list gives fields.size(), which callers catch by
// comparing with the length of the values list.
int CursorTableModel::valueIndexOf(const store::Field *field) const
{
    const auto &fields = cursor()->fields();
    return int(std::find(fields.begin(), fields.end(), field) - fields.begin());
}

void CursorTableModel::forgetLines()
{
    m_cache.clear();
}

// Returns nothing for the current row, which is always read live, and for a closed cursor. When
// 512 lines are kept, the whole cache is dropped before the new line is added rather than evicting
// one line.
const CursorTableModel::Line *CursorTableModel::cachedLine(int row) const
{
    store::Cursor *c = cursor();
    if (!c || !c->isOpen() || row == m_currentRow)
        return nullptr;
    auto it = m_cache.constFind(row);
    if (it != m_cache.constEnd())
        return &*it;
    // During bulk work the cursor runs over other rows and tells nothing:
    // a line not kept is then read as it was last read, not at all.
    if (c->controlsDisabled())
        return nullptr;
    if (m_cache.size() >= kCacheLines)
        m_cache.clear();
    Line line;
    try {
        // A read that throws is reported; the line is still cached with no values and shows empty
        // text.
        line.values = c->rowValues(row);
    } catch (const std::exception &e) {
        reportError(e);
    }
    ++m_rowsRead;
    const int columns = int(m_columns.size());
    line.display.reserve(columns);
    line.foreground.reserve(columns);
    line.background.reserve(columns);
    for (int column = 0; column < columns; ++column) {
        line.display << displayOf(row, column, line.values);
        // Colour rules get the freshly read values of this line, so they can test any field, not
        // only the column's own.
        const GridRow cell{row, m_columns.at(column).field, &line.values, c};
        QColor colour = m_foreground ? m_foreground(cell) : QColor();
        line.foreground << (colour.isValid() ? QVariant(colour) : QVariant());
        colour = m_background ? m_background(cell) : QColor();
        line.background << (colour.isValid() ? QVariant(colour) : QVariant());
    }
    return &*m_cache.insert(row, std::move(line));
}

// The current row's values are also stored in m_currentValues; during bulk work that last copy is
// returned because the cursor may be on another row.
QVariantList CursorTableModel::lineValues(int row) const
{
    store::Cursor *c = cursor();
    if (!c || !c->isOpen())
        return {};
    if (row == m_currentRow) {
        // During bulk work the current row shows as it was last read.
        if (c->controlsDisabled())
            return m_currentValues;
        m_currentValues.clear();
        for (store::Field *f : c->fields())
            m_currentValues << f->value();
        return m_currentValues;
    }
    const Line *line = cachedLine(row);
    return line ? line->values : QVariantList();
}

QVariant CursorTableModel::colorFor(const RowColor &rule, const QModelIndex &index) const
{
    if (!rule)
        return {};
    const QVariantList values = lineValues(index.row());
    const QColor color = rule(GridRow{index.row(), columnField(index.column()), &values, cursor()});
    return color.isValid() ? QVariant(color) : QVariant();
}

// The label lookup uses the value's text trimmed. A value of 1 in a column with the qualification
// list reads "Fabbricante abilitato". A code with no label falls back to cellText.
QVariant CursorTableModel::displayOf(int row, int column, const QVariantList &values) const
{
    Q_UNUSED(row);
    store::Field *f = columnFieldPtr(column);
    if (!f)
        return {};
    const int at = valueIndexOf(f);
    if (at >= values.size())
        return QString();
    // A coded field reads as its words; editing still works on the code.
    const QHash<QString, QString> &labels = m_columns.at(column).labels;
    if (!labels.isEmpty() && !values.at(at).isNull()) {
        const auto found = labels.constFind(values.at(at).toString().trimmed());
        if (found != labels.constEnd())
            return *found;
    }
    return cellText(*f, values.at(at));
}

QVariant CursorTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        store::Field *f = columnFieldPtr(column);
        if (!f)
            return {};
        // Editing the current line shows the field's edit text, what is being typed, rather than
        // the stored value.
        if (role == Qt::EditRole && index.row() == m_currentRow && !f->cursor()->controlsDisabled())
            return f->editText();
        if (const Line *line = cachedLine(index.row()); line && role == Qt::DisplayRole && column < line->display.size())
            return line->display.at(column);
        const QVariantList values = lineValues(index.row());
        const int at = valueIndexOf(f);
        if (at >= values.size())
            return QString();
        if (role == Qt::DisplayRole)
            return displayOf(index.row(), column, values);
        return cellText(*f, values.at(at));
    }
    case Qt::BackgroundRole:
        if (const Line *line = cachedLine(index.row()); line && column < line->background.size())
            return line->background.at(column);
        return colorFor(m_background, index);
    case Qt::ForegroundRole:
        if (const Line *line = cachedLine(index.row()); line && column < line->foreground.size())
            return line->foreground.at(column);
        return colorFor(m_foreground, index);
    case Qt::TextAlignmentRole: {
        store::Field *f = columnFieldPtr(index.column());
        // Float and Integer fields are right-aligned so digits line up; every other type is
        // left-aligned.
        if (f && (f->type() == store::FieldType::Float || f->type() == store::FieldType::Integer))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

// Serves several roles of one cell in one call. Cached lines answer display and colour directly.
// The current line's values are read at most once per call through currentValues. Anything else
// falls back to data.
void CursorTableModel::multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        for (QModelRoleData &d : roleDataSpan)
            d.clearData();
        return;
    }
    const int row = index.row(), column = index.column();
    const Line *line = cachedLine(row);
    // The current line is not kept (its pending edit shows): its values are
    // read once for all the roles of the cell.
    QVariantList current;
    bool currentRead = false;
    auto currentValues = [&]() -> const QVariantList & {
        if (!currentRead) {
            current = lineValues(row);
            currentRead = true;
        }
        return current;
    };
    // isCurrent is true only for the live current row when no bulk work runs; during bulk work the
    // current row goes through data, which returns the last-read copy.
    const bool isCurrent = !line && row == m_currentRow && cursor() && cursor()->isOpen()
        && !cursor()->controlsDisabled();
    for (QModelRoleData &d : roleDataSpan) {
        switch (d.role()) {
        case Qt::DisplayRole:
            if (line && column < line->display.size())
                d.setData(line->display.at(column));
            else if (isCurrent && columnFieldPtr(column))
                d.setData(displayOf(row, column, currentValues()));
            else
                d.setData(data(index, d.role()));
            break;
        case Qt::ForegroundRole:
        case Qt::BackgroundRole: {
            const bool fore = d.role() == Qt::ForegroundRole;
            const RowColor &rule = fore ? m_foreground : m_background;
            if (line && column < (fore ? line->foreground : line->background).size()) {
                d.setData((fore ? line->foreground : line->background).at(column));
            } else if (isCurrent) {
                QVariant colour;
                if (rule) {
                    const QColor c = rule(GridRow{row, columnField(column), &currentValues(), cursor()});
                    if (c.isValid())
                        colour = c;
                }
                d.setData(colour);
            } else {
                d.setData(data(index, d.role()));
            }
            break;
        }
        case Qt::EditRole:
        case Qt::TextAlignmentRole:
            d.setData(data(index, d.role()));
            break;
        default:
            d.clearData();
            break;
        }
    }
}

// An invalid value and a null boolean or number read as empty text. True reads "Sì", false "No". A
// Float with no display format of its own uses the pattern "#,##0.00". Every other case goes to
// the field's own displayTextOf.
QString CursorTableModel::cellText(const store::Field &field, const QVariant &value)
{
    if (!value.isValid())
        return {};
    switch (field.type()) {
    case store::FieldType::Boolean:
        if (value.isNull())
            return {};
        return value.toBool() ? QStringLiteral("Sì") : QStringLiteral("No");
    case store::FieldType::Float:
        // A number with no format of its own reads with its two decimals
        // (amounts and rates), as the formatted ones beside it do.
        if (value.isNull())
            return {};
        if (field.displayFormat().isEmpty())
            return store::formatNumber(value.toDouble(), QStringLiteral("#,##0.00"));
        break;
    default:
        break;
    }
    return field.displayTextOf(value);
}

QVariant CursorTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// A cell is editable only when the model is not read-only, the column's field is a Data field and
// its cursor is not read-only.
Qt::ItemFlags CursorTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!m_readOnly && index.isValid()) {
        store::Field *field = columnFieldPtr(index.column());
        if (field && field->kind() == store::Field::Data && !field->cursor()->isReadOnly())
            f |= Qt::ItemIsEditable;
    }
    return f;
}

// The cursor must be moved to the row before edit(), because edit works on the current record. A
// failure at any step is reported and false is returned, so the view is told the value was not
// taken.
bool CursorTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    store::Cursor *c = cursor();
    store::Field *f = columnFieldPtr(index.column());
    try {
        // Typing in a cell edits that line: it becomes current, goes into
        // edit state, and is posted when the user moves to another line.
        if (index.row() != m_currentRow)
            c->setRecNo(index.row());
        if (!c->isEditing())
            c->edit();
        f->setAsString(value.toString());
    } catch (const std::exception &e) {
        reportError(e);
        return false;
    }
    return true;
}

} // namespace ui
