#pragma once

#include <QByteArray>
#include <QList>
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

// One row the rebuild could not give back whole, or a part of a table it
// could not read, for the table of problems: in Italian, naming the table
// and the row's key.
struct Problem {
    QString table;
    qint64 rowid = 0;   // 0 when it names no single row
    int page = 0;       // the page of the file concerned, 0 when none
    QString reason;
    QByteArray record;  // the row as it lay on its page, for rows not placed in a table
};

struct RebuildOutcome {
    bool ok = false;
    QString error;
    QString backup;          // the original archive, kept here
    qint64 rowsCopied = 0;   // rows written, whole or rebuilt in part
    qint64 rowsPartial = 0;  // of which rebuilt from index entries, other fields empty
    qint64 rowsTotal = 0;    // rows the archive held, as far as can be told
    bool totalIsLowerBound = false; // rows of a lost page no intact index remembers cannot be counted
    qint64 rowsUnplaced = 0; // rows found that no table can be shown to own ("recuperati senza tabella")
    QStringList summary;     // one line per table with losses, and the rows without a table
    QList<Problem> problems; // each lost, partial or unplaced row, each unreadable part
};
// Writes a fresh archive beside the original with every readable row,
// every index, trigger and view, keeps the original in backupFolder and
// puts the fresh file in its place with one rename.
RebuildOutcome rebuild(const QString &path, const QString &backupFolder, const Progress &progress);

} // namespace archiverepair
