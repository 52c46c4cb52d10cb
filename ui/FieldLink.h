#pragma once

#include "store/DataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace store {
class Cursor;
class Field;
}

// What every data-aware control shares: the data source and field name it is
// bound to, the refresh it needs when the cursor moves or changes, and the
// one way it starts an edit and reports an engine error.

namespace ui {

class FieldLink : public QObject
{
    Q_OBJECT
public:
    // `owner` is the control; `refresh` runs whenever it must re-read the field.
    FieldLink(QWidget *owner, std::function<void()> refresh);

    void bind(store::DataSource *source, const QString &fieldName);
    store::DataSource *dataSource() const { return m_source; }
    const QString &fieldName() const { return m_fieldName; }
    void setFieldName(const QString &fieldName);
    store::Cursor *cursor() const;
    // The bound field, or nullptr while unbound or while the cursor is closed.
    store::Field *field() const;
    bool isEditing() const;
    // Puts the cursor in edit state (insert on an empty cursor) when it is
    // browsing. False for a field that is not a column (lookup, calculated)
    // and when the engine refuses; its error is then shown.
    bool startEdit();
    // Runs a write of the field; an engine error goes to the standard error
    // box and false is returned, so a control can put back what it showed.
    bool write(const std::function<void(store::Field &)> &writer);

signals:
    // The bound field was written (by this control or by a rule), or, for a
    // lookup or calculated field, any field of the row was.
    void fieldWritten();

private:
    void connectSource();
    void onFieldChanged(store::Field *field);

    std::function<void()> m_refresh;
    QPointer<store::DataSource> m_source;
    QString m_fieldName;
};

// Shows an error that escaped an operation in the standard error box.
void reportError(const std::exception &error);

// Writes the pending typing of every bound box in `window`, for a command
// that runs without the focus leaving the box (a function key, a menu).
// False when the engine refused one of them (its error was shown).
bool commitEditors(QWidget *window);

} // namespace ui
