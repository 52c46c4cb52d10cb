/*
 * Runs the document register dialog: it binds the shared data module's document, line, movement
 * and article sources to grids, labels and navigators, and wires menu actions and buttons to the
 * operations on documents. Creating, generating and editing a document all set m_mode first and
 * end in returnTo, which puts the list back on a remembered row and resets the mode to idle. New
 * and generated documents both pass through completeNewDocument, which opens the property window
 * and keeps or discards the pending document through Invoicing by the way that window closed.
 * Invoicing is opened in showEvent and closed in done. Only the chiudi button sets m_closing, and
 * closeEvent and done refuse to close without it.
 */
#include "Telenco_docForm.h"

#include "documents/EInvoice.h"
#include "documents/EInvoiceCommand.h"
#include "ui_Telenco_docForm.h"

#include "Ttipo_pagForm.h"
#include "Ttipodocform.h"
#include "Invoicing.h"
#include "Tprn_doc.h"
#include "Tprn_elenco_mov_dafatt.h"
#include "Tprop_fatturaForm.h"
#include "store/DataModule.h"
#include "store/Filter.h"
#include "store/Log.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/FieldLink.h"
#include "ui/ModalWindow.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QShowEvent>

// Handed to ui::showModal by showTelenco_docForm.
Telenco_docForm *Telenco_docFormRef = nullptr;

int showTelenco_docForm(QWidget *parent)
{
    return ui::showModal(Telenco_docFormRef, parent);
}

namespace {
using store::Cursor;
// First entry of the type filter; filterByType compares the chosen text with it to drop the filter
// instead of looking up a type.
const QString kAll = QStringLiteral("TUTTI");
// The three values m_mode takes; kIdle matches the member's default in the header.
const QString kAppend = QStringLiteral("APPEND"), kEdit = QStringLiteral("EDIT"), kIdle = QStringLiteral("XXX");

// Shorthand for the message service singleton used by every warning and question here.
store::MessageService &say()
{
    return store::MessageService::instance();
}
} // namespace

Telenco_docForm::Telenco_docForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Telenco_docForm>())
{
    // Taken before anything else, because Invoicing and every binding below are built over this
    // data module.
    m_dm = store::dm();
    ui->setupUi(this);
    // Room for every tab title and the lists' columns without scrolling.
    resize(1100, 700);
    // Invoicing works over the same data module; its movement and article sources feed the
    // invoicing tab below.
    m_invoicing = std::make_unique<documents::Invoicing>(*m_dm);

    // QDialog has no menu bar of its own, so one is created and handed to the dialog's layout.
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    layout()->setMenuBar(bar);
    QMenu *impostazioni = bar->addMenu(QStringLiteral("Impostazioni"));
    impostazioni->setObjectName(QStringLiteral("Impostazioni1"));
    QAction *terms = impostazioni->addAction(QStringLiteral("tipi di pagamento"));
    terms->setObjectName(QStringLiteral("tipidipagamento1"));
    connect(terms, &QAction::triggered, this, [this] { showTtipo_pagForm(this); });
    impostazioni->addSeparator();
    QAction *types = impostazioni->addAction(QStringLiteral("tipi documento"));
    types->setObjectName(QStringLiteral("tipidocumento1"));
    // Once the types window returns, the filter combo is rebuilt so added or renamed types appear
    // in it.
    connect(types, &QAction::triggered, this, [this] {
        showTtipodocform(this);
        loadTypeFilter();
    });

    QMenu *electronic = bar->addMenu(QStringLiteral("Fattura elettronica"));
    electronic->setObjectName(QStringLiteral("FatturaElettronica1"));
    QAction *receipts = electronic->addAction(QStringLiteral("Importa ricevute SdI..."));
    receipts->setObjectName(QStringLiteral("importaRicevuteSdi"));
    connect(receipts, &QAction::triggered, this, [this] {
        // Both tables are refreshed only when the import reports success and the document cursor
        // is browsing, so a record being edited is never disturbed by a refresh.
        if (documents::importSdiReceipts(this, m_dm->Tabdoc->folder()) &&
            m_dm->Tabdoc->state() == Cursor::State::Browse) {
            m_dm->Tabfile_fe->refresh();
            m_dm->Tabdoc->refresh();
        }
    });

    // Each column is given a field name, a header and a width in pixels.
    ui->docGrid->setDataSource(m_dm->dsdoc);
    ui->docGrid->addColumn(QStringLiteral("Numero_doc"), QStringLiteral("Numero_doc"), 70);
    ui->docGrid->addColumn(QStringLiteral("Data_doc"), QStringLiteral("Data_doc"), 80);
    ui->docGrid->addColumn(QStringLiteral("descr_tipodoc"), QStringLiteral("descr_tipodoc"), 120);
    ui->docGrid->addColumn(QStringLiteral("r_ditta"), QStringLiteral("r_ditta"), 220);
    ui->docGrid->addColumn(QStringLiteral("Piva"), QStringLiteral("Piva"), 100);
    ui->docGrid->addColumn(QStringLiteral("Importo_docE"), QStringLiteral("Importo_docE"), 90);
    ui->docGrid->addColumn(QStringLiteral("Iva_docE"), QStringLiteral("Iva_docE"), 80);
    ui->docGrid->addColumn(QStringLiteral("Totale_docE"), QStringLiteral("Totale_docE"), 90);
    // Which documents went out as an electronic invoice, by their file.
    ui->docGrid->addColumn(QStringLiteral("fattura_el"), QStringLiteral("Fattura elettronica"), 170);
    // What the exchange system's receipts said of it.
    ui->docGrid->addColumn(QStringLiteral("stato_sdi"), QStringLiteral("Stato SDI"), 220);

    // These labels follow the current document row of dsdoc.
    for (ui::DbLabel *label : std::initializer_list<ui::DbLabel *>{ui->numeroDoc, ui->tipoDoc, ui->dataDoc, ui->ragioneSociale, ui->piva})
        label->bind(m_dm->dsdoc);
    ui->linesGrid->setDataSource(m_dm->dslinee_doc);
    // Only "Linea" starts with 'L' in this list, so it alone gets 300 pixels and the others get
    // 70.
    for (const char *name : {"Linea", "UM", "Quantita", "PrezzoE", "ScontoP", "ImportoE", "Iva_riga"})
        ui->linesGrid->addColumn(QLatin1String(name), QLatin1String(name), name[0] == 'L' ? 300 : 70);
    ui->docNavigator->bind(m_dm->dsdoc);

    // The labels, grid and navigator all share this one source, so they always show the same
    // movement.
    store::DataSource *movements = m_invoicing->movementsSource();
    for (ui::DbLabel *label : std::initializer_list<ui::DbLabel *>{ui->rapp1, ui->rapp2, ui->rapp3, ui->rapp4, ui->nota1, ui->nota2, ui->nota3, ui->nota4,
                               ui->daFatt1, ui->daFatt2, ui->daFatt3, ui->daFatt4, ui->impFatt, ui->ivaFatt})
        label->bind(movements);
    ui->movGrid->setDataSource(movements);
    for (const char *name : {"ragione_sociale", "misuratore", "MATRICOLA_MS", "tecnico", "Piva", "COMUNE", "PROVINCIA",
                             "INDIRIZZO", "CAP", "Data", "Ora", "Appuntamento", "Data_app", "Ora_app"})
        ui->movGrid->addColumn(QLatin1String(name), QLatin1String(name));
    ui->movNavigator->bind(movements);
    // The invoicing list is stepped through, not reread.
    ui->movNavigator->findChild<QWidget *>(QStringLiteral("refreshButton"))->hide();
    ui->articlesGrid->setDataSource(m_invoicing->articlesSource());
    for (const char *name : {"Matricola", "Descrizione", "Qta", "Prezzo_vend", "Iva"})
        ui->articlesGrid->addColumn(QLatin1String(name), QLatin1String(name));

    // textActivated fires only on a user's choice, so rebuilding the combo in loadTypeFilter does
    // not apply a filter.
    connect(ui->tipoFiltro, &QComboBox::textActivated, this, &Telenco_docForm::filterByType);
    connect(ui->nuovoButton, &QPushButton::clicked, this, &Telenco_docForm::nuovoDoc);
    connect(ui->proprietaButton, &QPushButton::clicked, this, &Telenco_docForm::proprietaDoc);
    connect(ui->generaButton, &QPushButton::clicked, this, &Telenco_docForm::generaDocumento);
    connect(ui->eliminaButton, &QPushButton::clicked, this, &Telenco_docForm::eliminaDocumento);
    connect(ui->stampaButton, &QPushButton::clicked, this, &Telenco_docForm::stampa);
    connect(ui->fatturaElettronicaButton, &QPushButton::clicked, this, &Telenco_docForm::fatturaElettronica);
    // Offered only on a document whose type is an invoice.
    connect(m_dm->dsdoc, &store::DataSource::rowChanged, this, &Telenco_docForm::offerElectronicInvoice);
    // Reloading the rows changes the current document as moving the row does, so both re-evaluate
    // the button.
    connect(m_dm->dsdoc, &store::DataSource::rowsChanged, this, &Telenco_docForm::offerElectronicInvoice);
    connect(ui->stampaElencoButton, &QPushButton::clicked, this, &Telenco_docForm::stampaElenco);
    connect(ui->chiudiButton, &QPushButton::clicked, this, [this] {
        // Must be set before accept, because accept goes through done, which refuses to close
        // while this is false.
        m_closing = true;
        accept();
    });
}

Telenco_docForm::~Telenco_docForm() = default;

void Telenco_docForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show coming from the window system, such as a restore, repeats none of the setup below;
    // only a show made by the program does.
    if (event->spontaneous())
        return;
    // Paired with close in done, so the invoicing sources are open exactly while the window is.
    m_invoicing->open();
    // A batch of electronic invoices cut short may have left files whose
    // record it did not finish: the list then shows them as they are.
    try {
        // Each returned line describes one settled file and is logged; the list is reread only
        // when something was settled and no record is being edited.
        const QStringList settled = documents::EInvoice(m_dm->Tabdoc->folder()).settleInterrupted();
        for (const QString &line : settled)
            qCInfo(lcUi) << line;
        if (!settled.isEmpty() && m_dm->Tabdoc->state() == Cursor::State::Browse)
            m_dm->Tabdoc->refresh();
    } catch (const store::StoreError &e) {
        // A failure here is logged and the window still opens.
        qCWarning(lcUi) << "electronic invoices left half-way not settled:" << e.message();
    }
    // The window always opens on the list page, whichever page was current when it last closed.
    ui->pages->setCurrentWidget(ui->elencoPage);
    loadTypeFilter();
    offerElectronicInvoice();
}

void Telenco_docForm::closeEvent(QCloseEvent *event)
{
    // Only the chiudi button's path gets here with m_closing true; every other close request is
    // ignored with a message.
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    say().information(QStringLiteral("per uscire usare il bottone chiudi"));
}

void Telenco_docForm::done(int result)
{
    // Escape reaches here without a close event.
    if (!m_closing) {
        say().information(QStringLiteral("per uscire usare il bottone chiudi"));
        return;
    }
    // Invoicing is closed before the dialog finishes, mirroring the open in showEvent.
    m_invoicing->close();
    QDialog::done(result);
}

void Telenco_docForm::loadTypeFilter()
{
    // Signals stay muted while the combo is cleared and filled, so the intermediate changes reach
    // no slot.
    const QSignalBlocker quiet(ui->tipoFiltro);
    ui->tipoFiltro->clear();
    ui->tipoFiltro->addItem(kAll);
    // A local cursor on tipo_doc in the document table's folder; it leaves the shared type cursors
    // untouched.
    Cursor types;
    types.setFolder(m_dm->Tabdoc->folder());
    types.setTableName(QStringLiteral("tipo_doc"));
    types.open();
    for (types.first(); !types.eof(); types.next())
        ui->tipoFiltro->addItem(types.fieldByName(QStringLiteral("Descrizione"))->asString());
    // The combo is left showing TUTTI; with signals blocked, the document cursor's own filter is
    // not changed here.
    ui->tipoFiltro->setCurrentIndex(0);
}

void Telenco_docForm::filterByType(const QString &description)
{
    Cursor &doc = *m_dm->Tabdoc;
    if (description == kAll) {
        doc.setFiltered(false);
        return;
    }
    Cursor types;
    types.setFolder(doc.folder());
    types.setTableName(QStringLiteral("tipo_doc"));
    types.open();
    // A description with no matching type leaves the current filter as it is.
    if (!types.locate(QStringLiteral("Descrizione"), description))
        return;
    // The filter matches id_tipodoc against the quoted Id of the type found by description.
    doc.applyFilter(QStringLiteral("[id_tipodoc]=") + store::Filter::quote(types.fieldByName(QStringLiteral("Id"))->asString()));
}

void Telenco_docForm::returnTo(qint64 bookmark)
{
    Cursor &doc = *m_dm->Tabdoc;
    // A bookmark of 0 stands for no row, as when the list was empty; a bookmark no longer valid is
    // ignored, leaving the cursor where it is.
    if (bookmark != 0 && doc.bookmarkValid(bookmark))
        doc.gotoBookmark(bookmark);
    // Reset whatever happened, so every operation that set a mode ends idle.
    m_mode = kIdle;
}

void Telenco_docForm::completeNewDocument(qint64 remembered)
{
    Cursor &doc = *m_dm->Tabdoc;
    const int result = showTprop_fatturaForm(this);
    // Both results keep the document; the bookmark is replaced by the new document's, so the list
    // lands on it rather than on the old row.
    if (result == QDialog::Accepted || result == documents::kKeepAndWriteEInvoice) {
        m_invoicing->keep();
        remembered = doc.bookmark();
    } else {
        // Any other result, cancel included, discards the pending document and the list returns to
        // the row remembered before it.
        m_invoicing->discard();
    }
    returnTo(remembered);
    // The electronic invoice is written only after the document is kept and the mode is idle
    // again.
    if (result == documents::kKeepAndWriteEInvoice)
        fatturaElettronica();
}

void Telenco_docForm::nuovoDoc()
{
    Cursor &doc = *m_dm->Tabdoc;
    if (!m_invoicing->hasDocumentTypes()) {
        say().warning(documents::kNoDocumentTypes);
        return;
    }
    // 0 when the list is empty, which returnTo treats as no row to return to.
    const qint64 remembered = doc.isEmpty() ? 0 : doc.bookmark();
    m_mode = kAppend;
    try {
        m_invoicing->newDocument();
    } catch (...) {
        m_mode = kIdle;
        throw;
    }
    completeNewDocument(remembered);
}

void Telenco_docForm::generaDocumento()
{
    Cursor &doc = *m_dm->Tabdoc;
    Cursor &movements = m_invoicing->movements();
    // Generation needs at least one movement to invoice, and the movement cursor must be open for
    // its emptiness to mean anything.
    if (!movements.isOpen() || movements.isEmpty()) {
        say().warning(QStringLiteral("Nessun movimento da fatturare: non c'è nulla da cui generare un documento."));
        return;
    }
    if (!m_invoicing->hasDocumentTypes()) {
        say().warning(documents::kNoDocumentTypes);
        return;
    }
    const qint64 remembered = doc.isEmpty() ? 0 : doc.bookmark();
    m_mode = kAppend;
    try {
        m_invoicing->generate();
    } catch (const std::exception &e) {
        // Nothing of the document is left: the generation was one transaction.
        m_mode = kIdle;
        returnTo(remembered);
        ui::reportError(e);
        return;
    }
    completeNewDocument(remembered);
}

void Telenco_docForm::offerElectronicInvoice()
{
    Cursor &doc = *m_dm->Tabdoc;
    // The conditions are short-circuited, so Id_tipodoc is read only when the cursor is open and
    // has a current row.
    ui->fatturaElettronicaButton->setEnabled(
        doc.isOpen() && !doc.isEmpty() &&
        documents::isInvoiceType(doc.folder(), doc.fieldByName(QStringLiteral("Id_tipodoc"))->asInteger()));
}

void Telenco_docForm::fatturaElettronica()
{
    Cursor &doc = *m_dm->Tabdoc;
    if (doc.isEmpty()) {
        say().information(QStringLiteral("Nessun Documento Inserito"));
        return;
    }
    // The list is reread only when the invoice was written and no record is being edited.
    if (documents::writeElectronicInvoice(this, doc.folder(), doc.fieldByName(QStringLiteral("Id"))->asInteger()) &&
        doc.state() == Cursor::State::Browse)
        doc.refresh(); // the list shows the file it has now
}

void Telenco_docForm::proprietaDoc()
{
    Cursor &doc = *m_dm->Tabdoc;
    if (doc.isEmpty()) {
        say().information(QStringLiteral("Nessun Documento Inserito"));
        return;
    }
    // The row is remembered before the type filter is dropped, then found again by bookmark if it
    // is still valid.
    const qint64 remembered = doc.bookmark();
    m_mode = kEdit;
    doc.setFiltered(false);
    if (doc.bookmarkValid(remembered))
        doc.gotoBookmark(remembered);
    // The document is put into edit mode before the property window opens over it.
    doc.edit();
    const int result = showTprop_fatturaForm(this);
    if (result == QDialog::Accepted || result == documents::kKeepAndWriteEInvoice) {
        // Saving computes the totals again from the lines: a document stored
        // by an earlier version (whose VAT was the sum of its lines' rounded
        // taxes) is brought to the present arithmetic by opening and saving it.
        m_dm->recomputeDocumentTotals();
        // Posted only if still in edit state, in case the recompute left it otherwise.
        if (doc.isEditing())
            doc.post();
    } else if (doc.isEditing()) {
        // Any other result abandons the changes, provided the record is still being edited.
        doc.cancel();
    }
    returnTo(remembered);
    if (result == documents::kKeepAndWriteEInvoice)
        fatturaElettronica();
}

void Telenco_docForm::eliminaDocumento()
{
    Cursor &doc = *m_dm->Tabdoc;
    if (doc.isEmpty()) {
        say().information(QStringLiteral("nulla da eliminare"));
        return;
    }
    // A non-null Id_mov links the document to a movement; for such documents deleteDocument
    // receives true, and only after the user confirms the question naming that case.
    if (!doc.fieldByName(QStringLiteral("Id_mov"))->isNull()) {
        say().information(QStringLiteral("la fattura è collegata a un movimento segnato come fatturato."));
        if (!say().destructiveQuestion(QStringLiteral(
                "Eliminare adesso il documento selezionato e ripristinare il documento come da fatturare?")))
            return;
        m_invoicing->deleteDocument(true);
        return;
    }
    // An unlinked document needs only a single confirmation before deleteDocument(false).
    if (!say().destructiveQuestion(QStringLiteral("Eliminare adesso il documento selezionato?")))
        return;
    m_invoicing->deleteDocument(false);
}

void Telenco_docForm::stampa()
{
    // The report is built over the same data module, so it prints from the shared document
    // cursors.
    Tprn_doc report(*m_dm);
    report.preview(this);
}

void Telenco_docForm::stampaElenco()
{
    Tprn_elenco_mov_dafatt report(*m_dm);
    // The report's views are opened before the preview and closed after it returns.
    report.openViews();
    report.preview(this);
    report.closeViews();
}
