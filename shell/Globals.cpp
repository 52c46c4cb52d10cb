#include "Globals.h"
#include "store/ArchiveCheck.h"
#include "store/Archive.h"
#include "store/DataModule.h"
#include "store/Log.h"
#include "store/Messages.h"
#include "store/Tdm.h"

#include "Config.h"
#include "TMainForm.h"
#include "backup/ArchiveBackup.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <atomic>

TMainForm *MainForm = nullptr;
TAboutBox *AboutBox = nullptr;
TAboutForm *AboutForm = nullptr;
TSel_annoForm *Sel_annoForm = nullptr;
TSVUOTA_ARCHIVIForm *SVUOTA_ARCHIVIForm = nullptr;
Tprimi_passiForm *primi_passiForm = nullptr;
TBackupForm *BackupForm = nullptr;

namespace shell {

QString &workingYear()
{
    static QString year;
    return year;
}

QString &lastFilterText()
{
    static QString text;
    return text;
}

QString yearFolder()
{
    // Plain concatenation: a DirBase written without its trailing separator
    // names folders like "dati2007", as users of the INI file expect.
    return (MainForm ? MainForm->DirBase : QString()) + workingYear();
}

QString dirBase()
{
    return MainForm ? MainForm->DirBase : Config::readDirBase();
}

bool automaticCopyBefore(const QString &year, const QString &before, QString *copyPath)
{
    try {
        const QString copy = backup::ArchiveBackup(dirBase()).automaticCopy(year);
        if (copyPath)
            *copyPath = copy;
        return true;
    } catch (const store::StoreError &e) {
        store::MessageService::instance().error(
            QStringLiteral("Non è stato possibile fare la copia automatica dell'anno %1 prima di %2: %3\n"
                           "L'operazione è annullata, l'archivio non è stato toccato.")
                .arg(year, before, e.message()));
        return false;
    }
}

QString unreadableArchiveMessage(const QString &year, const QString &reason)
{
    return QStringLiteral("L'archivio dell'anno %1 non può essere letto: %2\nSe è danneggiato, chiudere il programma "
                          "e ripararlo con dezovudezura, l'utility di ricostruzione.")
        .arg(year, reason);
}

namespace {

// Each opening of a year: a check that ends after another year was opened
// says nothing about it.
std::atomic<int> &yearOpenings()
{
    static std::atomic<int> openings{0};
    return openings;
}

bool warnIfDamaged(const QString &year, const store::ArchiveCheck &check)
{
    if (!check.damaged)
        return false;
    qCWarning(lcUi) << "year" << year << "damaged:" << check.lines;
    store::MessageService::instance().warning(store::damagedYearMessage(year, check));
    return true;
}

} // namespace

bool openYearArchive(const QString &folder, const QString &year)
{
    QString problem;
    const bool opened = store::dm()->openArchive(folder, &problem);
    const int opening = ++yearOpenings();
    // Every page of the year is read once, so that a damaged table is named
    // in Italian with what to do before it is touched (SQLite would only
    // say, in English, that the file is malformed, and only when the table
    // is read). On a year of 100,000 movements the check takes about 300 ms
    // (yearcheck_bench): when the year opened, it runs in the background
    // and speaks when it finds damage; when the year did not open, the user
    // is told why now, so it runs at once.
    const QString file = store::Archive::filePath(folder);
    if (!QFileInfo(file).isFile()) {
        if (opened)
            return true;
    } else if (!opened || !QCoreApplication::instance()) {
        if (warnIfDamaged(year, store::checkArchive(file)))
            return opened;
        if (opened)
            return true;
    } else {
        QThreadPool::globalInstance()->start([file, year, opening] {
            // A check that could not read the file (the year being closed
            // or copied at that moment) is tried again while this opening
            // is still the current one; it never counts as damage.
            store::ArchiveCheck check = store::checkArchive(file);
            for (int attempt = 0; !check.checked && attempt < 10 && opening == yearOpenings(); ++attempt) {
                QThread::msleep(200);
                check = store::checkArchive(file);
            }
            if (!check.damaged)
                return;
            QCoreApplication *app = QCoreApplication::instance();
            if (!app)
                return; // the program is ending
            QMetaObject::invokeMethod(
                app,
                [check, year, opening] {
                    if (opening == yearOpenings())
                        warnIfDamaged(year, check);
                },
                Qt::QueuedConnection);
        });
        return true;
    }
    store::MessageService::instance().warning(unreadableArchiveMessage(year, problem));
    return false;
}

} // namespace shell
