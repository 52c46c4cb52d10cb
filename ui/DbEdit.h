#pragma once

#include <QLineEdit>

namespace store {
class DataSource;
class Field;
}

// An edit box bound to one field: it shows the field's edit text on every
// row, puts the cursor in edit state at the first key typed, and writes the
// field when the user leaves the box or presses Enter.

namespace ui {

class FieldLink;

class DbEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(bool upperCase READ upperCase WRITE setUpperCase)
public:
    explicit DbEdit(QWidget *parent = nullptr);

    void bind(store::DataSource *source, const QString &fieldName);
    // Binds to the field named by the dataField property (set in a .ui file).
    void bind(store::DataSource *source);
    QString dataField() const;
    void setDataField(const QString &fieldName);
    store::Field *field() const;

    // The registries store names and codes in capitals: typed letters are
    // turned upper case as they are typed.
    bool upperCase() const { return m_upperCase; }
    void setUpperCase(bool upperCase) { m_upperCase = upperCase; }

    // Whether the box holds typing not yet written to the field.
    bool hasPendingText() const { return m_pending; }
    // Writes pending typing to the field now (leaving the box does it too).
    // False when the engine refused the text; the box then shows the field again.
    bool commit();
    // Re-reads the field, dropping pending typing.
    void refresh();

protected:
    // How the field reads in the box, and how the box's text is written back.
    virtual QString textOfField(const store::Field &field) const;
    virtual void writeText(store::Field &field, const QString &text) const;
    // Settings that follow the field, such as its length.
    virtual void configureFor(const store::Field &field);
    FieldLink *link() const { return m_link; }
    // For subclasses that fill the box from a chooser: as if the user typed it.
    void typeText(const QString &text);

    void focusOutEvent(QFocusEvent *event) override;
    // Tab and Shift+Tab write the box before the focus moves on.
    bool event(QEvent *event) override;

private:
    void onTextEdited(const QString &text);
    void onCursorNotice();

    FieldLink *m_link;
    bool m_upperCase = false;
    bool m_pending = false;
};

} // namespace ui
