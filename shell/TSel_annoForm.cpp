#include "TSel_annoForm.h"
#include "store/DataModule.h"

#include "Globals.h"
#include "TMainForm.h"
#include "ui_TSel_annoForm.h"

#include "store/Archive.h"
#include "store/ArchiveUnavailable.h"
#include "store/Cursor.h"
#include "store/InstallPaths.h"
#include "store/Log.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/Utility.h"
#include "store/YearCarryOver.h"
#include "convert/YearConversion.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>

namespace {
QDate &injectedToday()
{
    static QDate date;
    return date;
}
const QString kGuard = QStringLiteral("Per uscire dalla finestra usare i tasti opportuni");
} // namespace

// exit() rather than quit(): quit() first asks every window to close, and the
// chooser, still open, would refuse with its guard and keep the program up.
std::function<void()> TSel_annoForm::defaultTermination()
{
    return [] { QCoreApplication::exit(0); };
}

std::function<void()> TSel_annoForm::terminateProgram = TSel_annoForm::defaultTermination();

QDate TSel_annoForm::today()
{
    return injectedToday().isValid() ? injectedToday() : QDate::currentDate();
}

void TSel_annoForm::setToday(const QDate &date)
{
    injectedToday() = date;
}

TSel_annoForm::~TSel_annoForm() = default;

TSel_annoForm::TSel_annoForm(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TSel_annoForm>())
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setObjectName(QStringLiteral("Sel_annoForm"));

    m_ui->setupUi(this);
    SpinEdit1 = m_ui->SpinEdit1;
    BitBtn1 = m_ui->BitBtn1;
    BitBtn2 = m_ui->BitBtn2;
    // From 2004 to the year after today's: a chooser capped at a fixed year
    // would lock every user out once that year has passed.
    SpinEdit1->setRange(kFirstYear, std::max(today().year() + 1, kInitialYear));
    SpinEdit1->setValue(kInitialYear);

    FileCopyNew1 = new TFileCopyNew(this);
    FileCopyNew1->setObjectName(QStringLiteral("FileCopyNew1"));
    FileCopyNew1->IncludeSubFolders = false;
    FileCopyNew1->ShowProgressOnMemo = false;
    FileCopyNew1->OnError = [this](TFileCopyNew *, const QString &message) {
        m_copyFailed = true;
        store::MessageService::instance().error(QStringLiteral("Errore contattare la Marvento.") + message);
    };
    // A year folder that already holds files gets the template's over them.
    FileCopyNew1->OnOverriding = [](TFileCopyNew *, bool &canOverride) { canOverride = true; };

    connect(BitBtn1, &QPushButton::clicked, this, &TSel_annoForm::avanti);
    connect(BitBtn2, &QPushButton::clicked, this, &TSel_annoForm::annulla);
}

void TSel_annoForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const int year = today().year();
    if (year >= SpinEdit1->minimum() && year <= SpinEdit1->maximum())
        SpinEdit1->setValue(year);
    m_done = false;
    shell::workingYear().clear();
}

void TSel_annoForm::avanti()
{
    store::MessageService &messages = store::MessageService::instance();
    store::dm()->closeArchive();
    const QString dirBase = MainForm->DirBase;
    const QString year = SpinEdit1->text();
    const QString folder = dirBase + year;

    if (!QFileInfo(folder).isDir()) {
        // With an earlier year at hand the new one may start from its
        // registers; "No" makes the empty year it always did.
        const int previous = latestYearBefore(dirBase, year.toInt());
        if (previous > 0) {
            const auto answer = messages.questionWithCancel(
                QStringLiteral("Creare l'anno %1 partendo dai dati dell'anno %2?").arg(year).arg(previous));
            if (answer == store::MessageService::Answer::Cancel)
                return;
            if (answer == store::MessageService::Answer::Yes) {
                if (!carryOver(dirBase, previous, year.toInt()))
                    return;
            } else {
                copyTemplate(dirBase, year);
            }
        } else {
            if (!messages.question(QStringLiteral("Anno non trovato. E\"  consigliabile creare un anno appena si è "
                                                  "terminato tutto il caricamento dell\"anno precedente. Crearlo adesso?")))
                return;
            copyTemplate(dirBase, year);
        }
    }

    // A year folder as the previous program left it: its tables become the
    // year's archive, and stay where they are.
    if (!QFileInfo::exists(store::Archive::filePath(folder)) && convert::YearConversion::holdsOldTables(folder)) {
        if (!messages.question(
                QStringLiteral("L'anno %1 è nel formato del programma precedente. Convertirlo ora?").arg(year)))
            return;
        if (!convertOldYear(dirBase, year))
            return;
    }

    // The probe: a folder that cannot give the verification records is no
    // year archive, whatever else it holds.
    try {
        store::dm()->Tab_mis->close();
        store::dm()->Tab_mis->setFolder(folder);
        store::dm()->Tab_mis->open();
    } catch (const store::ArchiveUnavailable &e) {
        // Under repair or damaged: the year exists, and the message says
        // what to do about it.
        store::dm()->Tab_mis->close();
        messages.warning(e.message());
        return;
    } catch (const store::StoreError &e) {
        qCWarning(lcUi) << "no year archive in" << folder << ":" << e.message();
        store::dm()->Tab_mis->close();
        if (!QFileInfo::exists(store::Archive::filePath(folder)))
            messages.warning(QStringLiteral("Anno non trovato contattare l'assistenza"));
        else
            messages.warning(shell::unreadableArchiveMessage(year, e.message()));
        return;
    }
    store::dm()->Tab_mis->close();

    shell::workingYear() = year;
    MainForm->showYear(year);
    // A table that cannot be opened is told now; the year still opens, so
    // that what can be read stays at hand until the archive is repaired.
    shell::openYearArchive(folder, year);
    m_done = true;
    accept();
}

int TSel_annoForm::latestYearBefore(const QString &dirBase, int year)
{
    // Years are DirBase + four digits; the nearest one with an archive.
    for (int y = year - 1; y >= kFirstYear; --y)
        if (QFileInfo::exists(store::Archive::filePath(dirBase + QString::number(y))))
            return y;
    return 0;
}

void TSel_annoForm::copyTemplate(const QString &dirBase, const QString &year)
{
    store::MessageService &messages = store::MessageService::instance();
    m_copyFailed = false;
    FileCopyNew1->SourceFile = store::InstallPaths::templateFolder(dirBase, store::Utility::programPath())
                               + QDir::separator() + QStringLiteral("*.*");
    FileCopyNew1->TargetFile = dirBase + year + QDir::separator();
    FileCopyNew1->Execute();
    if (m_copyFailed)
        messages.warning(QStringLiteral("Creazione NON eseguita.ATTENZIONE!! "));
    else
        messages.information(QStringLiteral("Creazione anno eseguita correttamente"));
}

bool TSel_annoForm::carryOver(const QString &dirBase, int from, int to)
{
    store::MessageService &messages = store::MessageService::instance();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        store::YearCarryOver(dirBase, from, to).run();
    } catch (const store::StoreError &e) {
        QApplication::restoreOverrideCursor();
        // Nothing was created: the chooser stays open on the same year.
        messages.warning(QStringLiteral("Creazione NON eseguita.ATTENZIONE!! ") + e.message());
        return false;
    }
    QApplication::restoreOverrideCursor();
    messages.information(QStringLiteral("Creazione anno eseguita correttamente"));
    return true;
}

bool TSel_annoForm::convertOldYear(const QString &dirBase, const QString &year)
{
    store::MessageService &messages = store::MessageService::instance();
    QList<convert::TableReport> reports;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        reports = convert::YearConversion(dirBase + year, dirBase, year).run();
    } catch (const store::StoreError &e) {
        QApplication::restoreOverrideCursor();
        // No archive was made: the chooser stays open on the same year.
        messages.warning(QStringLiteral("Conversione NON eseguita. ") + e.message());
        return false;
    }
    QApplication::restoreOverrideCursor();
    // The whole report is the conversion window's; here the tables that
    // lost something or could not be read.
    qint64 written = 0;
    QStringList worth;
    for (const convert::TableReport &report : std::as_const(reports)) {
        written += report.written;
        if (!report.file.isEmpty() && (!report.readable || report.lost > 0 || report.unmappedTexts > 0 || report.unfitValues > 0))
            worth << report.line();
    }
    QString text = QStringLiteral("Conversione dell'anno %1 eseguita: %2 righe scritte.").arg(year).arg(written);
    if (!worth.isEmpty())
        text += QStringLiteral("\n\nAttenzione:\n") + worth.join(QLatin1Char('\n'));
    messages.information(text);
    return true;
}

void TSel_annoForm::annulla()
{
    m_done = true;
    if (terminateProgram)
        terminateProgram();
    QDialog::reject();
}

void TSel_annoForm::closeEvent(QCloseEvent *event)
{
    if (m_done) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    store::MessageService::instance().information(kGuard);
}

void TSel_annoForm::reject()
{
    // Escape and the title bar's close button come here.
    if (m_done) {
        QDialog::reject();
        return;
    }
    store::MessageService::instance().information(kGuard);
}
