/*
 * Builds the dialog that marks the data module's current movement as evaded and/or to be invoiced.
 * It has a read-only head, the flag boxes, and three tabs for the technical report, the invoice
 * lines and the contract renewal. Everything is bound to the movement's data source, so edits go
 * straight into the data module's movement cursor. The window keeps its own contract-line cursor
 * in the working year's folder and searches it for the movement's serial number each time the
 * renewal tab is shown. OK posts the movement if it is in edit; every other way out cancels the
 * edit in done().
 */
#include "TsegnaevasaForm.h"

#include "documents/TextListForm.h"
#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/Field.h"
#include "store/Log.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/DbCheckBox.h"
#include "ui/DbEdit.h"
#include "ui/DbLabel.h"
#include "ui/ModalWindow.h"
#include "ui/FieldLink.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

TsegnaevasaForm *segnaevasaForm = nullptr;

// Empty unless the program sets it; the "Elenco Contratti" button reads it once, when the window
// is built.
std::function<int(QWidget *)> TsegnaevasaForm::openContracts;
std::function<int(int, QWidget *)> TsegnaevasaForm::openInvoiceTexts = [](int slot, QWidget *parent) {
    return showTdiciture_tip2form(slot, parent);
};

int showTsegnaevasaForm(QWidget *parent)
{
    return ui::showModal(segnaevasaForm, parent);
}

namespace {

// Stays on the renewal tab when the serial is empty, no contract line carries it, or the lookup
// fails before a match.
const QString kNoContract = QStringLiteral("NON ESISTE ALCUN CONTRATTO CON QUESTA MATRICOLA");

// Binds to the movement's data source directly, so the typed text lands in the movement cursor's
// field.
ui::DbEdit *edit(QWidget *parent, const QString &field, const QString &name)
{
    auto *box = new ui::DbEdit(parent);
    box->setObjectName(name);
    box->bind(store::dm()->dsMOV, field);
    return box;
}

} // namespace

TsegnaevasaForm::TsegnaevasaForm(QWidget *parent) : QDialog(parent), m_dm(store::dm())
{
    setWindowTitle(
        QStringLiteral("Segna il movimento evaso e/o da fatturare ... se si deve aggiornare la data del contratto"));
    store::DataSource *movement = m_dm->dsMOV;

    // The window's own contract cursors, on the working year's archive.
    const QString folder = m_dm->Tabmov->folder();
    m_contracts = new store::Cursor(this);
    m_contracts->setTableName(QStringLiteral("ele_contratti"));
    m_contracts->setFolder(folder);
    m_contracts->setIndexFieldNames(QStringLiteral("VAL_AL"));
    // This cursor is refreshed and searched by showContract; the destructor closes it along with
    // the contracts cursor.
    m_contractLines = new store::Cursor(this);
    m_contractLines->setTableName(QStringLiteral("LINEE_CONTRATTI"));
    m_contractLines->setFolder(folder);
    m_contracts->open();
    m_contractLines->open();

    auto *layout = new QVBoxLayout(this);

    // The head: what the movement is about, read-only.
    auto *head = new QGridLayout;
    // Each entry gives the movement field, the tooltip and the object name, in that order.
    const std::tuple<const char *, const char *, const char *> shown[] = {
        {"tipo_mov", "tipo di movimento", "tipoMov"},   {"ragionesociale", "ragione sociale", "ragioneSociale"},
        {"Nota1", "nota1", "nota1"},                   {"Nota2", "nota2", "nota2"},
        {"Nota3", "nota3", "nota3"},                   {"Nota4", "nota4", "nota4"},
        {"Accordi", "accordi", "accordi"},             {"Rec_urgente", "Recapito urgente", "recUrgente"}};
    int at = 0;
    for (const auto &[field, tip, name] : shown) {
        auto *label = new ui::DbLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setToolTip(QString::fromUtf8(tip));
        label->setFrameShape(QFrame::StyledPanel);
        label->bind(movement, QLatin1String(field));
        // The labels fill two columns, row at/2 and column at%2: the sixth entry (at 5, Nota4)
        // goes to row 2, column 1, and the eight entries fill rows 0 to 3.
        head->addWidget(label, at / 2, at % 2);
        ++at;
    }
    layout->addLayout(head);

    auto *flags = new QHBoxLayout;
    auto *evasa = new ui::DbCheckBox(this);
    evasa->setObjectName(QStringLiteral("evasaSn"));
    evasa->setText(QStringLiteral("Segna Evasa"));
    evasa->bind(movement, QStringLiteral("Evasa_sn"));
    auto *daFatt = new ui::DbCheckBox(this);
    daFatt->setObjectName(QStringLiteral("daFattSn"));
    daFatt->setText(QStringLiteral("Da Fatturare"));
    daFatt->bind(movement, QStringLiteral("Da_fatt_sn"));
    auto *giaFatt = new ui::DbCheckBox(this);
    giaFatt->setObjectName(QStringLiteral("giaFattSn"));
    giaFatt->setText(QStringLiteral("Gia fatturata"));
    giaFatt->bind(movement, QStringLiteral("Gia_fatt_sn"));
    // Stays bound, so it still shows the field's value, but the user cannot change it here.
    giaFatt->setEnabled(false);
    flags->addWidget(evasa);
    flags->addWidget(daFatt);
    flags->addWidget(giaFatt);
    flags->addWidget(
        new QLabel(QStringLiteral("(il flag viene settato quando il movimento verra selezionato nella creazione di un "
                                  "documento)"),
                   this));
    flags->addStretch();
    layout->addLayout(flags);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));

    auto *report = new QWidget;
    report->setObjectName(QStringLiteral("rapportoPage"));
    auto *reportLayout = new QVBoxLayout(report);
    // Binds the fields Rapp1 to Rapp4 to boxes named rapp1 to rapp4.
    for (int n = 1; n <= 4; ++n)
        reportLayout->addWidget(edit(report, QStringLiteral("Rapp%1").arg(n), QStringLiteral("rapp%1").arg(n)));
    reportLayout->addStretch();
    m_pages->addTab(report, QStringLiteral("Rapporto tecnico"));

    auto *invoice = new QWidget;
    invoice->setObjectName(QStringLiteral("fatturaPage"));
    auto *invoiceLayout = new QGridLayout(invoice);
    for (int n = 1; n <= 4; ++n) {
        // Line n goes in row n-1 and spans columns 0 to 2, with its button in column 3: n = 2 puts
        // Da_fatt2 in row 1 beside diciture2Button, and the lambda passes 2 to diciture.
        invoiceLayout->addWidget(edit(invoice, QStringLiteral("Da_fatt%1").arg(n), QStringLiteral("daFatt%1").arg(n)),
                                 n - 1, 0, 1, 3);
        auto *button = new QPushButton(QStringLiteral("diciture"), invoice);
        button->setObjectName(QStringLiteral("diciture%1Button").arg(n));
        connect(button, &QPushButton::clicked, this, [this, n] { diciture(n); });
        invoiceLayout->addWidget(button, n - 1, 3);
    }
    invoiceLayout->addWidget(new QLabel(QStringLiteral("Importo da fatturare:"), invoice), 4, 0);
    invoiceLayout->addWidget(edit(invoice, QStringLiteral("Imp_fatt"), QStringLiteral("impFatt")), 4, 1);
    invoiceLayout->addWidget(new QLabel(QStringLiteral("Iva%"), invoice), 5, 0);
    invoiceLayout->addWidget(edit(invoice, QStringLiteral("Iva_fatt"), QStringLiteral("ivaFatt")), 5, 1);
    auto *ripArt = new ui::DbCheckBox(invoice);
    ripArt->setObjectName(QStringLiteral("ripArtFatt"));
    ripArt->setText(QStringLiteral("riporta nel documento i dati del misuratore"));
    ripArt->bind(movement, QStringLiteral("Rip_art_fatt"));
    invoiceLayout->addWidget(ripArt, 6, 0, 1, 3);
    // The empty row below the check box takes the spare height, keeping the invoice rows at the
    // top.
    invoiceLayout->setRowStretch(7, 1);
    m_pages->addTab(invoice, QStringLiteral("Cosa inserire in fattura"));

    auto *renewal = new QWidget;
    renewal->setObjectName(QStringLiteral("rinnovoPage"));
    auto *renewalLayout = new QVBoxLayout(renewal);
    m_contract1 = new QLabel(renewal);
    m_contract1->setObjectName(QStringLiteral("contratto1"));
    m_contract2 = new QLabel(renewal);
    m_contract2->setObjectName(QStringLiteral("contratto2"));
    auto *contractsButton = new QPushButton(QStringLiteral("Elenco Contratti"), renewal);
    contractsButton->setObjectName(QStringLiteral("elencoContrattiButton"));
    // The enabled state is fixed here: setting openContracts after construction does not enable
    // the button, which is why the click handler checks the hook again.
    contractsButton->setEnabled(bool(openContracts));
    connect(contractsButton, &QPushButton::clicked, this, [this] {
        if (openContracts)
            openContracts(this);
    });
    renewalLayout->addWidget(m_contract1);
    renewalLayout->addWidget(m_contract2);
    renewalLayout->addWidget(contractsButton, 0, Qt::AlignLeft);
    renewalLayout->addStretch();
    m_pages->addTab(renewal, QStringLiteral("Rinnovo del contratto"));
    layout->addWidget(m_pages, 1);

    // The contract texts are rebuilt each time the renewal tab becomes current, so they follow the
    // serial of the movement as it stands then.
    connect(m_pages, &QTabWidget::currentChanged, this, [this, renewal](int) {
        if (m_pages->currentWidget() == renewal)
            showContract();
    });
    // Only the box becoming ticked turns the page; unticking leaves it.
    connect(daFatt, &QCheckBox::clicked, this, [this, invoice](bool checked) {
        if (checked)
            m_pages->setCurrentWidget(invoice);
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    auto *annullaButton = new QPushButton(QStringLiteral("Annulla"), this);
    annullaButton->setObjectName(QStringLiteral("annullaButton"));
    // Without auto-default, neither button becomes the dialog's default, so Enter in a box does
    // not press OK or Annulla.
    okButton->setAutoDefault(false);
    annullaButton->setAutoDefault(false);
    connect(okButton, &QPushButton::clicked, this, &TsegnaevasaForm::ok);
    connect(annullaButton, &QPushButton::clicked, this, &TsegnaevasaForm::annulla);
    buttons->addWidget(okButton);
    buttons->addWidget(annullaButton);
    layout->addLayout(buttons);
    resize(760, 520);
}

TsegnaevasaForm::~TsegnaevasaForm()
{
    // The lines are closed before the contracts; any store error is logged and not rethrown,
    // because it would otherwise leave the destructor.
    for (store::Cursor *c : {m_contractLines, m_contracts})
        try {
            if (c->isOpen())
                c->close();
        } catch (const store::StoreError &e) {
            qCWarning(lcUi) << "closing a contract cursor of the evasion window:" << e.message();
        }
}

void TsegnaevasaForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show the window system sends on its own, such as a restore, keeps the tab and values the
    // user left; only a show the program requests resets them.
    if (event->spontaneous())
        return;
    // -1 marks that no invoice-text list is running.
    m_slot = -1;
    m_pages->setCurrentIndex(0);
    proposeVatRate();
}

void TsegnaevasaForm::proposeVatRate()
{
    // The amount to invoice starts at the business's ordinary rate, as a new
    // document line does; a rate already given stays.
    store::Cursor &movement = *m_dm->Tabmov;
    store::Field *rate = movement.fieldByName(QStringLiteral("Iva_fatt"));
    // With the settings cursor closed or empty there is no ordinary rate, and nothing is proposed.
    const store::Field *ordinary = m_dm->Tabimpostazioni->isOpen() && !m_dm->Tabimpostazioni->isEmpty()
        ? m_dm->Tabimpostazioni->fieldByName(QStringLiteral("Iva_default"))
        : nullptr;
    // Example: with the movement in edit, Iva_fatt null and Iva_default 22, the rate becomes 22;
    // an Iva_fatt already at 10 is left alone.
    if (!movement.isEditing() || !rate->isNull() || !ordinary || ordinary->isNull())
        return;
    rate->setValue(ordinary->asFloat());
    // The value went into the cursor, not through the box, so the box must re-read it to show it.
    if (auto *box = findChild<ui::DbEdit *>(QStringLiteral("ivaFatt")))
        box->refresh();
}

void TsegnaevasaForm::diciture(int line)
{
    // Holds the line number, 1 to 4, only while the list runs; it is set back to -1 on both the
    // normal and the error exit.
    m_slot = line;
    try {
        if (openInvoiceTexts)
            openInvoiceTexts(line, this);
    } catch (const std::exception &e) {
        m_slot = -1;
        // On an error the boxes are not refreshed, since the list's writes may be incomplete.
        ui::reportError(e);
        return;
    }
    m_slot = -1;
    // The list wrote the field behind the box's back: the box must show it,
    // or leaving it would write its old text over the choice.
    for (ui::DbEdit *box : findChildren<ui::DbEdit *>())
        box->refresh();
}

void TsegnaevasaForm::showContract()
{
    const QString serial = m_dm->Tabmov->fieldByName(QStringLiteral("MATRICOLA_MS"))->asString();
    QString first = kNoContract, second;
    try {
        // Re-reads the lines so that contract lines added since the window opened are found.
        m_contractLines->refresh();
        if (!serial.isEmpty() && m_contractLines->locate(QStringLiteral("MATRICOLA"), serial)) {
            first = QStringLiteral("Trovato contratto per la matricola ")
                    + m_contractLines->fieldByName(QStringLiteral("MATRICOLA"))->asString()
                    + QStringLiteral(" descrizione: ")
                    + m_contractLines->fieldByName(QStringLiteral("DESCRIZIONE"))->asString();
            // The contract itself is looked up in the data module's contracts cursor, not the
            // window's own; if that cursor is closed or has no such ID, the second line stays
            // empty.
            store::Cursor *contracts = m_dm->Tabcontratti;
            const QVariant id = m_contractLines->fieldByName(QStringLiteral("ID_ELENCO"))->value();
            if (contracts->isOpen() && contracts->locate(QStringLiteral("ID"), id))
                second = contracts->fieldByName(QStringLiteral("VAL_AL"))->displayText();
        }
    } catch (const store::StoreError &e) {
        // A store error keeps whatever was set before it, so the first line can show a found
        // contract while the second is empty.
        qCWarning(lcUi) << "looking up the contract of a serial number:" << e.message();
    }
    m_contract1->setText(first);
    m_contract2->setText(second);
}

QString TsegnaevasaForm::contractLine1() const
{
    return m_contract1->text();
}

QString TsegnaevasaForm::contractLine2() const
{
    return m_contract2->text();
}

void TsegnaevasaForm::ok()
{
    try {
        store::Cursor *contracts = m_dm->Tabcontratti;
        // The data module's contracts cursor is left unfiltered whenever OK runs, even if the post
        // then fails.
        if (contracts->isOpen())
            contracts->setFiltered(false);
        if (m_dm->Tabmov->isEditing())
            m_dm->Tabmov->post();
        // m_saved is set only after the post succeeds: if post throws, the error is shown, the
        // window stays open, and a later close cancels the edit.
        m_saved = true;
        accept();
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
}

void TsegnaevasaForm::annulla()
{
    reject();
}

void TsegnaevasaForm::done(int result)
{
    // Any way out but "OK" leaves the movement as it was, on every page.
    if (!m_saved && m_dm->Tabmov->isEditing()) {
        try {
            // A failing cancel is only logged; the window still closes.
            m_dm->Tabmov->cancel();
        } catch (const store::StoreError &e) {
            qCWarning(lcUi) << "discarding the evasion of a movement:" << e.message();
        }
    }
    QDialog::done(result);
}
