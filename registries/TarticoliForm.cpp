/*
 * Runs the articles register. Its list page shows the data module's shared articles table under a
 * filter built from the panel's radios and combo boxes. Its edit page has a simple layout and a
 * serial-number layout, and the row being added or edited picks one of them. A new article first
 * asks its kind through chooseArticleKind, and the overrides are the hooks of the register base.
 * On show the window opens its own client and meter-model cursors in the articles' year folder,
 * and it closes them in done and in its destructor. While m_filling is set, applyPanelFilter does
 * nothing, so the code's own changes to the panel don't trigger it.
 */
#include "TarticoliForm.h"
#include "ui_TarticoliForm.h"

#include "Openers.h"
#include "OpenersArticoli.h"
#include "TSELtipoartForm.h"
#include "TesercizioForm.h"

#include "reports/TPrn_articoli.h"
#include "store/Messages.h"
#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/DataSource.h"
#include "store/Filter.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/BoxLock.h"
#include "ui/GridSearch.h"
#include "ui/ModalWindow.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <algorithm>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QShowEvent>

TarticoliForm *TarticoliFormRef = nullptr;

int showTarticoliForm(QWidget *parent)
{
    return ui::showModal(TarticoliFormRef, parent);
}

int showTarticoliFormKeepingFilter(QWidget *parent)
{
    // Without a data module there is no articles filter to save, so the window just opens.
    store::Tdm *dm = store::dm();
    if (!dm)
        return showTarticoliForm(parent);
    store::Cursor *articles = dm->Tabarticoli;
    // Both the text and the on flag are saved, because a caller may have a filter text set while
    // the filter is off.
    const QString text = articles->filter();
    const bool on = articles->filtered();
    // Put back even when an error escapes the window: the caller's grid
    // must not be left listing every article.
    struct Restore
    {
        store::Cursor *articles;
        QString text;
        bool on;
        // Runs when showTarticoliForm returns or throws, after the window's done has switched the
        // filter off. Switching off first and then setting the text brings back the caller's exact
        // state: the text is applied if the filter was on and only stored if it was off.
        ~Restore()
        {
            try {
                articles->setFiltered(false);
                if (on)
                    articles->applyFilter(text);
                else
                    articles->setFilter(text);
            } catch (const std::exception &) {
                // The text was accepted when the caller set it; a closed
                // table has nothing to put back.
            }
        }
    } restore{articles, text, on};
    return showTarticoliForm(parent);
}

const QString TarticoliForm::kNotAssociable =
    QStringLiteral("Articolo non associabile a una ditta. Solo gli articoli con matricola");
const QString TarticoliForm::kNoMeterModel = QStringLiteral("Inserire il tipo di misuratore");
const QString TarticoliForm::kNoSerial = QStringLiteral("Inserire la matricola del misuratore");
const QString TarticoliForm::kNoDescription = QStringLiteral("Inserire la descrizione del prodotto.");
const QString TarticoliForm::kNoQuantity = QStringLiteral("Inserire la quantita del prodotto.");
const QString TarticoliForm::kDeleteQuestion = QStringLiteral("Sicuro di volere eliminare l\"articolo selezionato?");
const QString TarticoliForm::kUsedInContract = QStringLiteral("IMPOSSIBILE Eliminare articolo usato in un contratto.");
const QString TarticoliForm::kUsedInMovement =
    QStringLiteral("IMPOSSIBILE Eliminare articolo usato in almeno un movimento.");
const QString TarticoliForm::kUsedInMovementLine =
    QStringLiteral("IMPOSSIBILE Eliminare articolo usato nelle righe di almeno un movimento.");
const QString TarticoliForm::kDeleted = QStringLiteral("Eliminato con successo.");

namespace {
// No identifier is ever this: the numbering starts at 1 and "no client" is -1.
const QString kNoSuchId = QStringLiteral("-100");
// Upper bound of the serial-number validator; with 9 the pattern is .{0,9}.
constexpr int kSerialLength = 9;
// The grey that the owner box shows while it is locked.
const QColor kLockedGrey(128, 128, 128);

// Reads the named field of the cursor's current row as text.
QString text(const store::Cursor *c, const char *field)
{
    return c->fieldByName(QLatin1String(field))->asString();
}
} // namespace

TarticoliForm::TarticoliForm(QWidget *parent)
    : ui::RegisterWindow(parent), ui(std::make_unique<Ui::TarticoliForm>()), m_dm(store::dm())
{
    ui->setupUi(this);

    // Clients and meter models get cursors of their own. Locating a client or a model therefore
    // never moves the data module's shared tables. These cursors are opened only when the window
    // shows.
    m_clientsCursor = std::make_unique<store::Cursor>();
    m_clientsCursor->setTableName(QStringLiteral("esercizio"));
    m_clientsCursor->setIndexName(QStringLiteral("rs_index"));
    m_modelsCursor = std::make_unique<store::Cursor>();
    m_modelsCursor->setTableName(QStringLiteral("ms"));
    m_modelsCursor->setIndexName(QStringLiteral("indice1"));
    m_clientsSource = new store::DataSource(m_clientsCursor.get(), this);
    m_modelsSource = new store::DataSource(m_modelsCursor.get(), this);

    store::DataSource *articles = m_dm->dsart;
    // Ties the two pages and the articles data source into the register base.
    setRegister(ui->pages, ui->listPage, ui->editPage, articles);
    // Closed by "Chiudi" or the close box alike, on either page.
    setCloseGuard(false);
    // "Nuovo Articolo" asks the kind first and "Modifica Articolo" picks the
    // layout: the register's F8 and F9 would skip both.
    for (QShortcut *key : findChildren<QShortcut *>())
        if (key->key() == QKeySequence(Qt::Key_F8) || key->key() == QKeySequence(Qt::Key_F9))
            key->setEnabled(false);

    // List page.
    ui->grid->setDataSource(articles);
    ui->grid->addColumn(QStringLiteral("Qta"), QString(), 45);
    ui->grid->addColumn(QStringLiteral("ms"), QString(), 140);
    ui->grid->addColumn(QStringLiteral("Matricola"), QString(), 90);
    ui->grid->addColumn(QStringLiteral("Descrizione"), QString(), 220);
    ui->grid->addColumn(QStringLiteral("ragione_sociale"), QString(), 200);
    ui->grid->addColumn(QStringLiteral("Barcode"), QString(), 110);
    ui->grid->addColumn(QStringLiteral("rs_forn"), QString(), 170);
    ui->grid->addColumn(QStringLiteral("N_azzeramenti"), QString(), 95);

    m_search = new ui::GridSearch(ui->grid, ui->searchField, ui->searchText, ui->findButton, this);
    m_search->addSearchField(QStringLiteral("Matricola"), QStringLiteral("Matricola"));
    m_search->addSearchField(QStringLiteral("descrizione"), QStringLiteral("Descrizione"));
    m_search->addSearchField(QStringLiteral("barcode"), QStringLiteral("Barcode"));

    // Each radio click and each edit-text change in the combos rebuilds and applies the whole
    // filter. NoInsert keeps typed names out of the lists, which fillList rebuilds from the
    // tables.
    for (QRadioButton *choice : {ui->tuttiRadio, ui->conContrattoRadio, ui->senzaContrattoRadio, ui->inGiacenzaRadio,
                                 ui->conMatricolaRadio, ui->senzaMatricolaRadio})
        connect(choice, &QRadioButton::clicked, this, &TarticoliForm::applyPanelFilter);
    for (QComboBox *box : {ui->filtroRagioneSociale, ui->filtroTipoMisuratore, ui->filtroFornitore}) {
        box->setInsertPolicy(QComboBox::NoInsert);
        connect(box, &QComboBox::editTextChanged, this, &TarticoliForm::applyPanelFilter);
    }
    ui->filtroRagioneSociale->lineEdit()->setValidator(new ui::UpperCaseValidator(ui->filtroRagioneSociale));
    connect(ui->annullaFiltroButton, &QPushButton::clicked, this, &TarticoliForm::annullaFiltro);

    connect(ui->nuovoArticoloButton, &QPushButton::clicked, this, &TarticoliForm::nuovoArticolo);
    connect(ui->modificaArticoloButton, &QPushButton::clicked, this, &TarticoliForm::modificaArticolo);
    connect(ui->stampaButton, &QPushButton::clicked, this, &TarticoliForm::stampa);
    connect(ui->datiVerificaButton, &QPushButton::clicked, this, &TarticoliForm::datiVerifica);

    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    QMenu *settings = m_menuBar->addMenu(QStringLiteral("Impostazioni"));
    settings->setObjectName(QStringLiteral("menuImpostazioni"));
    m_meterModels = settings->addAction(QStringLiteral("tipi di misuratori"));
    m_meterModels->setObjectName(QStringLiteral("actionTipiMisuratori"));
    m_clients = settings->addAction(QStringLiteral("Elenco Esercizi"));
    m_clients->setObjectName(QStringLiteral("actionElencoEsercizi"));
    m_suppliers = settings->addAction(QStringLiteral("Elenco Fornitori"));
    m_suppliers->setObjectName(QStringLiteral("actionElencoFornitori"));
    connect(m_meterModels, &QAction::triggered, this, [this] {
        showTmisuratoriForm(this);
        // A model added there is at once in the panel's list and in the
        // edit page's lookup.
        m_modelsCursor->refresh();
        ui->tipoMisuratore->reloadList();
        fillList(ui->filtroTipoMisuratore, m_dm->Tabms, QStringLiteral("Denominazione_ms"));
    });
    connect(m_clients, &QAction::triggered, this, [this] { showTesercizioForm(this); });
    connect(m_suppliers, &QAction::triggered, this, [this] {
        showTfornitoriForm(this);
        fillList(ui->filtroFornitore, m_dm->Tabforn2, QStringLiteral("Ragione_sociale"));
    });
    // Puts the menu bar in the layout's menu-bar slot, above both pages.
    layout()->setMenuBar(m_menuBar);

    // Edit page.
    ui->tipoMisuratore->setListSource(m_modelsSource, QStringLiteral("Id_ms"), QStringLiteral("Denominazione_ms"));
    ui->fornitore->setListSource(m_dm->dsforn2, QStringLiteral("Id_fornitore"), QStringLiteral("Ragione_sociale"));
    ui->owner->setListSource(m_clientsSource, QStringLiteral("Id_esercizio"), QStringLiteral("Ragione_sociale"));
    // The field is wider (older archives); a meter's serial number is not.
    ui->matricola->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(".{0,%1}").arg(kSerialLength)), ui->matricola));
    // The window watches the owner box's focus, so that picking a client copies its fiscal and
    // address fields into the article (see ownerLeft).
    ui->owner->installEventFilter(this);
    connect(ui->modificaOwnerButton, &QPushButton::clicked, this, &TarticoliForm::modificaOwner);
    connect(ui->pulisciOwnerButton, &QPushButton::clicked, this, &TarticoliForm::pulisciOwner);
    connect(ui->pulisciFornitoreButton, &QPushButton::clicked, this, &TarticoliForm::pulisciFornitore);
    // The edit page starts in the simple layout until a new row's kind or an edited row's values
    // choose a layout.
    showSimplePart();
}

TarticoliForm::~TarticoliForm()
{
    // The cursors are also closed here, for a window destroyed without passing through done.
    closeOwnCursors();
}

void TarticoliForm::showEvent(QShowEvent *event)
{
    ui::RegisterWindow::showEvent(event);
    // Only the program's own show resets the window. A spontaneous show keeps the page, filter and
    // panel as they were.
    if (event->spontaneous())
        return;
    m_ownerAtEntry.clear();
    openOwnCursors();
    showPage(ui->listPage);
    // The window opens on every article, whatever filter another window left on the shared table.
    m_dm->Tabarticoli->setFiltered(false);
    m_filling = true;
    ui->tuttiRadio->setChecked(true);
    m_filling = false;
    // The panel's lists are refilled from the data module's tables on each show, and any text
    // already typed in them is kept.
    fillFilterLists();
}

void TarticoliForm::done(int result)
{
    // The next window that lists the articles sees them all.
    if (m_dm->Tabarticoli->isOpen())
        m_dm->Tabarticoli->setFiltered(false);
    // The base's done runs before the own cursors close. A saved filter from
    // showTarticoliFormKeepingFilter is put back only after all of this.
    ui::RegisterWindow::done(result);
    closeOwnCursors();
}

void TarticoliForm::openOwnCursors()
{
    // The own cursors follow the articles' year folder. A cursor that is already open stays on the
    // folder it has.
    const QString folder = m_dm->Tabarticoli->folder();
    for (store::Cursor *c : {m_clientsCursor.get(), m_modelsCursor.get()}) {
        if (c->isOpen())
            continue;
        c->setFolder(folder);
        c->open();
    }
    // Both boxes reload even when both cursors were already open.
    ui->owner->reloadList();
    ui->tipoMisuratore->reloadList();
}

void TarticoliForm::closeOwnCursors()
{
    if (m_clientsCursor)
        m_clientsCursor->close();
    if (m_modelsCursor)
        m_modelsCursor->close();
}

void TarticoliForm::fillList(QComboBox *box, store::Cursor *table, const QString &field)
{
    // m_filling stays set for the whole refill, so that clearing the box and putting its text back
    // do not rebuild the filter on each editTextChanged.
    m_filling = true;
    const QString typed = box->currentText();
    box->clear();
    // A closed table leaves the box with no items.
    if (table->isOpen()) {
        // Read in one pass, without moving the shared table's current row.
        for (const QVariantList &values : table->visibleValues({field}))
            box->addItem(values.value(0).toString());
    }
    // No item is selected, and the typed text comes back as edit text. For example, a box showing
    // ROSSI still shows ROSSI after the refill, even when no row has that name.
    box->setCurrentIndex(-1);
    box->setEditText(typed);
    m_filling = false;
}

void TarticoliForm::fillFilterLists()
{
    fillList(ui->filtroRagioneSociale, m_dm->Tabesercizio, QStringLiteral("Ragione_sociale"));
    fillList(ui->filtroTipoMisuratore, m_dm->Tabms, QStringLiteral("Denominazione_ms"));
    fillList(ui->filtroFornitore, m_dm->Tabforn2, QStringLiteral("Ragione_sociale"));
}

// ---- filter ----------------------------------------------------------------

QString TarticoliForm::termFor(QComboBox *box, store::Cursor *table, const QString &nameField, const QString &idField,
                               const QString &filterField)
{
    const QString name = box->currentText();
    // An empty box adds no term; buildFilter drops the empty string.
    if (name.isEmpty())
        return {};
    // A closed table, or a name that no row has, filters on kNoSuchId, which no article carries. A
    // name found with Id_ms 7 gives [Id_ms]= followed by the quoted 7.
    QString id = kNoSuchId;
    // locate moves the current row of the cursor it is given. For suppliers that is the data
    // module's shared Tabforn2; for models and clients it is the window's own cursor.
    if (table->isOpen() && table->locate(nameField, name))
        id = table->fieldByName(idField)->asString();
    return QStringLiteral("[%1]=%2").arg(filterField, store::Filter::quote(id));
}

QString TarticoliForm::buildFilter()
{
    QStringList terms;
    // The else-if chain adds at most one term. tuttiRadio adds none, and so does a panel with
    // nothing checked.
    if (ui->conContrattoRadio->isChecked())
        terms << QStringLiteral("[Assistenza_sn]='true'");
    else if (ui->senzaContrattoRadio->isChecked())
        terms << QStringLiteral("[Assistenza_sn]='false'");
    else if (ui->inGiacenzaRadio->isChecked())
        terms << QStringLiteral("[giacenza_sn]='true'");
    else if (ui->conMatricolaRadio->isChecked())
        terms << QStringLiteral("[matricola]<>''");
    else if (ui->senzaMatricolaRadio->isChecked())
        terms << QStringLiteral("[matricola]=''");
    terms << termFor(ui->filtroTipoMisuratore, m_modelsCursor.get(), QStringLiteral("Denominazione_ms"),
                     QStringLiteral("Id_ms"), QStringLiteral("Id_ms"));
    terms << termFor(ui->filtroFornitore, m_dm->Tabforn2, QStringLiteral("Ragione_sociale"),
                     QStringLiteral("Id_fornitore"), QStringLiteral("Id_fornitore"));
    // Clients are looked up in the window's own cursor, which is open only from the first show on.
    terms << termFor(ui->filtroRagioneSociale, m_clientsCursor.get(), QStringLiteral("Ragione_sociale"),
                     QStringLiteral("Id_esercizio"), QStringLiteral("Id_esercizio"));
    terms.removeAll(QString());
    // For example, conMatricola with supplier id 4 gives [matricola]<>'' and [Id_fornitore]=
    // followed by the quoted 4.
    return terms.join(QStringLiteral(" and "));
}

void TarticoliForm::applyPanelFilter()
{
    // Skips the calls made while the code itself fills or resets the panel.
    if (m_filling)
        return;
    store::Cursor *articles = m_dm->Tabarticoli;
    const QString expression = buildFilter();
    // No term at all means every article, so the filter simply goes off.
    if (expression.isEmpty()) {
        articles->setFiltered(false);
        return;
    }
    // One requery from the old filter to the new one: switching the filter
    // off first read every article's row list, and the grid's, in between.
    try {
        articles->applyFilter(expression);
    } catch (...) {
        // If the expression fails, the grid falls back to every article and the error still
        // reaches the caller.
        articles->setFiltered(false);
        throw;
    }
}

void TarticoliForm::annullaFiltro()
{
    // The filter goes off once, first. The boxes and the radio are then reset under m_filling, so
    // those resets cause no further requery.
    m_dm->Tabarticoli->setFiltered(false);
    m_filling = true;
    for (QComboBox *box : {ui->filtroRagioneSociale, ui->filtroTipoMisuratore, ui->filtroFornitore}) {
        box->setCurrentIndex(-1);
        box->clearEditText();
    }
    ui->tuttiRadio->setChecked(true);
    m_filling = false;
}

// ---- edit page ---------------------------------------------------------------

void TarticoliForm::showSerialPart()
{
    // The serial layout also shows the owner group, locked until modificaOwner; the simple layout
    // hides the group.
    ui->simplePart->hide();
    ui->serialPart->show();
    ui->ownerGroup->show();
    m_serialLayout = true;
    lockOwner(true);
    setFirstEditor(ui->tipoMisuratore);
}

void TarticoliForm::showSimplePart()
{
    ui->serialPart->hide();
    ui->ownerGroup->hide();
    ui->simplePart->show();
    m_serialLayout = false;
    setFirstEditor(ui->descrizione);
}

void TarticoliForm::lockOwner(bool locked)
{
    // Back to the style's own colours first, then the lock's.
    ui->owner->setPalette(QPalette());
    ui::setBoxLocked(ui->owner, locked);
    if (locked) {
        // The grey goes over the palette the box has after setBoxLocked. It is set in all three
        // colour groups, so it shows whether or not the window is active.
        QPalette grey = ui->owner->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            grey.setColor(group, QPalette::Base, kLockedGrey);
            grey.setColor(group, QPalette::Button, kLockedGrey);
        }
        ui->owner->setPalette(grey);
    }
}

void TarticoliForm::nuovoArticolo()
{
    // Reset first, so that articleKind() reads -1 until the dialog shows a kind and then follows
    // each click while the dialog runs.
    m_articleKind = -1;
    const int kind = chooseArticleKind(this, [this](int shown) { m_articleKind = shown; });
    // Annulla or closing the dialog adds nothing.
    if (kind < 0)
        return;
    // The confirmed kind overwrites the last one shown, and acceptNewRow reads it to pick the
    // layout.
    m_articleKind = kind;
    newRecord();
}

bool TarticoliForm::acceptNewRow()
{
    store::Cursor *articles = m_dm->Tabarticoli;
    // Every new article starts in stock. It gets the settings' default VAT when a settings row
    // exists.
    articles->fieldByName(QStringLiteral("Giacenza_sn"))->setValue(true);
    store::Cursor *settings = m_dm->Tabimpostazioni;
    if (settings->isOpen() && !settings->isEmpty())
        articles->fieldByName(QStringLiteral("Iva"))->setValue(settings->fieldByName(QStringLiteral("Iva_default"))->value());
    // Any kind other than 1, including -1, gets the simple layout.
    if (m_articleKind == 1)
        showSerialPart();
    else
        showSimplePart();
    return true;
}

void TarticoliForm::modificaArticolo()
{
    store::Cursor *articles = m_dm->Tabarticoli;
    // A closed or empty table has no row to edit.
    if (!articles->isOpen() || articles->isEmpty())
        return;
    editRecord();
}

void TarticoliForm::aboutToEdit()
{
    // Every edit starts with the owner locked; modificaOwner is the only place that unlocks it.
    lockOwner(true);
    // The boxes show the row already: its own values choose the layout,
    // the serial one when both would do.
    if (!ui->descrizione->text().isEmpty())
        showSimplePart();
    // This test comes after the description test, so a row with both a description and a model
    // ends in the serial layout. A row with neither keeps whichever layout was shown last.
    if (ui->tipoMisuratore->currentIndex() >= 0)
        showSerialPart();
}

void TarticoliForm::modificaOwner()
{
    store::Cursor *articles = m_dm->Tabarticoli;
    // Only an article with a meter model can be tied to a client.
    if (articles->fieldByName(QStringLiteral("Id_ms"))->isNull()) {
        store::MessageService::instance().information(kNotAssociable);
        return;
    }
    lockOwner(false);
    store::Cursor *settings = m_dm->Tabimpostazioni;
    // Unlocking also puts the row in edit and sets Prezzo_ass from the settings' Costo_ass, when a
    // settings row exists.
    if (!articles->isEditing())
        articles->edit();
    if (settings->isOpen() && !settings->isEmpty())
        articles->fieldByName(QStringLiteral("Prezzo_ass"))
            ->setValue(settings->fieldByName(QStringLiteral("Costo_ass"))->value());
}

void TarticoliForm::pulisciOwner()
{
    // A locked owner keeps its client; modificaOwner has to unlock it first.
    if (ui::isBoxLocked(ui->owner))
        return;
    store::Cursor *articles = m_dm->Tabarticoli;
    if (!articles->isEditing())
        articles->edit();
    // Clears the client id together with the fields that ownerLeft copies from the client.
    for (const char *f : {"Id_esercizio", "Piva", "Indirizzo", "Cap", "Comune", "Provincia"})
        articles->fieldByName(QLatin1String(f))->clear();
}

void TarticoliForm::pulisciFornitore()
{
    store::Cursor *articles = m_dm->Tabarticoli;
    if (!articles->isEditing())
        articles->edit();
    articles->fieldByName(QStringLiteral("Id_fornitore"))->clear();
}

bool TarticoliForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->owner) {
        // The box's own list popping up neither enters nor leaves it.
        if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            ownerEntered();
        else if (event->type() == QEvent::FocusOut
                 && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            ownerLeft();
    }
    // The event is never consumed here; the base class filters it as well.
    return ui::RegisterWindow::eventFilter(watched, event);
}

void TarticoliForm::ownerEntered()
{
    // The text at entry lets ownerLeft tell a new choice from merely passing through the box.
    m_ownerAtEntry = ui->owner->currentText();
}

void TarticoliForm::ownerLeft()
{
    const QVariant key = ui->owner->currentKey();
    store::Cursor *articles = m_dm->Tabarticoli;
    // Copies only when four things hold: the text changed, the box has a client key, the article
    // is in edit, and the client is found in the window's own cursor. For example, entering on
    // ROSSI, picking BIANCHI and leaving copies BIANCHI's Piva, Indirizzo, Cap, Provincia and
    // Comune.
    if (ui->owner->currentText() != m_ownerAtEntry && key.isValid() && articles->isEditing()
        && m_clientsCursor->locate(QStringLiteral("Id_esercizio"), key)) {
        for (const char *f : {"Piva", "Indirizzo", "Cap", "Provincia", "Comune"})
            articles->fieldByName(QLatin1String(f))->setAsString(text(m_clientsCursor.get(), f));
    }
    // Cleared in every case, so a focus-out with no matching entry compares against empty.
    m_ownerAtEntry.clear();
}

bool TarticoliForm::checkRecord()
{
    store::Cursor *articles = m_dm->Tabarticoli;
    // Each layout requires its own boxes, read from the widgets rather than the fields. The first
    // missing box is refused, and the refusal names that box.
    if (m_serialLayout) {
        if (ui->tipoMisuratore->currentIndex() < 0)
            return refuse(kNoMeterModel, ui->tipoMisuratore);
        if (ui->matricola->text().isEmpty())
            return refuse(kNoSerial, ui->matricola);
    } else {
        if (ui->descrizione->text().isEmpty())
            return refuse(kNoDescription, ui->descrizione);
        if (ui->qta->text().isEmpty())
            return refuse(kNoQuantity, ui->qta);
    }
    // Only the movements put a meter back in stock.
    if (ui->owner->currentIndex() >= 0)
        articles->fieldByName(QStringLiteral("Giacenza_sn"))->setValue(false);
    // A quantity left empty is stored as 1.
    store::Field *qta = articles->fieldByName(QStringLiteral("Qta"));
    if (qta->isNull())
        qta->setValue(1);
    return true;
}

// ---- delete, print, close ----------------------------------------------------

bool TarticoliForm::elimina()
{
    return removeRecord();
}

bool TarticoliForm::removeRecord()
{
    store::Cursor *articles = m_dm->Tabarticoli;
    const QString folder = articles->folder();
    // The serial number is read from the row showing. A closed or empty table gives an empty
    // serial number.
    const QString serial = articles->isOpen() && !articles->isEmpty() ? text(articles, "Matricola") : QString();
    // Contracts and movements name an article by its serial number only: an
    // article without one is named by none of them. Each search runs over
    // the whole table, whatever filter the contracts or movements window
    // left on its shared cursor.
    auto usedIn = [&](const char *table, const char *field, const QString &message) {
        ui::ReferenceCheck check =
            ui::ReferenceCheck::rowsIn(folder, QLatin1String(table), QLatin1String(field), serial, message);
        // With no serial number, none of the three checks can stop the delete.
        if (serial.isEmpty())
            check.refers = [] { return false; };
        return check;
    };
    // The question, the done message and the three reference checks go to deleteRecord, with the
    // checks listed as contract lines, movements and movement lines.
    return deleteRecord({QString(), kDeleteQuestion, kDeleted},
                        {usedIn("LINEE_CONTRATTI", "matricola", kUsedInContract),
                         usedIn("MOV", "MATRICOLA_MS", kUsedInMovement),
                         usedIn("Mov_articoli", "matricola", kUsedInMovementLine)});
}

void TarticoliForm::stampa()
{
    // The report reads from the data module and previews over this window.
    TPrn_articoli report(*m_dm);
    report.preview(this);
}

// Stays empty until the program sets it; until then datiVerifica does nothing.
std::function<int(QWidget *, int)> TarticoliForm::openMeterData;

void TarticoliForm::datiVerifica()
{
    store::Cursor &articles = *m_dm->Tabarticoli;
    // Without the opener, or with no article, there is nothing to open.
    if (!openMeterData || articles.isEmpty())
        return;
    const int id = articles.fieldByName(QStringLiteral("Id"))->asInteger();
    openMeterData(this, id);
    // Refreshed after the opener returns, so the grid shows the row as it is stored now.
    articles.refresh();
}

void TarticoliForm::chiudi()
{
    // Closes with Accepted as the modal result.
    closeWindow(QDialog::Accepted);
}
