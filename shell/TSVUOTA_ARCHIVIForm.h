#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QPushButton;

// Deletes every row of the ticked groups of tables of the working year, to
// start a year again after trial use. Either every ticked group is emptied
// or, when a table refuses, none is.

class TSVUOTA_ARCHIVIForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSVUOTA_ARCHIVIForm(QWidget *parent = nullptr);

    // In processing order: tecnici, misuratori, esercizi, fornitori,
    // movimenti e misurazioni, articoli, Contratti.
    QList<QCheckBox *> boxes;
    QPushButton *infoButton = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *annullaButton = nullptr;

    void ok();
    void annulla();
};
