#pragma once

#include <QDialog>
#include <QList>
#include <memory>

class QCheckBox;
class QPushButton;
namespace Ui {
class TSVUOTA_ARCHIVIForm;
}

// Deletes every row of the ticked groups of tables of the working year, to
// start a year again after trial use. Either every ticked group is emptied
// or, when a table refuses, none is.

class TSVUOTA_ARCHIVIForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSVUOTA_ARCHIVIForm(QWidget *parent = nullptr);
    ~TSVUOTA_ARCHIVIForm() override;

    // In processing order: tecnici, misuratori, esercizi, fornitori,
    // movimenti e misurazioni, articoli, Contratti.
    QList<QCheckBox *> boxes;
    QPushButton *infoButton = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *annullaButton = nullptr;

    void ok();
    void annulla();

private:
    std::unique_ptr<Ui::TSVUOTA_ARCHIVIForm> m_ui;
};
