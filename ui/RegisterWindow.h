#pragma once

#include "PagedDialog.h"
#include "ReferenceCheck.h"

#include <QList>
#include <QPointer>
#include <functional>

class QKeySequence;
class QLineEdit;

namespace store {
class Cursor;
class DataSource;
}

// The base of the register windows: a list page and an edit page over one
// cursor, with the flow every register shares. "Nuovo" appends a row and
// "Modifica" edits the current one on the edit page; "OK" writes what the
// boxes hold, runs the window's checks in its order and posts; "Annulla"
// cancels; a delete asks, checks the references in their order and informs.
// Nothing reaches the table before every check of "OK" has passed.

namespace ui {

class RegisterWindow : public PagedDialog
{
    Q_OBJECT
public:
    // The usual words of a required box left empty.
    static const QString kRequiredMessage;

    explicit RegisterWindow(QWidget *parent = nullptr);

    // The pages (from the .ui file) and the data source of the register.
    void setRegister(QStackedWidget *pages, QWidget *listPage, QWidget *editPage, store::DataSource *source);
    store::Cursor *registerCursor() const;
    QWidget *listPage() const { return m_listPage; }
    QWidget *editPage() const { return m_editPage; }
    // True between "Nuovo" and the end of that insert.
    bool isInserting() const { return m_inserting; }

    // The box that takes the focus when the edit page opens.
    void setFirstEditor(QWidget *editor) { m_firstEditor = editor; }
    // Enter in one of these moves the focus to the next (the last usually
    // being the "OK" button); Enter elsewhere is left to the control.
    void setEnterOrder(const QList<QWidget *> &chain);
    // Boxes that "OK" requires, tested in this order by the text they show.
    void setRequiredBoxes(const QList<QLineEdit *> &boxes, const QString &message = kRequiredMessage);
    // A key the window sees before its controls, on every page.
    void addKey(const QKeySequence &key, const std::function<void()> &action);
    // "OK" and "Annulla" also close the window (a register opened to edit
    // one row for another window).
    void setCloseAfterEdit(bool on) { m_closeAfterEdit = on; }
    bool closesAfterEdit() const { return m_closeAfterEdit; }

    // The commands. A pending insert or edit is cancelled by "Nuovo" and
    // "Modifica": only "OK" posts, after its checks.
    void newRecord();
    void editRecord();
    bool confirmRecord();
    void cancelRecord();

    struct DeleteTexts
    {
        QString nothing;  // the register is empty
        QString question; // Yes/No; empty: no question
        QString done;     // information after the delete
    };
    // Returns whether the row was deleted; each refusal is a warning.
    bool deleteRecord(const DeleteTexts &texts, const QList<ReferenceCheck> &checks);

    // Shows a check's message and puts the focus on the box concerned;
    // returns false, for `return refuse(...)` in checkRecord.
    bool refuse(const QString &message, QWidget *focus = nullptr);
    // The required boxes: false, with the message, at the first empty one.
    bool checkRequiredBoxes();

protected:
    // The window's checks for "OK", in order, after the boxes were written
    // to the row. The default tests the required boxes only.
    virtual bool checkRecord();
    // Before "Modifica" puts the row in edit state (to remember values).
    virtual void aboutToEdit() {}
    // After an insert or edit ended by "OK" or "Annulla".
    virtual void editEnded() {}

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dropPendingEdit();
    void openEditPage();
    void leaveEditPage(int result);

    QPointer<QWidget> m_listPage, m_editPage, m_firstEditor;
    QPointer<store::DataSource> m_source;
    QList<QPointer<QWidget>> m_enterOrder;
    QList<QPointer<QLineEdit>> m_required;
    QString m_requiredMessage;
    bool m_inserting = false;
    bool m_closeAfterEdit = false;
};

} // namespace ui
