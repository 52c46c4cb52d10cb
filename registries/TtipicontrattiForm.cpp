#include "TtipicontrattiForm.h"
#include "ui_TtipicontrattiForm.h"

#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/Field.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/Utility.h"
#include "ui/ModalWindow.h"

#include <QAction>
#include <QApplication>
#include <QShowEvent>

TtipicontrattiForm *TtipicontrattiFormRef = nullptr;
std::function<void(QWidget *)> TtipicontrattiForm::printSample;

int showTtipicontrattiForm(QWidget *parent)
{
    return ui::showModal(TtipicontrattiFormRef, parent);
}

const QString TtipicontrattiForm::kNameMessage =
    QStringLiteral("Inserire correttamente il nome del contratto. (Es. Assistenza)");

TtipicontrattiForm::TtipicontrattiForm(QWidget *parent)
    : ui::RegisterWindow(parent), ui(std::make_unique<Ui::TtipicontrattiForm>()), m_dm(store::dm())
{
    ui->setupUi(this);
    setRegister(ui->pages, ui->listPage, ui->editPage, m_dm->ds_tipicontratti);
    // Nothing to guard: the type being typed is on the edit page's buttons,
    // and closing drops it like "Annulla".
    setCloseGuard(false);

    setFirstEditor(ui->nomeContratto);
    setEnterOrder({ui->nomeContratto, ui->editDescr});

    // The formatting buttons act on the memo last typed in, whose format at
    // the caret they show.
    m_lastMemo = ui->editDescr;
    for (ui::DbRichEdit *memo : {ui->editDescr, ui->editPrestIncluse, ui->editPrestEscluse, ui->editClausole,
                                 ui->editObblighi}) {
        connect(memo, &QTextEdit::cursorPositionChanged, this, [this, memo] {
            m_lastMemo = memo;
            showFormatOf(memo);
        });
        connect(memo, &QTextEdit::currentCharFormatChanged, this, [this, memo] {
            if (m_lastMemo == memo)
                showFormatOf(memo);
        });
    }
    connect(ui->boldButton, &QToolButton::clicked, this, [this] { formatMemo(&ui::DbRichEdit::boldAction); });
    connect(ui->italicButton, &QToolButton::clicked, this, [this] { formatMemo(&ui::DbRichEdit::italicAction); });
    connect(ui->underlineButton, &QToolButton::clicked, this,
            [this] { formatMemo(&ui::DbRichEdit::underlineAction); });
    // The name shows grey like the texts below it: all of it is read here.
    QPalette grey = ui->listNome->palette();
    grey.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    ui->listNome->setPalette(grey);
    ui->listNome->setAutoFillBackground(true);
    // The sample contract: the printout lives with the contracts, which
    // build on this window, so the program hands it in.
    ui->stampaButton->setEnabled(bool(printSample));
    connect(ui->stampaButton, &QPushButton::clicked, this, [this] {
        if (printSample)
            printSample(this);
    });
}

TtipicontrattiForm::~TtipicontrattiForm()
{
    // Closed with a type half typed (no guard stops that): it goes as with
    // "Annulla", not posted by whoever moves the shared cursor next.
    store::Cursor *types = registerCursor();
    if (types && types->isOpen() && types->isEditing())
        types->cancel();
}

void TtipicontrattiForm::showEvent(QShowEvent *event)
{
    ui::RegisterWindow::showEvent(event);
    if (event->spontaneous())
        return;
    showPage(ui->listPage);
}

ui::DbRichEdit *TtipicontrattiForm::formattedMemo() const
{
    return m_lastMemo ? m_lastMemo.data() : ui->editDescr;
}

void TtipicontrattiForm::formatMemo(QAction *(ui::DbRichEdit::*action)() const)
{
    ui::DbRichEdit *memo = formattedMemo();
    memo->setFocus(Qt::OtherFocusReason);
    (memo->*action)()->trigger();
    showFormatOf(memo);
}

void TtipicontrattiForm::showFormatOf(ui::DbRichEdit *memo)
{
    ui->boldButton->setChecked(memo->boldAction()->isChecked());
    ui->italicButton->setChecked(memo->italicAction()->isChecked());
    ui->underlineButton->setChecked(memo->underlineAction()->isChecked());
}

void TtipicontrattiForm::nuovo()
{
    newRecord();
}

void TtipicontrattiForm::modifica()
{
    editRecord();
}

bool TtipicontrattiForm::ok()
{
    return confirmRecord();
}

void TtipicontrattiForm::annulla()
{
    cancelRecord();
}

bool TtipicontrattiForm::elimina()
{
    return removeRecord();
}

void TtipicontrattiForm::chiudi()
{
    closeWindow(QDialog::Accepted);
}

void TtipicontrattiForm::giveId()
{
    // The data module gives contract types no identifier: the window does.
    store::Cursor *types = registerCursor();
    store::Field *id = types->fieldByName(QStringLiteral("Id"));
    if (id->isNull())
        id->setAsInteger(store::Utility::nextId(*types, QStringLiteral("id")));
}

bool TtipicontrattiForm::acceptNewRow()
{
    giveId();
    m_lastMemo = ui->editDescr;
    return true;
}

bool TtipicontrattiForm::checkRecord()
{
    if (ui->nomeContratto->text().isEmpty())
        return refuse(kNameMessage, ui->nomeContratto);
    // "Modifica" on an empty register starts a new type too (there is no
    // row to edit); no contract could ever name one stored without its Id.
    giveId();
    return true;
}

bool TtipicontrattiForm::removeRecord()
{
    // The contracts window may have left a filter on the shared contracts;
    // the user then sees every contract again, whatever this delete does.
    m_dm->Tabcontratti->setFiltered(false);
    store::Cursor *types = registerCursor();
    const QVariant id = types->isOpen() && !types->isEmpty() ? types->fieldByName(QStringLiteral("Id"))->value()
                                                             : QVariant();
    // The question comes only for a type no contract is of; the search
    // runs on a query of its own over the whole table.
    return deleteRecord({QString(), QStringLiteral("Eliminare il tipo di contratto selezionato?"),
                         QStringLiteral("Eliminazione eseguita.")},
                        {ui::ReferenceCheck::rowsIn(
                            types->folder(), QStringLiteral("ele_contratti"), QStringLiteral("ID_CONTRATTO"), id,
                            QStringLiteral("Impossibile eliminare. Ci sono dei contratti presenti per questo tipo."))},
                        DeleteOrder::CheckFirst);
}
