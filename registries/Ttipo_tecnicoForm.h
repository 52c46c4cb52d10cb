#pragma once

#include "ui/OnOpenYear.h"

#include <QDialog>
#include <memory>

namespace Ui {
class Ttipo_tecnicoForm;
}

// The question asked when a technician is added: qualified for fiscal
// verifications or not. It writes the answer into the new technician's row
// itself; "OK" keeps the row, "Annulla" tells the caller to give it up.

class Ttipo_tecnicoForm : public QDialog, public ui::OnOpenYear
{
    Q_OBJECT
public:
    explicit Ttipo_tecnicoForm(QWidget *parent = nullptr);
    ~Ttipo_tecnicoForm() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::Ttipo_tecnicoForm> ui;
};

extern Ttipo_tecnicoForm *Ttipo_tecnicoFormRef;

// Asks the question over `parent`; returns its modal result (1 = "OK").
int showTtipo_tecnicoForm(QWidget *parent = nullptr);
