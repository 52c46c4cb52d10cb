#include "RowInsert.h"

namespace store {

QString rowInsert(const QString &table, const QStringList &columns)
{
    QStringList names, marks;
    for (const QString &column : columns) {
        names << QLatin1Char('"') + column + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
        .arg(table, names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

} // namespace store
