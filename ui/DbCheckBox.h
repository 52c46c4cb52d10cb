#pragma once

#include <QCheckBox>

namespace store {
class DataSource;
class Field;
}

// A check box bound to a boolean field (the "_sn" flags): ticking puts the
// cursor in edit state and writes the field; a null flag shows unticked.

namespace ui {

class FieldLink;

class DbCheckBox : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
public:
    explicit DbCheckBox(QWidget *parent = nullptr);

    void bind(store::DataSource *source, const QString &fieldName);
    void bind(store::DataSource *source);
    QString dataField() const;
    void setDataField(const QString &fieldName);
    store::Field *field() const;
    void refresh();

private:
    void onClicked(bool checked);

    FieldLink *m_link;
};

} // namespace ui
