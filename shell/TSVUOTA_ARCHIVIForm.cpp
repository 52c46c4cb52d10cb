#include "TSVUOTA_ARCHIVIForm.h"

#include "Globals.h"
#include "TAboutBox.h"

#include "store/Archive.h"
#include "store/Cursor.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/Utility.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

namespace {

// Each box and the data-module cursors whose tables it empties, in order.
std::vector<std::vector<store::Cursor *>> groupCursors()
{
    return {{dm->Tabtecnico},
            {dm->Tabms},
            {dm->Tabesercizio},
            {dm->TabFornitori},
            {dm->Tabmisurazioni, dm->Tabmov, dm->Tablmov},
            {dm->Tabarticoli},
            {dm->Tabcontratti, dm->Tablcontratti}};
}

} // namespace

TSVUOTA_ARCHIVIForm::TSVUOTA_ARCHIVIForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SVUOTA_ARCHIVIForm"));
    setWindowTitle(QStringLiteral("SVUOTA_ARCHIVIForm"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    auto *heading = new QLabel(QStringLiteral("ATTENZIONE"));
    heading->setObjectName(QStringLiteral("heading"));
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.6);
    heading->setFont(font);
    heading->setStyleSheet(QStringLiteral("color: #b00000;"));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto *warning = new QLabel(QStringLiteral("Continuando si potranno perdere dati importanti. Annulla per uscire!"));
    warning->setObjectName(QStringLiteral("warning"));
    warning->setWordWrap(true);
    layout->addWidget(warning);

    const struct
    {
        const char *name;
        const char *text;
    } items[] = {{"cbTecnici", "tecnici"},
                 {"cbMisuratori", "misuratori"},
                 {"cbEsercizi", "esercizi"},
                 {"cbFornitori", "fornitori"},
                 {"cbMovimenti", "movimenti e misurazioni"},
                 {"cbArticoli", "articoli"},
                 {"cbContratti", "Contratti"}};
    for (const auto &item : items) {
        auto *box = new QCheckBox(QString::fromUtf8(item.text));
        box->setObjectName(QLatin1String(item.name));
        boxes << box;
        layout->addWidget(box);
    }

    infoButton = new QPushButton(QStringLiteral("Per Informazioni"));
    infoButton->setObjectName(QStringLiteral("infoButton"));
    infoButton->setMinimumWidth(infoButton->sizeHint().width() + 16);
    okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setObjectName(QStringLiteral("okButton"));
    annullaButton = new QPushButton(QStringLiteral("Annulla"));
    annullaButton->setObjectName(QStringLiteral("annullaButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(infoButton);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(annullaButton);
    layout->addSpacing(8);
    layout->addLayout(buttons);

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
    if (!messages.question(QStringLiteral("SEI PROPRIO SICURO? NO PER ANNULLARE.")))
        return;

    const QString folder = shell::yearFolder();
    try {
        // One transaction over every ticked group: a table that refuses
        // leaves the year exactly as it was, never half emptied.
        store::Transaction transaction(store::Archive::open(folder));
        const auto groups = groupCursors();
        for (int i = 0; i < boxes.size(); ++i)
            if (boxes.at(i)->isChecked())
                for (store::Cursor *cursor : groups.at(size_t(i)))
                    store::Utility::emptyTable(*cursor);
        transaction.commit();
    } catch (const store::StoreError &e) {
        messages.error(e.message());
        return;
    }

    // Every data-module cursor shows the emptied tables.
    dm->closeArchive();
    dm->openArchive(folder);
    accept();
}

void TSVUOTA_ARCHIVIForm::annulla()
{
    dm->closeArchive();
    dm->openArchive(shell::yearFolder());
    reject();
}
