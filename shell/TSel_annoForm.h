#pragma once

#include "TFileCopyNew.h"

#include <QDate>
#include <QDialog>
#include <functional>
#include <memory>

class QPushButton;
class QSpinBox;
namespace Ui {
class TSel_annoForm;
}

// The year chooser of start-up: proposes the current year, creates a missing
// year from the template folder when the user agrees, proves the year folder
// usable and opens the year archive. It closes only through its buttons.

class TSel_annoForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kFirstYear = 2004;
    static constexpr int kInitialYear = 2005;

    explicit TSel_annoForm(QWidget *parent = nullptr);
    ~TSel_annoForm() override;

    // The date the chooser takes as today; the system date unless a test
    // sets another (an invalid date goes back to the system date).
    static QDate today();
    static void setToday(const QDate &date);
    // What "Annulla" does to end the program; a test replaces it, because
    // quitting the application would also end every later event loop.
    static std::function<void()> terminateProgram;
    static std::function<void()> defaultTermination();

    QSpinBox *SpinEdit1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // "Avanti  >>"
    QPushButton *BitBtn2 = nullptr; // "Annulla"
    TFileCopyNew *FileCopyNew1 = nullptr;

    bool done() const { return m_done; }

    void avanti();
    void annulla();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    // The latest year before `year` whose archive exists; 0 for none.
    static int latestYearBefore(const QString &dirBase, int year);
    void copyTemplate(const QString &dirBase, const QString &year);
    bool carryOver(const QString &dirBase, int from, int to);
    // Converts the previous program's tables in the year folder into its
    // archive; false (the user told why) when it did not happen.
    bool convertOldYear(const QString &dirBase, const QString &year);

    std::unique_ptr<Ui::TSel_annoForm> m_ui;
    bool m_done = false;
    bool m_copyFailed = false;
};
