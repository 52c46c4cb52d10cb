#pragma once

#include <QString>

// The process-wide references and texts of one run: the data module, the
// main window and the About box live for the whole run; every modal window
// has a reference that designates it only while it is open.

namespace store {
class Tdm;
}
class TMainForm;
class TAboutBox;
class TAboutForm;
class TSel_annoForm;
class TSVUOTA_ARCHIVIForm;
class Tprimi_passiForm;
class TBackupForm;

extern TMainForm *MainForm;
extern TAboutBox *AboutBox;
extern TAboutForm *AboutForm;
extern TSel_annoForm *Sel_annoForm;
extern TSVUOTA_ARCHIVIForm *SVUOTA_ARCHIVIForm;
extern Tprimi_passiForm *primi_passiForm;
extern TBackupForm *BackupForm;

namespace shell {

// The four-digit year of the open year archive; empty until the year chooser
// has opened one.
QString &workingYear();
// The filter expression the movement register built last. The day lists of
// the main window append it to "Filtro incorretto." and never write it.
QString &lastFilterText();
// DirBase + working year: the folder of the open year archive.
QString yearFolder();
// Opens every data-module cursor on the year archive in `folder`. When a
// table cannot be opened the user is told that the archive of `year` cannot
// be read and which utility repairs it; false then.
bool openYearArchive(const QString &folder, const QString &year);
// The data folder of the run (the main window's DirBase).
QString dirBase();
// Copies the archive of `year` into the folder "copie" beside the year
// archives before work that empties or overwrites it (`before` says which,
// e.g. "svuotare gli archivi"). When no copy can be made the user is told
// why and false comes back: the work must not go on without it.
// `copyPath`, when given, receives the copy's file.
bool automaticCopyBefore(const QString &year, const QString &before, QString *copyPath = nullptr);
// The warning for an archive of `year` that exists but cannot be read.
QString unreadableArchiveMessage(const QString &year, const QString &reason);

} // namespace shell
