#include "RegisterWindow.h"

#include "DbCheckBox.h"
#include "DbComboBox.h"
#include "DbEdit.h"
#include "DbGrid.h"
#include "DbImage.h"
#include "DbLabel.h"
#include "DbLookupCombo.h"
#include "DbNavigator.h"
#include "DbRichEdit.h"
#include "FieldLink.h"
#include "TabOrder.h"
#include "store/Cursor.h"
#include "store/DataSource.h"
#include "store/Messages.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <utility>

namespace ui {

const QString RegisterWindow::kRequiredMessage =
    QStringLiteral("Per confermare è necessario inserire tutti i valori nei campi");

RegisterWindow::RegisterWindow(QWidget *parent)
    : PagedDialog(parent), m_requiredMessage(kRequiredMessage)
{
}

void RegisterWindow::setRegister(QStackedWidget *pages, QWidget *listPage, QWidget *editPage,
                                 store::DataSource *source)
{
    setPages(pages, editPage);
    m_listPage = listPage;
    m_editPage = editPage;
    m_source = source;
    openTable();
    bindBoxes();
    connectStandardButtons();
}

void RegisterWindow::openTable()
{
    // The year's opening stops at the first table it cannot read and leaves
    // the later ones closed. A register on such a table tries it again, so
    // that the user sees the engine's reason instead of an empty list.
    store::Cursor *c = m_source ? m_source->cursor() : nullptr;
    if (!c || c->isOpen() || c->folder().isEmpty())
        return;
    try {
        c->open();
    } catch (const std::exception &e) {
        reportError(e);
    }
}

namespace {

// Binds every control of `page` of one kind that names its field in the .ui.
template<class Control>
void bindNamed(QWidget *page, store::DataSource *source, QString (Control::*fieldOf)() const)
{
    for (Control *control : page->findChildren<Control *>())
        if (!(control->*fieldOf)().isEmpty())
            control->bind(source);
}

} // namespace

void RegisterWindow::bindBoxes()
{
    if (m_editPage) {
        bindNamed<DbEdit>(m_editPage, m_source, &DbEdit::dataField);
        bindNamed<DbCheckBox>(m_editPage, m_source, &DbCheckBox::dataField);
        bindNamed<DbComboBox>(m_editPage, m_source, &DbComboBox::dataField);
        bindNamed<DbLookupCombo>(m_editPage, m_source, &DbLookupCombo::dataField);
        bindNamed<DbRichEdit>(m_editPage, m_source, &DbRichEdit::dataField);
        bindNamed<DbImage>(m_editPage, m_source, &DbImage::dataField);
        for (QWidget *box : m_editPage->findChildren<QWidget *>())
            if (box->property(kDerivedProperty).toBool())
                makeDerived(box);
    }
    if (m_listPage) {
        bindNamed<DbLabel>(m_listPage, m_source, &DbLabel::displayField);
        // A register shown one row at a time (no grid) shows its memos on
        // the list page as they are stored, formatted, and moves with a
        // navigator; typing there would edit the row past the edit page.
        for (DbRichEdit *memo : m_listPage->findChildren<DbRichEdit *>()) {
            if (memo->dataField().isEmpty())
                continue;
            memo->bind(m_source);
            memo->setReadOnly(true);
            makeDerived(memo);
        }
        for (DbNavigator *navigator : m_listPage->findChildren<DbNavigator *>())
            if (!navigator->dataSource())
                navigator->bind(m_source);
        // The details beside the list have no caption of their own: the
        // pointer tells what each holds.
        for (DbLabel *detail : m_listPage->findChildren<DbLabel *>())
            if (detail->toolTip().isEmpty() && !detail->displayField().isEmpty())
                detail->setToolTip(QString(detail->displayField()).replace(QLatin1Char('_'), QLatin1Char(' ')));
    }
}

void RegisterWindow::makeDerived(QWidget *box)
{
    if (auto *line = qobject_cast<QLineEdit *>(box))
        line->setReadOnly(true);
    // Tab passes it by: a letter typed there would go nowhere.
    setTabStop(box, false);
    QPalette grey = box->palette();
    grey.setColor(QPalette::Base, QColor(0xc0, 0xc0, 0xc0));
    box->setPalette(grey);
}

void RegisterWindow::connectStandardButtons()
{
    auto button = [this](const char *name) { return findChild<QAbstractButton *>(QLatin1String(name)); };
    if (auto *b = button("nuovoButton"))
        connect(b, &QAbstractButton::clicked, this, [this] { newRecord(); });
    if (auto *b = button("modificaButton"))
        connect(b, &QAbstractButton::clicked, this, [this] { editRecord(); });
    if (auto *b = button("eliminaButton"))
        connect(b, &QAbstractButton::clicked, this, [this] { removeRecord(); });
    if (auto *b = button("okButton"))
        connect(b, &QAbstractButton::clicked, this, [this] { confirmRecord(); });
    if (auto *b = button("annullaButton")) {
        // A click does not take the focus from the box being typed in, so
        // leaving that box runs no rule (and shows no warning) before the
        // cancel that throws its text away; Tab still reaches the button.
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QAbstractButton::clicked, this, [this] { cancelRecord(); });
    }
    if (auto *b = button("chiudiButton"))
        connect(b, &QAbstractButton::clicked, this, [this] { closeWindow(QDialog::Accepted); });
    addKey(QKeySequence(Qt::Key_F8), [this] { newRecord(); });
    addKey(QKeySequence(Qt::Key_F9), [this] { editRecord(); });
    if (m_listPage)
        for (DbGrid *grid : m_listPage->findChildren<DbGrid *>())
            if (grid->dataSource() == m_source || !grid->dataSource())
                connect(grid, &QAbstractItemView::doubleClicked, this, [this, grid](const QModelIndex &index) {
                    // A double click on a line of this register's list, not
                    // on a grid another window bound to something else.
                    if (index.isValid() && grid->dataSource() == m_source)
                        editRecord();
                });
}

store::Cursor *RegisterWindow::registerCursor() const
{
    return m_source ? m_source->cursor() : nullptr;
}

void RegisterWindow::setEnterOrder(const QList<QWidget *> &chain)
{
    for (const auto &w : std::as_const(m_enterOrder))
        if (w)
            w->removeEventFilter(this);
    m_enterOrder.clear();
    for (QWidget *w : chain) {
        m_enterOrder.append(w);
        w->installEventFilter(this);
    }
}

void RegisterWindow::setRequiredBoxes(const QList<QLineEdit *> &boxes, const QString &message)
{
    m_required.clear();
    for (QLineEdit *b : boxes)
        m_required.append(b);
    m_requiredMessage = message;
}

void RegisterWindow::addKey(const QKeySequence &key, const std::function<void()> &action)
{
    auto *shortcut = new QShortcut(key, this);
    // Seen by the window whatever control has the focus.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, action);
}

bool RegisterWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            for (int i = 0; i + 1 < m_enterOrder.size(); ++i) {
                if (m_enterOrder[i] != watched || !m_enterOrder[i + 1])
                    continue;
                // The box writes its field first, as leaving it would (also
                // when the window is not active and no focus event follows).
                const quint64 returnsBefore = focusReturns();
                if (auto *box = qobject_cast<DbEdit *>(watched))
                    box->commit();
                // A rule that refused the text sent the user back to a box:
                // the next one must not take the correction.
                if (focusReturns() == returnsBefore)
                    m_enterOrder[i + 1]->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return PagedDialog::eventFilter(watched, event);
}

void RegisterWindow::dropPendingEdit()
{
    store::Cursor *c = registerCursor();
    if (c && c->isOpen() && c->isEditing())
        c->cancel();
    // An insert given up this way is over, like one ended by "Annulla": a
    // "Modifica" that follows edits a stored row, not a new one.
    m_inserting = false;
}

void RegisterWindow::openEditPage()
{
    // What the row holds now (a new row's defaults included) is no change.
    m_atEditStart.take(registerCursor());
    showPage(m_editPage);
    if (m_firstEditor)
        m_firstEditor->setFocus(Qt::OtherFocusReason);
}

bool RegisterWindow::settlePendingEdit()
{
    if (!m_editPage || currentPage() != m_editPage)
        return true;
    if (!confirmRecord())
        return false;
    // "OK" may have closed a window opened for that one row.
    return !m_closeAfterEdit;
}

void RegisterWindow::newRecord()
{
    if (!m_editPage)
        return;
    if (!settlePendingEdit())
        return;
    aboutToOpenEditPage();
    dropPendingEdit();
    m_inserting = true;
    registerCursor()->append();
    if (!acceptNewRow()) {
        dropPendingEdit();
        return;
    }
    openEditPage();
}

void RegisterWindow::editRecord()
{
    if (!m_editPage)
        return;
    if (!settlePendingEdit())
        return;
    aboutToOpenEditPage();
    dropPendingEdit();
    aboutToEdit();
    registerCursor()->edit();
    openEditPage();
}

bool RegisterWindow::refuse(const QString &message, QWidget *focus)
{
    store::MessageService::instance().information(message);
    returnFocus(focus);
    return false;
}

bool RegisterWindow::checkRequiredBoxes()
{
    for (const auto &box : std::as_const(m_required))
        if (box && box->text().isEmpty())
            return refuse(m_requiredMessage, box);
    return true;
}

bool RegisterWindow::checkRecord()
{
    return checkRequiredBoxes();
}

bool RegisterWindow::confirmRecord()
{
    // "OK" pressed by a key leaves the focus in its box: write it first.
    commitEditors(this);
    if (!checkRecord())
        return false;
    store::Cursor *c = registerCursor();
    if (c->isEditing())
        c->post();
    leaveEditPage(QDialog::Accepted);
    return true;
}

void RegisterWindow::cancelRecord()
{
    dropPendingEdit();
    leaveEditPage(QDialog::Rejected);
}

bool RegisterWindow::hasUnsavedChanges() const
{
    if (!m_editPage || currentPage() != m_editPage)
        return false;
    return m_atEditStart.changed(registerCursor(), m_editPage);
}

void RegisterWindow::done(int result)
{
    if (m_editPage && currentPage() == m_editPage) {
        dropPendingEdit();
        editEnded();
        showPage(m_listPage);
    }
    PagedDialog::done(result);
}

void RegisterWindow::leaveEditPage(int result)
{
    m_inserting = false;
    editEnded();
    showPage(m_listPage);
    if (m_closeAfterEdit)
        closeWindow(result);
}

bool RegisterWindow::deleteRecord(const DeleteTexts &texts, const QList<ReferenceCheck> &checks, DeleteOrder order)
{
    store::MessageService &messages = store::MessageService::instance();
    store::Cursor *c = registerCursor();
    if (!c || !c->isOpen() || c->isEmpty()) {
        if (!texts.nothing.isEmpty())
            messages.information(texts.nothing);
        return false;
    }
    auto asked = [&] { return texts.question.isEmpty() || messages.destructiveQuestion(texts.question); };
    if (order == DeleteOrder::AskFirst && !asked())
        return false;
    for (const ReferenceCheck &check : checks) {
        if (check.refers()) {
            messages.warning(check.message);
            return false;
        }
    }
    if (order == DeleteOrder::CheckFirst && !asked())
        return false;
    c->deleteRow();
    messages.information(texts.done);
    return true;
}

} // namespace ui
