#pragma once

#include "verifications/DueList.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class TscadenzeForm;
}
namespace reports {
class Report;
}
class QAbstractTableModel;

// "Scadenze verifiche": the meters due in a month or a range of days, the
// overdue ones in red, filtered by municipality, technician, client and
// kind, with each owner's address and telephones and the count of each of
// the next twelve months. From the rows chosen it prints the list, writes
// the reminder letters, fixes appointments and exports a CSV file.

class TscadenzeForm : public QDialog
{
    Q_OBJECT
public:
    // What the window asks of the world, replaceable by tests: the file to
    // write (empty: the user gave up) and the showing of a printout.
    using FileChooser = std::function<QString(QWidget *parent, const QString &title, const QString &filter)>;
    using PrintoutViewer = std::function<void(reports::Report &report, QWidget *parent)>;
    static FileChooser chooseFile;
    static PrintoutViewer showPrintout;

    static const QString kNoneChosen;

    explicit TscadenzeForm(QWidget *parent = nullptr);
    ~TscadenzeForm() override;

    // Reads the year again and shows the rows the filters select.
    void cerca();
    void setMonth(const QDate &anyDayOfIt);
    // The rows shown; the chosen ones.
    const QList<verifications::DueMeter> &rows() const { return m_rows; }
    QList<verifications::DueMeter> chosenRows() const;

    void stampa();
    void lettere();
    void appuntamenti();
    void esporta();

private:
    void fillFilterLists();
    void fillCounts();
    verifications::DueFilter filter() const;

    std::unique_ptr<Ui::TscadenzeForm> ui;
    QString m_folder;
    std::unique_ptr<verifications::DueList> m_list;
    QList<verifications::DueMeter> m_rows;
    QAbstractTableModel *m_model = nullptr;
};

extern TscadenzeForm *scadenzeForm;
// Opens the window modally on the open year.
int showTscadenzeForm(QWidget *parent);
