/*
 * Runs the obligated subject's window: a view page with the qualifications grid and the kind
 * legend, and an edit page whose boxes follow the subject's kind, PG_PF "0" for a legal and "1"
 * for a natural person. The overridden hooks aboutToEdit, editEnded and checkRecord each read that
 * kind from the Tabsoggetto cursor to tick the radio buttons, lock the other kind's boxes, show
 * the right group and pick the required boxes. Qualifications are opened in Tlsogg_form only once
 * a subject row exists. They are deleted here unless a technician refers to them.
 */
#include "Tsoggettoform.h"
#include "ui_Tsoggettoform.h"

#include "Tlsogg_form.h"
#include "store/DataModule.h"
#include "store/Field.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/BoxLock.h"
#include "ui/CodeLists.h"
#include "ui/Legend.h"
#include "ui/ModalWindow.h"
#include "ui/RequiredBoxes.h"

#include <QShowEvent>

Tsoggettoform *TsoggettoformRef = nullptr;

int showTsoggettoform(QWidget *parent)
{
    return ui::showModal(TsoggettoformRef, parent);
}

namespace {
// These are the PG_PF codes. kind() compares the stored value with them, so any other value, empty
// included, counts as no kind.
const QString kLegalPerson = QStringLiteral("0");
const QString kNaturalPerson = QStringLiteral("1");
} // namespace

Tsoggettoform::Tsoggettoform(QWidget *parent)
    : ui::RegisterWindow(parent), ui(std::make_unique<Ui::Tsoggettoform>()), m_dm(store::dm())
{
    ui->setupUi(this);
    ui->sesso->setCodedItems(ui::CodeLists::sex());
    setRegister(ui->pages, ui->viewPage, ui->editPage, m_dm->dssoggetto);

    ui->qualificationsGrid->setDataSource(m_dm->dslsogg);
    ui->qualificationsGrid->addColumn(QStringLiteral("Tipo_abilitazione"), QString(), 250);
    ui->qualificationsGrid->addColumn(QStringLiteral("Id_al_sigillo"), QStringLiteral("Id alfanumerico del sigillo"), 180);
    ui::addLegend(ui->viewLegendLayout, QStringLiteral("kindLegend"), QStringLiteral("Legenda tipo abilitazione:"),
                  ui::CodeLists::qualificationKinds());

    setFirstEditor(ui->piva);
    // These lambdas are connected to clicked rather than toggled: setChecked in showKindChoice
    // emits no clicked signal, so showing the stored kind never writes it back.
    connect(ui->personaGiuridica, &QRadioButton::clicked, this, [this] { chooseKind(kLegalPerson); });
    connect(ui->personaFisica, &QRadioButton::clicked, this, [this] { chooseKind(kNaturalPerson); });
    connect(ui->nuovaAbilitazioneButton, &QPushButton::clicked, this, &Tsoggettoform::nuovaAbilitazione);
    connect(ui->modificaAbilitazioneButton, &QPushButton::clicked, this, &Tsoggettoform::modificaAbilitazione);
}

Tsoggettoform::~Tsoggettoform() = default;

void Tsoggettoform::showEvent(QShowEvent *event)
{
    ui::RegisterWindow::showEvent(event);
    if (event->spontaneous())
        return;
    showPage(ui->viewPage);
    // The groups are refreshed after the page switch, so the view page opens with the groups of
    // the current subject.
    refreshGroups();
}

QString Tsoggettoform::kind() const
{
    store::Cursor *subject = m_dm->Tabsoggetto;
    // This returns empty when the cursor is closed, or when it has no row and nothing is being
    // inserted. An insert into an empty table still reads the PG_PF chosen so far.
    if (!subject->isOpen() || (subject->isEmpty() && !subject->isEditing()))
        return {};
    return subject->fieldByName(QStringLiteral("PG_PF"))->asString();
}

void Tsoggettoform::refreshGroups()
{
    // A subject of no kind yet leaves the groups as they were.
    const QString k = kind();
    if (k == kLegalPerson) {
        ui->legalGroup->show();
        ui->naturalGroup->hide();
    } else if (k == kNaturalPerson) {
        ui->legalGroup->hide();
        ui->naturalGroup->show();
    }
}

void Tsoggettoform::modifica()
{
    editRecord();
}

void Tsoggettoform::aboutToEdit()
{
    // The buttons are ticked before the boxes are locked, and both steps read kind(). An unset
    // kind leaves neither button ticked and locks every kind-specific box.
    showKindChoice();
    applyKindRule();
}

void Tsoggettoform::editEnded()
{
    refreshGroups();
}

void Tsoggettoform::showKindChoice()
{
    const QString k = kind();
    // Neither button ticked for a subject of no kind yet.
    ui->personaGiuridica->setAutoExclusive(false);
    ui->personaFisica->setAutoExclusive(false);
    ui->personaGiuridica->setChecked(k == kLegalPerson);
    ui->personaFisica->setChecked(k == kNaturalPerson);
    // Exclusivity returns only after both states are set. Qt's auto-exclusive buttons will not
    // uncheck the checked one, which the no-kind case needs.
    ui->personaGiuridica->setAutoExclusive(true);
    ui->personaFisica->setAutoExclusive(true);
}

void Tsoggettoform::applyKindRule()
{
    const QString k = kind();
    const bool legal = k == kLegalPerson;
    const bool natural = k == kNaturalPerson;
    // For example, kind "0" unlocks denominazione and comuneFiscale and locks the five
    // natural-person boxes. Kind "1" does the reverse. No kind locks all seven.
    for (QWidget *box : {static_cast<QWidget *>(ui->denominazione), static_cast<QWidget *>(ui->comuneFiscale)})
        ui::setBoxLocked(box, !legal);
    for (QWidget *box : {static_cast<QWidget *>(ui->cognome), static_cast<QWidget *>(ui->nome),
                         static_cast<QWidget *>(ui->comuneNascita), static_cast<QWidget *>(ui->sesso),
                         static_cast<QWidget *>(ui->dataNascita)})
        ui::setBoxLocked(box, !natural);
    // The provinces follow their municipality; nobody types them.
    ui::setBoxLocked(ui->provFiscale, true);
    ui::setBoxLocked(ui->provNascita, true);
}

void Tsoggettoform::chooseKind(const QString &k)
{
    store::Cursor *subject = m_dm->Tabsoggetto;
    // A click while nothing is being inserted or edited writes nothing to PG_PF.
    if (!subject->isEditing())
        return;
    // The kind is written into the row first, because applyKindRule reads it back through kind().
    // Focus then goes to the first box the new kind unlocks.
    subject->fieldByName(QStringLiteral("PG_PF"))->setAsString(k);
    applyKindRule();
    (k == kLegalPerson ? static_cast<QWidget *>(ui->denominazione) : static_cast<QWidget *>(ui->cognome))
        ->setFocus(Qt::TabFocusReason);
}

bool Tsoggettoform::ok()
{
    return confirmRecord();
}

void Tsoggettoform::annulla()
{
    cancelRecord();
}

bool Tsoggettoform::checkRecord()
{
    QList<QWidget *> required{ui->piva};
    // piva is always required. Any kind other than legal, empty included, gets the natural-person
    // list. The locked province boxes still count as required.
    if (kind() == kLegalPerson)
        required << ui->denominazione << ui->comuneFiscale << ui->provFiscale;
    else
        required << ui->cognome << ui->nome << ui->comuneNascita << ui->provNascita << ui->sesso << ui->dataNascita;
    // A natural person refused without a word left the user guessing why
    // "OK" did nothing: both kinds say what every other window says.
    if (QWidget *empty = ui::firstWithoutText(required))
        return refuse(kRequiredMessage, empty);
    return true;
}

bool Tsoggettoform::subjectMissing()
{
    store::Cursor *subject = m_dm->Tabsoggetto;
    // A closed or empty subject cursor shows the hint and stops both qualification commands before
    // Tlsogg_form opens.
    if (subject->isOpen() && !subject->isEmpty())
        return false;
    store::MessageService::instance().information(
        QStringLiteral("Inserire prima i dati generali sul soggetto obbligato tramite il bottone modifica in alto."));
    return true;
}

void Tsoggettoform::nuovaAbilitazione()
{
    if (subjectMissing())
        return;
    // The dialog's result is not used here.
    showTlsogg_form(Tlsogg_form::Open::New, this);
}

void Tsoggettoform::modificaAbilitazione()
{
    if (subjectMissing())
        return;
    // With no qualification yet this starts the first one.
    showTlsogg_form(Tlsogg_form::Open::Current, this);
}

bool Tsoggettoform::elimina()
{
    return removeRecord();
}

bool Tsoggettoform::removeRecord()
{
    store::MessageService &messages = store::MessageService::instance();
    store::Cursor *qualifications = m_dm->TabLsogg;
    // Here elimina acts on the qualification under TabLsogg's cursor, never on the subject row.
    if (!qualifications->isOpen() || qualifications->isEmpty()) {
        messages.information(QStringLiteral("Nulla da eliminare"));
        return false;
    }
    // The confirmation comes before the reference search, so a delete refused for linked
    // technicians is reported only after the user said yes.
    if (!messages.destructiveQuestion(QStringLiteral("Sei sicuro di volere cancellare l'abilitazione selezionata?")))
        return false;
    // Every technician counts, whatever the technicians window shows.
    if (ui::ReferenceCheck::anyRow(qualifications->folder(), QStringLiteral("tecnici"), QStringLiteral("id_sogg"),
                                   qualifications->fieldByName(QStringLiteral("Id_Lsogg"))->value())) {
        messages.warning(QStringLiteral("Eliminazione impossibile. Eliminare prima i tecnici legati a questa abilitazione."));
        return false;
    }
    // The row is deleted only after the confirmation and with no technician matched. Returning
    // true reports the row gone.
    qualifications->deleteRow();
    messages.information(QStringLiteral("Abilitazione eliminata correttamente."));
    return true;
}

void Tsoggettoform::chiudi()
{
    // The window closes with Accepted whatever was done in it.
    closeWindow(QDialog::Accepted);
}
