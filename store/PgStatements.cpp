/*
 * Adapts the shared SQL of cursors to PostgreSQL. numberedPlaceholders rewrites placeholders as
 * $n, storedParam turns each stored QVariant into a text or bytea parameter, and run joins the two
 * before exec. useYear points the session's search path at a year's schema, so the bare table
 * names in that SQL resolve there.
 */
#include "PgStatements.h"

#include "PgSchema.h"

namespace store::pg {

std::string numberedPlaceholders(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + 16);
    int next = 0;
    char quote = 0; // inside '...' or "..."
    // Placeholders inside quotes are left alone. A doubled quote closes and reopens, so 'it''s ?'
    // stays as it is. Only bare ? advances the counter: "a = ? AND b = ?3 AND c = ?" becomes "a =
    // $1 AND b = $3 AND c = $2".
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            out += c;
            if (c == quote)
                quote = 0; // a doubled quote closes and opens again
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c != '?') {
            out += c;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j;
        if (j > i + 1) { // ?N keeps its number
            out += '$';
            out.append(text, i + 1, j - i - 1);
            i = j - 1;
        } else {
            out += '$' + std::to_string(++next);
        }
    }
    return out;
}

std::string returningRowId(const std::string &insertText)
{
    return insertText + " RETURNING rowid";
}

PgParam storedParam(const QVariant &stored)
{
    // Both invalid and null become SQL NULL. A bool is sent as 0 or 1, and a double with 17
    // significant digits so it reads back exactly.
    if (!stored.isValid() || stored.isNull())
        return PgParam::nullValue();
    switch (stored.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return PgParam::number(stored.toLongLong());
    case QMetaType::Bool:
        return PgParam::text(QByteArray(stored.toBool() ? "1" : "0"));
    case QMetaType::Double:
        return PgParam::text(QByteArray::number(stored.toDouble(), 'g', 17));
    case QMetaType::QByteArray:
        return PgParam::bytes(stored.toByteArray());
    default:
        return PgParam::text(stored.toString());
    }
}

void useYear(PgConnection &connection, const QString &year)
{
    // The schema name is passed already quoted, and false keeps it for the session. yearSchema
    // throws before anything is sent if the year is not four digits.
    connection.exec(QStringLiteral("SELECT set_config('search_path', $1, false)"),
                    {PgParam::text(pgIdentifier(yearSchema(year)))});
}

PgResult run(PgConnection &connection, const std::string &text, const QList<QVariant> &binds)
{
    QList<PgParam> params;
    params.reserve(binds.size());
    for (const QVariant &v : binds)
        params << storedParam(v);
    return connection.exec(QString::fromStdString(numberedPlaceholders(text)), params);
}

PgResult run(PgConnection &connection, const SqlStatement &statement)
{
    return run(connection, statement.text, statement.binds);
}

} // namespace store::pg
