#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TdatimisuratoreForm;
}
namespace verifications {
class MeterLife;
}

// The data of one meter for its periodic verification, opened from the
// articles window on the meter chosen there: its kind, activation day and
// former serial; the states of a telematic register and the findings that
// make a verification due early; the card terminals linked to a register.
// Each button is one operation of MeterLife; the window shows the outcome.

class TdatimisuratoreForm : public QDialog
{
    Q_OBJECT
public:
    TdatimisuratoreForm(int articleId, QWidget *parent = nullptr);
    ~TdatimisuratoreForm() override;

    int articleId() const { return m_articleId; }

    void salva();
    void aggiungiEvento();
    void eliminaEvento();
    void collegaPos();
    void scollegaPos();

private:
    void showMeter();
    void showEvents();
    void showPos();
    void eventChosen();

    std::unique_ptr<Ui::TdatimisuratoreForm> ui;
    std::unique_ptr<verifications::MeterLife> m_life;
    int m_articleId;
};

extern TdatimisuratoreForm *datimisuratoreForm;
// Opens the window on an article of the open year; a message when it is not
// a meter (no serial number).
int showTdatimisuratoreForm(QWidget *parent, int articleId);
