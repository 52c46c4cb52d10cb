#include "TimpostazioniForm.h"
#include "ui_TimpostazioniForm.h"

#include "store/EInvoiceChoices.h"
#include "store/DataModule.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/Utility.h"
#include "ui/DbCheckBox.h"
#include "ui/DbComboBox.h"
#include "ui/DbEdit.h"
#include "ui/FieldLink.h"
#include "ui/ModalWindow.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileDialog>
#include <QImageReader>
#include <QRegularExpression>

TimpostazioniForm *TimpostazioniFormRef = nullptr;

int showTimpostazioniForm(QWidget *parent)
{
    return ui::showModal(TimpostazioniFormRef, parent);
}

namespace {

TimpostazioniForm::FileChooser &fileChooser()
{
    static TimpostazioniForm::FileChooser chooser;
    return chooser;
}

QString chooseWithDialog(QWidget *parent, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Carica immagine"), QString(), filter);
}

} // namespace

void TimpostazioniForm::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

QString TimpostazioniForm::contractLogoFilter()
{
    return QStringLiteral("Bitmaps (*.bmp)");
}

QString TimpostazioniForm::documentLogoFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Immagini (%1)").arg(patterns.join(QLatin1Char(' ')));
}

TimpostazioniForm::TimpostazioniForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TimpostazioniForm>()), m_dm(store::dm())
{
    ui->setupUi(this);
    store::DataSource *settings = m_dm->dsimpostazioni;
    ui->logoCa->bind(settings);
    ui->logoFatt->bind(settings);
    ui->ivaDefault->bind(settings);
    // The centre's own data as the electronic invoice names its seller.
    for (ui::DbEdit *box : ui->feGroup->findChildren<ui::DbEdit *>())
        box->bind(settings);
    ui->feRegimeFiscale->setCodedItems(store::codedItems(store::taxRegimes()));
    ui->feNaturaDefault->setCodedItems(store::codedItems(store::vatNatures(), QString()));
    ui->feBolloNatura->setCodedItems(store::codedItems(store::vatNatures()));
    ui->feBolloAddebito->bind(settings);
    for (ui::DbComboBox *box : {ui->feRegimeFiscale, ui->feNaturaDefault, ui->feBolloNatura}) {
        // The longest words would push the window past the screen.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(30);
        box->bind(settings);
    }
    // Most centres are in the ordinary regime: a row that names none (a
    // new one) proposes it, and "Annulla" drops it with the rest.
    store::Cursor *row = settings->cursor();
    if (row && row->isEditing()) {
        store::Field *regime = row->fieldByName(QStringLiteral("Fe_regime_fiscale"));
        if (regime->asString().isEmpty())
            regime->setAsString(QStringLiteral("RF01"));
    }
    connect(ui->logoCaButton, &QPushButton::clicked, this, &TimpostazioniForm::caricaLogoCa);
    connect(ui->logoFattButton, &QPushButton::clicked, this, &TimpostazioniForm::caricaLogoFatt);
    connect(ui->okButton, &QPushButton::clicked, this, &TimpostazioniForm::ok);
    connect(ui->annullaButton, &QPushButton::clicked, this, &TimpostazioniForm::annulla);
    // Enter in the rate confirms no more than the buttons would without it.
    ui->okButton->setAutoDefault(false);
    ui->annullaButton->setAutoDefault(false);
}

TimpostazioniForm::~TimpostazioniForm() = default;

void TimpostazioniForm::caricaLogoCa()
{
    loadPicture(ui->logoCa, contractLogoFilter());
}

void TimpostazioniForm::caricaLogoFatt()
{
    loadPicture(ui->logoFatt, documentLogoFilter());
}

void TimpostazioniForm::loadPicture(ui::DbImage *picture, const QString &filter)
{
    const FileChooser &chooser = fileChooser();
    const QString path = chooser ? chooser(this, filter) : chooseWithDialog(this, filter);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        store::MessageService::instance().error(file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    // A file that is no picture (a renamed document, a broken download)
    // would blank the frame and leave the printouts a logo they cannot
    // draw: the logo already stored stays.
    if (QImage::fromData(bytes).isNull()) {
        store::MessageService::instance().error(
            QStringLiteral("Il file %1 non contiene un'immagine leggibile.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The bytes as they are on disk: the printouts decode them, so a logo
    // keeps its format and quality whatever the screen shows.
    picture->setPictureData(bytes);
}

void TimpostazioniForm::ok()
{
    // The rate typed without leaving its box goes with the row.
    if (!ui::commitEditors(this))
        return;
    if (checkInvoiceData())
        done(QDialog::Accepted);
}

bool TimpostazioniForm::checkInvoiceData()
{
    // What the exchange system would refuse in the seller's data and a user
    // can mistype; a box left empty passes, and the invoice writer names
    // what it misses when an invoice needs it.
    struct Check
    {
        ui::DbEdit *box;
        std::function<bool(const QString &)> valid;
        const char *message;
    };
    static const QRegularExpression cap(QStringLiteral("^[0-9]{5}$"));
    static const QRegularExpression province(QStringLiteral("^[A-Z]{2}$"));
    static const QRegularExpression iban(QStringLiteral("^[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}$"));
    const Check checks[] = {
        {ui->fePiva, [](const QString &v) { return store::Utility::PartitaIvaValida(v); },
         "Partita IVA errata: servono 11 cifre con la cifra di controllo giusta"},
        {ui->feCap, [](const QString &v) { return cap.match(v).hasMatch(); }, "CAP errato: servono 5 cifre"},
        {ui->feProvincia, [](const QString &v) { return province.match(v).hasMatch(); },
         "Provincia errata: servono 2 lettere"},
        {ui->feIban, [](const QString &v) { return iban.match(v).hasMatch(); },
         "IBAN errato: 2 lettere del paese, 2 cifre di controllo e da 11 a 30 lettere o cifre, senza spazi"},
    };
    for (const Check &check : checks) {
        const QString value = check.box->field()->asString();
        if (value.isEmpty() || check.valid(value))
            continue;
        store::MessageService::instance().warning(QString::fromUtf8(check.message));
        check.box->setFocus();
        check.box->selectAll();
        return false;
    }
    return true;
}

void TimpostazioniForm::annulla()
{
    done(QDialog::Rejected);
}
