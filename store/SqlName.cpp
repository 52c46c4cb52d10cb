/*
 * Quotes an identifier, doubling inner double quotes: a"b becomes "a""b".
 */
#include "SqlName.h"

namespace store {

QString sqlName(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace store
