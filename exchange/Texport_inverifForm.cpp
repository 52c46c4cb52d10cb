#include "Texport_inverifForm.h"
#include "ui_Texport_inverifForm.h"

#include "ExchangeWindowSupport.h"
#include "VerificationExport.h"

#include "store/DataModule.h"
#include "store/DataSource.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileDialog>

Texport_inverifForm *export_inverifForm = nullptr;

namespace {

// The bar and the line under it follow the export; the window repaints
// between two tables but takes no clicks meanwhile.
class FormReporter : public exchange::ExchangeReporter
{
public:
    FormReporter(Texport_inverifForm *form, QProgressBar *bar, QLabel *label)
        : m_form(form), m_bar(bar), m_label(label)
    {
    }
    void step(const QString &line) override
    {
        m_label->setText(line);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void notice(const QString &line) override { m_notices << line; }
    void progress(int percent) override
    {
        m_bar->setValue(percent);
        emit m_form->progressed(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    const QStringList &notices() const { return m_notices; }

private:
    Texport_inverifForm *m_form;
    QProgressBar *m_bar;
    QLabel *m_label;
    QStringList m_notices;
};

} // namespace

Texport_inverifForm::~Texport_inverifForm()
{
    if (m_export)
        showQuarter(nullptr);
}

Texport_inverifForm::Texport_inverifForm(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::Texport_inverifForm>())
{
    setObjectName(QStringLiteral("export_inverifForm"));
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // No quarter is chosen when the window opens.
    auto *quarters = new QButtonGroup(this);
    int id = 1;
    for (QRadioButton *b : {m_ui->quarter1, m_ui->quarter2, m_ui->quarter3, m_ui->quarter4})
        quarters->addButton(b, id++);

    m_ui->yearSpin->setRange(exchange::kFirstYear, exchange::lastYear());
    m_ui->yearSpin->setValue(exchange::workingYearOfDm().year.toInt());
    m_ui->lowerPanel->hide();
    m_ui->progressBar->setValue(0);

    store::Tdm *tdm = store::dm();
    m_ui->assistGrid->setDataSource(tdm->dsmisurazioni);
    // After a check the grid shows the quarter the export took, on the
    // export's own cursor.
    m_quarterSource = new store::DataSource(nullptr, this);
    // Widths that show each title and the words of the coded columns whole.
    const std::pair<const char *, int> columns[] = {
        {"ID_ESERCIZIO", 85}, {"ID_MS", 110},    {"ID_TECNICO", 85},  {"MATRICOLA_MS", 90}, {"TIPO_INTERVENTO", 130},
        {"DATA_INI", 85},     {"DATA_FINE", 85}, {"ESITO", 110},      {"TRIMESTRE", 75},    {"COMUNE", 130},
        {"PROVINCIA", 70},    {"INDIRIZZO", 160}, {"CAP", 55},        {"PIVA", 100}};
    for (const auto &[name, width] : columns)
        m_ui->assistGrid->addColumn(QLatin1String(name), QString(), width);

    connect(m_ui->browseButton, &QPushButton::clicked, this, &Texport_inverifForm::browse);
    connect(m_ui->verificaButton, &QPushButton::clicked, this, &Texport_inverifForm::verifica);
    connect(m_ui->inviaButton, &QPushButton::clicked, this, &Texport_inverifForm::invia);
    // Leaving without sending: nothing is written.
    connect(m_ui->chiudiButton, &QPushButton::clicked, this, &QDialog::reject);
    // The verification program's year table is always emptied: the box
    // only says so, and cannot be cleared.
    connect(m_ui->eliminaCheck, &QCheckBox::clicked, this, [this] { m_ui->eliminaCheck->setChecked(true); });

    // A hand-over a crash cut short is completed before anything else, so
    // that the check below reads one whole set of tables; a folder another
    // export holds is left to that export.
    try {
        tellRecovered(exchange::VerificationExport::recoverFolder(m_ui->folderEdit->text()));
    } catch (const store::StoreError &) {
    }
}

void Texport_inverifForm::tellRecovered(const QStringList &lines)
{
    if (!lines.isEmpty())
        store::MessageService::instance().information(lines.join(QLatin1Char('\n')));
}

int Texport_inverifForm::quarter() const
{
    const QRadioButton *buttons[] = {m_ui->quarter1, m_ui->quarter2, m_ui->quarter3, m_ui->quarter4};
    for (int i = 0; i < 4; ++i)
        if (buttons[i]->isChecked())
            return i + 1;
    return 0;
}

void Texport_inverifForm::browse()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), m_ui->folderEdit->text());
    if (!folder.isEmpty())
        m_ui->folderEdit->setText(QDir::toNativeSeparators(folder));
}

void Texport_inverifForm::verifica()
{
    store::MessageService &say = store::MessageService::instance();
    if (quarter() == 0) {
        say.warning(QStringLiteral("Selezionare il trimestre da inviare."));
        return;
    }
    if (!m_export)
        m_export = std::make_unique<exchange::VerificationExport>(*store::dm());
    try {
        showQuarter(nullptr);
        try {
            m_export->bind(m_ui->folderEdit->text(), m_ui->yearSpin->value(), quarter());
        } catch (const store::StoreError &) {
            showQuarter(m_export->quarterRecords());
            throw;
        }
        showQuarter(m_export->quarterRecords());
        tellRecovered(m_export->recovered());
        paradox::Table table;
        QList<paradox::Record> records;
        if (!table.open(m_export->tablePaths().first()) || !table.readAll(&records))
            throw store::StoreError(table.errorString());
        exchange::fillGrid(m_ui->programGrid, table.layout(), records);
    } catch (const store::StoreError &e) {
        m_ui->lowerPanel->hide();
        say.error(e.message());
        return;
    }
    m_ui->lowerPanel->show();
}

void Texport_inverifForm::invia()
{
    store::MessageService &say = store::MessageService::instance();
    if (!say.destructiveQuestion(QStringLiteral(
            "Inviare i dati dal programma di assistenza al programma di verifiche periodiche, tutti i dati presenti "
            "nel programma di verifiche periodiche potrebbero andare persi?")))
        return;
    if (!say.destructiveQuestion(
            QStringLiteral("Sicuri di inviare i dati dal programma di assistenza al programma di verifiche periodiche?")))
        return;

    FormReporter reporter(this, m_ui->progressBar, m_ui->progressLabel);
    m_export->setReporter(&reporter);
    // Only the bar and its line stay lit while the tables are written.
    const auto busy = [this](bool on) {
        m_ui->upperPanel->setEnabled(!on);
        m_ui->lowerPanel->setEnabled(!on);
        m_ui->chiudiButton->setEnabled(!on);
    };
    busy(true);
    try {
        m_export->send();
    } catch (const store::StoreError &e) {
        busy(false);
        m_export->setReporter(nullptr);
        say.error(e.message());
        return;
    }
    busy(false);
    m_export->setReporter(nullptr);
    QString done = QStringLiteral("Invio svolto con successo.");
    // What was written as near as the tables allow is said, never hidden.
    if (!reporter.notices().isEmpty())
        done += QStringLiteral("\n\nScritti come le tabelle permettono (%1):\n").arg(reporter.notices().size())
                + reporter.notices().mid(0, 10).join(QLatin1Char('\n'))
                + (reporter.notices().size() > 10 ? QStringLiteral("\n...") : QString());
    say.information(done);
    accept();
}

void Texport_inverifForm::showQuarter(store::Cursor *records)
{
    m_quarterSource->setCursor(records);
    store::Tdm *tdm = store::dm();
    m_ui->assistGrid->setDataSource(records ? m_quarterSource : tdm ? tdm->dsmisurazioni : nullptr);
}

void Texport_inverifForm::done(int result)
{
    // The grid lets go of the export's cursor before the export goes.
    if (m_export)
        showQuarter(nullptr);
    m_export.reset();
    QDialog::done(result);
}
