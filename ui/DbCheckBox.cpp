#include "DbCheckBox.h"

#include "FieldLink.h"
#include "store/Field.h"

namespace ui {

DbCheckBox::DbCheckBox(QWidget *parent)
    : QCheckBox(parent), m_link(new FieldLink(this, [this] { refresh(); }))
{
    // clicked, not toggled: only the user's tick writes, never a refresh.
    connect(this, &QCheckBox::clicked, this, &DbCheckBox::onClicked);
    connect(m_link, &FieldLink::fieldWritten, this, &DbCheckBox::refresh);
}

void DbCheckBox::bind(store::DataSource *source, const QString &fieldName)
{
    m_link->bind(source, fieldName);
}

void DbCheckBox::bind(store::DataSource *source)
{
    m_link->bind(source, dataField());
}

QString DbCheckBox::dataField() const
{
    return m_link->fieldName();
}

void DbCheckBox::setDataField(const QString &fieldName)
{
    m_link->setFieldName(fieldName);
}

store::Field *DbCheckBox::field() const
{
    return m_link->field();
}

void DbCheckBox::refresh()
{
    store::Field *f = m_link->field();
    setChecked(f && f->asBoolean());
}

void DbCheckBox::onClicked(bool checked)
{
    if (!m_link->startEdit() || !m_link->write([checked](store::Field &f) { f.setAsBoolean(checked); }))
        refresh();
}

} // namespace ui
