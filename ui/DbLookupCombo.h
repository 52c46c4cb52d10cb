#pragma once

#include "store/DataSource.h"

#include <QComboBox>
#include <QHash>
#include <QPointer>

namespace store {
class Field;
}

// A drop-down fed by a list cursor: it shows the list's shown field and
// writes the chosen row's key into the bound field; the box shows the
// label of the key the row holds. The list cursor's own row never moves.

namespace ui {

class FieldLink;

class DbLookupCombo : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
public:
    explicit DbLookupCombo(QWidget *parent = nullptr);

    void bind(store::DataSource *source, const QString &fieldName);
    void bind(store::DataSource *source);
    QString dataField() const;
    void setDataField(const QString &fieldName);
    store::Field *field() const;

    void setListSource(store::DataSource *list, const QString &keyField, const QString &shownField);
    // Reads the list again (it is read again by itself when its rows change).
    void reloadList();
    QVariant currentKey() const;
    void refresh();

private:
    void onActivated(int index);

    FieldLink *m_link;
    QPointer<store::DataSource> m_list;
    QString m_keyField, m_shownField;
    // Where each key of the loaded list stands, so following the bound row
    // does not read every item of a long list again.
    QHash<QString, int> m_indexOfKey;
    int m_loadedCount = -1;
};

} // namespace ui
