#include "RegisterWindow.h"

#include "DbEdit.h"
#include "FieldLink.h"
#include "store/Cursor.h"
#include "store/DataSource.h"
#include "store/Messages.h"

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
                if (auto *box = qobject_cast<DbEdit *>(watched))
                    box->commit();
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
    showPage(m_editPage);
    if (m_firstEditor)
        m_firstEditor->setFocus(Qt::OtherFocusReason);
}

void RegisterWindow::newRecord()
{
    dropPendingEdit();
    m_inserting = true;
    registerCursor()->append();
    openEditPage();
}

void RegisterWindow::editRecord()
{
    dropPendingEdit();
    aboutToEdit();
    registerCursor()->edit();
    openEditPage();
}

bool RegisterWindow::refuse(const QString &message, QWidget *focus)
{
    store::MessageService::instance().information(message);
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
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

void RegisterWindow::leaveEditPage(int result)
{
    m_inserting = false;
    editEnded();
    showPage(m_listPage);
    if (m_closeAfterEdit)
        closeWindow(result);
}

bool RegisterWindow::deleteRecord(const DeleteTexts &texts, const QList<ReferenceCheck> &checks)
{
    store::MessageService &messages = store::MessageService::instance();
    store::Cursor *c = registerCursor();
    if (!c || !c->isOpen() || c->isEmpty()) {
        messages.information(texts.nothing);
        return false;
    }
    if (!texts.question.isEmpty() && !messages.question(texts.question))
        return false;
    for (const ReferenceCheck &check : checks) {
        if (check.refers()) {
            messages.warning(check.message);
            return false;
        }
    }
    c->deleteRow();
    messages.information(texts.done);
    return true;
}

} // namespace ui
