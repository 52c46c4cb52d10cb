#pragma once

#include "Schema.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

// One persistent field of a cursor: a column of its table, a lookup into
// another cursor or a calculated value, with its formats and change event.
// Reads follow the null rules of the engine: a null field reads as empty
// text, 0 or false.

namespace store {

class Cursor;

class Field
{
public:
    enum Kind { Data, Lookup, Calculated };

    const QString &name() const { return m_def.name; }
    FieldType type() const { return m_def.type; }
    int size() const { return m_def.size; }
    Kind kind() const { return m_kind; }
    const FieldDef &def() const { return m_def; }
    Cursor *cursor() const { return m_cursor; }

    bool isRequired() const { return m_def.required; }
    void setRequired(bool required) { m_def.required = required; }
    const QString &displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format) { m_displayFormat = format; }
    const QString &editFormat() const { return m_editFormat; }
    void setEditFormat(const QString &format) { m_editFormat = format; }
    const QString &editMask() const { return m_editMask; }
    void setEditMask(const QString &mask) { m_editMask = mask; }
    // Runs after every write of the field, also when the value is unchanged.
    void setOnChange(std::function<void(Field &)> handler) { m_onChange = std::move(handler); }

    QVariant value() const;
    bool isNull() const;
    QString asString() const;
    int asInteger() const;
    double asFloat() const;
    bool asBoolean() const;
    QDateTime asDateTime() const; // invalid when null
    QDate asDate() const;
    QTime asTime() const;
    // The value as the grid shows it (display format) and as an editor
    // offers it (edit format).
    QString displayText() const;
    QString editText() const;
    // A value of this field read from any row (Cursor::rowValues) as the
    // grid shows it, so lines other than the current one look the same.
    QString displayTextOf(const QVariant &value) const;

    // Only in edit or insert state (calculated fields only while the
    // calculate event runs); throws StoreError otherwise.
    void setValue(const QVariant &value);
    void setAsString(const QString &text);
    void setAsInteger(int value) { setValue(value); }
    void setAsFloat(double value) { setValue(value); }
    void setAsBoolean(bool value) { setValue(value); }
    void setAsDateTime(const QDateTime &value) { setValue(value); }
    void clear() { setValue(QVariant()); }

    // Lookup definition.
    Cursor *lookupCursor() const { return m_lookupCursor; }
    const QString &keyFields() const { return m_keyFields; }
    const QString &lookupKeyFields() const { return m_lookupKeyFields; }
    const QString &lookupResultField() const { return m_lookupResultField; }

private:
    friend class Cursor;
    Field(Cursor *cursor, Kind kind, FieldDef def) : m_cursor(cursor), m_kind(kind), m_def(std::move(def)) {}
    QString formatted(const QVariant &value, const QString &format) const;

    Cursor *m_cursor;
    Kind m_kind;
    FieldDef m_def;
    int m_slot = -1;   // position in the cursor's row buffer
    int m_column = -1; // position in the table's columns (data fields)
    QString m_displayFormat, m_editFormat, m_editMask;
    std::function<void(Field &)> m_onChange;
    Cursor *m_lookupCursor = nullptr;
    QString m_keyFields, m_lookupKeyFields, m_lookupResultField;
};

} // namespace store
