/*
 * The supplier register has a list page and an edit page, which the base register window binds to
 * the shared suppliers data source. A strip of buttons below the pages switches with the page,
 * following the stack's currentChanged, so the list's commands and the edit's confirm and cancel
 * never show together. Both close messages the base window uses are the same kCloseMessage text.
 */
#include "TfornitoriForm.h"
#include "ui_TfornitoriForm.h"

#include "store/DataModule.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/ModalWindow.h"

#include <QShowEvent>

TfornitoriForm *TfornitoriFormRef = nullptr;

int showTfornitoriForm(QWidget *parent)
{
    return ui::showModal(TfornitoriFormRef, parent);
}

const QString TfornitoriForm::kCloseMessage = QStringLiteral("Per chiudere usare il tasto chiudi.");

TfornitoriForm::TfornitoriForm(QWidget *parent)
    : ui::RegisterWindow(parent), ui(std::make_unique<Ui::TfornitoriForm>())
{
    store::Tdm *dm = store::dm();
    ui->setupUi(this);
    setRegister(ui->pages, ui->listPage, ui->editPage, dm->dsfornitori);
    setCloseMessages(kCloseMessage, kCloseMessage);

    ui->grid->setDataSource(dm->dsfornitori);
    ui->grid->addColumn(QStringLiteral("Ragione_sociale"), QString(), 380);
    ui->grid->addColumn(QStringLiteral("Piva"), QString(), 100);
    ui->grid->addColumn(QStringLiteral("Comune"), QString(), 200);
    ui->grid->addColumn(QStringLiteral("Provincia"), QString(), 70);
    ui->grid->addColumn(QStringLiteral("Indirizzo"), QString(), 220);
    ui->grid->addColumn(QStringLiteral("Cap"), QString(), 60);

    // One strip of buttons under the pages, whose buttons follow the page:
    // the list's commands, or those that end the insert or edit.
    ui->buttonStrips->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The strip follows the page that is now current, so any change of page swaps the buttons with
    // it.
    connect(ui->pages, &QStackedWidget::currentChanged, this, [this] {
        ui->buttonStrips->setCurrentWidget(isEditPageShowing() ? ui->editButtonsStrip : ui->listButtonsStrip);
    });

    setFirstEditor(ui->ragioneSociale);
    setEnterOrder({ui->ragioneSociale, ui->piva, ui->comune, ui->indirizzo, ui->cognomeNome, ui->commenti, ui->tel1,
                   ui->tel2, ui->cell1, ui->cell2, ui->email1, ui->email2, ui->fax1, ui->fax2, ui->okButton});
}

TfornitoriForm::~TfornitoriForm() = default;

void TfornitoriForm::showEvent(QShowEvent *event)
{
    ui::RegisterWindow::showEvent(event);
    if (event->spontaneous())
        return;
    showPage(ui->listPage);
    // QStackedWidget emits currentChanged only when the index really changes; if the list page was
    // already current, the handler does not run, so the strip is set here directly.
    ui->buttonStrips->setCurrentWidget(ui->listButtonsStrip);
}
