#include "RepairForm.h"
#include "ui_RepairForm.h"

#include "BDEUtil.h"
#include "TableList.h"
#include "lsTableRepair.h"
#include "store/EngineText.h"
#include "store/InstallPaths.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStyle>

namespace {
const char *const kDefaultFolder = "C:\\Programmi\\Marvento\\Marvento_Suite\\dati";
const char *const kTitle = "Dezovudezura DB";
}

TRepairForm::TRepairForm(const QString &iniPath, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TRepairForm)
    , m_repair(new TlsTableRepair(this))
    , m_iniPath(iniPath.isEmpty() ? defaultIniPath() : iniPath)
{
    ui->setupUi(this);
    ui->folderEdit->setText(QString::fromLatin1(kDefaultFolder));
    // The style may hold the icon only in small sizes: scaled up so the
    // picture fills its place beside the folder box.
    ui->picture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(64, 64).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ui->tableList->hide();
    m_repair->setProgressHeader(ui->progressHeader);
    m_repair->setProgressIndex(ui->progressIndex);
    m_repair->setProgressData(ui->progressData);
    m_repair->setProgressBuild(ui->progressBuild);
    m_repair->setAliasFile(m_iniPath);
    connect(ui->nextButton, &QPushButton::clicked, this, &TRepairForm::nextClicked);
    connect(ui->backButton, &QPushButton::clicked, this, &TRepairForm::backClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->browseButton, &QToolButton::clicked, this, &TRepairForm::browse);
}

TRepairForm::~TRepairForm() = default;

QString TRepairForm::defaultIniPath()
{
    // Beside the program, or in the user's configuration folder when it is
    // installed.
    return store::InstallPaths::iniPath(QCoreApplication::applicationFilePath());
}

void TRepairForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_configRead)
        return;
    m_configRead = true;
    readConfig();
    ui->backButton->hide();
    ui->nextButton->setText(QStringLiteral("Avanti"));
    ui->pages->setCurrentWidget(ui->pageFolder);
}

void TRepairForm::closeEvent(QCloseEvent *event)
{
    writeConfig();
    event->accept();
}

void TRepairForm::readConfig()
{
    QSettings ini(m_iniPath, QSettings::IniFormat);
    // A missing key means the program's own folder (the user's data folder
    // when installed); only an empty value leaves the default text in the box.
    const QString program = QCoreApplication::applicationFilePath();
    const QString ownFolder = store::InstallPaths::isInstalled(program)
                                  ? QDir::toNativeSeparators(QDir::cleanPath(store::InstallPaths::defaultDataFolder(program)))
                                  : QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    const QString folder = ini.value(QStringLiteral("Directory/DirBase"), ownFolder).toString();
    if (!folder.isEmpty())
        ui->folderEdit->setText(folder);
}

void TRepairForm::writeConfig()
{
    QSettings ini(m_iniPath, QSettings::IniFormat);
    ini.setValue(QStringLiteral("Directory/DirBase"), ui->folderEdit->text());
    ini.sync();
}

void TRepairForm::message(const QString &text)
{
    QMessageBox::information(this, QString::fromLatin1(kTitle), store::italianEngineText(text));
}

void TRepairForm::report(QMessageBox::Icon icon, const QString &text, const QStringList &details)
{
    // SQLite's own words in an outcome are said in Italian.
    QMessageBox box(icon, QString::fromLatin1(kTitle), store::italianEngineText(text), QMessageBox::Ok, this);
    box.setInformativeText(store::italianEngineText(details.join(QLatin1Char('\n'))));
    box.exec();
}

void TRepairForm::browse()
{
    const QString folder = QFileDialog::getExistingDirectory(this, ui->folderLabel->text(),
                                                             QDir::fromNativeSeparators(ui->folderEdit->text()));
    if (!folder.isEmpty())
        ui->folderEdit->setText(QDir::toNativeSeparators(folder));
}

void TRepairForm::buildTableList()
{
    ui->tableList->clear();
    const QStringList tables = TableList::find(ui->folderEdit->text());
    if (tables.isEmpty())
        message(QStringLiteral("Nessun Elemento torvato"));
    else
        ui->tableList->addItems(tables);
}

void TRepairForm::nextClicked()
{
    if (ui->pages->currentWidget() == ui->pageProgress) {
        run();
        return;
    }
    buildTableList();
    ui->nextButton->setText(QStringLiteral("Fine"));
    ui->backButton->show();
    ui->pages->setCurrentWidget(ui->pageProgress);
}

void TRepairForm::backClicked()
{
    ui->backButton->hide();
    ui->nextButton->setText(QStringLiteral("Avanti"));
    ui->pages->setCurrentWidget(ui->pageFolder);
}

void TRepairForm::run()
{
    // The engine's lock files say a Paradox program may be writing these
    // tables: a rebuild under it would lose its work, so ask first.
    const QStringList locks = TableList::lockFiles(ui->folderEdit->text());
    if (!locks.isEmpty()
        && QMessageBox::question(this, QString::fromLatin1(kTitle),
                                 QStringLiteral("Nella cartella ci sono file di blocco di Paradox (%1): un programma "
                                                "potrebbe usare le tabelle. Continuare comunque?")
                                     .arg(locks.join(QStringLiteral(", "))),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
        return;
    ui->nextButton->hide();
    ui->cancelButton->hide();
    ui->backButton->hide();
    m_repair->setDatabaseName(ui->folderEdit->text());
    const int n = ui->tableList->count();
    QStringList details;
    bool lostSome = false;
    bool skipped = false;
    for (int i = 0; i < n; ++i) {
        for (QProgressBar *bar : {ui->progressHeader, ui->progressIndex, ui->progressData, ui->progressBuild})
            bar->setValue(0);
        const QString name = ui->tableList->item(i)->text();
        ui->tableLabel->setText(name);
        ui->positionLabel->setText(QStringLiteral("%1/%2").arg(i).arg(n - 1));
        emit positionShown(ui->positionLabel->text(), name);
        // Shown before the work starts, but no click reaches the window
        // while it runs.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_repair->setTableName(name);
        if (TableList::isSkipped(name))
            continue;
        try {
            if (m_repair->Repair()) {
                details.append(m_repair->OutcomeText());
                lostSome = lostSome || m_repair->LastOutcome().lostSome();
            } else if (m_repair->LastOutcome().kind == TlsTableRepair::Outcome::InUse) {
                QMessageBox::warning(this, QString::fromLatin1(kTitle), store::italianEngineText(m_repair->OutcomeText()));
                details.append(m_repair->OutcomeText());
                skipped = true;
            } else {
                message(QStringLiteral("errore"));
                if (!m_repair->LastOutcome().failure.isEmpty())
                    details.append(m_repair->OutcomeText());
            }
        } catch (const EDBEngineError &e) {
            // The run stops here; the buttons stay hidden and the close box
            // still closes the window.
            QMessageBox::critical(this, QString::fromLatin1(kTitle), store::italianEngineText(e.message()));
            return;
        }
    }
    // Success only when nothing was lost or left alone; either is a warning
    // with the tables it concerns, never the success box.
    if (lostSome)
        report(QMessageBox::Warning, QStringLiteral("Ricostruzione svolta con perdite: alcuni record non sono stati recuperati"), details);
    else if (skipped)
        report(QMessageBox::Warning, QStringLiteral("Ricostruzione non completa: un archivio aperto da un altro programma non è stato toccato"), details);
    else
        report(QMessageBox::Information, QStringLiteral("Ricostruzione svolta con successo"), details);
    close();
}
