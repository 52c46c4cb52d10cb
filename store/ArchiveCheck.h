#pragma once

#include <QString>
#include <QStringList>

// The check of a year archive when the program opens it: SQLite's quick
// check, which reads every page of every table and index but does not
// compare indexes with their tables. The pages it finds damaged are named
// by the tables they belong to, so that the user learns which table is
// damaged before touching it. It opens a read-only connection of its own,
// so it may run on any thread.
namespace store {

struct ArchiveCheck {
    bool damaged = false;
    // False when the file could not be read at all for a reason that is no
    // damage: gone, busy, or its log being removed by the program closing
    // the year at that moment. Such a check says nothing and may be retried.
    bool checked = true;
    QStringList tables; // tables (of the damaged b-trees, an index counts for its table), in schema order
    QStringList lines;  // what SQLite said, for the log
};

ArchiveCheck checkArchive(const QString &archiveFile);

// What the user is told about a damaged year: which tables and what to do.
QString damagedYearMessage(const QString &year, const ArchiveCheck &check);

} // namespace store
