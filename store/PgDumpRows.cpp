/*
 * Reads back the text pg_restore writes for a year's rows and sends only statements built here.
 * readDumpLine classifies each line outside a block of rows, using parseCopy to pick the schema,
 * table and columns out of a COPY header with readIdentifier and expect. beginRows then opens a
 * COPY into that table; the rows go through PgConnection::putCopyData until endsRows and then
 * endCopy. numberAfterRows then moves the table's serial past the taken rows. The schema helpers
 * check for, drop and rename a schema, with every name quoted by pgIdentifier.
 */
#include "PgDumpRows.h"

#include "PgConnection.h"
#include "PgSchema.h"

#include <QStringView>

namespace store::pg {

namespace {

// An identifier as pg_dump writes it: in double quotes (a quote inside
// doubled) or bare, which the server reads in lower case.
bool readIdentifier(const QString &text, qsizetype &at, QString *name)
{
    // `at` is left just past what was read. In the quoted form a doubled quote yields one quote,
    // so "Ab""c" gives Ab"c. A quote that never closes, or an empty quoted name, returns false.
    // The bare form takes letters, digits and underscores, lower-cased, so Clienti gives clienti.
    name->clear();
    if (at < text.size() && text.at(at) == QLatin1Char('"')) {
        for (++at; at < text.size(); ++at) {
            if (text.at(at) != QLatin1Char('"')) {
                name->append(text.at(at));
                continue;
            }
            if (at + 1 < text.size() && text.at(at + 1) == QLatin1Char('"')) {
                name->append(QLatin1Char('"'));
                ++at;
                continue;
            }
            ++at;
            return !name->isEmpty();
        }
        return false;
    }
    while (at < text.size() && (text.at(at).isLetterOrNumber() || text.at(at) == QLatin1Char('_')))
        name->append(text.at(at++).toLower());
    return !name->isEmpty();
}

bool expect(const QString &text, qsizetype &at, QLatin1String what)
{
    // `at` moves only when the text matches.
    if (!QStringView(text).mid(at).startsWith(what))
        return false;
    at += what.size();
    return true;
}

// "COPY schema.table (a, b) FROM stdin;" as pg_restore writes it for a
// table's rows; false for any other text.
bool parseCopy(const QString &line, QString *schema, QString *table, QStringList *columns)
{
    // The form is exact: single spaces, ", " between columns, and nothing after ") FROM stdin;".
    // For example, COPY anno_2026.clienti (rowid, nome) FROM stdin; gives anno_2026, clienti and
    // [rowid, nome].
    qsizetype at = 0;
    if (!expect(line, at, QLatin1String("COPY ")) || !readIdentifier(line, at, schema)
        || !expect(line, at, QLatin1String(".")) || !readIdentifier(line, at, table)
        || !expect(line, at, QLatin1String(" (")))
        return false;
    columns->clear();
    for (;;) {
        QString column;
        if (!readIdentifier(line, at, &column))
            return false;
        *columns << column;
        if (expect(line, at, QLatin1String(", ")))
            continue;
        if (!expect(line, at, QLatin1String(") FROM stdin;")))
            return false;
        return at == line.size();
    }
}

QString qualified(const QString &schema, const QString &table)
{
    return pgIdentifier(schema) + QLatin1Char('.') + pgIdentifier(table);
}

} // namespace

DumpLine readDumpLine(const QString &line, QString *schema, QString *table, QStringList *columns)
{
    if (line.isEmpty() || line.startsWith(QLatin1String("--")) || line.startsWith(QLatin1String("SELECT pg_catalog.set_config("))
        || line.startsWith(QLatin1String("SELECT pg_catalog.setval(")) || line.startsWith(QLatin1String("\\restrict "))
        || line.startsWith(QLatin1String("\\unrestrict ")))
        return DumpLine::Skip;
    if (line.startsWith(QLatin1String("SET "))) {
        // Only a client_encoding other than UTF8 is singled out. Every other SET line is skipped.
        if (line.startsWith(QLatin1String("SET client_encoding = ")) && line != QLatin1String("SET client_encoding = 'UTF8';"))
            return DumpLine::NotUtf8;
        return DumpLine::Skip;
    }
    return parseCopy(line, schema, table, columns) ? DumpLine::RowsFollow : DumpLine::Other;
}

bool endsRows(const QByteArray &line)
{
    // The end marker is accepted with or without its newline.
    return line == "\\.\n" || line == "\\.";
}

void beginRows(PgConnection &connection, const QString &schema, const QString &table, const QStringList &columns)
{
    QStringList quoted;
    // Columns are quoted, so names read from the dump keep their case in the COPY statement.
    for (const QString &c : columns)
        quoted << pgIdentifier(c);
    connection.beginCopy(
        QStringLiteral("COPY %1 (%2) FROM STDIN").arg(qualified(schema, table), quoted.join(QLatin1String(", "))));
}

void numberAfterRows(PgConnection &connection, const QString &schema, const QString &table)
{
    const QString target = qualified(schema, table);
    // With false as setval's third argument, the next number handed out is max(rowid) + 1 itself:
    // a table whose highest rowid is 41 goes on at 42, and an empty table starts at 1.
    connection.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), "
                                   "coalesce((SELECT max(%1) FROM %2), 0) + 1, false)")
                        .arg(pgIdentifier(QLatin1String(kRowId)), target),
                    {PgParam::text(target), PgParam::text(QByteArray(kRowId))});
}

bool schemaExists(PgConnection &connection, const QString &schema)
{
    return connection.exec(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = $1"), {PgParam::text(schema)})
               .rows()
        > 0;
}

void dropSchema(PgConnection &connection, const QString &schema)
{
    // CASCADE removes the schema together with every table and object in it.
    connection.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(pgIdentifier(schema)));
}

void renameSchema(PgConnection &connection, const QString &from, const QString &to)
{
    connection.exec(QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(pgIdentifier(from), pgIdentifier(to)));
}

} // namespace store::pg
