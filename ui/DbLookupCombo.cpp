#include "DbLookupCombo.h"

#include "FieldLink.h"
#include "store/Cursor.h"
#include "store/DataSource.h"
#include "store/Field.h"
#include "store/Log.h"
#include "store/StoreError.h"

#include <QStandardItemModel>

#include <algorithm>

namespace ui {

DbLookupCombo::DbLookupCombo(QWidget *parent)
    : QComboBox(parent), m_link(new FieldLink(this, [this] { refresh(); }))
{
    connect(this, &QComboBox::activated, this, &DbLookupCombo::onActivated);
    connect(m_link, &FieldLink::fieldWritten, this, &DbLookupCombo::refresh);
    watchItems();
}

void DbLookupCombo::watchItems()
{
    // Items added, taken or changed by hand (not by loading the list) make
    // the map out of date; it is made again when next asked.
    QAbstractItemModel *items = model();
    auto stale = [this] { m_keysStale = !m_loading; };
    connect(items, &QAbstractItemModel::rowsInserted, this, stale);
    connect(items, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(items, &QAbstractItemModel::rowsMoved, this, stale);
    connect(items, &QAbstractItemModel::dataChanged, this, stale);
    connect(items, &QAbstractItemModel::modelReset, this, stale);
}

void DbLookupCombo::indexKeys()
{
    m_keysStale = false;
    m_indexOfKey.clear();
    for (int i = 0; i < count(); ++i) {
        const QString k = itemData(i).toString();
        if (!m_indexOfKey.contains(k))
            m_indexOfKey.insert(k, i);
    }
}

DbLookupCombo::~DbLookupCombo()
{
    if (auto archive = m_watched.lock())
        archive->removeListener(&m_watch);
}

void DbLookupCombo::TableWatch::archiveWillWrite(const QString &table)
{
    // Written before the row is: the list is read again later, on demand.
    if (!table.isEmpty() && table.compare(m_owner->m_listTable, Qt::CaseInsensitive) == 0)
        m_owner->m_listStale = true;
}

void DbLookupCombo::watchListTable()
{
    store::Cursor *c = m_list ? m_list->cursor() : nullptr;
    std::shared_ptr<store::Archive> archive = c && c->isOpen() ? c->archive() : nullptr;
    auto watched = m_watched.lock();
    if (watched != archive) {
        // A year opened again is a new archive: watch that one.
        if (watched)
            watched->removeListener(&m_watch);
        if (archive)
            archive->addListener(&m_watch);
        m_watched = archive;
    }
    m_listTable = c ? c->tableName() : QString();
}

void DbLookupCombo::followListTable()
{
    if (!m_listStale)
        return;
    m_listStale = false;
    store::Cursor *c = m_list ? m_list->cursor() : nullptr;
    if (!c || !c->isOpen())
        return;
    try {
        // A cursor being edited keeps its pending change: refreshing it
        // would post it. Its rows are read as they stand.
        if (c->isEditing())
            reloadList();
        else
            c->refresh(); // its rowsChanged reads the list again
    } catch (const store::StoreError &e) {
        qCWarning(lcUi) << "reading the list of" << m_listTable << "again failed:" << e.message();
    }
}

void DbLookupCombo::showPopup()
{
    followListTable();
    QComboBox::showPopup();
}

void DbLookupCombo::focusInEvent(QFocusEvent *event)
{
    // The arrows and typed letters choose among the items without the popup.
    followListTable();
    QComboBox::focusInEvent(event);
}

void DbLookupCombo::bind(store::DataSource *source, const QString &fieldName)
{
    m_link->bind(source, fieldName);
}

void DbLookupCombo::bind(store::DataSource *source)
{
    m_link->bind(source, dataField());
}

QString DbLookupCombo::dataField() const
{
    return m_link->fieldName();
}

void DbLookupCombo::setDataField(const QString &fieldName)
{
    m_link->setFieldName(fieldName);
}

store::Field *DbLookupCombo::field() const
{
    return m_link->field();
}

void DbLookupCombo::setListSource(store::DataSource *list, const QString &keyField, const QString &shownField)
{
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    m_keyField = keyField;
    m_shownField = shownField;
    if (m_list)
        connect(m_list, &store::DataSource::rowsChanged, this, &DbLookupCombo::reloadList);
    reloadList();
}

void DbLookupCombo::reloadList()
{
    watchListTable();
    m_listStale = false;
    m_loading = true;
    clear();
    m_indexOfKey.clear();
    store::Cursor *c = m_list ? m_list->cursor() : nullptr;
    if (c && c->isOpen()) {
        store::Field *key = c->findField(m_keyField);
        store::Field *shown = c->findField(m_shownField);
        if (key && shown) {
            // Read in one pass without moving the list cursor, which other
            // windows may be browsing.
            const QList<QVariantList> rows = c->visibleValues({key->name(), shown->name()});
            qsizetype n = 0;
            while (n < rows.size() && rows.at(n).size() >= 2)
                ++n;
            // The items go in at once: one by one, each would be announced
            // to the box and its views, which a list of thousands of
            // clients pays for every time the window opens.
            auto *items = qobject_cast<QStandardItemModel *>(model());
            QList<QStandardItem *> made;
            if (items)
                made.reserve(n);
            m_indexOfKey.reserve(n);
            for (qsizetype i = 0; i < n; ++i) {
                const QVariantList &values = rows.at(i);
                const QString text = shown->displayTextOf(values.at(1));
                if (items) {
                    auto *item = new QStandardItem(text);
                    if (values.at(0).isValid())
                        item->setData(values.at(0), Qt::UserRole);
                    made << item;
                } else {
                    addItem(text, values.at(0));
                }
            }
            if (items && !made.isEmpty())
                items->invisibleRootItem()->appendRows(made);
            // the first item of a key is the one shown, as a scan finds it:
            // going backwards, the first one is the last written
            for (qsizetype i = n; i-- > 0;)
                m_indexOfKey.insert(rows.at(i).at(0).toString(), int(i));
        }
    }
    m_loading = false;
    m_keysStale = false;
    refresh();
}

QVariant DbLookupCombo::currentKey() const
{
    return currentIndex() < 0 ? QVariant() : currentData();
}

void DbLookupCombo::refresh()
{
    store::Field *f = m_link->field();
    int index = -1;
    if (f && !f->isNull()) {
        const QString key = f->asString();
        // A key written by another window (a supplier added there) may be
        // a row the list has not read yet.
        if (m_listStale && !m_keysStale && !m_indexOfKey.contains(key))
            followListTable();
        // Items changed since the list was loaded: the map is made again
        // once, so each later row change still finds its item by hash.
        if (m_keysStale)
            indexKeys();
        index = m_indexOfKey.value(key, -1);
    }
    setCurrentIndex(index);
}

void DbLookupCombo::onActivated(int index)
{
    const QVariant key = itemData(index);
    if (!m_link->startEdit() || !m_link->write([&key](store::Field &f) { f.setValue(key); }))
        refresh();
}

} // namespace ui
