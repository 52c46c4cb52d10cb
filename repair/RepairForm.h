#pragma once

#include <QMessageBox>
#include <QWidget>

#include <memory>

namespace Ui {
class TRepairForm;
}
class TlsTableRepair;

// The only window of dezovudezura: a two-step wizard that takes the folder
// of the tables, then verifies and rebuilds each table of it with the
// progress of the four phases.
class TRepairForm : public QWidget
{
    Q_OBJECT
public:
    // iniPath: the configuration file; empty means the program's own
    // (program file name with ".INI", beside it or, installed, in the user's
    // configuration folder).
    explicit TRepairForm(const QString &iniPath = {}, QWidget *parent = nullptr);
    ~TRepairForm() override;

    static QString defaultIniPath();
    TlsTableRepair *repairComponent() const { return m_repair; }

signals:
    // The top line and the position line were just set for a table; for
    // whoever follows the run (tests, a status read-out).
    void positionShown(const QString &position, const QString &tableName);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void nextClicked();
    void backClicked();
    void browse();
    void buildTableList();
    void run();
    void readConfig();
    void writeConfig();
    void message(const QString &text);
    // A box with the per-table details under its main text.
    void report(QMessageBox::Icon icon, const QString &text, const QStringList &details);

    std::unique_ptr<Ui::TRepairForm> ui;
    TlsTableRepair *m_repair;
    QString m_iniPath;
    bool m_configRead = false;
};
