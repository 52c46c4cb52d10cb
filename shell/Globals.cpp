#include "Globals.h"
#include "store/DataModule.h"
#include "store/Messages.h"
#include "store/Tdm.h"

#include "Config.h"
#include "TMainForm.h"
#include "backup/ArchiveBackup.h"
#include "store/StoreError.h"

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

bool openYearArchive(const QString &folder, const QString &year)
{
    QString problem;
    if (store::dm()->openArchive(folder, &problem))
        return true;
    store::MessageService::instance().warning(unreadableArchiveMessage(year, problem));
    return false;
}

} // namespace shell
