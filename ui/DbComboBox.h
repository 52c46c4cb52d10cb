#pragma once

#include <QComboBox>
#include <QHash>

namespace store {
class DataSource;
class Field;
}

// A drop-down with fixed items written "code=label" (an item without "="
// is its own code): choosing an item stores its code in the bound field,
// and the box shows the label of the code the row holds. An item with an
// empty code ("=label") stands for an empty field, written or not.

namespace ui {

class FieldLink;

class DbComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QStringList codedItems READ codedItems WRITE setCodedItems)
public:
    explicit DbComboBox(QWidget *parent = nullptr);

    void bind(store::DataSource *source, const QString &fieldName);
    void bind(store::DataSource *source);
    QString dataField() const;
    void setDataField(const QString &fieldName);
    store::Field *field() const;

    void setCodedItems(const QStringList &items);
    QStringList codedItems() const { return m_items; }
    QString currentCode() const;
    void refresh();

private:
    void onActivated(int index);
    void indexCodes();

    FieldLink *m_link;
    QStringList m_items;
    QHash<QString, int> m_indexOfCode; // where each code's item stands
    bool m_codesStale = true;           // items changed since it was made
};

} // namespace ui
