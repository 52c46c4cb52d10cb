#include "TimpostazioniForm.h"
#include "ui_TimpostazioniForm.h"

#include "store/DataModule.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/FieldLink.h"
#include "ui/ModalWindow.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileDialog>
#include <QImageReader>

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
    if (!m_dm)
        throw store::StoreError(QStringLiteral("Archivio non aperto"));
    ui->setupUi(this);
    store::DataSource *settings = m_dm->dsimpostazioni;
    ui->logoCa->bind(settings);
    ui->logoFatt->bind(settings);
    ui->ivaDefault->bind(settings);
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
    if (ui::commitEditors(this))
        done(QDialog::Accepted);
}

void TimpostazioniForm::annulla()
{
    done(QDialog::Rejected);
}
