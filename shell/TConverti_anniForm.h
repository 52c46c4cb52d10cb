#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
namespace Ui {
class TConverti_anniForm;
}

// "Converti anni precedenti...": the user picks the previous program's data
// folder, ticks the years found in it and converts them, each into the
// archive of the same year in this program's data folder; a bar follows each
// table and the report lists every table of every year. The old folder is
// only read.

class TConverti_anniForm : public QDialog
{
    Q_OBJECT
public:
    explicit TConverti_anniForm(QWidget *parent = nullptr);
    ~TConverti_anniForm() override;

    QLineEdit *Cartella = nullptr;   // the old data folder
    QPushButton *Sfoglia = nullptr;
    QListWidget *Anni = nullptr;     // the years found, to tick
    QPushButton *Converti = nullptr;
    QLabel *Tabella = nullptr;       // the table at hand
    QProgressBar *Avanzamento = nullptr;
    QListWidget *Resoconto = nullptr; // a line a table, a heading a year
    QPushButton *Chiudi = nullptr;

    // Lists the years of the folder typed or chosen.
    void findYears();
    void convertTicked();

private:
    std::unique_ptr<Ui::TConverti_anniForm> m_ui;
};

// The open conversion window, as every modal window of the program has one.
extern TConverti_anniForm *Converti_anniForm;
