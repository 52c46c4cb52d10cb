#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Verification and rebuilding of our own SQLite archive (archivio.db), for
// the table-utility layer: the archive sits among the Paradox tables of a
// year folder and is damaged by the same power cuts and bad disks.
namespace archiverepair {

// percent within phase; phase is the report's phase code (0, 1, 2, 8).
using Progress = std::function<void(int percent, int phaseCode)>;

// True when the file starts with SQLite's magic header.
bool isArchive(const QString &path);

struct Schema {
    QStringList tables;  // user tables, in sqlite_master order
    QStringList indexes; // explicit indexes (the automatic ones come with their table)
};
bool readSchema(const QString &path, Schema *schema, QString *error);

// PRAGMA integrity_check; lines it printed go to problems. Returns false
// (with problems saying why) when SQLite cannot even run the check.
bool verify(const QString &path, const Progress &progress, QStringList *problems);

struct RebuildOutcome {
    bool ok = false;
    QString error;
    QString backup;          // the original archive, kept here
    qint64 rowsCopied = 0;
    qint64 rowsLost = 0;     // rowids that could not be read (estimated from the gaps probed)
    QStringList problems;    // one line per unreadable range or refused row
};
// Writes a fresh archive beside the original with every readable row,
// every index, trigger and view, keeps the original in backupFolder and
// puts the fresh file in its place with one rename.
RebuildOutcome rebuild(const QString &path, const QString &backupFolder, const Progress &progress);

} // namespace archiverepair
