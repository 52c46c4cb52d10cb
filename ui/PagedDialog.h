#pragma once

#include <QDialog>
#include <QPointer>
#include <QStackedWidget>

class QStackedWidget;

// The base of the register windows: pages with hidden tabs (a list page and
// an edit page in a QStackedWidget) and a close guard that lets the window
// close only through its own buttons, whatever page is showing.

namespace ui {

class PagedDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PagedDialog(QWidget *parent = nullptr);

    // The pages, usually from the window's .ui file; `editPage` is the page
    // on which the guard says to finish the insert with the confirm keys.
    void setPages(QStackedWidget *pages, QWidget *editPage = nullptr);
    QStackedWidget *pages() const { return m_pages; }
    void showPage(QWidget *page);
    QWidget *currentPage() const;
    bool isEditPageShowing() const;

    // The guard's words. An empty text for the other pages lets the window
    // close freely there (a window whose guard covers only the edit page).
    void setCloseMessages(const QString &onEditPage, const QString &onOtherPages);
    const QString &editPageMessage() const { return m_editMessage; }
    const QString &otherPagesMessage() const { return m_otherMessage; }
    void setCloseGuard(bool on) { m_guard = on; }

    // What the window's own close buttons call: closes with that result.
    void closeWindow(int result = QDialog::Rejected);
    bool isCloseAllowed() const { return m_closeAllowed; }
    void setCloseAllowed(bool allowed) { m_closeAllowed = allowed; }

    // Escape and the title bar's close button come here; refused unless allowed.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // The message for a refused close, or an empty text when closing is fine.
    virtual QString closeRefusal() const;

private:
    QPointer<QStackedWidget> m_pages;
    QPointer<QWidget> m_editPage;
    QString m_editMessage, m_otherMessage;
    bool m_guard = true;
    bool m_closeAllowed = false;
};

} // namespace ui
