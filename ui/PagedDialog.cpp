/*
 * Implements the paged register window's close handling. Escape (reject) and the close box
 * (closeEvent) both first settle unsaved changes through askAboutChanges, then ask closeRefusal
 * whether the guard still forbids closing. closeWindow opens the guard by setting the allowed
 * flag, and every showing closes it again.
 */
#include "PagedDialog.h"

#include "TabOrder.h"
#include "store/Messages.h"

#include <QCloseEvent>
#include <QStackedWidget>

namespace ui {

const QString PagedDialog::kSaveQuestion = QStringLiteral("Salvare le modifiche?");

PagedDialog::PagedDialog(QWidget *parent)
    : QDialog(parent),
      m_editMessage(QStringLiteral("Terminare la fase di inserimento con i tasti di conferma")),
      m_otherMessage(QStringLiteral("Per uscire dalla finestra usare i tasti opportuni"))
{
    setModal(true);
}

void PagedDialog::setPages(QStackedWidget *pages, QWidget *editPage)
{
    m_pages = pages;
    m_editPage = editPage;
}

void PagedDialog::showPage(QWidget *page)
{
    if (m_pages && page)
        m_pages->setCurrentWidget(page);
}

QWidget *PagedDialog::currentPage() const
{
    return m_pages ? m_pages->currentWidget() : nullptr;
}

bool PagedDialog::isEditPageShowing() const
{
    return m_editPage && currentPage() == m_editPage;
}

void PagedDialog::setCloseMessages(const QString &onEditPage, const QString &onOtherPages)
{
    m_editMessage = onEditPage;
    m_otherMessage = onOtherPages;
}

void PagedDialog::closeWindow(int result)
{
    // The flag stays true until showEvent clears it on the next showing.
    m_closeAllowed = true;
    done(result);
}

QString PagedDialog::closeRefusal() const
{
    // With the guard off, nothing is ever refused.
    if (!m_guard)
        return {};
    // Even an allowed close is refused while an insert is under way.
    if (isEditPageShowing())
        return m_editMessage;
    // Off the edit page, the close goes through once it is allowed. If it is not allowed, an empty
    // m_otherMessage still lets it through, since an empty text means no refusal.
    return m_closeAllowed ? QString() : m_otherMessage;
}

PagedDialog::Leaving PagedDialog::askAboutChanges()
{
    // Unasked tells the callers that no question was shown, so the guard may still speak.
    if (!hasUnsavedChanges())
        return Leaving::Unasked;
    switch (store::MessageService::instance().questionWithCancel(kSaveQuestion)) {
    case store::MessageService::Answer::Yes:
        // A refused save keeps the window open on its page.
        return saveChanges() ? Leaving::Settled : Leaving::Stay;
    case store::MessageService::Answer::No:
        discardChanges();
        return Leaving::Settled;
    case store::MessageService::Answer::Cancel:
        break;
    }
    // Annulla, like any answer not handled above, stays.
    return Leaving::Stay;
}

void PagedDialog::reject()
{
    const Leaving leaving = askAboutChanges();
    // A window opened for one row may have closed with its confirm.
    if (leaving == Leaving::Stay || !isVisible())
        return;
    const QString refusal = closeRefusal();
    if (!refusal.isEmpty()) {
        // The user answered already: the guard's words would only repeat
        // that the window stays.
        if (leaving == Leaving::Unasked)
            store::MessageService::instance().information(refusal);
        return;
    }
    QDialog::reject();
}

void PagedDialog::closeEvent(QCloseEvent *event)
{
    const Leaving leaving = askAboutChanges();
    if (leaving == Leaving::Stay) {
        event->ignore();
        return;
    }
    // The save or discard may have closed the window already; the event is then simply accepted.
    if (!isVisible()) {
        event->accept();
        return;
    }
    const QString refusal = closeRefusal();
    if (!refusal.isEmpty()) {
        if (leaving == Leaving::Unasked)
            store::MessageService::instance().information(refusal);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void PagedDialog::showEvent(QShowEvent *event)
{
    // Once the window holds everything its constructor put in it.
    if (!m_tabsArranged && !event->spontaneous()) {
        m_tabsArranged = true;
        arrangeTabOrder(this);
    }
    // Each showing starts with the close forbidden again.
    m_closeAllowed = false;
    QDialog::showEvent(event);
}

} // namespace ui
