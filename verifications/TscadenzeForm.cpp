/*
 * Shows the meters due for verification in a range of days and acts on the rows the user picks.
 * The grid's DueModel reads the form's m_rows by reference. The constructor builds the grids,
 * fills the filter combos from a DueList loaded on the movement cursor's folder, and then calls
 * cerca. cerca reloads the list, selects rows with a filter read from the widgets, resets the
 * model, and refreshes the totals and the twelve-month counts; setMonth and a double-click on a
 * count narrow the range to one month and call cerca. The four actions work on the selected rows
 * in grid order and go through the replaceable static file chooser and printout viewer.
 */
#include "verifications/TscadenzeForm.h"
#include "ui_TscadenzeForm.h"

#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "ui/ModalWindow.h"
#include "verifications/DueExport.h"
#include "verifications/ReminderLetters.h"
#include "verifications/Tprn_scadenze.h"
#include "verifications/VerificationAppointments.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QDir>
#include <QSet>
#include <algorithm>

using verifications::DueMeter;
using verifications::italianDate;

// Instance pointer that showTscadenzeForm hands to ui::showModal.
TscadenzeForm *scadenzeForm = nullptr;

// Warning shared by the four actions when no grid row is selected.
const QString TscadenzeForm::kNoneChosen = QStringLiteral("Scegliere nell'elenco una o più righe.");

// Default chooser: a save dialog with no starting directory, which returns an empty string when
// the user cancels.
TscadenzeForm::FileChooser TscadenzeForm::chooseFile = [](QWidget *parent, const QString &title,
                                                          const QString &filter) {
    return QFileDialog::getSaveFileName(parent, title, QString(), filter);
};
TscadenzeForm::PrintoutViewer TscadenzeForm::showPrintout = [](reports::Report &report, QWidget *parent) {
    report.preview(parent);
};

namespace {

// The rows of the list as the grid shows them; overdue ones in red.
class DueModel : public QAbstractTableModel
{
public:
    // Keeps a reference to the form's list, so m_rows can be refilled without copying; reset must
    // follow every change so the view reads the new row count.
    explicit DueModel(const QList<DueMeter> &rows, QObject *parent)
        : QAbstractTableModel(parent), m_rows(rows)
    {
    }
    // An empty begin/end pair tells the view that everything changed, because the data has already
    // changed in the referenced list.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    // Flat table: any valid parent has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 10; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char *titles[] = {"Scadenza", "Cliente", "Indirizzo", "Comune", "Telefoni",
                                       "Tipo",     "Modello", "Matricola", "Ultima verifica", "Tecnico"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 10)
            return QString::fromUtf8(titles[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const DueMeter &m = m_rows.at(index.row());
        // Overdue is judged against today at each call, so the colour follows the current date
        // without a reload.
        if (role == Qt::ForegroundRole)
            return m.overdue(QDate::currentDate()) ? QVariant(QBrush(Qt::red)) : QVariant();
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0: return italianDate(m.due);
        case 1: return m.client;
        // Joins address and CAP and trims, so a blank CAP leaves no trailing space.
        case 2: return QStringLiteral("%1 %2").arg(m.address, m.cap).trimmed();
        case 3: return m.meterMunicipality;
        case 4: return m.phones;
        case 5: return verifications::kindName(m.kind);
        case 6: return (m.brand + QLatin1Char(' ') + m.model).trimmed();
        case 7: return m.serial;
        case 8: return italianDate(m.lastVerification);
        case 9: return m.technician;
        }
        return {};
    }

private:
    const QList<DueMeter> &m_rows;
};

// Italian month name and year; month 3 gives "Marzo" followed by the year.
QString monthName(const QDate &d)
{
    static const char *names[] = {"Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
                                  "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre"};
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(names[d.month() - 1])).arg(d.year());
}

} // namespace

TscadenzeForm::TscadenzeForm(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TscadenzeForm>())
{
    ui->setupUi(this);
    // The folder stays empty when there is no data module or its movement cursor is closed.
    if (store::dm() && store::dm()->Tabmov->isOpen())
        m_folder = store::dm()->Tabmov->folder();
    // The model is given m_rows by reference; cerca refills m_rows and then resets the model.
    m_model = new DueModel(m_rows, this);
    ui->grid->setModel(m_model);
    ui->grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->grid->verticalHeader()->hide();
    // One width per column, ten to match DueModel::columnCount.
    const int widths[] = {80, 190, 190, 110, 150, 140, 140, 90, 90, 130};
    for (int i = 0; i < 10; ++i)
        ui->grid->setColumnWidth(i, widths[i]);

    ui->conteggiGrid->setColumnCount(2);
    ui->conteggiGrid->setHorizontalHeaderLabels({QStringLiteral("Mese"), QStringLiteral("Misuratori")});
    ui->conteggiGrid->verticalHeader()->hide();
    ui->conteggiGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->conteggiGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->conteggiGrid->horizontalHeader()->setStretchLastSection(true);

    // The item data becomes DueFilter::kindCode: empty for all kinds, else "MF" or "RT".
    ui->tipoCombo->addItem(QStringLiteral("Tutti"), QString());
    ui->tipoCombo->addItem(QStringLiteral("Misuratore fiscale"), QStringLiteral("MF"));
    ui->tipoCombo->addItem(QStringLiteral("Registratore telematico"), QStringLiteral("RT"));
    ui->scaduteCheck->setChecked(true);
    ui->dataAppEdit->setDate(QDate::currentDate().addDays(1));
    ui->oraAppEdit->setTime(QTime(9, 0));

    connect(ui->cercaButton, &QPushButton::clicked, this, &TscadenzeForm::cerca);
    connect(ui->questoMeseButton, &QPushButton::clicked, this, [this] { setMonth(QDate::currentDate()); });
    // Moves forward from the range start now shown, not from today, so repeated clicks step one
    // month at a time.
    connect(ui->meseSuccessivoButton, &QPushButton::clicked, this, [this] {
        setMonth(ui->daData->date().addMonths(1));
    });
    // Reads the month date that fillCounts stored in the first column's UserRole.
    connect(ui->conteggiGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem *item = ui->conteggiGrid->item(row, 0))
            setMonth(item->data(Qt::UserRole).toDate());
    });
    connect(ui->stampaButton, &QPushButton::clicked, this, &TscadenzeForm::stampa);
    connect(ui->lettereButton, &QPushButton::clicked, this, &TscadenzeForm::lettere);
    connect(ui->appuntamentiButton, &QPushButton::clicked, this, &TscadenzeForm::appuntamenti);
    connect(ui->esportaButton, &QPushButton::clicked, this, &TscadenzeForm::esporta);
    connect(ui->chiudiButton, &QPushButton::clicked, this, &QDialog::accept);

    // The initial range runs from the first to the last day of the current month.
    const QDate today = QDate::currentDate();
    ui->daData->setDate(QDate(today.year(), today.month(), 1));
    ui->aData->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
    try {
        m_list = std::make_unique<verifications::DueList>(m_folder);
        m_list->load();
        fillFilterLists();
    } catch (const store::StoreError &e) {
        m_list.reset();
        store::MessageService::instance().error(e.message());
    }
    cerca();
}

TscadenzeForm::~TscadenzeForm() = default;

// Called only from the constructor, so the combos keep the values of the first load.
// Municipalities are deduplicated on trimmed text and blanks are skipped. Clients are deduplicated
// by id, keeping the first name seen.
void TscadenzeForm::fillFilterLists()
{
    QStringList municipalities;
    QList<QPair<QString, int>> clients;
    QSet<int> seenClients;
    for (const DueMeter &m : m_list->meters()) {
        if (!m.meterMunicipality.trimmed().isEmpty() && !municipalities.contains(m.meterMunicipality.trimmed()))
            municipalities << m.meterMunicipality.trimmed();
        if (!seenClients.contains(m.clientId)) {
            seenClients.insert(m.clientId);
            clients << qMakePair(m.client, m.clientId);
        }
    }
    // Municipalities use plain string order; clients use locale-aware order.
    std::sort(municipalities.begin(), municipalities.end());
    std::sort(clients.begin(), clients.end(),
              [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    ui->comuneCombo->clear();
    // A leading empty entry, whose text becomes the filter's municipality.
    ui->comuneCombo->addItem(QString());
    ui->comuneCombo->addItems(municipalities);
    ui->clienteCombo->clear();
    // Data 0 stands for "Tutti" in both the client and technician filters.
    ui->clienteCombo->addItem(QStringLiteral("Tutti"), 0);
    for (const auto &c : clients)
        ui->clienteCombo->addItem(c.first, c.second);
    ui->tecnicoCombo->clear();
    ui->tecnicoCombo->addItem(QStringLiteral("Tutti"), 0);
    ui->tecnicoAppCombo->clear();
    // The empty first entry carries 0, which the appointment requests pass as "no technician".
    ui->tecnicoAppCombo->addItem(QString(), 0);
    // Each technician pair gives its second member as the text and its first as the item data.
    for (const auto &t : m_list->technicians()) {
        ui->tecnicoCombo->addItem(t.second, t.first);
        ui->tecnicoAppCombo->addItem(t.second, t.first);
    }
}

// Builds the filter from the widgets; combos with an "all" entry give 0 or an empty string for it.
verifications::DueFilter TscadenzeForm::filter() const
{
    verifications::DueFilter f;
    f.from = ui->daData->date();
    f.to = ui->aData->date();
    f.overdueToo = ui->scaduteCheck->isChecked();
    f.municipality = ui->comuneCombo->currentText();
    f.technicianId = ui->tecnicoCombo->currentData().toInt();
    f.clientId = ui->clienteCombo->currentData().toInt();
    f.kindCode = ui->tipoCombo->currentData().toString();
    return f;
}

void TscadenzeForm::setMonth(const QDate &anyDayOfIt)
{
    // Ignores an invalid date, for example a count row whose item carries no date.
    if (!anyDayOfIt.isValid())
        return;
    ui->daData->setDate(QDate(anyDayOfIt.year(), anyDayOfIt.month(), 1));
    ui->aData->setDate(QDate(anyDayOfIt.year(), anyDayOfIt.month(), anyDayOfIt.daysInMonth()));
    cerca();
}

// Reloads on every search. If the reload fails, the error is shown but rows are still selected
// from what the list holds.
void TscadenzeForm::cerca()
{
    if (m_list) {
        try {
            m_list->load();
        } catch (const store::StoreError &e) {
            store::MessageService::instance().error(e.message());
        }
        m_rows = m_list->select(filter());
    } else {
        m_rows.clear();
    }
    // The reset must come after m_rows is replaced, because the model reads the list directly.
    static_cast<DueModel *>(m_model)->reset();
    const QDate today = QDate::currentDate();
    const qsizetype late = std::count_if(m_rows.begin(), m_rows.end(), [today](const DueMeter &m) { return m.overdue(today); });
    ui->totaleLabel->setText(QStringLiteral("Misuratori: %1, di cui scaduti: %2").arg(m_rows.size()).arg(late));
    fillCounts();
}

// Clears the table first, so it is left empty when there is no list.
void TscadenzeForm::fillCounts()
{
    ui->conteggiGrid->setRowCount(0);
    if (!m_list)
        return;
    // Counts for twelve months starting from today; each row keeps its month's date in UserRole
    // for the double-click.
    const auto counts = m_list->monthCounts(QDate::currentDate(), 12);
    ui->conteggiGrid->setRowCount(int(counts.size()));
    for (int i = 0; i < counts.size(); ++i) {
        auto *month = new QTableWidgetItem(monthName(counts.at(i).first));
        month->setData(Qt::UserRole, counts.at(i).first);
        ui->conteggiGrid->setItem(i, 0, month);
        auto *count = new QTableWidgetItem(QString::number(counts.at(i).second));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui->conteggiGrid->setItem(i, 1, count);
    }
}

// selectedRows comes in selection order; sorting restores grid order. The bounds check drops
// indexes past the end of m_rows.
QList<DueMeter> TscadenzeForm::chosenRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : ui->grid->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    QList<DueMeter> out;
    for (int r : rows)
        if (r >= 0 && r < m_rows.size())
            out << m_rows.at(r);
    return out;
}

void TscadenzeForm::stampa()
{
    const QList<DueMeter> chosen = chosenRows();
    if (chosen.isEmpty()) {
        store::MessageService::instance().warning(kNoneChosen);
        return;
    }
    // The report gets the chosen rows and the range now shown in the date fields.
    Tprn_scadenze report(chosen, ui->daData->date(), ui->aData->date());
    showPrintout(report, this);
}

void TscadenzeForm::lettere()
{
    const QList<DueMeter> chosen = chosenRows();
    if (chosen.isEmpty()) {
        store::MessageService::instance().warning(kNoneChosen);
        return;
    }
    const QString path = chooseFile(this, QStringLiteral("Lettere di sollecito"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    try {
        // Groups the chosen meters into letters, so the reported count is the number of letters,
        // not of meters.
        const auto letters = verifications::ReminderLetters::group(chosen);
        verifications::ReminderLetters writer(verifications::ReminderLetters::headingOf(m_folder));
        QString error;
        // A negative result from writePdf means failure, with the reason in error.
        if (writer.writePdf(letters, path, &error) < 0) {
            store::MessageService::instance().error(error);
            return;
        }
        store::MessageService::instance().information(
            QStringLiteral("Scritte %1 lettere in %2.").arg(letters.size()).arg(QDir::toNativeSeparators(path)));
    } catch (const store::StoreError &e) {
        store::MessageService::instance().error(e.message());
    }
}

void TscadenzeForm::appuntamenti()
{
    const QList<DueMeter> chosen = chosenRows();
    if (chosen.isEmpty()) {
        store::MessageService::instance().warning(kNoneChosen);
        return;
    }
    const QDate day = ui->dataAppEdit->date();
    // Asks for confirmation before writing anything; a "no" returns with nothing done.
    if (!store::MessageService::instance().question(
            QStringLiteral("Fissare l'appuntamento del %1 per %2 misuratori?").arg(italianDate(day)).arg(chosen.size())))
        return;
    QList<verifications::AppointmentRequest> requests;
    // One request per chosen meter, all sharing the same day, time and technician.
    for (const DueMeter &m : chosen) {
        verifications::AppointmentRequest r;
        r.articleId = m.articleId;
        r.date = day;
        r.time = ui->oraAppEdit->time();
        r.technicianId = ui->tecnicoAppCombo->currentData().toInt();
        r.due = m.due;
        requests << r;
    }
    try {
        verifications::VerificationAppointments appointments(*store::dm());
        const QList<int> made = appointments.make(requests);
        store::MessageService::instance().information(
            QStringLiteral("Fissati %1 appuntamenti per il %2.").arg(made.size()).arg(italianDate(day)));
    } catch (const store::StoreError &e) {
        // make commits only after every request is posted, so a refusal leaves no appointment
        // written.
        store::MessageService::instance().error(QStringLiteral("Nessun appuntamento fissato: ") + e.message());
    }
}

void TscadenzeForm::esporta()
{
    const QList<DueMeter> chosen = chosenRows();
    if (chosen.isEmpty()) {
        store::MessageService::instance().warning(kNoneChosen);
        return;
    }
    const QString path = chooseFile(this, QStringLiteral("Esporta CSV"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    // writeCsv returns false on failure, with the reason in error.
    if (!verifications::DueExport::writeCsv(chosen, path, &error)) {
        store::MessageService::instance().error(error);
        return;
    }
    store::MessageService::instance().information(
        QStringLiteral("Esportati %1 misuratori in %2.").arg(chosen.size()).arg(QDir::toNativeSeparators(path)));
}

int showTscadenzeForm(QWidget *parent)
{
    return ui::showModal(scadenzeForm, parent);
}
