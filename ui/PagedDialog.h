#pragma once

#include <QDialog>
#include <QPointer>
#include <QStackedWidget>

class QStackedWidget;

// The base of the register windows: pages with hidden tabs (a list page and
// an edit page in a QStackedWidget) and a close guard that lets the window
// close only through its own buttons, whatever page is showing. Leaving a
// page whose changes are not saved (Escape, the close box) first asks
// "Salvare le modifiche?": "Sì" saves through the window's own "OK" and its
// checks, "No" drops the changes as "Annulla" would, "Annulla" stays. Once
// answered the window closes if its guard lets it from the page then
// showing, and otherwise stays there without a further word.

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

    static const QString kSaveQuestion;

protected:
    // Whether the page showing holds changes not yet saved.
    virtual bool hasUnsavedChanges() const { return false; }
    // "Sì" to the question: the window's own confirm, with its checks;
    // false (a check refused) keeps the page with its changes.
    virtual bool saveChanges() { return false; }
    // "No" to the question: the window's own cancel.
    virtual void discardChanges() {}

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // The message for a refused close, or an empty text when closing is fine.
    virtual QString closeRefusal() const;

private:
    enum class Leaving { Unasked, Settled, Stay };
    Leaving askAboutChanges();

    QPointer<QStackedWidget> m_pages;
    QPointer<QWidget> m_editPage;
    QString m_editMessage, m_otherMessage;
    bool m_guard = true;
    bool m_tabsArranged = false;
    bool m_closeAllowed = false;
};

} // namespace ui
