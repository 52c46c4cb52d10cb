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
    setCurrentIndex(findData(code));
}

void DbComboBox::onActivated(int index)
{
    const QString code = itemData(index).toString();
    if (!m_link->startEdit() || !m_link->write([&code](store::Field &f) { f.setAsString(code); }))
        refresh();
}

} // namespace ui
