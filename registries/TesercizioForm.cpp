/*
 * The client register is a window with three pages. On the list page, a grid and a GridSearch
 * browse the shared client cursor. The edit page is bound to the same source, and the history page
 * is fed by queries built for one client. The base register window drives insert, edit, confirm
 * and delete, and this class hooks in through checkRecord, removeRecord and the edit start and end
 * callbacks. Those callbacks keep the partita IVA and codice fiscale the row had, so the identity
 * check can compare them with what is typed. The history queries exist only while their page
 * shows: openHistory builds them, and closeHistory detaches and frees them.
 */
#include "TesercizioForm.h"
#include "ui_TesercizioForm.h"

#include "ClientChecks.h"
#include "Openers.h"

#include "store/ColumnNames.h"
#include "store/RegisterReads.h"
#include "store/DataModule.h"
#include "store/Filter.h"
#include "store/Log.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/Utility.h"
#include "store/codfis.h"
#include "ui/GridSearch.h"
#include "ui/ModalWindow.h"

#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <functional>
#include <QShowEvent>

TesercizioForm *TesercizioFormRef = nullptr;

namespace col = store::columns;

int showTesercizioForm(QWidget *parent)
{
    // The one-argument opener passes an empty Opening: the list page shows, no client is opened
    // for editing, and the window stays open after an edit.
    return showTesercizioForm(parent, {});
}

int showTesercizioForm(QWidget *parent, const TesercizioForm::Opening &opening)
{
    return ui::showModal(TesercizioFormRef, parent, opening);
}

TesercizioForm::TesercizioForm(QWidget *parent)
    : TesercizioForm(parent, Opening())
{
}

TesercizioForm::TesercizioForm(QWidget *parent, Opening opening)
    : ui::RegisterWindow(parent), ui(std::make_unique<Ui::TesercizioForm>()), m_dm(store::dm()),
      m_opening(std::move(opening))
{
    ui->setupUi(this);
    store::DataSource *clients = m_dm->dsesercizio;
    setRegister(ui->pages, ui->listPage, ui->editPage, clients);

    // List page.
    ui->grid->setDataSource(clients);
    ui->grid->addColumn(QStringLiteral("Ragione_sociale"), QStringLiteral("Ragione Sociale"), 240);
    ui->grid->addColumn(QStringLiteral("Piva"), QStringLiteral("P.iva"), 95);
    ui->grid->addColumn(QStringLiteral("Indirizzo"), QString(), 190);
    ui->grid->addColumn(QStringLiteral("Comune"), QString(), 150);
    ui->grid->addColumn(QStringLiteral("Provincia"), QString(), 65);
    ui->grid->addColumn(QStringLiteral("Cap"), QString(), 50);

    m_search = new ui::GridSearch(ui->grid, ui->searchField, ui->searchText, ui->findButton, this);
    m_search->addSearchField(QStringLiteral("Ragione_Sociale"), QStringLiteral("Ragione_sociale"));
    m_search->addSearchField(QStringLiteral("PIVA"), QStringLiteral("Piva"));
    // Each sort column names a grid column, the cursor index it switches to and, where given, the
    // search item chosen with it, which matches a name passed to addSearchField; Comune and
    // Provincia sort without one.
    m_search->addSortColumn(QStringLiteral("Ragione_sociale"), QStringLiteral("rs_index"), QStringLiteral("Ragione_Sociale"));
    m_search->addSortColumn(QStringLiteral("Piva"), QStringLiteral("piva_index"), QStringLiteral("PIVA"));
    m_search->addSortColumn(QStringLiteral("Comune"), QStringLiteral("comune_index"));
    m_search->addSortColumn(QStringLiteral("Provincia"), QStringLiteral("prov_index"));

    connect(ui->schedaButton, &QPushButton::clicked, this, &TesercizioForm::scheda);

    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    QMenu *settings = m_menuBar->addMenu(QStringLiteral("Impostazioni"));
    settings->setObjectName(QStringLiteral("menuImpostazioni"));
    m_municipalities = settings->addAction(QStringLiteral("Elenco Comuni"));
    m_municipalities->setObjectName(QStringLiteral("actionElencoComuni"));
    // A client's municipality must be in the list for its province and CAP;
    // a missing one can be added without leaving the client.
    connect(m_municipalities, &QAction::triggered, this, [this] { showTcomuniForm(this); });
    // The menu bar is built in code and handed to the dialog's layout, which places it above the
    // pages.
    layout()->setMenuBar(m_menuBar);

    // Edit page (its boxes are bound by the register; Provincia and Cap are
    // derived from the municipality).
    setFirstEditor(ui->ragioneSociale);
    setEnterOrder({ui->ragioneSociale, ui->piva, ui->comune, ui->provincia, ui->indirizzo, ui->cap, ui->okButton});
    // The partita IVA is not among them: a private client has only its
    // codice fiscale, and "OK" asks for one of the two.
    setRequiredBoxes({ui->ragioneSociale, ui->comune, ui->provincia, ui->indirizzo, ui->cap});

    // History page: its grids follow queries that exist only while it shows.
    ui->historyHeading->bind(clients);
    // The sources start with no cursor; openHistory gives them the queries and closeHistory takes
    // them back, so each grid keeps one source for the window's whole life.
    m_movementsSource = new store::DataSource(nullptr, this);
    m_contractsSource = new store::DataSource(nullptr, this);
    m_contractLineSource = new store::DataSource(nullptr, this);
    ui->movementsGrid->setDataSource(m_movementsSource);
    // tipomov, tipomisuratore and tecnico are the calculated fields openHistory adds to the
    // movements query; the other names are its own columns.
    for (const char *f : {"tipomov", "tipomisuratore", "tecnico", "MATRICOLA_MS", "TIPO_INTERVENTO", "Piva", "COMUNE",
                          "PROVINCIA", "INDIRIZZO", "CAP", "Data", "Appuntamento", "Data_app", "Evasa_sn"})
        ui->movementsGrid->addColumn(QLatin1String(f));
    ui->contractsGrid->setDataSource(m_contractsSource);
    for (const char *f : {"tipocontratto", "VAL_DAL", "VAL_AL", "DURATA", "IMPORTO", "IVA", "STATO_PAG", "NOTE",
                          "Rinnovo_tacito", "Stato_fatt"})
        ui->contractsGrid->addColumn(QLatin1String(f));
    connect(ui->indietroButton, &QPushButton::clicked, this, &TesercizioForm::indietro);
}

TesercizioForm::~TesercizioForm()
{
    // The queries are released while the sources and grids still exist, so no source is left
    // pointing at a freed query.
    closeHistory();
}

void TesercizioForm::showEvent(QShowEvent *event)
{
    ui::RegisterWindow::showEvent(event);
    // A window brought back from the task bar is not shown anew.
    if (event->spontaneous())
        return;
    // Clearing the snapshots on each fresh showing keeps values from an earlier opening out of the
    // next check.
    m_pivaAtEditStart.clear();
    m_cfAtEditStart.clear();
    showPage(ui->listPage);
    store::Cursor *clients = m_dm->Tabesercizio;
    // Every showing starts sorted by business name with the matching search item, whatever order
    // the last showing left.
    clients->setIndexName(QStringLiteral("rs_index"));
    m_search->chooseSearchItem(QStringLiteral("Ragione_Sociale"));
    m_search->markOrder();
    // With editClient the window closes after the edit ends; the edit page opens straight on the
    // client only if locate finds its id, otherwise the list page stays up.
    setCloseAfterEdit(m_opening.editClient);
    if (m_opening.editClient && m_opening.client.isValid()
        && clients->locate(QStringLiteral("Id_esercizio"), m_opening.client))
        modifica();
}

// ---- list and edit pages ---------------------------------------------------

void TesercizioForm::nuovo()
{
    newRecord();
}

void TesercizioForm::modifica()
{
    editRecord();
}

void TesercizioForm::aboutToOpenEditPage()
{
    // Opening the edit page from the history page frees the history queries first; from the list
    // page this does nothing.
    leavingHistory();
}

void TesercizioForm::aboutToEdit()
{
    // These are the values the row held when editing started; checkIdentity compares the typed
    // values with them to tell a change from an untouched value.
    m_pivaAtEditStart = m_dm->Tabesercizio->fieldByName(QStringLiteral("Piva"))->asString();
    m_cfAtEditStart = m_dm->Tabesercizio->fieldByName(QStringLiteral("Cf"))->asString();
}

void TesercizioForm::editEnded()
{
    // They are cleared once the edit ends, so no later check sees another row's values.
    m_pivaAtEditStart.clear();
    m_cfAtEditStart.clear();
}

bool TesercizioForm::ok()
{
    return confirmRecord();
}

void TesercizioForm::annulla()
{
    cancelRecord();
}

bool TesercizioForm::checkRecord()
{
    store::Cursor *clients = m_dm->Tabesercizio;
    auto text = [clients](const char *name) { return clients->fieldByName(QLatin1String(name))->asString(); };
    const registries::ClientChecks::Refusal refusal = registries::ClientChecks(*m_dm).checkIdentity(
        text(col::esercizio::piva), text(col::esercizio::cf), text(col::esercizio::destinationCode), isInserting(),
        m_pivaAtEditStart, m_cfAtEditStart);
    using Box = registries::ClientChecks::Box;
    // Each refusal shows its message through refuse and focuses the box it names, and that result
    // is returned. The required boxes are checked only when no identity rule refuses, so a wrong
    // partita IVA is reported before an empty address.
    switch (refusal.box) {
    case Box::None:
        break;
    case Box::Piva:
        return refuse(refusal.message, ui->piva);
    case Box::Cf:
        return refuse(refusal.message, ui->cf);
    case Box::CodiceDestinatario:
        return refuse(refusal.message, ui->codiceDestinatario);
    }
    return checkRequiredBoxes();
}

bool TesercizioForm::elimina()
{
    return removeRecord();
}

bool TesercizioForm::removeRecord()
{
    store::Cursor *clients = m_dm->Tabesercizio;
    const QString folder = clients->folder();
    // The folder and id are read now and copied into the checks. The reference queries then look
    // for the row that was current when delete was asked. A closed or empty table gives an invalid
    // id.
    const QVariant id = clients->isOpen() && !clients->isEmpty()
        ? clients->fieldByName(QStringLiteral("Id_esercizio"))->value()
        : QVariant();
    // Queries of their own over the whole tables: a filter another window
    // left on the shared movements or contracts must not hide a reference.
    return deleteRecord(
        {QStringLiteral("Nulla da eliminare"), QStringLiteral("Sei sicuro di volere cancellare l'esercizio selezionato?"),
         QStringLiteral("Esercizio eliminato correttamente.")},
        {{[=] { return registries::ClientChecks::hasMovements(folder, id); },
          registries::ClientChecks::kHasMovements},
         {[=] { return registries::ClientChecks::hasContracts(folder, id); },
          registries::ClientChecks::kHasContracts}});
}

void TesercizioForm::chiudi()
{
    closeWindow(QDialog::Accepted);
}

// ---- history page ------------------------------------------------------------

void TesercizioForm::scheda()
{
    // If the history page is already showing, its queries are freed and built again for the
    // current row.
    leavingHistory();
    showPage(ui->historyPage);
    openHistory();
}

void TesercizioForm::indietro()
{
    closeHistory();
    showPage(ui->listPage);
}

void TesercizioForm::leavingHistory()
{
    if (currentPage() == ui->historyPage)
        closeHistory();
}

void TesercizioForm::openHistory()
{
    store::Cursor *clients = m_dm->Tabesercizio;
    // With no client row the page shows empty grids: the queries stay unset and the sources keep
    // no cursor.
    if (!clients->isOpen() || clients->isEmpty())
        return;
    const QString folder = clients->folder();
    const QVariant id = clients->fieldByName(QStringLiteral("Id_esercizio"))->value();

    // The calculated fields are added before open so the query's rows carry them; onCalcFields
    // fills them through calcMovement.
    m_movements = store::reads::movementsOfClient(folder, id);
    m_movements->addCalculatedField(QStringLiteral("tipomov"), store::FieldType::String, 100);
    m_movements->addCalculatedField(QStringLiteral("tipomisuratore"), store::FieldType::String, 100);
    m_movements->addCalculatedField(QStringLiteral("tecnico"), store::FieldType::String, 200);
    m_movements->onCalcFields = [this](store::Cursor &c) { calcMovement(c); };
    m_movements->open();

    m_contracts = store::reads::contractsOfClient(folder, id);
    m_contracts->addCalculatedField(QStringLiteral("tipocontratto"), store::FieldType::String, 100);
    m_contracts->onCalcFields = [this](store::Cursor &c) { calcContract(c); };
    m_contracts->open();

    // The panel shows the line of the contract first in the list and stays on
    // it; with no contract there is no line to show.
    if (!m_contracts->isEmpty()) {
        // The line is read for the contract the query sits on right after open, by its
        // ele_contratti id.
        m_contractLine = store::reads::linesOfContract(
            folder, m_contracts->fieldByName(QLatin1String(col::ele_contratti::id))->value());
        m_contractLine->open();
    }

    // m_contractLine is null when there is no contract, so the line source then gets a null
    // cursor, as closeHistory leaves it.
    m_movementsSource->setCursor(m_movements.get());
    m_contractsSource->setCursor(m_contracts.get());
    m_contractLineSource->setCursor(m_contractLine.get());
    // The grids and line boxes are set to their sources again once the cursors are in place, as
    // closeHistory also does after removing them.
    ui->movementsGrid->setDataSource(m_movementsSource);
    ui->contractsGrid->setDataSource(m_contractsSource);
    ui->lineMatricola->bind(m_contractLineSource);
    ui->lineDescrizione->bind(m_contractLineSource);
    // A client's history is a few lines: the columns fit their contents.
    ui->movementsGrid->resizeColumnsToContents();
    ui->contractsGrid->resizeColumnsToContents();
}

void TesercizioForm::closeHistory()
{
    // The grids and the panel let go of the queries before they go.
    m_movementsSource->setCursor(nullptr);
    m_contractsSource->setCursor(nullptr);
    m_contractLineSource->setCursor(nullptr);
    m_movements.reset();
    m_contracts.reset();
    m_contractLine.reset();
    // Once the queries are gone, the grids and boxes are set again to their sources, which now
    // have no cursor. This step is skipped when ui holds no form.
    if (ui) {
        ui->movementsGrid->setDataSource(m_movementsSource);
        ui->contractsGrid->setDataSource(m_contractsSource);
        ui->lineMatricola->bind(m_contractLineSource);
        ui->lineDescrizione->bind(m_contractLineSource);
    }
}

namespace {
// The lookups of the history: the shared table moves to the row found, and a
// row not found leaves the calculated field empty.
void lookUp(store::Cursor &source, const char *keyField, store::Cursor *table, const char *tableKey,
            const std::function<QString(store::Cursor &)> &result, store::Field *target)
{
    const store::Field *key = source.fieldByName(QLatin1String(keyField));
    // With a null key or a closed table no lookup is tried and the field is left as it is.
    if (key->isNull() || !table->isOpen())
        return;
    try {
        if (table->locate(QLatin1String(tableKey), key->value()))
            target->setAsString(result(*table));
    } catch (const std::exception &e) {
        // An unreadable row is shown without its description.
        qCWarning(lcUi) << "history lookup in" << table->tableName() << "failed:" << e.what();
    }
}
} // namespace

void TesercizioForm::calcMovement(store::Cursor &c)
{
    // For example, a meter found by ID_MS with Marchio_ms "A" and Denominazione_ms "B" gives
    // tipomisuratore "A - B".
    auto text = [](store::Cursor &t, const char *f) { return t.fieldByName(QLatin1String(f))->asString(); };
    lookUp(c, "Id_tipomov", m_dm->Tabtipomov, "id", [&](store::Cursor &t) { return text(t, "Descrizione"); },
           c.fieldByName(QStringLiteral("tipomov")));
    lookUp(c, "ID_MS", m_dm->Tabms, "id_ms",
           [&](store::Cursor &t) { return text(t, "Marchio_ms") + QStringLiteral(" - ") + text(t, "Denominazione_ms"); },
           c.fieldByName(QStringLiteral("tipomisuratore")));
    lookUp(c, "ID_TECNICO", m_dm->Tabtecnico, "Id_tecnico", [&](store::Cursor &t) { return text(t, "Cogn_nome"); },
           c.fieldByName(QStringLiteral("tecnico")));
}

void TesercizioForm::calcContract(store::Cursor &c)
{
    // The contract's ID_CONTRATTO is matched against the Id of tab_tipicontratti, and the type's
    // Nome_contratto fills tipocontratto.
    lookUp(c, "ID_CONTRATTO", m_dm->tab_tipicontratti, "Id",
           [](store::Cursor &t) { return t.fieldByName(QStringLiteral("Nome_contratto"))->asString(); },
           c.fieldByName(QStringLiteral("tipocontratto")));
}
