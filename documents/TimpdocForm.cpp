/*
 * Lets the user step through the document types on the shared Tab_tipodoc cursor, whose
 * description is bound through dstipodoc, and mark the current one as the default. Each move, the
 * marking and closing commit the edited description first, so a typed name lands on the row it was
 * typed for. On a program-made show it warns when no type has Default set, and done leaves the
 * cursor back in browse mode.
 */
#include "TimpdocForm.h"
#include "ui_TimpdocForm.h"

#include "DocumentTypes.h"
#include "store/DataModule.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/FieldLink.h"
#include "ui/ModalWindow.h"

#include <QShowEvent>

TimpdocForm *TimpdocFormRef = nullptr;

int showTimpdocForm(QWidget *parent)
{
    return ui::showModal(TimpdocFormRef, parent);
}

TimpdocForm::TimpdocForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TimpdocForm>())
{
    store::Tdm *dm = store::dm();
    ui->setupUi(this);
    m_types = dm->Tab_tipodoc;
    ui->descrizione->bind(dm->dstipodoc);
    connect(ui->firstButton, &QToolButton::clicked, this, [this] { step(&store::Cursor::first); });
    connect(ui->priorButton, &QToolButton::clicked, this, [this] { step(&store::Cursor::prior); });
    connect(ui->nextButton, &QToolButton::clicked, this, [this] { step(&store::Cursor::next); });
    connect(ui->lastButton, &QToolButton::clicked, this, [this] { step(&store::Cursor::last); });
    connect(ui->impostaButton, &QPushButton::clicked, this, &TimpdocForm::imposta);
    connect(ui->chiudiButton, &QPushButton::clicked, this, &QDialog::accept);
}

TimpdocForm::~TimpdocForm() = default;

void TimpdocForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // The test short-circuits, so locate is never called on a closed cursor; a closed cursor also
    // gives the warning.
    if (!m_types->isOpen() || !m_types->locate(QStringLiteral("Default"), true))
        store::MessageService::instance().information(QStringLiteral("Nessun documento impostato come default"));
}

// Takes the cursor move as a member function pointer, so all four navigation buttons share one
// path; nothing happens while the cursor is closed.
void TimpdocForm::step(void (store::Cursor::*move)())
{
    if (!m_types->isOpen())
        return;
    // Committed before the move, so the typed description is stored on the row it belongs to and
    // not carried to the next.
    ui::commitEditors(this);
    (m_types->*move)();
}

void TimpdocForm::imposta()
{
    // The description just typed becomes part of the record before it is marked as the default.
    ui::commitEditors(this);
    documents::setDefaultDocumentType(*m_types);
}

void TimpdocForm::done(int result)
{
    // A name typed into the box is kept, not left pending on the shared
    // cursor for whichever window uses the types next.
    if (m_types->isOpen()) {
        ui::commitEditors(this);
        m_types->checkBrowseMode();
    }
    QDialog::done(result);
}
