#include "PagedDialog.h"

#include "store/Messages.h"

#include <QCloseEvent>
#include <QStackedWidget>

namespace ui {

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
    m_closeAllowed = true;
    done(result);
}

QString PagedDialog::closeRefusal() const
{
    if (!m_guard)
        return {};
    // Even an allowed close is refused while an insert is under way.
    if (isEditPageShowing())
        return m_editMessage;
    return m_closeAllowed ? QString() : m_otherMessage;
}

void PagedDialog::reject()
{
    const QString refusal = closeRefusal();
    if (!refusal.isEmpty()) {
        store::MessageService::instance().information(refusal);
        return;
    }
    QDialog::reject();
}

void PagedDialog::closeEvent(QCloseEvent *event)
{
    const QString refusal = closeRefusal();
    if (!refusal.isEmpty()) {
        store::MessageService::instance().information(refusal);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void PagedDialog::showEvent(QShowEvent *event)
{
    m_closeAllowed = false;
    QDialog::showEvent(event);
}

} // namespace ui
