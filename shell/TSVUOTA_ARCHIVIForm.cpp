#include "TSVUOTA_ARCHIVIForm.h"
#include "store/DataModule.h"

#include "Globals.h"
#include "TAboutBox.h"
#include "ui_TSVUOTA_ARCHIVIForm.h"

#include "store/Archive.h"
#include "store/Cursor.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/Utility.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace {

// Each box and the data-module cursors whose tables it empties, in order.
std::vector<std::vector<store::Cursor *>> groupCursors()
{
    return {{store::dm()->Tabtecnico},
            {store::dm()->Tabms},
            {store::dm()->Tabesercizio},
            {store::dm()->TabFornitori},
            {store::dm()->Tabmisurazioni, store::dm()->Tabmov, store::dm()->Tablmov},
            {store::dm()->Tabarticoli},
            {store::dm()->Tabcontratti, store::dm()->Tablcontratti}};
}

} // namespace

TSVUOTA_ARCHIVIForm::~TSVUOTA_ARCHIVIForm() = default;

TSVUOTA_ARCHIVIForm::TSVUOTA_ARCHIVIForm(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TSVUOTA_ARCHIVIForm>())
{
    setObjectName(QStringLiteral("SVUOTA_ARCHIVIForm"));
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    boxes = {m_ui->cbTecnici,  m_ui->cbMisuratori, m_ui->cbEsercizi, m_ui->cbFornitori,
             m_ui->cbMovimenti, m_ui->cbArticoli,  m_ui->cbContratti};
    infoButton = m_ui->infoButton;
    okButton = m_ui->okButton;
    annullaButton = m_ui->annullaButton;

    connect(infoButton, &QPushButton::clicked, this, [] {
        if (AboutBox)
            AboutBox->exec();
    });
    connect(okButton, &QPushButton::clicked, this, &TSVUOTA_ARCHIVIForm::ok);
    connect(annullaButton, &QPushButton::clicked, this, &TSVUOTA_ARCHIVIForm::annulla);
}

void TSVUOTA_ARCHIVIForm::ok()
{
    store::MessageService &messages = store::MessageService::instance();
    if (!messages.destructiveQuestion(QStringLiteral("SEI PROPRIO SICURO? NO PER ANNULLARE.")))
        return;

    const QString folder = shell::yearFolder();
    const bool anyTicked = std::any_of(boxes.cbegin(), boxes.cend(), [](QCheckBox *b) { return b->isChecked(); });
    QString copy;
    try {
        // The year is this program's alone while its tables are emptied: a
        // window of another program on it would go on showing and writing
        // the rows that are gone.
        const std::shared_ptr<store::Archive> archive = store::Archive::open(folder);
        QString holder, lockError;
        if (anyTicked && !archive->holdExclusively(&holder, &lockError)) {
            messages.error(lockError.isEmpty()
                               ? QStringLiteral("L'archivio dell'anno %1 è aperto anche da %2: chiuderlo prima di "
                                                "svuotare gli archivi.")
                                     .arg(shell::workingYear(),
                                          holder.isEmpty() ? QStringLiteral("un altro programma") : holder)
                               : QStringLiteral("Impossibile riservare l'archivio dell'anno %1: %2")
                                     .arg(shell::workingYear(), lockError));
            return;
        }
        struct Release
        {
            store::Archive *archive;
            ~Release()
            {
                if (archive)
                    archive->releaseExclusive();
            }
        } release{anyTicked ? archive.get() : nullptr};
        // What is emptied can be had back from the copy made just before.
        if (anyTicked && !shell::automaticCopyBefore(shell::workingYear(), QStringLiteral("svuotare gli archivi"), &copy))
            return;
        // One transaction over every ticked group: a table that refuses
        // leaves the year exactly as it was, never half emptied.
        store::Transaction transaction(archive);
        const auto groups = groupCursors();
        for (int i = 0; i < boxes.size(); ++i)
            if (boxes.at(i)->isChecked())
                for (store::Cursor *cursor : groups.at(size_t(i)))
                    store::Utility::emptyTable(*cursor);
        // A meter's events and card terminals go with the articles: kept,
        // they would fall to the new articles that take the same numbers.
        if (m_ui->cbArticoli->isChecked())
            for (const char *table : {"eventi_misuratore", "pos_rt"}) {
                store::Cursor life;
                life.setFolder(folder);
                life.setTableName(QLatin1String(table));
                life.open();
                life.deleteAllRows();
            }
        transaction.commit();
    } catch (const store::StoreError &e) {
        messages.error(e.message());
        return;
    }

    // Every data-module cursor shows the emptied tables.
    store::dm()->closeArchive();
    shell::openYearArchive(folder, shell::workingYear());
    // The user learns that what was emptied can be had back, and from where,
    // as after an import.
    if (!copy.isEmpty())
        messages.information(QStringLiteral("Archivi svuotati. Prima di svuotarli è stata fatta una copia automatica "
                                            "dell'anno %1:\n%2\nSi ripristina da \"copia di salvataggio...\" nel menu Utilità.")
                                 .arg(shell::workingYear(), QDir::toNativeSeparators(copy)));
    accept();
}

void TSVUOTA_ARCHIVIForm::annulla()
{
    store::dm()->closeArchive();
    shell::openYearArchive(shell::yearFolder(), shell::workingYear());
    reject();
}
