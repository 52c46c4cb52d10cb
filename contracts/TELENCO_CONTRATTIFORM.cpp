/*
 * List-and-edit window for assistance contracts, working on the data module's contract,
 * contract-line and article cursors. It also has two cursors of its own, for contract types and
 * clients, which feed the lookup boxes and the filter lists. acceptNewRow, aboutToEdit,
 * checkRecord and editEnded hold this window's part of entering a record. A new contract gets its
 * identifier at once, and m_newId remembers it so editEnded can drop the lines of a contract given
 * up. Field changes on the contract cursor drive the end date and the client's park filter. Line
 * storage goes through ContractRecords, after which the line cursor is refreshed.
 */
#include "TELENCO_CONTRATTIFORM.h"
#include "ui_TELENCO_CONTRATTIFORM.h"

#include "ContractDates.h"
#include "ContractRecords.h"
#include "Tprn_contratto.h"
#include "movements/TMOVForm.h"
#include "registries/Openers.h"
#include "registries/OpenersArticoli.h"
#include "registries/TesercizioForm.h"
#include "store/Archive.h"
#include "store/ColumnNames.h"
#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/DataSource.h"
#include "store/Field.h"
#include "store/Filter.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/Utility.h"
#include "ui/FieldLink.h"
#include "ui/ModalWindow.h"

#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>

// Starts null; ui::showModal is handed this pointer for the window it shows.
TELENCO_CONTRATTIFORM *ELENCO_CONTRATTIFORM = nullptr;


int showTELENCO_CONTRATTIFORM(QWidget *parent)
{
    return ui::showModal(ELENCO_CONTRATTIFORM, parent);
}

// Taken from ContractRecords so the window's refusal reads the same as the one addLine throws.
const QString TELENCO_CONTRATTIFORM::kOneLine = contracts::ContractRecords::oneLine();
const QString TELENCO_CONTRATTIFORM::kNoLine1 =
    QStringLiteral("Inserire l\"articolo oggetto del contratto(griglia in basso a sinistra). Per inserire cliccare sul "
                   "bottone in basso sopra la griglia di destra.");
const QString TELENCO_CONTRATTIFORM::kNoLine2 =
    QStringLiteral("Se non compare nulla nella griglia in basso a destra, caricate l\"articolo dal menù "
                   "impostazioni-> articoli e parco macchine");
const QString TELENCO_CONTRATTIFORM::kDots = QStringLiteral(".............................................");

namespace {
store::MessageService &messages()
{
    return store::MessageService::instance();
}

// What an untouched date box displays; filtra compares displayText with it to tell boxes left
// empty from boxes partly typed.
const QString kEmptyDate = QStringLiteral("  /  /    ");

namespace col = store::columns;

// A field counts as missing when it is null or holds only spaces.
bool blank(const store::Field *f)
{
    return f->isNull() || f->asString().trimmed().isEmpty();
}
} // namespace

TELENCO_CONTRATTIFORM::TELENCO_CONTRATTIFORM(QWidget *parent)
    : ui::RegisterWindow(parent), ui(std::make_unique<Ui::TELENCO_CONTRATTIFORM>()), m_dm(store::dm())
{
    ui->setupUi(this);

    // The two lookup cursors get their folder, and are opened, only in openOwnCursors on each
    // show, so they follow the data module's current folder.
    m_types = std::make_unique<store::Cursor>();
    m_types->setTableName(QStringLiteral("tipi_contratti"));
    m_clients = std::make_unique<store::Cursor>();
    m_clients->setTableName(QStringLiteral("esercizio"));
    m_typesSource = new store::DataSource(m_types.get(), this);
    m_clientsSource = new store::DataSource(m_clients.get(), this);

    // The durations go in before the binding so that the box shows the row's.
    ui->durata->setCodedItems(contracts::durations());
    ui->statoPag->setCodedItems(
        {QStringLiteral("PAGATA"), QStringLiteral("NON PAGATA"), QStringLiteral("ACCONTO")});

    store::DataSource *contractsSource = m_dm->dscontratti;
    setRegister(ui->pages, ui->listPage, ui->editPage, contractsSource);
    // Only an entry in progress holds the window; on the list "Chiudi" and
    // the close box both close it.
    setCloseMessages(QStringLiteral("Terminare prima la fase di inserimento dati"), QString());
    setFirstEditor(ui->cliente);
    setEnterOrder({ui->valDal, ui->importo, ui->iva, ui->note, ui->okButton});

    ui->grid->setDataSource(contractsSource);
    ui->grid->addColumn(QStringLiteral("rag_sociale"), QStringLiteral("rag_sociale"), 230);
    ui->grid->addColumn(QStringLiteral("tipo_contratto"), QStringLiteral("tipo_contratto"), 150);
    ui->grid->addColumn(QStringLiteral("VAL_DAL"), QStringLiteral("VAL_DAL"), 85);
    ui->grid->addColumn(QStringLiteral("VAL_AL"), QStringLiteral("VAL_AL"), 85);
    ui->grid->addColumn(QStringLiteral("DURATA"), QStringLiteral("DURATA"), 80);
    ui->grid->addColumn(QStringLiteral("STATO_PAG"), QStringLiteral("pag."), 90);

    ui->lineeGrid->setDataSource(m_dm->dslcontratti);
    ui->lineeGrid->addColumn(QStringLiteral("DESCRIZIONE"), QStringLiteral("DESCRIZIONE"), 170);
    ui->lineeGrid->addColumn(QStringLiteral("MATRICOLA"), QStringLiteral("MATRICOLA"), 100);
    ui->articoliGrid->setDataSource(m_dm->dsart);
    ui->articoliGrid->addColumn(QStringLiteral("ms"), QStringLiteral("ms"), 170);
    ui->articoliGrid->addColumn(QStringLiteral("Matricola"), QStringLiteral("Matricola"), 100);

    // The client box lists Ragione_sociale and stores Id_esercizio. A change of ID_CLIENTE reaches
    // onFieldChanged and refilters the park.
    ui->cliente->setListSource(m_clientsSource, QStringLiteral("Id_esercizio"), QStringLiteral("Ragione_sociale"));
    ui->tipoContratto->setListSource(m_typesSource, QStringLiteral("Id"), QStringLiteral("Nome_contratto"));
    // The client box is yellow while the user is on it.
    ui->cliente->setStyleSheet(QStringLiteral("QComboBox:focus { background: yellow; }"));
    // Text typed in the two filter boxes is turned upper-case with the caret kept in place.
    // setEditText fires editTextChanged again, and the equality test ends that second round.
    for (QComboBox *box : {ui->tipoFiltro, ui->clienteFiltro})
        connect(box, &QComboBox::editTextChanged, box, [box](const QString &text) {
            if (text != text.toUpper()) {
                const int at = box->lineEdit()->cursorPosition();
                box->setEditText(text.toUpper());
                box->lineEdit()->setCursorPosition(at);
            }
        });

    connect(ui->filtraButton, &QPushButton::clicked, this, &TELENCO_CONTRATTIFORM::filtra);
    connect(ui->tuttiButton, &QPushButton::clicked, this, &TELENCO_CONTRATTIFORM::tutti);
    connect(ui->aggiungiRigaButton, &QPushButton::clicked, this, &TELENCO_CONTRATTIFORM::aggiungiRiga);
    connect(ui->eliminaRigaButton, &QPushButton::clicked, this, &TELENCO_CONTRATTIFORM::eliminaRiga);
    connect(ui->stampaContrattoButton, &QPushButton::clicked, this, &TELENCO_CONTRATTIFORM::stampaContratto);
    connect(ui->stampaElencoButton, &QPushButton::clicked, this, &TELENCO_CONTRATTIFORM::stampaElenco);
    connect(ui->fissaInterventoButton, &QPushButton::clicked, this, &TELENCO_CONTRATTIFORM::fissaIntervento);
    connect(ui->durata, &QComboBox::activated, this, &TELENCO_CONTRATTIFORM::onDurationChosen);
    // Every field change on the contract cursor goes to onFieldChanged, which acts only on VAL_DAL
    // and ID_CLIENTE.
    connect(m_dm->Tabcontratti, &store::Cursor::fieldChanged, this, &TELENCO_CONTRATTIFORM::onFieldChanged);

    auto *menu = new QMenu(ui->grid);
    menu->setObjectName(QStringLiteral("gridMenu"));
    QAction *phones = menu->addAction(QStringLiteral("Mostra telefono esercizio selezionato"));
    phones->setObjectName(QStringLiteral("actionTelefono"));
    QAction *client = menu->addAction(QStringLiteral("modifica esercizio"));
    client->setObjectName(QStringLiteral("actionModificaEsercizio"));
    connect(phones, &QAction::triggered, this, &TELENCO_CONTRATTIFORM::mostraTelefono);
    connect(client, &QAction::triggered, this, &TELENCO_CONTRATTIFORM::modificaEsercizio);
    // The requested position is in the grid viewport's coordinates, so it is mapped through
    // viewport() to place the popup.
    connect(ui->grid, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(ui->grid->viewport()->mapToGlobal(at)); });

    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    layout()->setMenuBar(m_menuBar);
    QMenu *settings = m_menuBar->addMenu(QStringLiteral("Impostazioni"));
    settings->setObjectName(QStringLiteral("menuImpostazioni"));
    QAction *types = settings->addAction(QStringLiteral("tipi di contratto"));
    types->setObjectName(QStringLiteral("actionTipiContratto"));
    QAction *clients = settings->addAction(QStringLiteral("Elenco Esercizii"));
    clients->setObjectName(QStringLiteral("actionElencoEsercizii"));
    QAction *articles = settings->addAction(QStringLiteral("Articoli e parco macchine"));
    articles->setObjectName(QStringLiteral("actionArticoli"));
    connect(types, &QAction::triggered, this, [this] {
        showTtipicontrattiForm(this);
        // A type added there is at once in the lookup and in the filter list.
        if (m_types->isOpen())
            m_types->refresh();
        // The type box and the filter lists are reloaded even when the type cursor is closed;
        // fillFilterLists then leaves the type filter list empty.
        ui->tipoContratto->reloadList();
        fillFilterLists();
    });
    connect(clients, &QAction::triggered, this, [this] { showTesercizioForm(this); });
    // The articles window switches the articles' filter off as it closes;
    // the opener puts back the client's park shown here.
    connect(articles, &QAction::triggered, this, [this] { showTarticoliFormKeepingFilter(this); });
}

TELENCO_CONTRATTIFORM::~TELENCO_CONTRATTIFORM() = default;

void TELENCO_CONTRATTIFORM::showEvent(QShowEvent *event)
{
    ui::RegisterWindow::showEvent(event);
    // A spontaneous show, such as restoring the window, keeps pages, filter lists and filter as
    // they were; only a show asked for by the program resets them.
    if (event->spontaneous())
        return;
    openOwnCursors();
    showPage(ui->listPage);
    fillFilterLists();
    // Each opening starts on the whole contract list, whatever filter was left from the last time.
    m_dm->Tabcontratti->setFiltered(false);
    showRecordCount();
}

void TELENCO_CONTRATTIFORM::done(int result)
{
    ui::RegisterWindow::done(result);
    // The base can keep the window open, as it does with an entry in progress; the own cursors
    // close only once the window is really hidden.
    if (!isVisible())
        closeOwnCursors();
}

void TELENCO_CONTRATTIFORM::openOwnCursors()
{
    const QString folder = m_dm->Tabcontratti->folder();
    // Cursors already open are skipped. Both take the contracts' folder, so the lookups read the
    // same archive as the list.
    for (store::Cursor *c : {m_types.get(), m_clients.get()}) {
        if (c->isOpen())
            continue;
        c->setFolder(folder);
        c->open();
    }
    ui->cliente->reloadList();
    ui->tipoContratto->reloadList();
}

void TELENCO_CONTRATTIFORM::closeOwnCursors()
{
    m_types->close();
    m_clients->close();
}

void TELENCO_CONTRATTIFORM::fillFilterLists()
{
    auto fill = [](QComboBox *box, store::Cursor *c, const char *field) {
        // The typed text survives the refill: the index is cleared so no item is chosen, then the
        // text is put back. A closed cursor leaves the list empty.
        const QString typed = box->currentText();
        box->clear();
        if (c->isOpen())
            for (c->first(); !c->eof(); c->next())
                box->addItem(c->fieldByName(QLatin1String(field))->asString());
        box->setCurrentIndex(-1);
        box->setEditText(typed);
    };
    fill(ui->tipoFiltro, m_types.get(), "Nome_contratto");
    fill(ui->clienteFiltro, m_clients.get(), "Ragione_sociale");
}

QString TELENCO_CONTRATTIFORM::recordCountText() const
{
    return QStringLiteral("Nr.° di record:") + QString::number(m_dm->Tabcontratti->recordCount());
}

void TELENCO_CONTRATTIFORM::showRecordCount()
{
    ui->recordCount->setText(recordCountText());
}

// ---- filter ------------------------------------------------------------------

QString TELENCO_CONTRATTIFORM::buildFilter(const QVariant &typeId, const QString &from, const QString &to,
                                           const QVariant &clientId)
{
    QString expression;
    // An invalid typeId or clientId leaves its part out, and with none of the three parts the
    // result is empty. Values go through store::Filter::quote.
    if (typeId.isValid())
        expression = QStringLiteral("([ID_CONTRATTO]=") + store::Filter::quote(typeId.toString()) + QStringLiteral(")");
    // The range filters on val_al, the end date, and needs both bounds; one bound alone is
    // ignored.
    const bool range = !from.isEmpty() && !to.isEmpty();
    if (range) {
        const QString part = QStringLiteral("([val_al]>=") + store::Filter::quote(from)
                             + QStringLiteral(") and([val_al]<=") + store::Filter::quote(to) + QStringLiteral(")");
        expression = expression.isEmpty() ? part : expression + QStringLiteral("and") + part;
    }
    if (clientId.isValid()) {
        const QString part = QStringLiteral("([ID_CLIENTE]=") + store::Filter::quote(clientId.toString()) + QStringLiteral(")");
        expression = expression.isEmpty() ? part : expression + QStringLiteral(" and") + part;
    }
    return expression;
}

void TELENCO_CONTRATTIFORM::filtra()
{
    store::Cursor *contracts = m_dm->Tabcontratti;
    const QString typeName = ui->tipoFiltro->currentText();
    const QString clientName = ui->clienteFiltro->currentText();
    // A date box holds a date only when every digit is typed and they make one.
    auto dateOf = [](const QLineEdit *box) {
        const QString text = box->text();
        return QDate::fromString(text, QStringLiteral("dd/MM/yyyy")).isValid() ? text : QString();
    };
    const QString from = dateOf(ui->dataDa), to = dateOf(ui->dataA);
    // Only when both names are empty and both date boxes untouched is the filter simply switched
    // off. A partly typed date counts as touched but gives no range.
    if (typeName.isEmpty() && clientName.isEmpty() && ui->dataDa->displayText() == kEmptyDate
        && ui->dataA->displayText() == kEmptyDate) {
        contracts->setFiltered(false);
        showRecordCount();
        return;
    }
    // Gives an invalid QVariant for an empty name, a closed cursor or a name not found; a found
    // name leaves the lookup cursor on that row.
    auto idOf = [](store::Cursor *c, const char *nameField, const char *idField, const QString &name) {
        if (name.isEmpty() || !c->isOpen() || !c->locate(QLatin1String(nameField), name))
            return QVariant();
        return c->fieldByName(QLatin1String(idField))->value();
    };
    const QString expression = buildFilter(idOf(m_types.get(), "Nome_contratto", "Id", typeName), from, to,
                                           idOf(m_clients.get(), "Ragione_sociale", "Id_esercizio", clientName));
    // When nothing resolves, for example a client name matching no row with no full dates, the
    // filter already applied stays and only the count is shown again.
    if (!expression.isEmpty()) {
        contracts->setFiltered(false);
        contracts->applyFilter(expression);
    }
    showRecordCount();
}

void TELENCO_CONTRATTIFORM::tutti()
{
    m_dm->Tabcontratti->setFiltered(false);
    showRecordCount();
}

// ---- entry -------------------------------------------------------------------

void TELENCO_CONTRATTIFORM::nuovo()
{
    // The filter goes off before the new record, so the list holds every contract during and after
    // the entry.
    m_dm->Tabcontratti->setFiltered(false);
    newRecord();
}

void TELENCO_CONTRATTIFORM::modifica()
{
    editRecord();
}

bool TELENCO_CONTRATTIFORM::ok()
{
    return confirmRecord();
}

void TELENCO_CONTRATTIFORM::annulla()
{
    cancelRecord();
}

bool TELENCO_CONTRATTIFORM::elimina()
{
    return removeRecord();
}

void TELENCO_CONTRATTIFORM::chiudi()
{
    closeWindow(QDialog::Accepted);
}

bool TELENCO_CONTRATTIFORM::acceptNewRow()
{
    store::Cursor *contracts = m_dm->Tabcontratti;
    // The identifier comes from the stored contracts and is kept in m_newId, which marks the entry
    // as a new contract for editEnded.
    const int id = records().nextContractId();
    contracts->fieldByName(QLatin1String(col::ele_contratti::id))->setAsInteger(id);
    m_newId = id;
    // No client yet: the client's park starts empty.
    m_dm->Tabarticoli->setFiltered(false);
    // showClientArticles replaces this park filter once a client is chosen.
    m_dm->Tabarticoli->applyFilter({{QLatin1String(col::articoli::clientId), store::FilterNode::Eq, -100}});
    return true;
}

void TELENCO_CONTRATTIFORM::aboutToEdit()
{
    // An edited contract is not new: m_newId is cleared so editEnded drops nothing, and the park
    // shows the client already on the row.
    m_newId = QVariant();
    showClientArticles(m_dm->Tabcontratti->fieldByName(QStringLiteral("ID_CLIENTE"))->value());
}

void TELENCO_CONTRATTIFORM::editEnded()
{
    // The line of a new contract is posted as soon as it is added, before
    // the contract: a contract given up takes its line with it, whatever
    // was added or removed in between.
    if (m_newId.isValid()) {
        const int id = m_newId.toInt();
        m_newId = QVariant();
        // Lines go only when the contract was not stored, and the line cursor is refreshed only
        // when something was removed.
        if (records().dropUnstored(id))
            m_dm->Tablcontratti->refresh();
    }
    showRecordCount();
}

contracts::ContractRecords TELENCO_CONTRATTIFORM::records() const
{
    // A new ContractRecords on each call, holding just the contracts' current folder.
    return contracts::ContractRecords(m_dm->Tabcontratti->folder());
}

void TELENCO_CONTRATTIFORM::onFieldChanged(store::Field *field)
{
    // m_computing skips the VAL_AL write that computeEndDate makes itself; changes made while the
    // edit page is not showing are ignored.
    if (!field || m_computing || !isEditPageShowing())
        return;
    const QString name = field->name();
    // Names are compared without regard to case.
    if (name.compare(QLatin1String("VAL_DAL"), Qt::CaseInsensitive) == 0) {
        computeEndDate();
    } else if (name.compare(QLatin1String("ID_CLIENTE"), Qt::CaseInsensitive) == 0) {
        showClientArticles(field->value());
    }
}

void TELENCO_CONTRATTIFORM::onDurationChosen()
{
    store::Cursor *contracts = m_dm->Tabcontratti;
    if (!contracts->isEditing())
        return;
    // The editors are committed first so that VAL_DAL and DURATA hold what the boxes show. Without
    // a start date the user is sent to the start box.
    ui::commitEditors(this);
    if (blank(contracts->fieldByName(QStringLiteral("VAL_DAL")))) {
        messages().information(QStringLiteral("Inserire prima la data di inizio"));
        ui->valDal->setFocus();
        return;
    }
    computeEndDate();
}

void TELENCO_CONTRATTIFORM::computeEndDate()
{
    store::Cursor *contracts = m_dm->Tabcontratti;
    if (!contracts->isEditing())
        return;
    const store::Field *start = contracts->fieldByName(QStringLiteral("VAL_DAL"));
    const QString duration = contracts->fieldByName(QStringLiteral("DURATA"))->asString();
    // Without a start or a duration nothing happens. A duration outside the list gives an invalid
    // date, and VAL_AL keeps its value.
    if (start->isNull() || duration.isEmpty())
        return;
    // For example, a start on 31 January with 1 MESE ends on the last day of February.
    const QDate end = contracts::endDate(start->asDate(), duration);
    if (!end.isValid())
        return;
    m_computing = true;
    contracts->fieldByName(QStringLiteral("VAL_AL"))->setValue(end);
    m_computing = false;
}

void TELENCO_CONTRATTIFORM::showClientArticles(const QVariant &clientId)
{
    // A null or empty client leaves the park filter as it was.
    if (clientId.isNull() || clientId.toString().isEmpty())
        return;
    try {
        store::Cursor *art = m_dm->Tabarticoli;
        art->setFiltered(false);
        art->applyFilter({{QLatin1String(col::articoli::clientId), store::FilterNode::Eq, clientId}});
    } catch (const store::StoreError &) {
        messages().warning(QStringLiteral("Errore sulla ditta"));
    }
}

bool TELENCO_CONTRATTIFORM::contractHasLine()
{
    store::Cursor *lines = m_dm->Tablcontratti;
    // Reads the data module's line cursor, not the store, so it reflects what the line grid shows;
    // a closed cursor counts as no line.
    return lines->isOpen() && !lines->isEmpty();
}

void TELENCO_CONTRATTIFORM::aggiungiRiga()
{
    store::Cursor *art = m_dm->Tabarticoli;
    // Nothing happens when the park is closed or empty, so there is always a current article to
    // add.
    if (!art->isOpen() || art->isEmpty())
        return;
    // The one-line rule is checked here with a message, before addLine's own check.
    if (contractHasLine()) {
        messages().information(kOneLine);
        return;
    }
    const int contractId = m_dm->Tabcontratti->fieldByName(QLatin1String(col::ele_contratti::id))->asInteger();
    const int articleId = art->fieldByName(QLatin1String(col::articoli::id))->asInteger();
    const int lineId = records().addLine(contractId, articleId);
    store::Cursor *lines = m_dm->Tablcontratti;
    // Refreshed so that the stored line appears, then located so that it is the current row.
    lines->refresh();
    lines->locate(QLatin1String(col::linee_contratti::id), lineId);
}

void TELENCO_CONTRATTIFORM::eliminaRiga()
{
    if (!contractHasLine())
        return;
    // After the user confirms, the line removed is the current row of the line cursor.
    if (!messages().destructiveQuestion(QStringLiteral("Eliminare la riga selezionata?")))
        return;
    store::Cursor *lines = m_dm->Tablcontratti;
    records().removeLine(lines->fieldByName(QLatin1String(col::linee_contratti::id))->asInteger());
    lines->refresh();
    messages().information(QStringLiteral("Eliminata."));
}

bool TELENCO_CONTRATTIFORM::checkRecord()
{
    store::Cursor *contracts = m_dm->Tabcontratti;
    // Checks run in this order and stop at the first failure, with refuse pointing the user to the
    // box concerned; the line check comes last.
    if (ui->cliente->currentText().isEmpty())
        return refuse(QStringLiteral("Inserire correttamente l'esercizio."), ui->cliente);
    if (ui->tipoContratto->currentText().isEmpty())
        return refuse(QStringLiteral("Inserire correttamente il tipo di contratto."), ui->tipoContratto);
    if (blank(contracts->fieldByName(QStringLiteral("VAL_DAL"))))
        return refuse(QStringLiteral("Inserire correttamente la data di inizio validità del contratto."), ui->valDal);
    if (blank(contracts->fieldByName(QStringLiteral("DURATA"))))
        return refuse(QStringLiteral("Inserire correttamente la durata del contratto."), ui->durata);
    // A contract without its line is refused, and both messages are shown one after the other.
    if (!contractHasLine()) {
        messages().information(kNoLine1);
        messages().information(kNoLine2);
        return false;
    }
    return true;
}

bool TELENCO_CONTRATTIFORM::removeRecord()
{
    store::Cursor *contracts = m_dm->Tabcontratti;
    // There is nothing to remove on a closed or empty list.
    if (!contracts->isOpen() || contracts->isEmpty())
        return false;
    if (!messages().destructiveQuestion(QStringLiteral("Eliminare?")))
        return false;
    store::Cursor *lines = m_dm->Tablcontratti;
    try {
        records().remove(contracts->fieldByName(QLatin1String(col::ele_contratti::id))->asInteger());
    } catch (const store::StoreError &e) {
        // On a store error the message is shown and both cursors are refreshed, so the grids show
        // what the store kept.
        messages().error(e.message());
        for (store::Cursor *c : {contracts, lines})
            c->refresh();
        return false;
    }
    // Both cursors are refreshed so the removed contract and its line leave the grids, then the
    // count is updated.
    for (store::Cursor *c : {contracts, lines})
        c->refresh();
    messages().information(QStringLiteral("Eliminato."));
    showRecordCount();
    return true;
}

// ---- the rest of the list page ------------------------------------------------

void TELENCO_CONTRATTIFORM::stampaContratto()
{
    store::Cursor *contracts = m_dm->Tabcontratti;
    // The contract chosen in the list; with none, an empty form.
    const int id = contracts->isOpen() && !contracts->isEmpty()
        ? contracts->fieldByName(QLatin1String(col::ele_contratti::id))->asInteger()
        : 0;
    Tprn_contratto report(contracts->folder(), id);
    report.preview(this);
}

void TELENCO_CONTRATTIFORM::stampaElenco()
{
    Tprn_elecontratti report(*m_dm);
    report.preview(this);
}

void TELENCO_CONTRATTIFORM::fissaIntervento()
{
    store::Cursor *contracts = m_dm->Tabcontratti;
    if (!contracts->isOpen() || contracts->isEmpty())
        return;
    // The intervention is for the contract's client and the meter of the
    // line that shows.
    store::Cursor *line = m_dm->Tablcontratti;
    // 0 is passed when the line cursor is closed or empty.
    const int lineId = line->isOpen() && !line->isEmpty() ? line->fieldByName(QStringLiteral("ID"))->asInteger() : 0;
    showTMOVForm(this, {TMOVForm::Mode::ContractIntervention,
                        contracts->fieldByName(QStringLiteral("ID"))->asInteger(), lineId});
}

void TELENCO_CONTRATTIFORM::mostraTelefono()
{
    // The dots go first, so any failed lookup shows them rather than the previous client's
    // numbers.
    ui->telefono->setText(kDots);
    store::Cursor *contracts = m_dm->Tabcontratti;
    if (!contracts->isOpen() || contracts->isEmpty() || !m_clients->isOpen())
        return;
    // locate moves m_clients to the contract's client, and the fields below read that row.
    if (!m_clients->locate(QStringLiteral("Id_esercizio"), contracts->fieldByName(QStringLiteral("ID_CLIENTE"))->value()))
        return;
    auto f = [this](const char *name) { return m_clients->fieldByName(QLatin1String(name))->asString(); };
    ui->telefono->setText(f("Ragione_sociale") + QStringLiteral(": t1:") + f("Tel1") + QStringLiteral(" t2:") + f("Tel2")
                          + QStringLiteral(" c1:") + f("Cell1") + QStringLiteral(" c2:") + f("Cell2")
                          + QStringLiteral("  f1:") + f("Fax1") + QStringLiteral("  f2:") + f("Fax2"));
}

void TELENCO_CONTRATTIFORM::modificaEsercizio()
{
    // To edit the contract's client, and close after the edit.
    store::Cursor *contracts = m_dm->Tabcontratti;
    const QVariant client = contracts->isOpen() && !contracts->isEmpty()
        ? contracts->fieldByName(QStringLiteral("ID_CLIENTE"))->value()
        : QVariant();
    showTesercizioForm(this, TesercizioForm::Opening{true, client});
    // The contracts are refreshed afterwards so the list reads the client as edited.
    m_dm->Tabcontratti->refresh();
}
