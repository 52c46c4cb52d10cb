/*
 * Lists the movement kinds of the data module's dstipomov set in a register window that has a list
 * page and no edit page, with a single Descrizione column, and draws lines whose Readonly field
 * holds true in blue.
 */
#include "TtipomovForm.h"
#include "ui_TtipomovForm.h"

#include "store/DataModule.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/ModalWindow.h"

TtipomovForm *TtipomovFormRef = nullptr;

int showTtipomovForm(QWidget *parent)
{
    return ui::showModal(TtipomovFormRef, parent);
}

QColor TtipomovForm::rowForeground(const QVariant &readonly)
{
    // An absent or NULL Readonly gives an invalid QColor rather than blue, as does false: Readonly
    // 1 gives blue, NULL gives QColor().
    return readonly.isValid() && !readonly.isNull() && readonly.toBool() ? QColor(Qt::blue) : QColor();
}

TtipomovForm::TtipomovForm(QWidget *parent)
    : ui::RegisterWindow(parent), ui(std::make_unique<Ui::TtipomovForm>())
{
    store::Tdm *dm = store::dm();
    ui->setupUi(this);
    // No edit page: the kinds are listed, never typed here.
    setRegister(ui->pages, ui->listPage, nullptr, dm->dstipomov);
    setCloseGuard(false);

    ui->grid->setDataSource(dm->dstipomov);
    ui->grid->addColumn(QStringLiteral("Descrizione"), QString(), 380);
    ui->grid->setRowForeground([](const ui::GridRow &row) { return rowForeground(row.value(QStringLiteral("Readonly"))); });
}

TtipomovForm::~TtipomovForm() = default;
