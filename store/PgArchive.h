#pragma once

#include "Archive.h"
#include "ArchiveSettings.h"

#include <QString>
#include <functional>
#include <memory>

// A year on the office's server opened as an archive: cursors, queries and
// transactions work on it as on a SQLite year folder (Archive, Cursor), their
// statements run on the server over one connection of this desk, which
// holds the year's lock shared for as long as the year is open.

namespace store::ServerYears {

// The key a server year is open under: what a cursor's folder is set to.
// A desk named apart (a second desk in one process, as tests have) has a
// key, and a connection, of its own.
QString archiveKey(const ArchiveSettings &settings, const QString &year, const QString &deskName = QString());

// The year on the server, opened on first use and shared afterwards, as
// Archive::open does for a folder. Throws StoreError when the server cannot
// be reached, the year is not there or has another schema version, or an
// exclusive work holds it. `deskName` names the desk to the others
// (PgConnection::deskName() when empty).
std::shared_ptr<Archive> open(const ArchiveSettings &settings, const QString &year,
                              const QString &deskName = QString());

// The year a year folder stands for: its last part when four digits
// ("<DirBase>2026"), else empty.
QString yearOfFolder(const QString &folder);

// From now on Archive::open(folder) gives the folder's year on the server
// (yearOfFolder), so the program's windows and operations work there.
void installOpener(const ArchiveSettings &settings,
                   std::function<QString(const QString &folder)> yearOf = yearOfFolder);
void removeOpener();

} // namespace store::ServerYears
