#pragma once

#include <paradox/Table.h>
#include <paradox/TableLayout.h>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

// Tables and damage for the repair suites: each test makes its own files
// in a temporary folder and breaks them the way disks and power cuts do.
namespace repairtest {

QByteArray fileBytes(const QString &path);
bool setFileBytes(const QString &path, const QByteArray &bytes);

// Id (Long, key when keyed), Nome (Alpha 40), Valore (Number); 1 KB
// blocks, 19 records a block.
paradox::TableLayout simpleLayout(const QString &name, bool keyed);
paradox::Record simpleRecord(int id);
// Writes count records numbered 1..count; the path of the .DB.
QString makeTable(const QString &folder, const QString &name, int count, bool keyed);

// Damage of one kind ("truncated", "loop", "count", "stale index",
// "garbage header"); returns the ids that the damage may have made
// unreadable (every other record must survive a rebuild).
QSet<int> damage(const QString &dbPath, const QString &kind, int count);

// Ids of a table as read by our codec; empty (and a warning) if unreadable.
QList<int> idsOf(const QString &dbPath);

// An archive like ours: misure (5000 rows, an index on nome) and piccola
// (10 rows); returns the path.
QString makeArchive(const QString &folder, const QString &name);
// Writes garbage over the leaf page of misure that holds rowid `near`;
// returns the rowids that page held.
QSet<qint64> corruptArchivePage(const QString &path, qint64 near);

} // namespace repairtest
