#pragma once

#include <QLabel>
#include <QPixmap>

namespace store {
class DataSource;
class Field;
}

// A picture view bound to a Graphic field (the business logos): it shows
// the stored bytes as an image scaled into the box, keeping its proportions,
// or, with `stretch`, filling the box as the printout will fill its frame.

namespace ui {

class FieldLink;

class DbImage : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(bool stretch READ stretch WRITE setStretch)
public:
    explicit DbImage(QWidget *parent = nullptr);

    void bind(store::DataSource *source, const QString &fieldName);
    void bind(store::DataSource *source);
    QString dataField() const;
    void setDataField(const QString &fieldName);
    store::Field *field() const;
    bool stretch() const { return m_stretch; }
    void setStretch(bool on);

    // The picture as read from the row (null when the field is empty or
    // holds bytes that are no picture).
    const QPixmap &picture() const { return m_picture; }
    // Stores new picture bytes (for example a file the user chose); puts the
    // cursor in edit state. False when refused.
    bool setPictureData(const QByteArray &bytes);
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showScaled();

    FieldLink *m_link;
    QPixmap m_picture;
    bool m_stretch = false;
};

} // namespace ui
