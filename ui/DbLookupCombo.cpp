#include "DbLookupCombo.h"

#include "FieldLink.h"
#include "store/Cursor.h"
#include "store/DataSource.h"
#include "store/Field.h"

#include <algorithm>

namespace ui {

DbLookupCombo::DbLookupCombo(QWidget *parent)
    : QComboBox(parent), m_link(new FieldLink(this, [this] { refresh(); }))
{
    connect(this, &QComboBox::activated, this, &DbLookupCombo::onActivated);
    connect(m_link, &FieldLink::fieldWritten, this, &DbLookupCombo::refresh);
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
    clear();
    m_indexOfKey.clear();
    store::Cursor *c = m_list ? m_list->cursor() : nullptr;
    if (c && c->isOpen()) {
        store::Field *key = c->findField(m_keyField);
        store::Field *shown = c->findField(m_shownField);
        if (key && shown) {
            const auto &fields = c->fields();
            const int keyAt = int(std::find(fields.begin(), fields.end(), key) - fields.begin());
            const int shownAt = int(std::find(fields.begin(), fields.end(), shown) - fields.begin());
            // rowValues reads each line without moving the list cursor,
            // which other windows may be browsing.
            const int count = c->recordCount();
            for (int row = 0; row < count; ++row) {
                const QVariantList values = c->rowValues(row);
                if (values.size() <= std::max(keyAt, shownAt))
                    break;
                addItem(shown->displayTextOf(values.at(shownAt)), values.at(keyAt));
                // the first item of a key is the one shown, as a scan finds it
                const QString k = values.at(keyAt).toString();
                if (!m_indexOfKey.contains(k))
                    m_indexOfKey.insert(k, QComboBox::count() - 1);
            }
        }
    }
    m_loadedCount = count();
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
        // Items changed since the list was loaded are found by a scan.
        if (count() == m_loadedCount) {
            index = m_indexOfKey.value(key, -1);
        } else {
            for (int i = 0; i < count() && index < 0; ++i)
                if (itemData(i).toString() == key)
                    index = i;
        }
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
