/*
 * Builds the INSERT text, passing the table and each column through sqlName, with one ? per
 * column: {"a","b"} gives VALUES (?, ?).
 */
#include "RowInsert.h"
#include "SqlName.h"

namespace store {

QString rowInsert(const QString &table, const QStringList &columns)
{
    QStringList names, marks;
    for (const QString &column : columns) {
        names << sqlName(column);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(sqlName(table), names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

} // namespace store
