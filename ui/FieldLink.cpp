#include "FieldLink.h"

#include "DbEdit.h"
#include "DbRichEdit.h"

#include "store/Cursor.h"
#include "store/DataSource.h"
#include "store/EngineText.h"
#include "store/Field.h"
#include "store/Messages.h"
#include "store/StoreError.h"

#include <QWidget>

namespace ui {

void reportError(const std::exception &error)
{
    if (auto *storeError = dynamic_cast<const store::StoreError *>(&error))
        store::MessageService::instance().error(storeError->message());
    else
        store::MessageService::instance().error(store::italianEngineText(QString::fromLocal8Bit(error.what())));
}

bool commitEditors(QWidget *window)
{
    bool ok = true;
    if (!window)
        return ok;
    for (DbEdit *edit : window->findChildren<DbEdit *>())
        ok = edit->commit() && ok;
    for (DbRichEdit *memo : window->findChildren<DbRichEdit *>())
        ok = memo->commit() && ok;
    return ok;
}

FieldLink::FieldLink(QWidget *owner, std::function<void()> refresh)
    : QObject(owner), m_refresh(std::move(refresh))
{
}

void FieldLink::bind(store::DataSource *source, const QString &fieldName)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    setFieldName(fieldName);
    connectSource();
    m_refresh();
}

void FieldLink::setFieldName(const QString &fieldName)
{
    // The control publishes it as its "dataField" property, by which
    // focusEditor finds the editor of a field.
    m_fieldName = fieldName;
}

void FieldLink::connectSource()
{
    if (!m_source)
        return;
    // The cursor says nothing while its controls are disabled, and on
    // enabling it tells rowsChanged and rowChanged: bulk work costs no refresh.
    connect(m_source, &store::DataSource::rowChanged, this, [this] { m_refresh(); });
    connect(m_source, &store::DataSource::rowsChanged, this, [this] { m_refresh(); });
    connect(m_source, &store::DataSource::stateChanged, this, [this] { m_refresh(); });
    connect(m_source, &store::DataSource::fieldChanged, this, &FieldLink::onFieldChanged);
}

void FieldLink::onFieldChanged(store::Field *changed)
{
    // A lookup or calculated field follows the fields it is computed from.
    store::Field *own = field();
    if (own && (changed == own || own->kind() != store::Field::Data))
        emit fieldWritten();
}

store::Cursor *FieldLink::cursor() const
{
    return m_source ? m_source->cursor() : nullptr;
}

store::Field *FieldLink::field() const
{
    store::Cursor *c = cursor();
    if (!c || !c->isOpen() || m_fieldName.isEmpty())
        return nullptr;
    return c->findField(m_fieldName);
}

bool FieldLink::isEditing() const
{
    store::Cursor *c = cursor();
    return c && c->isOpen() && c->isEditing();
}

bool FieldLink::startEdit()
{
    store::Cursor *c = cursor();
    store::Field *f = field();
    if (!c || !f || f->kind() != store::Field::Data)
        return false;
    if (c->isEditing())
        return true;
    // A read-only cursor refuses with the engine's own message.
    try {
        c->edit();
    } catch (const std::exception &e) {
        reportError(e);
        return false;
    }
    return c->isEditing();
}

bool FieldLink::write(const std::function<void(store::Field &)> &writer)
{
    store::Field *f = field();
    if (!f)
        return false;
    try {
        writer(*f);
    } catch (const std::exception &e) {
        reportError(e);
        return false;
    }
    return true;
}

} // namespace ui
