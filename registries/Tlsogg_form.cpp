/*
 * This dialog edits one qualification row of TabLsogg. The opener runs openOn, which puts the
 * shared cursor in append or edit state, and two bound boxes edit that row. ok commits the
 * editors, insists that the seal id and the qualification kind are filled, posts and closes
 * Accepted. annulla cancels the pending change and closes Rejected. The kind box and its legend
 * take their codes from the same list.
 */
#include "Tlsogg_form.h"
#include "ui_Tlsogg_form.h"

#include "store/DataModule.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/CodeLists.h"
#include "ui/FieldLink.h"
#include "ui/Legend.h"
#include "ui/ModalWindow.h"
#include "ui/RegisterWindow.h"
#include "ui/RequiredBoxes.h"

Tlsogg_form *Tlsogg_formRef = nullptr;

int showTlsogg_form(Tlsogg_form::Open open, QWidget *parent)
{
    return ui::showPrepared(Tlsogg_formRef, parent, [open](Tlsogg_form &form) { form.openOn(open); });
}

Tlsogg_form::Tlsogg_form(QWidget *parent)
    : ui::PagedDialog(parent), ui(std::make_unique<Ui::Tlsogg_form>()), m_dm(store::dm())
{
    ui->setupUi(this);
    ui->tipoAbilitazione->setCodedItems(ui::CodeLists::qualificationKinds());
    ui->tipoAbilitazione->bind(m_dm->dslsogg);
    ui->idAlSigillo->bind(m_dm->dslsogg);
    ui::addLegend(ui->legendLayout, QStringLiteral("kindLegend"), QStringLiteral("Legenda tipo abilitazione:"),
                  ui::CodeLists::qualificationKinds());
    connect(ui->okButton, &QPushButton::clicked, this, &Tlsogg_form::ok);
    // With TabFocus only, a click on Annulla does not take the focus from the box being typed in.
    ui->annullaButton->setFocusPolicy(Qt::TabFocus);
    connect(ui->annullaButton, &QPushButton::clicked, this, &Tlsogg_form::annulla);
}

Tlsogg_form::~Tlsogg_form() = default;

void Tlsogg_form::openOn(Open open)
{
    store::Cursor *qualifications = m_dm->TabLsogg;
    if (open == Open::New)
        qualifications->append();
    else
        qualifications->edit();
}

bool Tlsogg_form::ok()
{
    // Committing first puts text typed in a box not yet left into its field before the emptiness
    // check and the post.
    ui::commitEditors(this);
    if (QWidget *empty = ui::firstWithoutText({ui->idAlSigillo, ui->tipoAbilitazione})) {
        store::MessageService::instance().information(ui::RegisterWindow::kRequiredMessage);
        empty->setFocus(Qt::OtherFocusReason);
        return false;
    }
    store::Cursor *qualifications = m_dm->TabLsogg;
    // The post happens only while the cursor is still editing; the window closes Accepted either
    // way.
    if (qualifications->isEditing())
        qualifications->post();
    closeWindow(QDialog::Accepted);
    return true;
}

void Tlsogg_form::annulla()
{
    store::Cursor *qualifications = m_dm->TabLsogg;
    // Only a cursor still editing has a change to cancel; the window closes Rejected either way.
    if (qualifications->isEditing())
        qualifications->cancel();
    closeWindow(QDialog::Rejected);
}
