#pragma once

#include "store/DataSource.h"

#include "store/Archive.h"

#include <QComboBox>
#include <QHash>
#include <QPointer>
#include <memory>

namespace store {
class Field;
}

// A drop-down fed by a list cursor: it shows the list's shown field and
// writes the chosen row's key into the bound field; the box shows the
// label of the key the row holds. The list cursor's own row never moves.
// The list follows its table: a row written there by any cursor (another
// window, another register opened from this one) is offered the next time
// the list is opened or the box takes the focus.

namespace ui {

class FieldLink;

class DbLookupCombo : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
public:
    explicit DbLookupCombo(QWidget *parent = nullptr);
    ~DbLookupCombo() override;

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
    void showPopup() override;

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    // Told of every write to the archive of the list; marks the list out of
    // date when its table is written.
    class TableWatch : public store::ArchiveListener
    {
    public:
        explicit TableWatch(DbLookupCombo *owner) : m_owner(owner) {}
        void archiveWillWrite(const QString &table) override;

    private:
        DbLookupCombo *m_owner;
    };

    void onActivated(int index);
    void watchListTable();
    // Reads the list again when its table was written since it was read.
    void followListTable();
    void watchItems();
    void indexKeys();

    FieldLink *m_link;
    QPointer<store::DataSource> m_list;
    QString m_keyField, m_shownField;
    // Where each key of the loaded list stands, so following the bound row
    // does not read every item of a long list again.
    QHash<QString, int> m_indexOfKey;
    bool m_loading = false;   // the list being read into the items
    bool m_keysStale = false; // items changed since the map was made
    TableWatch m_watch{this};
    std::weak_ptr<store::Archive> m_watched;
    QString m_listTable;
    bool m_listStale = false;
};

} // namespace ui
