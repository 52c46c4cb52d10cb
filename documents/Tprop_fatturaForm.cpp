/*
 * Edits the data module's current document and its lines in one dialog. The header boxes and the
 * editable text combos write to the shared document source, and the line boxes and grid write to
 * the shared line source. Its own cursors, listing document types and clients, open in the
 * document's folder when the window is shown. Lines are edited on a second page: nuovaRiga or
 * modificaRiga open it, confermaRiga checks and posts, annullaRiga cancels. Both closing buttons
 * first settle a pending line, commit the editors and require a type; the e-invoice button,
 * enabled only for invoice types, closes with its own result.
 */
#include "Tprop_fatturaForm.h"

#include "documents/EInvoiceCommand.h"
#include "store/Messages.h"
#include "ui_Tprop_fatturaForm.h"

#include "DocumentMenus.h"
#include "store/EInvoiceChoices.h"
#include "Invoicing.h"
#include "PaymentTerms.h"
#include "TextListForm.h"
#include "TextLists.h"
#include "registries/TesercizioForm.h"
#include "store/DataModule.h"
#include "store/Filter.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/FieldLink.h"
#include "ui/ModalWindow.h"

#include <QDate>
#include <QMenuBar>
#include <QShowEvent>
#include <QTime>

Tprop_fatturaForm *Tprop_fatturaFormRef = nullptr;

int showTprop_fatturaForm(QWidget *parent)
{
    return ui::showModal(Tprop_fatturaFormRef, parent);
}

namespace {
using store::Cursor;

// Returns the field of the cursor's current row, looked up by a Latin-1 name.
store::Field *field(Cursor &c, const char *name)
{
    return c.fieldByName(QLatin1String(name));
}

// Pairs a combo's object name with the document field it edits and the text list that fills its
// choices. Both the constructor and loadTextChoices find the combo by name with findChild, so each
// name must match a combo of the form.
struct TextBox
{
    const char *box, *field;
    documents::TextList list;
};
const TextBox kTextBoxes[] = {
    {"stringaFinale", "Stringa_finale", documents::TextList::StringaFinale},
    {"trasportoAmezzo", "Trasporto_amezzo", documents::TextList::TrasportoAmezzo},
    {"aspettoEsteriore", "Aspetto_esteriore_beni", documents::TextList::AspettoEsteriore},
    {"causaleTrasporto", "Causale_trasporto", documents::TextList::CausaleTrasporto},
    {"varieAnnotazioni", "Varie_annotazioni", documents::TextList::VarieAnnotazioni},
    {"vettore", "Vettore", documents::TextList::Vettore},
};

// An empty index leaves the table in its own order.
std::unique_ptr<Cursor> listCursor(const QString &table, const QString &index)
{
    auto c = std::make_unique<Cursor>();
    c->setTableName(table);
    if (!index.isEmpty())
        c->setIndexName(index);
    return c;
}
} // namespace

Tprop_fatturaForm::Tprop_fatturaForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tprop_fatturaForm>())
{
    // Every binding below reads from this shared data module.
    m_dm = store::dm();
    ui->setupUi(this);
    // Room for the header, the lines and the totals at once.
    resize(900, 620);

    // A dialog has no menu bar of its own, so the bar is placed on the layout.
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    layout()->setMenuBar(bar);
    QMenu *impostazioni = bar->addMenu(QStringLiteral("Impostazioni"));
    impostazioni->setObjectName(QStringLiteral("Impostazioni1"));
    QAction *settings = impostazioni->addAction(QStringLiteral("impostazioni documenti"));
    settings->setObjectName(QStringLiteral("impostazionidocumenti1"));
    connect(settings, &QAction::triggered, this,
            [] { store::MessageService::instance().information(QStringLiteral("tipo doc default")); });
    // The text-list menu gets loadTextChoices as its callback, so the combos can be refilled from
    // the lists.
    documents::addTextListMenu(impostazioni, this, [this] { loadTextChoices(); });
    QAction *clients = impostazioni->addAction(QStringLiteral("Elenco Esercizi"));
    clients->setObjectName(QStringLiteral("ElencoEsercizi1"));
    connect(clients, &QAction::triggered, this, [this] { showTesercizioForm(this); });

    // Both cursors are created closed; showEvent opens them once the document's folder is known.
    m_types = listCursor(QStringLiteral("tipo_doc"), QString());
    m_typesSource = new store::DataSource(m_types.get(), this);
    m_clients = listCursor(QStringLiteral("esercizio"), QStringLiteral("rs_index"));
    m_clientsSource = new store::DataSource(m_clients.get(), this);

    // The header boxes bind to the document source; the group below binds to the line source.
    for (ui::DbEdit *box : std::initializer_list<ui::DbEdit *>{ui->numeroDoc, ui->dataDoc, ui->piva, ui->indirizzo, ui->comune, ui->provincia, ui->cap,
                            ui->altraDest, ui->importoDoc, ui->ivaDoc, ui->totaleDoc, ui->dataTrasporto,
                            ui->oraTrasporto, ui->nColli, ui->peso, ui->dataPartenza, ui->oraPartenza})
        box->bind(m_dm->dsdoc);
    for (ui::DbEdit *box : std::initializer_list<ui::DbEdit *>{ui->linea, ui->um, ui->quantita, ui->prezzoE, ui->scontoP, ui->ivaRiga})
        box->bind(m_dm->dslinee_doc);
    ui->xtotale->bind(m_dm->dslinee_doc);
    // The nature of a 0% line, from the list the invoice writer knows; the
    // empty first choice leaves the line to the settings' default nature.
    ui->natura->setCodedItems(store::codedItems(store::vatNatures(), QString()));
    ui->natura->bind(m_dm->dslinee_doc);
    // The words of the longest natures would widen the whole line page.
    ui->natura->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui->natura->setMinimumContentsLength(22);
    ui->tipoDoc->setListSource(m_typesSource, QStringLiteral("Id"), QStringLiteral("Descrizione"));
    ui->tipoDoc->bind(m_dm->dsdoc);
    ui->cliente->setListSource(m_clientsSource, QStringLiteral("Id_esercizio"), QStringLiteral("Ragione_sociale"));
    ui->cliente->bind(m_dm->dsdoc);
    // Each text combo gets a bound line edit from bindTextBox, and the payment combo goes through
    // the same path for Tipopagamento.
    for (const TextBox &t : kTextBoxes)
        bindTextBox(findChild<QComboBox *>(QLatin1String(t.box)), QLatin1String(t.field));
    bindTextBox(ui->pagamento, QStringLiteral("Tipopagamento"));

    ui->linesGrid->setDataSource(m_dm->dslinee_doc);
    ui->linesGrid->addColumn(QStringLiteral("Id_articolo"), QStringLiteral("Codice"), 60);
    ui->linesGrid->addColumn(QStringLiteral("Linea"), QStringLiteral("Linea"), 300);
    ui->linesGrid->addColumn(QStringLiteral("UM"), QStringLiteral("UM"), 40);
    ui->linesGrid->addColumn(QStringLiteral("Quantita"), QStringLiteral("Quantita"), 70);
    ui->linesGrid->addColumn(QStringLiteral("PrezzoE"), QStringLiteral("PrezzoE"), 80);
    ui->linesGrid->addColumn(QStringLiteral("ScontoP"), QStringLiteral("ScontoP"), 60);
    ui->linesGrid->addColumn(QStringLiteral("ImportoE"), QStringLiteral("ImportoE"), 80);
    // The line's total as the printed document shows it.
    ui->linesGrid->addColumn(QStringLiteral("Totale_riga"), QStringLiteral("Totale"), 90);
    ui->linesGrid->addColumn(QStringLiteral("Iva_riga"), QStringLiteral("Iva_riga"), 60);
    ui->linesGrid->addColumn(QStringLiteral("Natura"), QStringLiteral("Natura"), 50);
    // The unit amount is the rules' own, never typed: grey, as other
    // computed values are.
    ui->linesGrid->setRowBackground([](const ui::GridRow &row) {
        return row.field == QLatin1String("ImportoE") || row.field == QLatin1String("Totale_riga")
            ? QColor(0xc0, 0xc0, 0xc0)
            : QColor();
    });

    connect(ui->nuovaRigaButton, &QPushButton::clicked, this, &Tprop_fatturaForm::nuovaRiga);
    connect(ui->modificaRigaButton, &QPushButton::clicked, this, &Tprop_fatturaForm::modificaRiga);
    connect(ui->eliminaRigaButton, &QPushButton::clicked, this, &Tprop_fatturaForm::eliminaRiga);
    connect(ui->rigaOkButton, &QPushButton::clicked, this, &Tprop_fatturaForm::confermaRiga);
    connect(ui->rigaAnnullaButton, &QPushButton::clicked, this, &Tprop_fatturaForm::annullaRiga);
    connect(ui->dicitureButton, &QPushButton::clicked, this, [this] { showTdiciture_tipicheform(this); });
    // Unchecking Xtotale during an edit clears the line's values; checking it, or clicking outside
    // an edit, changes nothing.
    connect(ui->xtotale, &QCheckBox::clicked, this, [this](bool checked) {
        Cursor &line = *m_dm->Tablinee_doc;
        if (checked || !line.isEditing())
            return;
        // A descriptive line is text only: it keeps no values of its own.
        for (const char *name : {"UM", "Quantita", "PrezzoE", "ScontoP", "Iva_riga", "Natura"})
            field(line, name)->clear();
    });
    connect(ui->dataTrasportoButton, &QPushButton::clicked, this, [this] { stamp("Data_trasporto", false); });
    connect(ui->oraTrasportoButton, &QPushButton::clicked, this, [this] { stamp("Ora_trasporto", true); });
    connect(ui->dataPartenzaButton, &QPushButton::clicked, this, [this] { stamp("Data_partenza", false); });
    connect(ui->oraPartenzaButton, &QPushButton::clicked, this, [this] { stamp("Ora_partenza", true); });
    // The order matters. A pending line is posted first, then typed text reaches the fields, and
    // only then is the type checked; a refused line or a missing type keeps the window open.
    connect(ui->okButton, &QPushButton::clicked, this, [this] {
        if (!keepPendingLine())
            return;
        ui::commitEditors(this);
        if (!typeChosen())
            return;
        done(QDialog::Accepted);
    });
    connect(ui->annullaButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // The file is written from what is stored: the document is kept as "&Ok"
    // keeps it and the register writes it, so a document thrown away after
    // its file was written cannot happen.
    connect(ui->fatturaElettronicaButton, &QPushButton::clicked, this, [this] {
        if (!keepPendingLine())
            return;
        ui::commitEditors(this);
        if (!typeChosen())
            return;
        done(documents::kKeepAndWriteEInvoice);
    });
    // offer enables the e-invoice button only for an open document whose Id_tipodoc is an invoice
    // type. It runs on every row change, on a change of Id_tipodoc or a notice with no field, and
    // once at construction.
    auto offer = [this] {
        Cursor &doc = *m_dm->Tabdoc;
        ui->fatturaElettronicaButton->setEnabled(
            doc.isOpen() && documents::isInvoiceType(doc.folder(), field(doc, "Id_tipodoc")->asInteger()));
    };
    connect(m_dm->dsdoc, &store::DataSource::rowChanged, this, offer);
    connect(m_dm->dsdoc, &store::DataSource::fieldChanged, this, [offer](store::Field *f) {
        if (!f || f->name().compare(QLatin1String("Id_tipodoc"), Qt::CaseInsensitive) == 0)
            offer();
    });
    offer();
    // The window starts on the lines list.
    showLineState(false);
}

Tprop_fatturaForm::~Tprop_fatturaForm() = default;

ui::DbEdit *Tprop_fatturaForm::bindTextBox(QComboBox *box, const QString &fieldName)
{
    // The combo is editable, but typing adds nothing to its choices. The DbEdit becomes its line
    // edit and carries the binding to fieldName.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    auto *edit = new ui::DbEdit(box);
    edit->setObjectName(box->objectName() + QStringLiteral("Edit"));
    box->setLineEdit(edit);
    edit->bind(m_dm->dsdoc, fieldName);
    // A choice from the list is written as typing would be.
    connect(box, &QComboBox::textActivated, this, [this, fieldName, edit](const QString &text) {
        // The document enters edit mode when needed, and refresh then shows the written value in
        // the box.
        Cursor &doc = *m_dm->Tabdoc;
        if (!doc.isEditing())
            doc.edit();
        doc.fieldByName(fieldName)->setAsString(text);
        edit->refresh();
    });
    return edit;
}

void Tprop_fatturaForm::loadTextChoices()
{
    for (const TextBox &t : kTextBoxes) {
        auto *box = findChild<QComboBox *>(QLatin1String(t.box));
        // The texts in the order their list window shows them.
        Cursor *shared = (m_dm->*documents::textListKind(t.list).source)->cursor();
        // A private cursor on the same table and order, in the document's folder, so reading the
        // texts leaves the shared list cursor where it is.
        Cursor texts;
        texts.setFolder(m_dm->Tabdoc->folder());
        texts.setTableName(shared->tableName());
        if (!shared->indexName().isEmpty())
            texts.setIndexName(shared->indexName());
        else if (!shared->indexFieldNames().isEmpty())
            texts.setIndexFieldNames(shared->indexFieldNames());
        texts.open();
        QStringList choices;
        for (texts.first(); !texts.eof(); texts.next())
            choices << texts.fieldByName(QStringLiteral("Descrizione"))->asString();
        // The shown text survives the refill. The blocker silences the combo while it is cleared
        // and filled, and index -1 with the saved edit text leaves no choice selected while the
        // field's text stays visible.
        const QString shown = box->currentText();
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItems(choices);
        box->setCurrentIndex(-1);
        box->setEditText(shown);
    }
}

void Tprop_fatturaForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show made by the program reloads; a spontaneous show from the window system, such as
    // a restore after minimising, keeps the current state.
    if (event->spontaneous())
        return;
    loadTextChoices();
    // The document cursor's folder becomes both lists' archive, and each combo reloads only after
    // its cursor opens.
    const QString folder = m_dm->Tabdoc->folder();
    m_types->setFolder(folder);
    m_types->open();
    m_clients->setFolder(folder);
    m_clients->open();
    ui->tipoDoc->reloadList();
    ui->cliente->reloadList();
    documents::offerPaymentTerms(ui->pagamento, folder);
    // A document without a number gets one here; the window then opens on the main tab and the
    // lines list.
    giveNumberIfMissing();
    ui->tabs->setCurrentWidget(ui->principalePage);
    showLineState(false);
}

void Tprop_fatturaForm::giveNumberIfMissing()
{
    Cursor &doc = *m_dm->Tabdoc;
    // Nothing is numbered without an open document, on an empty table not being edited, or when
    // the number is already set.
    if (!doc.isOpen() || (!doc.isEditing() && doc.isEmpty()) || !field(doc, "Numero_doc")->isNull())
        return;
    // The last number of the document's type, through the second document
    // cursor ordered by type and number, as the numbering rule reads it.
    Cursor &others = *m_dm->Tabdoc2;
    // If the last document of this type is numbered 41, this one gets 42; with no document of the
    // type, it gets 1.
    others.applyFilter(QStringLiteral("[Id_tipodoc]=") + store::Filter::quote(field(doc, "Id_tipodoc")->asString()));
    others.last();
    const int next = others.isEmpty() ? 1 : field(others, "Numero_doc")->asInteger() + 1;
    if (!doc.isEditing())
        doc.edit();
    field(doc, "Numero_doc")->setValue(next);
    doc.noteAllocated(QStringLiteral("Numero_doc"), next, {QStringLiteral("Id_tipodoc")});
}

void Tprop_fatturaForm::showLineState(bool editing)
{
    ui->linesPages->setCurrentWidget(editing ? ui->lineEditPage : ui->linesListPage);
    if (editing)
        ui->linea->setFocus();
}

void Tprop_fatturaForm::nuovaRiga()
{
    Cursor &line = *m_dm->Tablinee_doc;
    line.append();
    // A new line is counted, with UM PZ and no discount. Iva_riga is the rounded Iva_default, so
    // 21.6 gives 22; a null default leaves Iva_riga unset.
    field(line, "Xtotale")->setValue(true);
    field(line, "UM")->setAsString(QStringLiteral("PZ"));
    // The rate of the business's settings, so a change of the ordinary rate
    // is one edit of the settings, not of the program.
    store::Field *vatDefault = field(*m_dm->Tabimpostazioni, "Iva_default");
    if (!vatDefault->isNull())
        field(line, "Iva_riga")->setValue(qRound(vatDefault->asFloat()));
    field(line, "ScontoP")->setValue(0.0);
    showLineState(true);
}

void Tprop_fatturaForm::modificaRiga()
{
    Cursor &line = *m_dm->Tablinee_doc;
    // With no lines there is nothing to edit.
    if (line.isEmpty())
        return;
    line.edit();
    showLineState(true);
}

void Tprop_fatturaForm::eliminaRiga()
{
    Cursor &line = *m_dm->Tablinee_doc;
    // An empty list has nothing to delete; deleting there would only raise
    // the engine's error.
    if (line.isEmpty())
        return;
    line.deleteRow();
    // The totals are recomputed so the header reflects the remaining lines.
    m_dm->recomputeDocumentTotals();
}

void Tprop_fatturaForm::confermaRiga()
{
    Cursor &line = *m_dm->Tablinee_doc;
    // Editor texts reach the fields first, so Xtotale and the values checked are the ones just
    // typed.
    ui::commitEditors(ui->lineEditPage);
    if (field(line, "Xtotale")->asBoolean()) {
        const std::pair<ui::DbEdit *, const char *> checks[] = {{ui->quantita, "campo quantita vuoto"},
                                                                {ui->prezzoE, "campo prezzo vuoto"},
                                                                {ui->scontoP, "campo sconto vuoto"},
                                                                {ui->ivaRiga, "campo iva vuoto"}};
        // Only counted lines are checked. The first empty box warns and takes the focus, and the
        // line stays in edit on its page.
        for (const auto &[box, message] : checks)
            if (box->text().trimmed().isEmpty()) {
                store::MessageService::instance().warning(QString::fromUtf8(message));
                box->setFocus();
                return;
            }
    }
    // A refused post is reported and the line stays in edit; only a stored line returns to the
    // list page.
    try {
        line.post();
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    showLineState(false);
}

bool Tprop_fatturaForm::typeChosen()
{
    // A document without a type has no number and is no invoice: the user
    // chooses one here rather than finding it later, unnumbered.
    Cursor &doc = *m_dm->Tabdoc;
    // A closed document passes, since there is nothing to check.
    if (!doc.isOpen() || !field(doc, "Id_tipodoc")->isNull())
        return true;
    store::MessageService::instance().warning(documents::kTypeMissing);
    ui->tabs->setCurrentWidget(ui->principalePage);
    ui->tipoDoc->setFocus();
    return false;
}

bool Tprop_fatturaForm::keepPendingLine()
{
    // A line still being typed goes with the document, through the same
    // checks as its own "OK"; a refused one keeps the window open on it.
    if (!m_dm->Tablinee_doc->isEditing())
        return true;
    confermaRiga();
    // True only when the line was stored, since any refusal leaves it in edit.
    return !m_dm->Tablinee_doc->isEditing();
}

void Tprop_fatturaForm::done(int result)
{
    // Any other close drops a line still being typed, as its own "Annulla"
    // would: left pending, the shared line cursor would carry it into
    // whatever comes next.
    if (result != QDialog::Accepted && result != documents::kKeepAndWriteEInvoice && m_dm->Tablinee_doc->isEditing())
        annullaRiga();
    QDialog::done(result);
}

void Tprop_fatturaForm::annullaRiga()
{
    // The pending line's changes are dropped and the list page returns.
    m_dm->Tablinee_doc->cancel();
    showLineState(false);
}

void Tprop_fatturaForm::stamp(const char *fieldName, bool time)
{
    Cursor &doc = *m_dm->Tabdoc;
    // The document enters edit mode first; a time field then gets the current time, and a date
    // field gets today's date.
    if (!doc.isEditing())
        doc.edit();
    if (time)
        field(doc, fieldName)->setValue(QTime::currentTime());
    else
        field(doc, fieldName)->setValue(QDate::currentDate());
}
