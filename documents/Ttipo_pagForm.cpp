/*
 * Builds the payment-term register on the data module's dstipo_pag source: a list page whose grid
 * shows the description and the number of instalments, and an edit page with the description,
 * N_rate and twelve amount/day pairs. RegisterWindow drives moving between the pages and storing
 * rows, and calls back acceptNewRow to give a new row its Id and checkRecord to vet a row before
 * it is kept.
 */
#include "Ttipo_pagForm.h"
#include "ui_Ttipo_pagForm.h"

#include "store/DataModule.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/Utility.h"
#include "ui/ModalWindow.h"

#include <QShowEvent>

Ttipo_pagForm *Ttipo_pagFormRef = nullptr;

int showTtipo_pagForm(QWidget *parent)
{
    return ui::showModal(Ttipo_pagFormRef, parent);
}

Ttipo_pagForm::Ttipo_pagForm(QWidget *parent)
    : ui::RegisterWindow(parent), ui(std::make_unique<Ui::Ttipo_pagForm>()), m_dm(store::dm())
{
    ui->setupUi(this);
    store::DataSource *terms = m_dm->dstipo_pag;
    setRegister(ui->pages, ui->listPage, ui->editPage, terms);
    setCloseMessages(QStringLiteral("Terminare la fase di inserimento, prima di chiudere"),
                     QStringLiteral("usare il tasto chiudi per uscire dalla finestra"));

    ui->grid->setDataSource(terms);
    ui->grid->addColumn(QStringLiteral("Descrizione"), QStringLiteral("Descrizione"), 500);
    ui->grid->addColumn(QStringLiteral("N_rate"), QStringLiteral("N_rate"), 70);

    // The lower area follows the upper one: the list's commands under the
    // list, "OK" and "Annulla" under the boxes.
    connect(ui->pages, &QStackedWidget::currentChanged, this, [this] {
        ui->buttonPages->setCurrentWidget(ui->pages->currentWidget() == ui->editPage ? ui->editButtons
                                                                                     : ui->listButtons);
    });

    setFirstEditor(ui->descrizione);
    // Enter walks the description, then N_rate, then each instalment's amount followed by its
    // days, e.g. rata1 is stop 2, ng1 stop 3, rata3 stop 6 and ng3 stop 7, and finally the OK
    // button; the loop indexes days by the position in amounts, so both lists must keep the same
    // length.
    QList<QWidget *> order{ui->descrizione, ui->nRate};
    const QList<ui::DbEdit *> amounts{ui->rata1, ui->rata2, ui->rata3, ui->rata4,  ui->rata5,  ui->rata6,
                                      ui->rata7, ui->rata8, ui->rata9, ui->rata10, ui->rata11, ui->rata12};
    const QList<ui::DbEdit *> days{ui->ng1, ui->ng2, ui->ng3, ui->ng4,  ui->ng5,  ui->ng6,
                                   ui->ng7, ui->ng8, ui->ng9, ui->ng10, ui->ng11, ui->ng12};
    for (int i = 0; i < amounts.size(); ++i)
        order << amounts[i] << days[i];
    order << ui->okButton;
    setEnterOrder(order);
}

Ttipo_pagForm::~Ttipo_pagForm() = default;

void Ttipo_pagForm::showEvent(QShowEvent *event)
{
    ui::RegisterWindow::showEvent(event);
    // Only show events the program itself causes go back to the list; a spontaneous one, coming
    // from the window system (such as restoring the window), keeps whatever page was open.
    if (!event->spontaneous())
        showPage(ui->listPage);
}

bool Ttipo_pagForm::acceptNewRow()
{
    // The payment terms have no rule of their own for the identifier.
    store::Cursor *terms = registerCursor();
    // The Id is set on the register's cursor while the new row is being accepted, from
    // store::Utility::nextId over that same cursor's "Id" field.
    terms->fieldByName(QStringLiteral("Id"))->setValue(store::Utility::nextId(*terms, QStringLiteral("Id")));
    return true;
}

bool Ttipo_pagForm::checkRecord()
{
    // Only a truly empty text is refused: a description made of blanks is not empty and passes
    // this check.
    if (registerCursor()->fieldByName(QStringLiteral("Descrizione"))->asString().isEmpty())
        return refuse(QStringLiteral("Inserire la descrizione"), ui->descrizione);
    return true;
}
