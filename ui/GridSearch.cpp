#include "GridSearch.h"

#include "DbGrid.h"
#include "store/Cursor.h"
#include "store/DataSource.h"
#include "store/Log.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <exception>

namespace ui {

GridSearch::GridSearch(DbGrid *grid, QComboBox *fieldChoice, QLineEdit *text, QAbstractButton *findButton,
                       QObject *parent)
    : QObject(parent), m_grid(grid), m_choice(fieldChoice), m_text(text)
{
    if (m_text) {
        // Letters become capitals before the text changes, so no search
        // ever runs on what was typed in small letters.
        m_text->setValidator(new UpperCaseValidator(m_text));
        // Every change of the text searches, also one made by the program.
        connect(m_text, &QLineEdit::textChanged, this, [this](const QString &t) { findPrefix(t); });
    }
    if (findButton)
        connect(findButton, &QAbstractButton::clicked, this, [this] {
            if (m_text)
                findExact(m_text->text());
        });
    if (m_grid) {
        connect(m_grid, &DbGrid::titleClicked, this, &GridSearch::sortBy);
        // The rows come back in a new order (or a new cursor) after a reset.
        connect(m_grid->model(), &QAbstractItemModel::modelReset, this, &GridSearch::markOrder);
    }
}

void GridSearch::addSearchField(const QString &item, const QString &fieldName)
{
    m_searchFields.append({item, fieldName});
    if (m_choice) {
        m_choice->addItem(item);
        if (m_searchFields.size() == 1)
            m_choice->setCurrentIndex(0);
    }
}

void GridSearch::addSortColumn(const QString &fieldName, const QString &indexName, const QString &searchItem)
{
    m_sortColumns.append({fieldName, indexName, searchItem});
    if (m_grid)
        m_grid->horizontalHeader()->setSortIndicatorShown(true);
    markOrder();
}

void GridSearch::markOrder()
{
    if (!m_grid)
        return;
    QHeaderView *header = m_grid->horizontalHeader();
    store::Cursor *c = cursor();
    const QString index = c ? c->indexName() : QString();
    for (const SortColumn &s : std::as_const(m_sortColumns)) {
        if (index.isEmpty() || s.index.compare(index, Qt::CaseInsensitive) != 0)
            continue;
        for (int col = 0; col < m_grid->cursorModel()->columnCount(); ++col) {
            if (m_grid->cursorModel()->columnField(col).compare(s.field, Qt::CaseInsensitive) == 0) {
                header->setSortIndicator(col, Qt::AscendingOrder);
                return;
            }
        }
    }
    // An order no title stands for: no title is marked.
    header->setSortIndicator(-1, Qt::AscendingOrder);
}

void GridSearch::chooseSearchItem(const QString &item)
{
    if (m_choice) {
        const int at = m_choice->findText(item);
        if (at >= 0)
            m_choice->setCurrentIndex(at);
    }
}

QString GridSearch::searchField() const
{
    const QString item = m_choice ? m_choice->currentText()
                                  : (m_searchFields.isEmpty() ? QString() : m_searchFields.first().item);
    for (const SearchField &s : m_searchFields)
        if (s.item == item)
            return s.field;
    return {};
}

store::Cursor *GridSearch::cursor() const
{
    return m_grid && m_grid->dataSource() ? m_grid->dataSource()->cursor() : nullptr;
}

bool GridSearch::locate(const QString &text, bool prefix)
{
    store::Cursor *c = cursor();
    const QString field = searchField();
    if (!c || !c->isOpen() || field.isEmpty())
        return false;
    // Locate moves only when it finds a row; a failure is not the user's
    // business here, the current row simply stays.
    try {
        return c->locate(field, text, prefix);
    } catch (const std::exception &e) {
        qCInfo(lcUi) << "grid search on" << field << "failed:" << e.what();
        return false;
    }
}

bool GridSearch::findPrefix(const QString &text)
{
    return locate(text, true);
}

bool GridSearch::findExact(const QString &text)
{
    return locate(text, false);
}

bool GridSearch::sortBy(const QString &fieldName)
{
    store::Cursor *c = cursor();
    for (const SortColumn &s : m_sortColumns) {
        if (s.field.compare(fieldName, Qt::CaseInsensitive) != 0)
            continue;
        try {
            if (c)
                c->setIndexName(s.index);
        } catch (const std::exception &e) {
            qCWarning(lcUi) << "cannot sort by" << s.index << ":" << e.what();
            markOrder();
            return false;
        }
        if (!s.item.isEmpty())
            chooseSearchItem(s.item);
        markOrder();
        return true;
    }
    // The header moved its mark to the title clicked: it goes back.
    markOrder();
    return false;
}

UpperCaseValidator::State UpperCaseValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos);
    input = input.toUpper();
    return Acceptable;
}

} // namespace ui
