#pragma once

#include "Schema.h"

#include <QString>
#include <QStringList>

// A year on the office's server: one schema per year ("anno_2026") in the
// office's database, its tables made from the same declarations as a SQLite
// year (Schema.h). Each table has a "rowid" column beside its fields, as a
// SQLite table has its implicit one: the rows' order of insertion, which a
// table without an identifier is read in, and what a move to the server and
// back keeps. The schema's comment carries the schema version
// ("centroservizi 5"), as PRAGMA user_version does in a SQLite file.

namespace store {

class PgConnection;

namespace pg {

// The hidden column every table of a year has.
inline constexpr const char *kRowId = "rowid";
// The version of a row (Statements::kRowVersion), raised by every post.
inline constexpr const char *kRowVersion = "row_version";

// True for a year as the program names it: four digits.
bool isYear(const QString &year);
// "anno_" + the year. Throws StoreError when `year` is not four digits.
QString yearSchema(const QString &year);

// The PostgreSQL column type of a field type.
QString columnType(FieldType type);

// The statements that create an empty year: its schema, every table of
// archiveTables() with its unique identifier index and named indexes, the
// change notices (changeNoticeStatements), and the version comment.
QStringList createYearStatements(const QString &year);
// The same under another schema name (a year being restored, before it
// takes the year's name).
QStringList createSchemaStatements(const QString &schema);

// The channel every table of a year notifies when a statement has changed
// its rows; the payload is "anno_2026.tabella". Sent at commit, once per
// table and transaction, to every desk that listens.
inline constexpr const char *kTableChangedChannel = "cs_tabella_cambiata";
// The trigger function (one per year schema) and the statement-level
// trigger on each table that send it.
inline constexpr const char *kNoticeFunction = "cs_tabella_cambiata";
QStringList changeNoticeStatements(const QString &schema);
// Adds the change notices to a year made before they existed; a year that
// has them all is left untouched (no lock on its tables). True when it
// added some.
bool ensureChangeNotices(PgConnection &connection, const QString &year);

// The years the server holds (schemas named anno_ and four digits), in order.
QStringList serverYears(PgConnection &connection);
bool yearExists(PgConnection &connection, const QString &year);
// The schema version of a year on the server; 0 when its comment says none.
int yearVersion(PgConnection &connection, const QString &year);
// Removes a year with every row of it.
void dropYear(PgConnection &connection, const QString &year);

// "anno_2026"."tabella": a table of a year, quoted.
QString qualifiedTable(const QString &year, const QString &table);

} // namespace pg
} // namespace store
