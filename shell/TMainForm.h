#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <functional>

class QAction;
class QCalendarWidget;
class QLabel;
class QPushButton;
class QStackedWidget;
class TAboutBox;

namespace store {
class Cursor;
class Tcodfis;
}
namespace ui {
class DbGrid;
}

// The program's hub: menus, toolbar and F3/F6 open every register and tool;
// the day view shows, for the day chosen on the calendar, the interventions,
// repairs, expiring contracts and appointments. It holds DirBase, the list
// of the movement register it is opening, and the tax-code calculator the
// technician rule uses.

class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    // The windows the menus and the toolbar open. Each is present from the
    // start and disabled until its window is given with setCommand.
    enum Command {
        Technicians,
        Clients,
        MovementRegister,
        Articles,
        DocumentRegister,
        Contracts,
        Suppliers,
        Municipalities,
        Settings,
        MovementKinds,
        ContractTypes,
        DefaultDocumentType,
        DocumentTypes,
        ObligatedSubject,
        MeterModels,
        Export,
        Import,
        Backup,
        DueVerifications, // "Scadenze verifiche", also F9
    };
    // Opens the window modally (usually ui::showModal) and returns its modal result.
    using Opener = std::function<int()>;

    // The day-view pages, in the order of the stacked widget.
    enum Page { StartPage, InterventionsPage, RepairsPage, AppointmentsPage, ContractsPage };

    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Enables every menu item, toolbar button and key of the command; the
    // main window adds what it does around the window (page 1, mode flags,
    // the settings row's post or cancel).
    void setCommand(Command command, Opener open);
    bool hasCommand(Command command) const { return m_openers.contains(command); }

    // Whether showing the window for the first time runs the start-up
    // (splash, year chooser, status bar); tests of the day view switch it off.
    void setStartOnShow(bool on) { m_startOnShow = on; }
    // Flags cleared, splash window, year chooser, status bar panels.
    void firstShowing();
    // Today's date and the program version in the first two panels.
    void showStatusPanels();

    // Third status-bar panel, set by the year chooser.
    void showYear(const QString &year);
    // The line under the calendar: how many meters fall due in the chosen
    // day's month (given by the commands; empty while none is given).
    std::function<QString(const QDate &)> dueSummary;
    // "Cambia anno...": closes the windows open (each through its own
    // guard; one that stays open stops the change), closes the year and
    // runs the year chooser again. "Annulla" there reopens the year that
    // was open. False when nothing changed.
    bool changeYear();

    // The calendar and its steps.
    QDate chosenDate() const;
    void setChosenDate(const QDate &date);
    void calendarChanged();
    void goToday();
    void nextYear();
    void nextMonth();
    void previousMonth();
    void previousYear();

    // The day lists.
    void showInterventions();
    void showRepairs();
    void showAppointments();
    void showContracts();
    void showPage(Page page);
    Page currentPage() const;

    QString DirBase;
    // Which list of the movement register the main window is opening, set
    // only while that command runs: its opener passes it to the register
    // as the register's opening mode. The two contract modes are the
    // contracts window's to pass to the windows it opens; here they stay
    // false, cleared with the rest at the first showing.
    bool interventionsMode = false;
    bool repairsMode = false;
    bool salesMode = false;
    bool contractInterventionMode = false;
    bool contractClientMode = false;
    store::Tcodfis *codfis1 = nullptr;
    TAboutBox *aboutBox() const { return m_aboutBox; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool closeOpenWindows();
    void buildMenus();
    void buildToolbar();
    QWidget *buildBody();
    QWidget *buildListPage(Page page, const QString &title, const char *gridName);
    QAction *addAction(QWidget *to, const char *objectName, const QString &text);
    void bindCommand(QAction *action, Command command, std::function<void()> run);
    int open(Command command);
    void openMovementRegister(bool *mode);
    void openSettings();
    void showKindList(Page page, const QString &kind);
    QString dayText() const;

    QHash<Command, Opener> m_openers;
    QMultiHash<Command, QAction *> m_commandActions;
    bool m_startOnShow = true;
    bool m_shown = false;

    TAboutBox *m_aboutBox = nullptr;
    QStackedWidget *m_pages = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QLabel *m_dateLabel = nullptr;
    QLabel *m_statusDate = nullptr, *m_statusVersion = nullptr, *m_statusYear = nullptr;
    QList<ui::DbGrid *> m_grids;
    QAction *m_technicians = nullptr; // "Elenco tecnici /F3"
    QAction *m_movements = nullptr;   // "Gest. movimenti  /F6"
    QAction *m_dueVerifications = nullptr; // "Scadenze verifiche  /F9"
    QLabel *m_dueLabel = nullptr;
};
