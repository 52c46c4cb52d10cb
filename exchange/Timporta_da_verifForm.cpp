/*
 * Dialog that takes the verification program's tables into this program's working year through
 * exchange::VerificationImport. verifica makes the import once, binds it to the chosen folder and
 * year, and on success fills three read-only grids and turns to the import page. inserisci works
 * on that bound import: it asks before replacing what the year already holds, then runs with a
 * reporter wired to the bar and label, and closes the dialog when done. On a failed check the
 * empty page comes back and the status line's tooltip keeps the detailed error.
 */
#include "Timporta_da_verifForm.h"
#include "ui_Timporta_da_verifForm.h"

#include "ExchangeWindowSupport.h"
#include "VerificationImport.h"

#include "store/DataModule.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>

Timporta_da_verifForm *importa_da_verifForm = nullptr;

namespace {

// The bar and the line under it follow the import; a year of records takes
// a while, so the window repaints but takes no clicks meanwhile.
class FormReporter : public exchange::ExchangeReporter
{
public:
    FormReporter(Timporta_da_verifForm *form, QProgressBar *bar, QLabel *label)
        : m_form(form), m_bar(bar), m_label(label)
    {
    }
    // The label shows the latest line only; repainting lets it appear during the long run.
    void step(const QString &line) override
    {
        m_label->setText(line);
        // ExcludeUserInputEvents repaints without letting clicks reach the half-disabled dialog
        // mid-run.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // A notice only replaces the line under the bar, as a step does; none is kept for the closing
    // message.
    void notice(const QString &line) override { step(line); }
    void progress(int percent) override
    {
        m_bar->setValue(percent);
        // Outside listeners follow the same percentage as the bar through this signal.
        emit m_form->progressed(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    Timporta_da_verifForm *m_form;
    QProgressBar *m_bar;
    QLabel *m_label;
};

// Grids here only show what was read: no cell can be edited, and they are drawn grey with white
// text.
void darkGrid(QTableWidget *grid)
{
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette p = grid->palette();
    p.setColor(QPalette::Base, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Text, Qt::white);
    grid->setPalette(p);
}

} // namespace

Timporta_da_verifForm::~Timporta_da_verifForm() = default;

Timporta_da_verifForm::Timporta_da_verifForm(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::Timporta_da_verifForm>())
{
    setObjectName(QStringLiteral("importa_da_verifForm"));
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->yearSpin->setRange(exchange::kFirstYear, exchange::lastYear());
    // Opens on 2005, not on the working year; the range is set first so the spin box clamps the
    // value to it.
    m_ui->yearSpin->setValue(2005);
    m_ui->pages->setCurrentWidget(m_ui->emptyPage);
    for (QTableWidget *g : {m_ui->recordsGrid, m_ui->businessGrid, m_ui->modelsGrid})
        darkGrid(g);

    connect(m_ui->browseButton, &QPushButton::clicked, this, &Timporta_da_verifForm::browse);
    connect(m_ui->verificaButton, &QPushButton::clicked, this, &Timporta_da_verifForm::verifica);
    connect(m_ui->inserisciButton, &QPushButton::clicked, this, &Timporta_da_verifForm::inserisci);
}

void Timporta_da_verifForm::browse()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), m_ui->folderEdit->text());
    if (!folder.isEmpty())
        m_ui->folderEdit->setText(QDir::toNativeSeparators(folder));
}

void Timporta_da_verifForm::verifica()
{
    // Made on the first check only, with the working folder and year as they are then; later
    // checks reuse it and only rebind.
    if (!m_import) {
        const exchange::WorkingYear working = exchange::workingYearOfDm();
        m_import = std::make_unique<exchange::VerificationImport>(*store::dm(), working.dirBase, working.year);
    }
    // A second check reads the folder and year as they are now.
    try {
        m_import->bind(m_ui->folderEdit->text(), m_ui->yearSpin->value());
    } catch (const store::StoreError &e) {
        // The short text stays on the label; the full error is left in the tooltip.
        m_ui->statusLabel->setText(QStringLiteral("archivi non trovati"));
        m_ui->statusLabel->setToolTip(e.message());
        m_ui->pages->setCurrentWidget(m_ui->emptyPage);
        store::MessageService::instance().warning(QStringLiteral("archivi non trovati"));
        return;
    }
    exchange::fillGrid(m_ui->recordsGrid, m_import->verificationLayout(), m_import->verificationRecords());
    exchange::fillGrid(m_ui->businessGrid, m_import->businessLayout(), m_import->businesses());
    exchange::fillGrid(m_ui->modelsGrid, m_import->meterModelLayout(), m_import->meterModels());
    m_ui->statusLabel->setText(QStringLiteral("Archivi trovati e aperti"));
    m_ui->statusLabel->setToolTip(QString());
    m_ui->pages->setCurrentWidget(m_ui->importPage);
}

void Timporta_da_verifForm::inserisci()
{
    store::MessageService &say = store::MessageService::instance();
    // What the year holds goes: asked first, No unless the user says Yes.
    try {
        // Read before anything is changed; a failure here, of any std::exception type, ends the
        // click with the archive untouched.
        const exchange::VerificationImport::Replaced replaced = m_import->replaced();
        if (replaced.any()
            && !say.destructiveQuestion(
                QStringLiteral("L'anno contiene già %1: l'importazione li sostituisce con quelli del programma di "
                               "verificazioni. Continuare?")
                    .arg(exchange::VerificationImport::describe(replaced))))
            return;
    } catch (const std::exception &e) {
        say.error(QString::fromUtf8(e.what()));
        return;
    }
    FormReporter reporter(this, m_ui->progressBar, m_ui->progressLabel);
    // The reporter lives on this stack frame, so both exits below detach it before returning.
    m_import->setReporter(&reporter);
    // Only the bar and its line stay lit while the import runs.
    const auto busy = [this](bool on) {
        m_ui->upperPanel->setEnabled(!on);
        m_ui->pages->setEnabled(!on);
    };
    busy(true);
    QString copy;
    try {
        // Returns the path of the copy made of the archive before the import wrote into it.
        copy = m_import->run();
    } catch (const store::StoreError &e) {
        busy(false);
        m_import->setReporter(nullptr);
        say.error(e.message() + QStringLiteral("\n\nL'archivio è rimasto com'era."));
        return;
    }
    busy(false);
    m_import->setReporter(nullptr);
    say.information(QStringLiteral("Eseguito. Consigliamo di chiudere e riaprire il programma.")
                    + QStringLiteral("\n\nL'archivio di prima è stato copiato in %1").arg(QDir::toNativeSeparators(copy)));
    accept();
}
