#include "DbComboBox.h"

#include "FieldLink.h"
#include "store/Field.h"

namespace ui {

DbComboBox::DbComboBox(QWidget *parent)
    : QComboBox(parent), m_link(new FieldLink(this, [this] { refresh(); }))
{
    // activated, not currentIndexChanged: only the user's choice writes.
    connect(this, &QComboBox::activated, this, &DbComboBox::onActivated);
    connect(m_link, &FieldLink::fieldWritten, this, &DbComboBox::refresh);
    // Items added or changed by hand make the map of codes out of date.
    QAbstractItemModel *items = model();
    auto stale = [this] { m_codesStale = true; };
    connect(items, &QAbstractItemModel::rowsInserted, this, stale);
    connect(items, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(items, &QAbstractItemModel::rowsMoved, this, stale);
    connect(items, &QAbstractItemModel::dataChanged, this, stale);
    connect(items, &QAbstractItemModel::modelReset, this, stale);
}

void DbComboBox::bind(store::DataSource *source, const QString &fieldName)
{
    m_link->bind(source, fieldName);
}

void DbComboBox::bind(store::DataSource *source)
{
    m_link->bind(source, dataField());
}

QString DbComboBox::dataField() const
{
    return m_link->fieldName();
}

void DbComboBox::setDataField(const QString &fieldName)
{
    m_link->setFieldName(fieldName);
}

store::Field *DbComboBox::field() const
{
    return m_link->field();
}

void DbComboBox::setCodedItems(const QStringList &items)
{
    m_items = items;
    clear();
    for (const QString &item : items) {
        const int eq = item.indexOf(QLatin1Char('='));
        const QString code = eq < 0 ? item : item.left(eq);
        const QString label = eq < 0 ? item : item.mid(eq + 1);
        addItem(label, code);
    }
    indexCodes();
    refresh();
}

QString DbComboBox::currentCode() const
{
    return currentIndex() < 0 ? QString() : currentData().toString();
}

void DbComboBox::refresh()
{
    store::Field *f = m_link->field();
    // A code that is not among the items shows an empty box. A field never
    // written reads as the empty code, so a list whose first choice is
    // "none" shows that choice instead of a blank.
    if (!f) {
        setCurrentIndex(-1);
        return;
    }
    const QString code = f->isNull() ? QStringLiteral("") : f->asString();
    // By hash, not by asking every item for its code as text on each row.
    if (m_codesStale)
        indexCodes();
    setCurrentIndex(m_indexOfCode.value(code, -1));
}

void DbComboBox::indexCodes()
{
    m_indexOfCode.clear();
    // the first item of a code is the one shown, as findData finds it
    for (int i = 0; i < count(); ++i) {
        const QString code = itemData(i).toString();
        if (!m_indexOfCode.contains(code))
            m_indexOfCode.insert(code, i);
    }
    m_codesStale = false;
}

void DbComboBox::onActivated(int index)
{
    const QString code = itemData(index).toString();
    if (!m_link->startEdit() || !m_link->write([&code](store::Field &f) { f.setAsString(code); }))
        refresh();
}

} // namespace ui
