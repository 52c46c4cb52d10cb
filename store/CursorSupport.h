#pragma once

#include "Field.h"

#include <QString>
#include <QStringList>
#include <vector>

// Small helpers shared by the cursor's source files.

namespace store::detail {

inline QStringList splitNames(const QString &names)
{
    QStringList out;
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out << n.trimmed();
    return out;
}

inline QStringList namesOf(const std::vector<Field *> &fields)
{
    QStringList out;
    for (const Field *f : fields)
        out << f->name();
    return out;
}

} // namespace store::detail
