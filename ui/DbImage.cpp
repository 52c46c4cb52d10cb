#include "DbImage.h"

#include "FieldLink.h"
#include "store/Field.h"

#include <QResizeEvent>

namespace ui {

DbImage::DbImage(QWidget *parent)
    : QLabel(parent), m_link(new FieldLink(this, [this] { refresh(); }))
{
    setAlignment(Qt::AlignCenter);
    // The picture adapts to the box, never the box to the picture.
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    connect(m_link, &FieldLink::fieldWritten, this, &DbImage::refresh);
}

void DbImage::bind(store::DataSource *source, const QString &fieldName)
{
    m_link->bind(source, fieldName);
}

void DbImage::bind(store::DataSource *source)
{
    m_link->bind(source, dataField());
}

QString DbImage::dataField() const
{
    return m_link->fieldName();
}

void DbImage::setDataField(const QString &fieldName)
{
    m_link->setFieldName(fieldName);
}

store::Field *DbImage::field() const
{
    return m_link->field();
}

void DbImage::refresh()
{
    m_picture = QPixmap();
    if (store::Field *f = m_link->field()) {
        const QByteArray bytes = f->value().toByteArray();
        if (!bytes.isEmpty())
            m_picture.loadFromData(bytes);
    }
    showScaled();
}

bool DbImage::setPictureData(const QByteArray &bytes)
{
    return m_link->startEdit()
           && m_link->write([&bytes](store::Field &f) { f.setValue(bytes.isEmpty() ? QVariant() : QVariant(bytes)); });
}

void DbImage::setStretch(bool on)
{
    m_stretch = on;
    showScaled();
}

void DbImage::showScaled()
{
    if (m_picture.isNull())
        clear();
    else
        setPixmap(m_picture.scaled(size(), m_stretch ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio,
                                   Qt::SmoothTransformation));
}

void DbImage::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showScaled();
}

} // namespace ui
