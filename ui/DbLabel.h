#pragma once

#include <QLabel>

namespace store {
class DataSource;
class Field;
}

// A label that shows one field of the current row, for the unlabelled
// read-only details beside a grid or the heading of a page. It is never an
// editor: it names its field by `displayField`, so a rule that puts the focus
// on the editor of a field never lands on it.

namespace ui {

class FieldLink;

class DbLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString displayField READ displayField WRITE setDisplayField)
public:
    explicit DbLabel(QWidget *parent = nullptr);

    void bind(store::DataSource *source, const QString &fieldName);
    // Binds to the field named by the displayField property (set in a .ui file).
    void bind(store::DataSource *source);
    QString displayField() const;
    void setDisplayField(const QString &fieldName);
    store::Field *field() const;
    void refresh();

private:
    FieldLink *m_link;
};

} // namespace ui
