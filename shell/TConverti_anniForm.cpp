#include "TConverti_anniForm.h"
#include "ui_TConverti_anniForm.h"

#include "Globals.h"

#include "convert/YearConversion.h"
#include "store/Archive.h"
#include "store/EngineText.h"
#include "store/Messages.h"
#include "store/StoreError.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

TConverti_anniForm *Converti_anniForm = nullptr;

namespace {

// The bar and the table's name as the conversion goes, kept on screen.
class WindowReporter : public convert::ConversionReporter
{
public:
    WindowReporter(QLabel *label, QProgressBar *bar, QString year)
        : m_label(label), m_bar(bar), m_year(std::move(year))
    {
    }
    void table(const QString &name, int number, int count) override
    {
        m_label->setText(QStringLiteral("Anno %1: tabella %2 (%3 di %4)").arg(m_year, name).arg(number).arg(count));
        m_bar->setValue(0);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void progress(int percent) override
    {
        if (percent == m_bar->value())
            return;
        m_bar->setValue(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    QLabel *m_label;
    QProgressBar *m_bar;
    QString m_year;
};

} // namespace

TConverti_anniForm::~TConverti_anniForm() = default;

TConverti_anniForm::TConverti_anniForm(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TConverti_anniForm>())
{
    setObjectName(QStringLiteral("Converti_anniForm"));
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    Cartella = m_ui->Cartella;
    Sfoglia = m_ui->Sfoglia;
    Anni = m_ui->Anni;
    Converti = m_ui->Converti;
    Tabella = m_ui->Tabella;
    Avanzamento = m_ui->Avanzamento;
    Resoconto = m_ui->Resoconto;
    Chiudi = m_ui->Chiudi;
    Avanzamento->setRange(0, 100);
    Converti->setEnabled(false);

    connect(Sfoglia, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Cartella dei dati del programma precedente"),
                                                                 Cartella->text());
        if (!folder.isEmpty()) {
            Cartella->setText(QDir::toNativeSeparators(folder));
            findYears();
        }
    });
    connect(Cartella, &QLineEdit::editingFinished, this, &TConverti_anniForm::findYears);
    connect(Anni, &QListWidget::itemChanged, this, [this] {
        bool any = false;
        for (int i = 0; i < Anni->count(); ++i)
            any = any || Anni->item(i)->checkState() == Qt::Checked;
        Converti->setEnabled(any);
    });
    connect(Converti, &QPushButton::clicked, this, &TConverti_anniForm::convertTicked);
    connect(Chiudi, &QPushButton::clicked, this, &QDialog::accept);
}

void TConverti_anniForm::findYears()
{
    Anni->clear();
    const QString folder = QDir::fromNativeSeparators(Cartella->text().trimmed());
    if (folder.isEmpty())
        return;
    const QStringList years = convert::YearConversion::oldYears(folder);
    if (years.isEmpty()) {
        store::MessageService::instance().warning(
            QStringLiteral("Nella cartella %1 non c'è nessun anno del programma precedente.").arg(QDir::toNativeSeparators(folder)));
        Converti->setEnabled(false);
        return;
    }
    // A year this program has already is listed but not ticked: converting
    // it again replaces its archive.
    const QString dirBase = shell::dirBase();
    for (const QString &year : years) {
        const bool present = QFileInfo::exists(store::Archive::filePath(dirBase + year));
        auto *item = new QListWidgetItem(present ? QStringLiteral("%1 (ha già un archivio)").arg(year) : year, Anni);
        item->setData(Qt::UserRole, year);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(present ? Qt::Unchecked : Qt::Checked);
    }
}

void TConverti_anniForm::convertTicked()
{
    store::MessageService &messages = store::MessageService::instance();
    const QString folder = QDir::fromNativeSeparators(Cartella->text().trimmed());
    const QString dirBase = shell::dirBase();
    QStringList ticked;
    for (int i = 0; i < Anni->count(); ++i)
        if (Anni->item(i)->checkState() == Qt::Checked)
            ticked << Anni->item(i)->data(Qt::UserRole).toString();
    Resoconto->clear();
    Converti->setEnabled(false);
    Chiudi->setEnabled(false);
    int done = 0;
    for (const QString &year : std::as_const(ticked)) {
        const bool present = QFileInfo::exists(store::Archive::filePath(dirBase + year));
        if (present && year == shell::workingYear()) {
            Resoconto->addItem(QStringLiteral("Anno %1: è l'anno aperto, non viene sostituito.").arg(year));
            continue;
        }
        if (present
            && !messages.question(QStringLiteral("L'anno %1 ha già un archivio. Sostituirlo con quello convertito? "
                                                 "Prima ne viene fatta una copia.")
                                      .arg(year))) {
            Resoconto->addItem(QStringLiteral("Anno %1: lasciato com'era.").arg(year));
            continue;
        }
        convert::YearConversion conversion(QDir(folder).filePath(year), dirBase, year);
        conversion.setReplace(present);
        WindowReporter reporter(Tabella, Avanzamento, year);
        conversion.setReporter(&reporter);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            const QList<convert::TableReport> reports = conversion.run();
            QApplication::restoreOverrideCursor();
            Resoconto->addItem(QStringLiteral("Anno %1 convertito.").arg(year));
            if (!conversion.automaticCopy().isEmpty())
                Resoconto->addItem(QStringLiteral("  copia dell'archivio sostituito: %1")
                                       .arg(QDir::toNativeSeparators(conversion.automaticCopy())));
            for (const convert::TableReport &report : reports)
                Resoconto->addItem(QStringLiteral("  ") + report.line());
            ++done;
        } catch (const store::StoreError &e) {
            QApplication::restoreOverrideCursor();
            Resoconto->addItem(QStringLiteral("Anno %1 non convertito: %2").arg(year, store::italianEngineText(e.message())));
        }
    }
    Tabella->setText(QStringLiteral("Anni convertiti: %1 su %2").arg(done).arg(ticked.size()));
    Chiudi->setEnabled(true);
    findYears();
}
