/*
 * Builds the document-type register on the data module's dstipodoc source: a grid of description
 * and electronic kind in which the default type is drawn in red, an edit page for description,
 * electronic kind and series, and a button that makes the current type the default. A warning
 * label above the list is recomputed from the types in the cursor's folder when the window is
 * opened by the program, when an edit ends and after a deletion, and it is shown only while the
 * warning text is not empty. Deletion is refused while any row of the "doc" table refers to the
 * type; otherwise it asks for confirmation first.
 */
#include "Ttipodocform.h"
#include "ui_Ttipodocform.h"

#include "DocumentTypes.h"
#include "store/EInvoiceChoices.h"
#include "store/DataModule.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/ModalWindow.h"
#include "ui/ReferenceCheck.h"

#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>

Ttipodocform *TtipodocformRef = nullptr;

int showTtipodocform(QWidget *parent)
{
    return ui::showModal(TtipodocformRef, parent);
}

namespace {
// The same text answers both kinds of refused close.
const QString kCloseGuard = QStringLiteral("per chiudere usare i tasti opportuni");
const QString kInUse = QStringLiteral("IMPOSSIBILE Eliminare. Documento in uso.");
const QString kDeleted = QStringLiteral("Eliminato.");
} // namespace

Ttipodocform::Ttipodocform(QWidget *parent)
    : ui::RegisterWindow(parent), ui(std::make_unique<Ui::Ttipodocform>()), m_dm(store::dm())
{
    ui->setupUi(this);
    store::DataSource *types = m_dm->dstipodoc;
    setRegister(ui->pages, ui->listPage, ui->editPage, types);
    setCloseMessages(kCloseGuard, kCloseGuard);

    ui->grid->setDataSource(types);
    ui->grid->addColumn(QStringLiteral("Descrizione"), QStringLiteral("Descrizione"), 260);
    ui->grid->addColumn(QStringLiteral("Tipo_fe"), QStringLiteral("Fatt. elettr."), 80);
    ui->grid->horizontalHeader()->setStretchLastSection(true);
    // Rows whose Default field is true get red; every other row gets an invalid QColor.
    ui->grid->setRowForeground([](const ui::GridRow &row) {
        return row.value(QStringLiteral("Default")).toBool() ? QColor(Qt::red) : QColor();
    });
    connect(ui->impostaDefaultButton, &QPushButton::clicked, this, &Ttipodocform::impostaDefault);

    // The words of "TD01" and the rest come from the one list the invoice
    // writer reads; an empty kind keeps transport documents and the like
    // out of the electronic invoices.
    ui->tipoFe->setCodedItems(store::codedItems(store::documentKinds(), QStringLiteral("(non è una fattura)")));

    // Two types of one electronic kind sharing their numbering: said above
    // the list while it lasts.
    m_sharedNumbering = new QLabel(this);
    m_sharedNumbering->setObjectName(QStringLiteral("avvisoNumerazione"));
    m_sharedNumbering->setWordWrap(true);
    m_sharedNumbering->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_sharedNumbering->hide();
    // Index 0 puts the warning first in the main layout, above the list.
    ui->mainLayout->insertWidget(0, m_sharedNumbering);

    setFirstEditor(ui->descrizione);
    setEnterOrder({ui->descrizione, ui->tipoFe, ui->serie, ui->okButton});
}

void Ttipodocform::updateSharedNumbering()
{
    // An empty text means no two types share a numbering, and the label is hidden.
    const QString warning = documents::sharedNumberingWarning(registerCursor()->folder());
    m_sharedNumbering->setText(warning);
    m_sharedNumbering->setVisible(!warning.isEmpty());
}

void Ttipodocform::editEnded()
{
    updateSharedNumbering();
}

Ttipodocform::~Ttipodocform() = default;

void Ttipodocform::showEvent(QShowEvent *event)
{
    ui::RegisterWindow::showEvent(event);
    if (!event->spontaneous()) {
        showPage(ui->listPage);
        // Recomputed on each program-initiated show, so the label matches the types as they stand
        // when the window opens.
        updateSharedNumbering();
    }
}

void Ttipodocform::impostaDefault()
{
    documents::setDefaultDocumentType(*registerCursor());
}

bool Ttipodocform::removeRecord()
{
    store::Cursor *types = registerCursor();
    // No cursor, a closed one or an empty table: nothing is deleted and no message is shown.
    if (!types || !types->isOpen() || types->isEmpty())
        return false;
    store::MessageService &messages = store::MessageService::instance();
    // Only this year's documents count: every year keeps its own, and an
    // older year's archive is not looked at.
    const QVariant id = types->fieldByName(QStringLiteral("Id"))->value();
    // Looks for any "doc" row whose Id_tipodoc equals this type's Id, in the cursor's own folder.
    if (ui::ReferenceCheck::anyRow(types->folder(), QStringLiteral("doc"), QStringLiteral("Id_tipodoc"), id)) {
        messages.information(kInUse);
        return false;
    }
    // Answering no leaves the row in place and returns false.
    if (!messages.destructiveQuestion(QStringLiteral("?")))
        return false;
    types->deleteRow();
    // Removing a type can end a shared numbering, so the warning is worked out again.
    updateSharedNumbering();
    messages.information(kDeleted);
    return true;
}
