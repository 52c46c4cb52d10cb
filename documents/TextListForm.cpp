#include "TextListForm.h"
#include "ui_TextListForm.h"

#include "store/DataModule.h"
#include "store/Log.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/OnOpenYear.h"
#include "ui/WindowRegistry.h"

#include <QHeaderView>
#include <QShowEvent>

using documents::TextList;
using documents::TextTarget;

TextListForm *TextListFormRef = nullptr;

int showTextList(TextList list, QWidget *parent, int invoiceSlot)
{
    // The modal-window routine, with the window registered under the name
    // of the list it shows rather than the name of its class.
    struct Cleanup
    {
        TextListForm *window = nullptr;
        ~Cleanup()
        {
            if (window)
                ui::WindowRegistry::remove(window);
            TextListFormRef = nullptr;
            delete window;
        }
    } cleanup;
    ui::requireOpenYear();
    cleanup.window = new TextListForm(list, parent);
    TextListFormRef = cleanup.window;
    cleanup.window->setInvoiceSlot(invoiceSlot);
    ui::WindowRegistry::add(cleanup.window, QString::fromLatin1(cleanup.window->kind().windowName));
    return cleanup.window->exec();
}

int showTdiciture_tipicheform(QWidget *parent)
{
    return showTextList(TextList::DicitureTipiche, parent);
}

int showTdiciture_tip2form(int slot, QWidget *parent)
{
    return showTextList(TextList::DicitureTip2, parent, slot);
}

TextListForm::TextListForm(TextList list, QWidget *parent)
    : ui::RegisterWindow(parent),
      ui(std::make_unique<Ui::TextListForm>()),
      m_kind(documents::textListKind(list)),
      m_dm(store::dm())
{
    ui->setupUi(this);
    setObjectName(QString::fromLatin1(m_kind.windowName));
    setWindowTitle(m_kind.caption);

    ui->nuovoButton->setText(m_kind.listButtons.nuovo);
    ui->modificaButton->setText(m_kind.listButtons.modifica);
    ui->eliminaButton->setText(m_kind.listButtons.elimina);
    ui->selezionaButton->setText(m_kind.listButtons.seleziona);
    ui->selezionaButton->setVisible(m_kind.target != TextTarget::None);
    ui->chiudiButton->setText(m_kind.listButtons.chiudi);
    ui->okButton->setText(m_kind.editButtons.ok);
    ui->annullaButton->setText(m_kind.editButtons.annulla);
    ui->descrizione->setUpperCase(m_kind.upperCase);

    store::DataSource *texts = m_dm->*m_kind.source;
    setRegister(ui->pages, ui->listPage, ui->editPage, texts);
    if (m_kind.closeGuard.isEmpty())
        setCloseGuard(false);
    else
        setCloseMessages(m_kind.closeGuard, m_kind.closeGuard);
    connect(ui->selezionaButton, &QPushButton::clicked, this, &TextListForm::seleziona);

    ui->grid->setDataSource(texts);
    ui->grid->addColumn(QStringLiteral("Descrizione"), QStringLiteral("Descrizione"), 500);
    ui->grid->horizontalHeader()->setStretchLastSection(true);
    if (m_kind.editableGrid) {
        // A double click corrects the text where it stands, in the list.
        ui->grid->setReadOnly(false);
        disconnect(ui->grid, &QAbstractItemView::doubleClicked, this, nullptr);
    }

    connect(ui->pages, &QStackedWidget::currentChanged, this, [this] {
        ui->buttonPages->setCurrentWidget(ui->pages->currentWidget() == ui->editPage ? ui->editButtons
                                                                                     : ui->listButtons);
    });
    if (m_kind.focusOnEdit)
        setFirstEditor(ui->descrizione);
    setEnterOrder({ui->descrizione, ui->okButton});
}

TextListForm::~TextListForm() = default;

void TextListForm::showEvent(QShowEvent *event)
{
    ui::RegisterWindow::showEvent(event);
    if (!event->spontaneous())
        showPage(ui->listPage);
}

bool TextListForm::checkRecord()
{
    if (registerCursor()->fieldByName(QStringLiteral("Descrizione"))->asString().isEmpty())
        return refuse(m_kind.emptyText, ui->descrizione);
    return true;
}

bool TextListForm::removeRecord()
{
    store::Cursor *texts = registerCursor();
    if (!texts->isOpen() || texts->isEmpty()) {
        store::MessageService::instance().information(QStringLiteral("archivio vuoto"));
        return false;
    }
    // A document that carries the text keeps it: it holds the words, not
    // the row. So the text goes at once, without a question.
    texts->deleteRow();
    return true;
}

void TextListForm::seleziona()
{
    copyChoice();
    closeWindow(QDialog::Accepted);
}

void TextListForm::copyChoice()
{
    store::Cursor *texts = registerCursor();
    if (m_kind.target == TextTarget::None || !texts->isOpen() || texts->isEmpty())
        return;
    const QVariant id = texts->fieldByName(QStringLiteral("Id"))->value();
    const QString text = texts->fieldByName(QStringLiteral("Descrizione"))->asString();
    // The line or movement is the caller's, being edited there; when it is
    // not, nothing is copied and the list closes all the same.
    try {
        if (m_kind.target == TextTarget::DocumentLine) {
            store::Cursor *line = m_dm->Tablinee_doc;
            line->fieldByName(QStringLiteral("Id_articolo"))->setValue(id);
            line->fieldByName(QStringLiteral("Linea"))->setValue(text);
        } else if (m_invoiceSlot >= 1 && m_invoiceSlot <= 4) {
            m_dm->Tabmov->fieldByName(QStringLiteral("Da_fatt%1").arg(m_invoiceSlot))->setValue(text);
        }
    } catch (const std::exception &e) {
        qCWarning(lcUi) << m_kind.windowName << "could not hand over the chosen text:" << e.what();
    }
}

void TextListForm::done(int result)
{
    // A list that closes however the user closes it gives up the text being
    // typed rather than leave it pending on the shared table.
    store::Cursor *texts = registerCursor();
    if (texts && texts->isOpen() && texts->isEditing())
        texts->cancel();
    ui::RegisterWindow::done(result);
}
