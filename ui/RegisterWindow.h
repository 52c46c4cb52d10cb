#pragma once

#include "PagedDialog.h"
#include "ReferenceCheck.h"
#include "RowSnapshot.h"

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
// Nothing reaches the table before every check of "OK" has passed, and
// nothing typed is thrown away without the user asking for it.
//
// setRegister also does the wiring every register repeats: it binds the
// data-aware boxes of the edit page and the details of the list page to the
// register's source, greys the boxes marked `derived` in the .ui file,
// connects the buttons named nuovoButton, modificaButton, eliminaButton,
// okButton, annullaButton and chiudiButton, makes F8 "Nuovo" and F9
// "Modifica", and a double click on a line of the list "Modifica". A
// register that shows one row at a time instead of a grid puts its memos
// (ui::DbRichEdit, shown read-only and grey) and a ui::DbNavigator on the
// list page; they are bound to the same source.

namespace ui {

class RegisterWindow : public PagedDialog
{
    Q_OBJECT
public:
    // The usual words of a required box left empty.
    static const QString kRequiredMessage;
    // The dynamic property that marks a box filled by a rule from other
    // boxes: shown and reached by Enter, never typed in.
    static constexpr const char *kDerivedProperty = "derived";

    explicit RegisterWindow(QWidget *parent = nullptr);

    // The pages (from the .ui file) and the data source of the register;
    // binds and connects what the .ui names (see above). Call it after
    // setupUi; a box bound elsewhere is bound again after it. A register
    // without an edit page only lists: "Nuovo", "Modifica", F8, F9 and a
    // double click do nothing there.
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

    // Greys a box and makes it read-only, as the `derived` property does.
    static void makeDerived(QWidget *box);

    // The commands. "Nuovo" and "Modifica" (F8, F9) pressed while a row is
    // being inserted or edited first run "OK": its checks, then the post;
    // a refused check keeps the pending row on the edit page, with its
    // message, and the command stops there.
    void newRecord();
    void editRecord();
    bool confirmRecord();
    void cancelRecord();

    struct DeleteTexts
    {
        QString nothing;  // the register is empty; empty: nothing is said
        QString question; // Yes/No; empty: no question
        QString done;     // information after the delete
    };
    // Whether the question comes before the references are searched (most
    // registers) or only once none refers to the row, so that a row that
    // cannot go is refused without asking first.
    enum class DeleteOrder { AskFirst, CheckFirst };
    // Returns whether the row was deleted; each refusal is a warning.
    bool deleteRecord(const DeleteTexts &texts, const QList<ReferenceCheck> &checks,
                      DeleteOrder order = DeleteOrder::AskFirst);

    // Shows a check's message and puts the focus on the box concerned;
    // returns false, for `return refuse(...)` in checkRecord.
    bool refuse(const QString &message, QWidget *focus = nullptr);
    // The required boxes: false, with the message, at the first empty one.
    bool checkRequiredBoxes();

protected:
    // The window's checks for "OK", in order, after the boxes were written
    // to the row. The default tests the required boxes only.
    virtual bool checkRecord();
    // "Elimina": the window's deleteRecord with its texts and references.
    // The default deletes nothing.
    virtual bool removeRecord() { return false; }
    // Before "Nuovo" or "Modifica" opens the edit page (to leave another page).
    virtual void aboutToOpenEditPage() {}
    // After "Nuovo" appended its row, before the edit page opens: false
    // abandons the new row and leaves the list page showing (a window that
    // asks something first, and the user gave up).
    virtual bool acceptNewRow() { return true; }
    // Before "Modifica" puts the row in edit state (to remember values).
    virtual void aboutToEdit() {}
    // After an insert or edit ended by "OK" or "Annulla".
    virtual void editEnded() {}

    // Leaving the edit page with changes asks first (see PagedDialog): "Sì"
    // is "OK", "No" is "Annulla".
    bool hasUnsavedChanges() const override;
    bool saveChanges() override { return confirmRecord(); }
    void discardChanges() override { cancelRecord(); }

    bool eventFilter(QObject *watched, QEvent *event) override;
    // A window without a close guard can be closed in the middle of an
    // insert or edit: the pending row is given up with it, as "Annulla"
    // would, so that the shared cursor is not left holding it.
    void done(int result) override;

private:
    void openTable();
    void bindBoxes();
    void connectStandardButtons();
    // True when the pending row is gone (posted, or there was none); false
    // when "OK" refused it or the window closed with it.
    bool settlePendingEdit();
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
    RowSnapshot m_atEditStart;
};

} // namespace ui
