#include "DbGrid.h"

#include "FieldLink.h"
#include "store/Cursor.h"

#include <QHeaderView>

#include <algorithm>

namespace ui {

DbGrid::DbGrid(QWidget *parent)
    : QTableView(parent), m_model(new CursorTableModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setReadOnly(true);
    // Fixed line heights: a view over many thousands of lines must never
    // measure them all.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit titleClicked(m_model->columnField(section)); });
    connect(m_model, &CursorTableModel::currentRowChanged, this, &DbGrid::followCursor);
}

void DbGrid::setDataSource(store::DataSource *source)
{
    m_model->setDataSource(source);
}

void DbGrid::addColumn(const QString &fieldName, const QString &title, int width)
{
    addColumns({{fieldName, title, width}});
}

void DbGrid::addColumns(const QList<Column> &columns)
{
    const int first = m_model->columnCount();
    QList<std::pair<QString, QString>> fields;
    fields.reserve(columns.size());
    for (const Column &c : columns)
        fields.append({c.field, c.title});
    m_model->addColumns(fields);
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).width > 0)
            setColumnWidth(first + i, columns.at(i).width);
    followCursor(m_model->currentRow());
}

void DbGrid::clearColumns()
{
    m_model->clearColumns();
}

void DbGrid::setReadOnly(bool readOnly)
{
    m_model->setReadOnly(readOnly);
    setSelectionBehavior(readOnly ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed);
}

void DbGrid::followCursor(int row)
{
    if (m_model->columnCount() == 0)
        return;
    m_following = true;
    if (row < 0) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        // The column survives a reset of the model, as the user expects
        // when typing down one column.
        const int column = std::clamp(m_column, 0, m_model->columnCount() - 1);
        const QModelIndex at = m_model->index(row, column);
        // A row next to the rows shown (a step with the arrows) comes into
        // view at the edge; a jump (a search, a locate) puts the row found at
        // the top, where the eye looks for it. Measured before the current
        // index moves, as that scrolls the view on its own.
        const int first = rowAt(0);
        const int last = rowAt(viewport()->height() - 1);
        const bool step = first < 0 || (row >= first - 1 && (last < 0 || row <= last + 1));
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect
                                                  | (isReadOnly() ? QItemSelectionModel::Rows
                                                                  : QItemSelectionModel::NoUpdate));
        if (!isReadOnly())
            selectionModel()->select(at, QItemSelectionModel::ClearAndSelect);
        scrollTo(at, step ? EnsureVisible : PositionAtTop);
    }
    m_following = false;
}

void DbGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        m_column = current.column();
    if (m_following || !current.isValid() || current.row() == m_model->currentRow())
        return;
    store::Cursor *c = m_model->cursor();
    if (!c || !c->isOpen())
        return;
    try {
        // Leaving a line posts its pending edit (setRecNo does so).
        c->setRecNo(current.row());
    } catch (const std::exception &e) {
        reportError(e);
    }
    // When the move failed (a post refused) the grid goes back to the
    // cursor's row; when it succeeded this only confirms it.
    if (current.row() != m_model->currentRow())
        followCursor(m_model->currentRow());
}

} // namespace ui
