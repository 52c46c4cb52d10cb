#pragma once

#include <QString>
#include <QStringList>

// The rows of a year's copy made by pg_dump, as `pg_restore --data-only`
// writes them out, read back into tables the program made itself: the text
// is parsed, never run, and every statement sent for it is written here.

namespace store {

class PgConnection;

namespace pg {

// What a line outside a block of rows is.
enum class DumpLine {
    Skip,          // a comment, a session setting, a sequence's value
    NotUtf8,       // the rows are in another encoding
    RowsFollow,    // "COPY schema.table (a, b) FROM stdin;": *schema, *table, *columns
    Other          // anything else: not a copy of ours
};
DumpLine readDumpLine(const QString &line, QString *schema, QString *table, QStringList *columns);
// The line that ends a block of rows.
bool endsRows(const QByteArray &line);

// Starts taking rows of `schema`.`table` for the given columns
// (PgConnection::putCopyData, endCopy).
void beginRows(PgConnection &connection, const QString &schema, const QString &table, const QStringList &columns);
// New rows of the table get numbers after the rows taken.
void numberAfterRows(PgConnection &connection, const QString &schema, const QString &table);

bool schemaExists(PgConnection &connection, const QString &schema);
void dropSchema(PgConnection &connection, const QString &schema);
void renameSchema(PgConnection &connection, const QString &from, const QString &to);

} // namespace pg
} // namespace store
