#include "TBackupForm.h"

#include "Config.h"
#include "Globals.h"
#include "TMainForm.h"
#include "ui_TBackupForm.h"

#include "backup/ArchiveBackup.h"
#ifdef CS_HAVE_SERVER_BACKUP
#include "backup/ServerBackup.h"
#include "store/PgConnection.h"
#endif
#include "store/DataModule.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"

#include <QCloseEvent>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLocale>

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kYearsRole = Qt::UserRole + 1;
constexpr int kProblemRole = Qt::UserRole + 2;

// The bar and the line under it follow the copy; the window repaints
// between two steps but takes no clicks meanwhile.
class FormReporter : public backup::BackupReporter
{
public:
    FormReporter(TBackupForm *form, QProgressBar *bar, QLabel *label)
        : m_form(form), m_bar(bar), m_label(label)
    {
    }
    void step(const QString &line) override
    {
        m_label->setText(line);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // What earlier killed runs left and this one removed: the line under
    // the bar passes, so the window says it again at the end.
    void leftover(const QString &line) override
    {
        leftovers << line;
        step(line);
    }
    QStringList leftovers;
    void progress(int percent) override
    {
        if (percent == m_bar->value())
            return;
        m_bar->setValue(percent);
        emit m_form->progressed(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    TBackupForm *m_form;
    QProgressBar *m_bar;
    QLabel *m_label;
};

} // namespace

TBackupForm::~TBackupForm() = default;

TBackupForm::TBackupForm(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TBackupForm>())
    , m_dirBase(MainForm ? MainForm->DirBase : shell::Config::readDirBase())
{
    setObjectName(QStringLiteral("BackupForm"));
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->copiesList->header()->setStretchLastSection(true);

    // A build without the server side keeps its years in the data folder.
#ifdef CS_HAVE_SERVER_BACKUP
    try {
        m_settings = store::ArchiveSettings::read(shell::Config::iniPath());
        if (onServer())
            m_serverName = m_settings.serverName();
    } catch (const store::StoreError &e) {
        store::MessageService::instance().error(e.message());
    }
#endif

    QString folder = shell::Config::readBackupFolder();
    if (folder.isEmpty())
        folder = QDir::toNativeSeparators(backup::ArchiveBackup(m_dirBase).automaticFolder());
    m_ui->destEdit->setText(folder);

    connect(m_ui->copiesList, &QTreeWidget::currentItemChanged, this, &TBackupForm::copyChosen);
    connect(m_ui->browseButton, &QPushButton::clicked, this, &TBackupForm::browse);
    connect(m_ui->destEdit, &QLineEdit::editingFinished, this, &TBackupForm::refreshCopies);
    connect(m_ui->eseguiButton, &QPushButton::clicked, this, &TBackupForm::esegui);
    connect(m_ui->ripristinaButton, &QPushButton::clicked, this, &TBackupForm::ripristina);
    connect(m_ui->chiudiButton, &QPushButton::clicked, this, &QDialog::accept);

    fillYears();
    refreshCopies();
}

QString TBackupForm::destination() const
{
    return m_ui->destEdit->text().trimmed();
}

void TBackupForm::fillYears()
{
    m_ui->yearsList->clear();
    QStringList years;
#ifdef CS_HAVE_SERVER_BACKUP
    if (onServer()) {
        try {
            years = backup::ServerBackup(m_settings, store::PgConnection::deskName()).years();
        } catch (const store::StoreError &e) {
            m_ui->stepLabel->setText(e.message());
            store::MessageService::instance().error(e.message());
        }
    } else
#endif
        years = backup::ArchiveBackup(m_dirBase).years();
    for (const QString &year : years) {
        auto *item = new QListWidgetItem(year, m_ui->yearsList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(year == shell::workingYear() ? Qt::Checked : Qt::Unchecked);
    }
}

void TBackupForm::refreshCopies()
{
    m_ui->copiesList->clear();
    const QLocale locale;
    for (const backup::CopyInfo &copy : backup::ArchiveBackup::listFolder(destination())) {
        auto *item = new QTreeWidgetItem(m_ui->copiesList);
        item->setText(0, copy.date.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        item->setText(1, locale.formattedDataSize(copy.size, 1, QLocale::DataSizeTraditionalFormat));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, copy.years.join(QStringLiteral(", ")));
        const QString file = QDir::toNativeSeparators(copy.path);
        if (copy.problem.isEmpty()) {
            item->setText(3, copy.automatic ? QStringLiteral("automatica") : QStringLiteral("manuale"));
            item->setToolTip(0, file);
        } else {
            // A file the user may take for a copy: shown, with why it is none.
            item->setText(3, QStringLiteral("non leggibile: %1").arg(copy.problem));
            for (int c = 0; c < 4; ++c) {
                item->setForeground(c, QColor(Qt::darkRed));
                item->setToolTip(c, QStringLiteral("%1\nnon leggibile: %2").arg(file, copy.problem));
            }
            item->setData(0, kProblemRole, copy.problem);
        }
        item->setData(0, kPathRole, copy.path);
        item->setData(0, kYearsRole, copy.years);
    }
    for (int c = 0; c < 3; ++c)
        m_ui->copiesList->resizeColumnToContents(c);
    if (m_ui->copiesList->topLevelItemCount() > 0)
        m_ui->copiesList->setCurrentItem(m_ui->copiesList->topLevelItem(0));
    else
        copyChosen();
}

void TBackupForm::copyChosen()
{
    m_ui->restoreYearBox->clear();
    const QTreeWidgetItem *item = m_ui->copiesList->currentItem();
    if (!item)
        return;
    const QStringList years = item->data(0, kYearsRole).toStringList();
    m_ui->restoreYearBox->addItems(years);
    const int working = years.indexOf(shell::workingYear());
    if (working >= 0)
        m_ui->restoreYearBox->setCurrentIndex(working);
}

void TBackupForm::browse()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Cartella delle copie"), destination());
    if (folder.isEmpty())
        return;
    m_ui->destEdit->setText(QDir::toNativeSeparators(folder));
    shell::Config::writeBackupFolder(QDir::toNativeSeparators(folder));
    refreshCopies();
}

void TBackupForm::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget *w : {static_cast<QWidget *>(m_ui->eseguiButton), static_cast<QWidget *>(m_ui->ripristinaButton),
                       static_cast<QWidget *>(m_ui->browseButton), static_cast<QWidget *>(m_ui->chiudiButton),
                       static_cast<QWidget *>(m_ui->destEdit), static_cast<QWidget *>(m_ui->yearsList),
                       static_cast<QWidget *>(m_ui->copiesList)})
        w->setEnabled(!busy);
}

void TBackupForm::esegui()
{
    store::MessageService &messages = store::MessageService::instance();
    QStringList years;
    for (int i = 0; i < m_ui->yearsList->count(); ++i)
        if (m_ui->yearsList->item(i)->checkState() == Qt::Checked)
            years << m_ui->yearsList->item(i)->text();
    if (years.isEmpty()) {
        messages.warning(QStringLiteral("Scegliere almeno un anno da copiare."));
        return;
    }
    if (destination().isEmpty()) {
        messages.warning(QStringLiteral("Scegliere la cartella delle copie."));
        return;
    }
    FormReporter reporter(this, m_ui->progressBar, m_ui->stepLabel);
    backup::ArchiveBackup backup(m_dirBase);
    backup.setReporter(&reporter);
    // Small steps keep the bar moving on a large year.
    backup.setPagesPerStep(256);
    m_ui->progressBar->setValue(0);
    setBusy(true);
    QString made;
    try {
#ifdef CS_HAVE_SERVER_BACKUP
        if (onServer()) {
            backup::ServerBackup server(m_settings, store::PgConnection::deskName());
            server.setReporter(&reporter);
            made = server.makeCopy(destination(), years);
        } else
#endif
            made = backup.makeCopy(destination(), years);
    } catch (const store::StoreError &e) {
        setBusy(false);
        m_ui->stepLabel->setText(e.message());
        messages.error(e.message());
        return;
    }
    setBusy(false);
    shell::Config::writeBackupFolder(destination());
    refreshCopies();
    if (!reporter.leftovers.isEmpty())
        messages.information(reporter.leftovers.join(QLatin1Char('\n')));
    // The copy just made is the one a restore most likely wants.
    for (int i = 0; i < m_ui->copiesList->topLevelItemCount(); ++i)
        if (m_ui->copiesList->topLevelItem(i)->data(0, kPathRole).toString() == made)
            m_ui->copiesList->setCurrentItem(m_ui->copiesList->topLevelItem(i));
}

void TBackupForm::ripristina()
{
    store::MessageService &messages = store::MessageService::instance();
    const QTreeWidgetItem *item = m_ui->copiesList->currentItem();
    if (item && !item->data(0, kProblemRole).toString().isEmpty()) {
        messages.warning(QStringLiteral("Il file %1 non è una copia leggibile (%2): scegliere un'altra copia.")
                             .arg(QDir::toNativeSeparators(item->data(0, kPathRole).toString()),
                                  item->data(0, kProblemRole).toString()));
        return;
    }
    if (!item || m_ui->restoreYearBox->currentText().isEmpty()) {
        messages.warning(QStringLiteral("Scegliere nell'elenco la copia e l'anno da ripristinare."));
        return;
    }
    const QString copy = item->data(0, kPathRole).toString();
    const QString year = m_ui->restoreYearBox->currentText();
    const QString question = onServer()
        ? QStringLiteral("Ripristinare l'anno %1 dalla copia del %2?\nL'anno %1 sul server %3 sarà sostituito per tutte "
                         "le postazioni; resterà conservato sul server.")
              .arg(year, item->text(0), m_serverName)
        : QStringLiteral("Ripristinare l'anno %1 dalla copia del %2?\nL'archivio attuale "
                         "dell'anno %1 sarà sostituito; resterà conservato accanto.")
              .arg(year, item->text(0));
    if (!messages.destructiveQuestion(question))
        return;

    // The program lets the working year go while it is replaced, and opens
    // the restored one afterwards (or the old one again, when refused).
    const bool working = !onServer() && year == shell::workingYear() && store::dm();
    if (working)
        store::dm()->closeArchive();
    backup::ArchiveBackup backup(m_dirBase);
    FormReporter reporter(this, m_ui->progressBar, m_ui->stepLabel);
    backup.setReporter(&reporter);
    QString kept;
    QString problem;
    setBusy(true);
    try {
#ifdef CS_HAVE_SERVER_BACKUP
        if (onServer()) {
            backup::ServerBackup server(m_settings, store::PgConnection::deskName());
            server.setReporter(&reporter);
            kept = server.restore(copy, year);
        } else
#endif
            kept = backup.restore(copy, year);
    } catch (const store::StoreError &e) {
        problem = e.message();
    }
    setBusy(false);
    if (working)
        shell::openYearArchive(backup.yearFolder(year), year);
    fillYears();
    if (!problem.isEmpty()) {
        m_ui->stepLabel->setText(problem);
        messages.error(problem);
        return;
    }
    const QString cleaned = reporter.leftovers.isEmpty() ? QString() : reporter.leftovers.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (onServer()) {
        messages.information(kept.isEmpty() ? QStringLiteral("Ripristino dell'anno %1 eseguito.").arg(year)
                                            : QStringLiteral("Ripristino dell'anno %1 eseguito. L'anno sostituito è "
                                                             "conservato sul server come %2.")
                                                  .arg(year, kept));
        return;
    }
    messages.information(cleaned + (kept.isEmpty()
                             ? QStringLiteral("Ripristino dell'anno %1 eseguito.").arg(year)
                             : QStringLiteral("Ripristino dell'anno %1 eseguito. L'archivio sostituito è conservato in "
                                              "%2")
                                   .arg(year, QDir::toNativeSeparators(kept))));
}

void TBackupForm::closeEvent(QCloseEvent *event)
{
    // A copy half written is of no use: the window stays until it ends.
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
