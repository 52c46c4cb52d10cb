#pragma once

#include "store/ArchiveSettings.h"

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TBackupForm;
}
namespace backup {
class ArchiveBackup;
}

// "copia di salvataggio...": copies the chosen years into one zip file in a
// folder the user picks (kept in the INI file), lists the copies found
// there and restores one year from one of them. The work itself is
// backup::ArchiveBackup's, as for the command line; when the INI file keeps
// the years on the office's server (Motore=postgresql) it is
// backup::ServerBackup's, on the server's years.

class TBackupForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBackupForm(QWidget *parent = nullptr);
    ~TBackupForm() override;

    void esegui();
    void ripristina();
    void browse();
    void refreshCopies();
    bool isBusy() const { return m_busy; }

signals:
    // Each step of the bar while a copy runs.
    void progressed(int percent);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString destination() const;
    void fillYears();
    void copyChosen();
    void setBusy(bool busy);
    bool onServer() const { return m_settings.onServer(); }

    std::unique_ptr<Ui::TBackupForm> m_ui;
    QString m_dirBase;
    store::ArchiveSettings m_settings; // Sqlite unless the INI file names a server
    QString m_serverName;
    bool m_busy = false;
};
