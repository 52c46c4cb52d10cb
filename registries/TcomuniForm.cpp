#include "TcomuniForm.h"
#include "ui_TcomuniForm.h"

#include "store/DataModule.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/GridSearch.h"
#include "ui/ModalWindow.h"

#include <QShowEvent>

TcomuniForm *TcomuniFormRef = nullptr;

int showTcomuniForm(QWidget *parent)
{
    return ui::showModal(TcomuniFormRef, parent);
}

TcomuniForm::TcomuniForm(QWidget *parent)
    : ui::RegisterWindow(parent), ui(std::make_unique<Ui::TcomuniForm>())
{
    store::Tdm *dm = store::dm();
    ui->setupUi(this);
    setRegister(ui->pages, ui->listPage, ui->editPage, dm->dscomuni);
    // Closing is free on every page; a municipality left half typed is
    // given up with the window.
    setCloseGuard(false);

    // The grid reads only the lines it shows, so the eight thousand rows of
    // the full list cost no more to open than a dozen.
    ui->grid->setDataSource(dm->dscomuni);
    ui->grid->addColumn(QStringLiteral("COMUNE"), QString(), 240);
    ui->grid->addColumn(QStringLiteral("PROVINCIAI"), QString(), 85);
    ui->grid->addColumn(QStringLiteral("CODICEFISC"), QString(), 90);
    ui->grid->addColumn(QStringLiteral("CAP"), QString(), 70);

    m_search = new ui::GridSearch(ui->grid, nullptr, ui->searchText, nullptr, this);
    m_search->addSearchField(QStringLiteral("COMUNE"), QStringLiteral("COMUNE"));

    setFirstEditor(ui->comune);
    setEnterOrder({ui->comune, ui->provinciai, ui->codicefisc, ui->cap, ui->okButton});
}

TcomuniForm::~TcomuniForm() = default;

void TcomuniForm::showEvent(QShowEvent *event)
{
    ui::RegisterWindow::showEvent(event);
    if (event->spontaneous())
        return;
    showPage(ui->listPage);
    ui->searchText->setFocus(Qt::OtherFocusReason);
}
