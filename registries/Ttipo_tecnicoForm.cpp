/*
 * Asks whether a technician being added is qualified. The vfSn box is bound to the technicians'
 * data source, Ok accepts the dialog and Annulla rejects it, and TtecnicoForm reads that result.
 * Each show the program asks for ticks the box while Vf_sn is still NULL, leaving a value already
 * set alone.
 */
#include "Ttipo_tecnicoForm.h"
#include "ui_Ttipo_tecnicoForm.h"

#include "store/DataModule.h"
#include "store/Field.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/ModalWindow.h"

#include <QShowEvent>

Ttipo_tecnicoForm *Ttipo_tecnicoFormRef = nullptr;

int showTtipo_tecnicoForm(QWidget *parent)
{
    return ui::showModal(Ttipo_tecnicoFormRef, parent);
}

Ttipo_tecnicoForm::Ttipo_tecnicoForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Ttipo_tecnicoForm>())
{
    store::Tdm *dm = store::dm();
    ui->setupUi(this);
    ui->vfSn->bind(dm->dstecnico);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->annullaButton, &QPushButton::clicked, this, &QDialog::reject);
}

Ttipo_tecnicoForm::~Ttipo_tecnicoForm() = default;

void Ttipo_tecnicoForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Most technicians added are the ones who verify: the box starts ticked.
    store::Field *qualified = ui->vfSn->field();
    if (qualified && qualified->isNull()) {
        qualified->setAsBoolean(true);
        // The box is refreshed so it shows the value just written into the field.
        ui->vfSn->refresh();
    }
}
