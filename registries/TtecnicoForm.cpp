/*
 * Runs the technicians register. The grid colours its rows through rowBackground and
 * rowForeground. On the edit page the seal panel shows only for qualified technicians, those with
 * Vf_sn true. A new row first goes through Ttipo_tecnicoForm, and cancelling that dialog makes
 * acceptNewRow return false. The tax code box is locked each time the edit page opens and is
 * unlocked only through sblocca. checkRecord requires a different set of boxes for each kind, and
 * removeRecord passes deleteRecord two reference checks, on misurazioni and MOV.
 */
#include "TtecnicoForm.h"
#include "ui_TtecnicoForm.h"

#include "Ttipo_tecnicoForm.h"
#include "store/DataModule.h"
#include "store/Field.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/BoxLock.h"
#include "ui/CodeLists.h"
#include "ui/ModalWindow.h"
#include "ui/RequiredBoxes.h"

#include <QShowEvent>

TtecnicoForm *TtecnicoFormRef = nullptr;

int showTtecnicoForm(QWidget *parent)
{
    return ui::showModal(TtecnicoFormRef, parent);
}

const QColor TtecnicoForm::kEndedBackground(128, 128, 128);

namespace {
// The day number 0 of the old archives: a date box cleared there stored it.
const QDate kZeroDate(1899, 12, 30);
} // namespace

QColor TtecnicoForm::rowBackground(const QVariant &dataFine, const QDate &today)
{
    // A missing or NULL Data_fine means the collaboration is still open, so the grid keeps its
    // default colour.
    if (!dataFine.isValid() || dataFine.isNull())
        return {};
    const QDate end = dataFine.toDate();
    // Ending today still counts: the technician works until the day is over.
    if (!end.isValid() || end == kZeroDate || today <= end)
        return {};
    return kEndedBackground;
}

QColor TtecnicoForm::rowForeground(const QVariant &vfSn)
{
    // A NULL, missing or false Vf_sn keeps the default text colour; only true gives blue.
    return vfSn.isValid() && !vfSn.isNull() && vfSn.toBool() ? QColor(Qt::blue) : QColor();
}

TtecnicoForm::TtecnicoForm(QWidget *parent)
    : ui::RegisterWindow(parent), ui(std::make_unique<Ui::TtecnicoForm>()), m_dm(store::dm())
{
    ui->setupUi(this);
    ui->sesso->setCodedItems(ui::CodeLists::sex());
    ui->responsabile->setCodedItems({QStringLiteral("0=NO"), QStringLiteral("1=SI")});
    ui->titoloStudio->setCodedItems({QStringLiteral("0=Nessun Titolo;"), QStringLiteral("1=Licenza Elementare;"),
                                     QStringLiteral("2=Licenza Media Inferiore;"),
                                     QStringLiteral("3=Licenza Media Superiore;"), QStringLiteral("4=Laurea;")});
    // The seals a qualified technician may work under: those of the
    // obligated subject's qualifications.
    ui->alSigillo->setListSource(m_dm->dslsogg, QStringLiteral("Id_Lsogg"), QStringLiteral("Id_al_sigillo"));

    store::DataSource *technicians = m_dm->dstecnico;
    setRegister(ui->pages, ui->listPage, ui->editPage, technicians);

    ui->grid->setDataSource(technicians);
    ui->grid->addColumn(QStringLiteral("Cogn_nome"), QStringLiteral("Cognome e nome"), 190);
    ui->grid->addColumn(QStringLiteral("Cf"), QStringLiteral("Codice Fiscale"), 155);
    ui->grid->addColumn(QStringLiteral("al_sigillo"), QStringLiteral("Id alfanumerico del sigillo"), 170);
    ui->grid->addColumn(QStringLiteral("Id_nu_sigillo"), QStringLiteral("Id numerico del sigillo"), 145);
    ui->grid->addColumn(QStringLiteral("Sesso"), QString(), 45);
    // Wide enough for the titles and the words of the coded columns.
    ui->grid->addColumn(QStringLiteral("Data_nascita"), QString(), 105);
    ui->grid->addColumn(QStringLiteral("Comune_nascita"), QString(), 140);
    ui->grid->addColumn(QStringLiteral("Prov_nascita"), QString(), 135);
    ui->grid->addColumn(QStringLiteral("Responsabile"), QString(), 95);
    ui->grid->addColumn(QStringLiteral("Titolo_studio"), QString(), 175);
    ui->grid->addColumn(QStringLiteral("Data_inizio"), QString(), 85);
    ui->grid->addColumn(QStringLiteral("Data_fine"), QString(), 85);
    ui->grid->setRowBackground(
        [](const ui::GridRow &row) { return rowBackground(row.value(QStringLiteral("Data_fine")), QDate::currentDate()); });
    ui->grid->setRowForeground([](const ui::GridRow &row) { return rowForeground(row.value(QStringLiteral("Vf_sn"))); });

    setFirstEditor(ui->cognome);
    // cf heads the Enter order but opens locked, so editing starts at cognome.
    setEnterOrder({ui->cf, ui->cognome, ui->nome, ui->comuneNascita, ui->provNascita, ui->dataNascita, ui->okButton});
    connect(ui->sbloccaButton, &QPushButton::clicked, this, &TtecnicoForm::sblocca);
    connect(ui->cambiaTipoButton, &QPushButton::clicked, this, &TtecnicoForm::cambiaTipoTecnico);
}

TtecnicoForm::~TtecnicoForm() = default;

void TtecnicoForm::showEvent(QShowEvent *event)
{
    ui::RegisterWindow::showEvent(event);
    if (event->spontaneous())
        return;
    showPage(ui->listPage);
}

void TtecnicoForm::nuovo()
{
    newRecord();
}

void TtecnicoForm::modifica()
{
    editRecord();
}

bool TtecnicoForm::ok()
{
    return confirmRecord();
}

void TtecnicoForm::annulla()
{
    cancelRecord();
}

bool TtecnicoForm::elimina()
{
    return removeRecord();
}

void TtecnicoForm::chiudi()
{
    closeWindow(QDialog::Accepted);
}

bool TtecnicoForm::acceptNewRow()
{
    // The kind dialog sets Vf_sn in the new row. Only when it is accepted does the panel follow
    // that value and the insert go on.
    if (showTtipo_tecnicoForm(this) != QDialog::Accepted)
        return false;
    refreshQualifiedPanel();
    return true;
}

void TtecnicoForm::aboutToOpenEditPage()
{
    // cf is locked again each time the edit page opens, so an unlock by sblocca lasts only for
    // that visit.
    lockTaxCode();
}

void TtecnicoForm::aboutToEdit()
{
    refreshQualifiedPanel();
}

void TtecnicoForm::lockTaxCode()
{
    // The code is what the rule computed from name, birth and sex; typing
    // over it is a deliberate step ("Sblocca").
    ui::setBoxLocked(ui->cf, true);
}

void TtecnicoForm::sblocca()
{
    ui::setBoxLocked(ui->cf, false);
}

bool TtecnicoForm::isQualified() const
{
    const store::Field *qualified = m_dm->Tabtecnico->fieldByName(QStringLiteral("Vf_sn"));
    // A NULL Vf_sn counts as not qualified.
    return !qualified->isNull() && qualified->asBoolean();
}

bool TtecnicoForm::isQualifiedPanelShown() const
{
    // This uses isHidden rather than isVisible, so the answer holds even while the window itself
    // is not shown.
    return !ui->qualifiedPanel->isHidden();
}

void TtecnicoForm::refreshQualifiedPanel()
{
    ui->qualifiedPanel->setVisible(isQualified());
}

void TtecnicoForm::cambiaTipoTecnico()
{
    store::Cursor *technicians = m_dm->Tabtecnico;
    if (!technicians->isEditing())
        return;
    // The seal data stay stored when the kind changes: a technician turned
    // back into a qualified one finds them again.
    technicians->fieldByName(QStringLiteral("Vf_sn"))->setAsBoolean(!isQualified());
    refreshQualifiedPanel();
}

bool TtecnicoForm::checkRecord()
{
    const QString &message = kRequiredMessage;
    QList<QWidget *> texts{ui->cognome, ui->nome, ui->comuneNascita, ui->provNascita, ui->cf};
    if (isQualified()) {
        // A qualified technician also needs seal, seal number, responsible flag, study title and
        // sex. Every technician needs the five text boxes; the other kind adds only sex and checks
        // no date.
        texts << ui->alSigillo << ui->idNuSigillo << ui->responsabile << ui->titoloStudio << ui->sesso;
        if (QWidget *empty = ui::firstWithoutText(texts))
            return refuse(message, empty);
        // Dates are checked only after every text box is filled, the start date before the birth
        // date.
        for (ui::DbEdit *date : {static_cast<ui::DbEdit *>(ui->dataInizio), static_cast<ui::DbEdit *>(ui->dataNascita)})
            if (!ui::showsDate(date))
                return refuse(message, date);
        return true;
    }
    texts << ui->sesso;
    if (QWidget *empty = ui::firstWithoutText(texts))
        return refuse(message, empty);
    return true;
}

bool TtecnicoForm::removeRecord()
{
    store::Cursor *technicians = m_dm->Tabtecnico;
    const QString folder = technicians->folder();
    // With no row the id is an invalid QVariant, and it is passed to both checks as it is.
    const QVariant id = technicians->isOpen() && !technicians->isEmpty()
        ? technicians->fieldByName(QStringLiteral("Id_tecnico"))->value()
        : QVariant();
    // Queries of their own over the whole tables: a filter the movement
    // window left on the shared cursors must not hide a reference.
    return deleteRecord(
        {QStringLiteral("Nulla da eliminare"), QStringLiteral("Sei sicuro di volere cancellare il tecnico selezionato?"),
         QStringLiteral("Tecnico eliminato correttamente.")},
        {ui::ReferenceCheck::rowsIn(
             folder, QStringLiteral("misurazioni"), QStringLiteral("id_tecnico"), id,
             QStringLiteral("Eliminazione impossibile. Eliminare prima le verificazioni fatte da questo tecnico.")),
         ui::ReferenceCheck::rowsIn(
             folder, QStringLiteral("MOV"), QStringLiteral("id_tecnico"), id,
             QStringLiteral("Eliminazione impossibile. Eliminare prima i movimenti fatti da questo tecnico."))});
}
