#include "DbEdit.h"

#include <QKeyEvent>

#include "FieldLink.h"
#include "TabOrder.h"
#include "store/Cursor.h"
#include "store/Field.h"

#include <QFocusEvent>

namespace ui {

DbEdit::DbEdit(QWidget *parent)
    : QLineEdit(parent), m_link(new FieldLink(this, [this] { onCursorNotice(); }))
{
    connect(this, &QLineEdit::textEdited, this, &DbEdit::onTextEdited);
    // Enter writes at once; leaving the box is handled in focusOutEvent,
    // because a half-typed masked text never emits editingFinished.
    connect(this, &QLineEdit::returnPressed, this, [this] { commit(); });
    connect(m_link, &FieldLink::fieldWritten, this, [this] {
        if (!m_pending)
            refresh();
    });
}

void DbEdit::bind(store::DataSource *source, const QString &fieldName)
{
    m_link->bind(source, fieldName);
}

void DbEdit::bind(store::DataSource *source)
{
    m_link->bind(source, dataField());
}

QString DbEdit::dataField() const
{
    return m_link->fieldName();
}

void DbEdit::setDataField(const QString &fieldName)
{
    m_link->setFieldName(fieldName);
}

store::Field *DbEdit::field() const
{
    return m_link->field();
}

void DbEdit::onCursorNotice()
{
    // Typing in progress survives the notices its own edit() causes; a
    // move to another row or the end of the edit drops it.
    if (m_pending && m_link->isEditing())
        return;
    refresh();
}

void DbEdit::refresh()
{
    m_pending = false;
    store::Field *f = m_link->field();
    if (f)
        configureFor(*f);
    setText(f ? textOfField(*f) : QString());
    setCursorPosition(0);
}

QString DbEdit::textOfField(const store::Field &field) const
{
    return field.editText();
}

void DbEdit::writeText(store::Field &field, const QString &text) const
{
    field.setAsString(text);
}

void DbEdit::configureFor(const store::Field &field)
{
    if (field.type() == store::FieldType::String && field.size() > 0)
        setMaxLength(field.size());
    // Lookup and calculated fields are shown, never typed into.
    if (field.kind() != store::Field::Data)
        setReadOnly(true);
}

void DbEdit::onTextEdited(const QString &text)
{
    if (m_upperCase) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = cursorPosition();
            setText(upper);
            setCursorPosition(pos);
        }
    }
    if (m_pending)
        return;
    m_pending = true;
    if (!m_link->startEdit()) {
        // Not editable (read-only cursor, lookup field, engine refusal):
        // the box goes back to what the row holds.
        refresh();
    }
}

void DbEdit::typeText(const QString &text)
{
    if (!m_pending) {
        m_pending = true;
        if (!m_link->startEdit()) {
            refresh();
            return;
        }
    }
    setText(text);
}

bool DbEdit::commit()
{
    if (!m_pending)
        return true;
    if (!m_link->isEditing()) {
        refresh();
        return false;
    }
    const QString typed = text();
    m_pending = false;
    const bool ok = m_link->write([&](store::Field &f) { writeText(f, typed); });
    if (!ok)
        refresh();
    return ok;
}

bool DbEdit::event(QEvent *event)
{
    // The box is left by Tab: it writes its field first, as Enter does, so
    // the rules that follow from it (a province, a tax code) show at once
    // also when no focus event comes (a window not active, as after a
    // message box, moves its focus without telling the box it lost it).
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            const quint64 returnsBefore = focusReturns();
            commit();
            // A rule refused the text and sent the user back to a box: the
            // focus stays there.
            if (focusReturns() != returnsBefore)
                return true;
        }
    }
    return QLineEdit::event(event);
}

void DbEdit::focusOutEvent(QFocusEvent *event)
{
    // A popup of this box (its calendar, a context menu) is not leaving it.
    if (event->reason() != Qt::PopupFocusReason)
        commit();
    QLineEdit::focusOutEvent(event);
}

} // namespace ui
