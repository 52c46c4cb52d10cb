#include "DbLabel.h"

#include "FieldLink.h"
#include "store/Field.h"

namespace ui {

DbLabel::DbLabel(QWidget *parent)
    : QLabel(parent), m_link(new FieldLink(this, [this] { refresh(); }))
{
    // A field is data, not markup.
    setTextFormat(Qt::PlainText);
    connect(m_link, &FieldLink::fieldWritten, this, &DbLabel::refresh);
}

void DbLabel::bind(store::DataSource *source, const QString &fieldName)
{
    m_link->bind(source, fieldName);
}

void DbLabel::bind(store::DataSource *source)
{
    m_link->bind(source, m_link->fieldName());
}

QString DbLabel::displayField() const
{
    return m_link->fieldName();
}

void DbLabel::setDisplayField(const QString &fieldName)
{
    m_link->setFieldName(fieldName);
}

store::Field *DbLabel::field() const
{
    return m_link->field();
}

void DbLabel::refresh()
{
    store::Field *f = m_link->field();
    setText(f ? f->displayText() : QString());
}

} // namespace ui
