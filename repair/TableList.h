#pragma once

#include <QStringList>

// The tables of a folder as the utility lists them: every file matching
// "*.DB" whatever its letter case (so our archivio.db too), name and
// extension only, in the order the file system gives them.
namespace TableList {

QStringList find(const QString &folder);
// BACKUP.DB, in any case, is never processed.
bool isSkipped(const QString &fileName);
// The Paradox engine's lock files in the folder ("*.LCK", any case):
// a program of the engine may be working on those tables.
QStringList lockFiles(const QString &folder);

} // namespace TableList
