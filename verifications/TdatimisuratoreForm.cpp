/*
 * A dialog over one meter article. The constructor opens a MeterLife on the articles table's
 * folder, fills the combos, wires each button to one handler and draws the meter, its events and
 * its terminals. Each handler reads the widgets, calls one MeterLife operation and on success
 * redraws only what changed; a StoreError becomes a warning. showTdatimisuratoreForm checks that
 * the article is a meter before opening the window modally.
 */
#include "verifications/TdatimisuratoreForm.h"
#include "ui_TdatimisuratoreForm.h"

#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "verifications/DueDate.h"
#include "verifications/DueList.h"
#include "verifications/MeterLife.h"

#include <QHeaderView>

using verifications::MeterLife;

// Points at the open window only while showTdatimisuratoreForm runs it; null at all other times.
TdatimisuratoreForm *datimisuratoreForm = nullptr;

namespace {

// Makes the grid read-only with single whole-row selection, which is what chosenId relies on.
void fitGrid(QTableWidget *grid, const QStringList &titles)
{
    grid->setColumnCount(int(titles.size()));
    grid->setHorizontalHeaderLabels(titles);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setStretchLastSection(true);
}

// Column 0 also carries the row's id under Qt::UserRole, for chosenId to read back.
void put(QTableWidget *grid, int row, int column, const QString &text, int id = 0)
{
    auto *item = new QTableWidgetItem(text);
    if (column == 0)
        item->setData(Qt::UserRole, id);
    grid->setItem(row, column, item);
}

// Returns the stored id of the current row, or 0 when there is no current row, no first-column
// item, or nothing selected. The check on selection is needed because currentRow can stay set
// after the selection is cleared.
int chosenId(QTableWidget *grid)
{
    const int row = grid->currentRow();
    if (row < 0 || !grid->item(row, 0) || grid->selectionModel()->selectedRows().isEmpty())
        return 0;
    return grid->item(row, 0)->data(Qt::UserRole).toInt();
}

} // namespace

TdatimisuratoreForm::TdatimisuratoreForm(int articleId, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TdatimisuratoreForm>())
    , m_articleId(articleId)
{
    ui->setupUi(this);
    m_life = std::make_unique<MeterLife>(store::dm()->Tabarticoli->folder());

    // The item data is the kind code. The empty code of the first entry means no kind, and
    // showMeter falls back to that entry for any code not listed.
    ui->tipoCombo->addItem(QStringLiteral("(non indicato: misuratore fiscale)"), QString());
    ui->tipoCombo->addItem(QStringLiteral("Misuratore fiscale"), QStringLiteral("MF"));
    ui->tipoCombo->addItem(QStringLiteral("Registratore telematico"), QStringLiteral("RT"));
    // The event choices are the states followed by the early triggers, the same two lists that
    // addEvent accepts.
    ui->eventoCombo->addItems(MeterLife::states());
    ui->eventoCombo->addItems(MeterLife::earlyTriggers());
    // Index 0 is an empty reason code.
    ui->codiceCombo->addItem(QString());
    ui->codiceCombo->addItems(MeterLife::outOfServiceCodes());
    ui->dataEventoEdit->setDate(QDate::currentDate());
    ui->oraEventoEdit->setTime(QTime::currentTime());
    ui->posDataEdit->setDate(QDate::currentDate());
    fitGrid(ui->eventiGrid, {QStringLiteral("Data"), QStringLiteral("Ora"), QStringLiteral("Evento"),
                             QStringLiteral("Codice"), QStringLiteral("Tecnico"), QStringLiteral("Intervento"),
                             QStringLiteral("Nota")});
    fitGrid(ui->posGrid, {QStringLiteral("Matricola"), QStringLiteral("Descrizione"), QStringLiteral("Collegato il")});

    // The leading entries with id 0 mean no technician and no movement, and are sent as 0.
    ui->tecnicoEventoCombo->addItem(QString(), 0);
    ui->movimentoCombo->addItem(QString(), 0);
    for (const auto &t : m_life->technicians())
        ui->tecnicoEventoCombo->addItem(t.second, t.first);
    for (const auto &m : m_life->ownerMovements(articleId))
        ui->movimentoCombo->addItem(m.second, m.first);

    connect(ui->salvaButton, &QPushButton::clicked, this, &TdatimisuratoreForm::salva);
    connect(ui->aggiungiEventoButton, &QPushButton::clicked, this, &TdatimisuratoreForm::aggiungiEvento);
    connect(ui->eliminaEventoButton, &QPushButton::clicked, this, &TdatimisuratoreForm::eliminaEvento);
    connect(ui->collegaPosButton, &QPushButton::clicked, this, &TdatimisuratoreForm::collegaPos);
    connect(ui->scollegaPosButton, &QPushButton::clicked, this, &TdatimisuratoreForm::scollegaPos);
    connect(ui->chiudiButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->eventoCombo, &QComboBox::currentTextChanged, this, &TdatimisuratoreForm::eventChosen);

    showMeter();
    showEvents();
    showPos();
    // Sets the code combo for the event shown first, since the signal only fires on later changes.
    eventChosen();
}

TdatimisuratoreForm::~TdatimisuratoreForm() = default;

void TdatimisuratoreForm::showMeter()
{
    const verifications::MeterData d = m_life->meter(m_articleId);
    ui->misuratoreLabel->setText(QStringLiteral("%1 %2, matricola %3 - %4")
                                     .arg(d.brand, d.model, d.serial,
                                          d.client.isEmpty() ? QStringLiteral("in magazzino") : d.client));
    ui->approvazioneLabel->setText(
        d.approval.isEmpty() ? QStringLiteral("Approvazione del modello: non indicata")
                             : QStringLiteral("Approvazione del modello: n. %1 del %2")
                                   .arg(d.approval, verifications::italianDate(d.approvalDate)));
    // findData gives -1 for an unlisted code; max turns that into the empty first entry.
    ui->tipoCombo->setCurrentIndex(std::max(0, ui->tipoCombo->findData(d.kindCode)));
    ui->attivazioneEdit->setText(verifications::italianDate(d.activation));
    ui->origineEdit->setText(d.originSerial);
    // Enabling follows the saved kind, not the combo. Choosing Registratore telematico opens the
    // terminals only after salva has saved and redrawn.
    const bool isRegister = d.kindCode == QLatin1String("RT");
    ui->posGroup->setEnabled(isRegister);
    // A meter that is not a register keeps the former serial editable if it already has one, so it
    // can still be corrected or cleared.
    ui->origineEdit->setEnabled(isRegister || !d.originSerial.isEmpty());
}

void TdatimisuratoreForm::showEvents()
{
    const QList<verifications::MeterEvent> events = m_life->events(m_articleId);
    // Setting the row count drops rows from an earlier draw; every remaining cell is replaced.
    ui->eventiGrid->setRowCount(int(events.size()));
    for (int i = 0; i < events.size(); ++i) {
        const verifications::MeterEvent &e = events.at(i);
        put(ui->eventiGrid, i, 0, verifications::italianDate(e.date), e.id);
        put(ui->eventiGrid, i, 1, e.time.isValid() ? e.time.toString(QStringLiteral("HH:mm")) : QString());
        put(ui->eventiGrid, i, 2, e.event);
        put(ui->eventiGrid, i, 3, e.code);
        put(ui->eventiGrid, i, 4, e.technician);
        put(ui->eventiGrid, i, 5, e.movementId > 0 ? QString::number(e.movementId) : QString());
        put(ui->eventiGrid, i, 6, e.note);
    }
}

void TdatimisuratoreForm::showPos()
{
    const QList<verifications::PosLink> links = m_life->posLinks(m_articleId);
    ui->posGrid->setRowCount(int(links.size()));
    for (int i = 0; i < links.size(); ++i) {
        put(ui->posGrid, i, 0, links.at(i).serial, links.at(i).id);
        put(ui->posGrid, i, 1, links.at(i).description);
        put(ui->posGrid, i, 2, verifications::italianDate(links.at(i).linked));
    }
}

void TdatimisuratoreForm::eventChosen()
{
    // Only FUORI SERVIZIO takes a reason code. For any other event the combo is disabled and reset
    // to the empty entry, so aggiungiEvento sends an empty code.
    const bool outOfService = ui->eventoCombo->currentText() == QLatin1String("FUORI SERVIZIO");
    ui->codiceCombo->setEnabled(outOfService);
    if (!outOfService)
        ui->codiceCombo->setCurrentIndex(0);
}

void TdatimisuratoreForm::salva()
{
    // An empty field passes an invalid date to setMeterData. Text that does not parse as
    // dd/MM/yyyy, such as 31/02/2026, stops here with nothing saved.
    const QString typed = ui->attivazioneEdit->text().trimmed();
    const QDate activation = QDate::fromString(typed, QStringLiteral("dd/MM/yyyy"));
    if (!typed.isEmpty() && !activation.isValid()) {
        store::MessageService::instance().warning(
            QStringLiteral("La data di attivazione \"%1\" non è una data (gg/mm/aaaa).").arg(typed));
        return;
    }
    try {
        m_life->setMeterData(m_articleId, ui->tipoCombo->currentData().toString(), activation, ui->origineEdit->text());
        // Redraws from the saved data, which also updates which groups are enabled for the new
        // kind.
        showMeter();
        store::MessageService::instance().information(QStringLiteral("Dati del misuratore salvati."));
    } catch (const store::StoreError &e) {
        store::MessageService::instance().warning(e.message());
    }
}

void TdatimisuratoreForm::aggiungiEvento()
{
    verifications::MeterEvent e;
    // Every field is sent as shown, and MeterLife decides what to refuse.
    e.event = ui->eventoCombo->currentText();
    e.code = ui->codiceCombo->currentText();
    e.date = ui->dataEventoEdit->date();
    e.time = ui->oraEventoEdit->time();
    e.technicianId = ui->tecnicoEventoCombo->currentData().toInt();
    e.note = ui->notaEdit->text();
    e.movementId = ui->movimentoCombo->currentData().toInt();
    try {
        m_life->addEvent(m_articleId, e);
        // Only the note is cleared on success; after a refusal every field stays as typed for
        // another try.
        ui->notaEdit->clear();
        showEvents();
    } catch (const store::StoreError &error) {
        store::MessageService::instance().warning(error.message());
    }
}

void TdatimisuratoreForm::eliminaEvento()
{
    const int id = chosenId(ui->eventiGrid);
    if (id == 0) {
        store::MessageService::instance().warning(QStringLiteral("Scegliere l'evento da eliminare."));
        return;
    }
    // Deleting an event asks for confirmation; unlinking a terminal below does not.
    if (!store::MessageService::instance().question(QStringLiteral("Eliminare l'evento scelto?")))
        return;
    try {
        m_life->removeEvent(id);
        showEvents();
    } catch (const store::StoreError &error) {
        store::MessageService::instance().warning(error.message());
    }
}

void TdatimisuratoreForm::collegaPos()
{
    verifications::PosLink link;
    link.serial = ui->posMatricolaEdit->text();
    link.description = ui->posDescrizioneEdit->text();
    link.linked = ui->posDataEdit->date();
    try {
        m_life->linkPos(m_articleId, link);
        // Serial and description are cleared after linking, while the date is kept for the next
        // terminal.
        ui->posMatricolaEdit->clear();
        ui->posDescrizioneEdit->clear();
        showPos();
    } catch (const store::StoreError &error) {
        store::MessageService::instance().warning(error.message());
    }
}

void TdatimisuratoreForm::scollegaPos()
{
    const int id = chosenId(ui->posGrid);
    if (id == 0) {
        store::MessageService::instance().warning(QStringLiteral("Scegliere il POS da scollegare."));
        return;
    }
    try {
        m_life->unlinkPos(id);
        showPos();
    } catch (const store::StoreError &error) {
        store::MessageService::instance().warning(error.message());
    }
}

int showTdatimisuratoreForm(QWidget *parent, int articleId)
{
    try {
        // A short-lived MeterLife checks the article before any window exists. A missing serial
        // ends here with a warning and 0, whether meter() throws or returns an empty serial.
        const verifications::MeterData d = MeterLife(store::dm()->Tabarticoli->folder()).meter(articleId);
        if (d.serial.isEmpty()) {
            store::MessageService::instance().warning(
                QStringLiteral("L'articolo scelto non ha una matricola: non è un misuratore."));
            return 0;
        }
    } catch (const store::StoreError &e) {
        store::MessageService::instance().warning(e.message());
        return 0;
    }
    // As the modal-window routine does: the reference designates the window
    // only while it runs, whatever happens.
    struct Reference
    {
        // Declared before the window, so it is destroyed after it and clears the pointer on a
        // normal return as well as on an exception from exec.
        ~Reference() { datimisuratoreForm = nullptr; }
    } clear;
    TdatimisuratoreForm window(articleId, parent);
    datimisuratoreForm = &window;
    return window.exec();
}
