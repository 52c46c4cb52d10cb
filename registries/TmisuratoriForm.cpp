/*
 * Sets up the register of fiscal meter models over the dsms data source. The grid lists brand,
 * name and logotype. The edit page takes the five boxes and OK in Enter order and requires the
 * three text boxes. Each show the program asks for returns to the list page.
 */
#include "TmisuratoriForm.h"
#include "ui_TmisuratoriForm.h"

#include "store/DataModule.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/ModalWindow.h"

#include <QShowEvent>

TmisuratoriForm *TmisuratoriFormRef = nullptr;

int showTmisuratoriForm(QWidget *parent)
{
    return ui::showModal(TmisuratoriFormRef, parent);
}

TmisuratoriForm::TmisuratoriForm(QWidget *parent)
    : ui::RegisterWindow(parent), ui(std::make_unique<Ui::TmisuratoriForm>())
{
    store::Tdm *dm = store::dm();
    ui->setupUi(this);
    setRegister(ui->pages, ui->listPage, ui->editPage, dm->dsms);

    ui->grid->setDataSource(dm->dsms);
    ui->grid->addColumn(QStringLiteral("Marchio_ms"), QStringLiteral("Marchio misuratore"), 200);
    ui->grid->addColumn(QStringLiteral("Denominazione_ms"), QStringLiteral("Denominazione misuratore"), 220);
    ui->grid->addColumn(QStringLiteral("Logotipo_ms"), QStringLiteral("Logotipo misuratore"), 130);

    setFirstEditor(ui->marchio);
    setEnterOrder({ui->marchio, ui->denominazione, ui->logotipo, ui->approvazione, ui->dataApprovazione, ui->okButton});
    setRequiredBoxes({ui->marchio, ui->denominazione, ui->logotipo});
}

TmisuratoriForm::~TmisuratoriForm() = default;

void TmisuratoriForm::showEvent(QShowEvent *event)
{
    ui::RegisterWindow::showEvent(event);
    // A spontaneous show comes from the window system, for example a restore from minimized. Only
    // a show the program asks for resets the page, so a restore leaves an edit on screen.
    if (event->spontaneous())
        return;
    showPage(ui->listPage);
}
