#pragma once

#include "verifications/DueList.h"

#include <QList>
#include <QString>
#include <QStringList>

// The due list as a CSV file a spreadsheet opens as it stands: UTF-8 with
// its byte-order mark, fields separated by semicolons, dates dd/mm/yyyy,
// one line per meter under a line of titles.

namespace verifications {

class DueExport
{
public:
    static QStringList titles();
    static QStringList fields(const DueMeter &meter);
    // Replaces the file whole or leaves it as it was; false with an Italian
    // `error` when it cannot be written.
    static bool writeCsv(const QList<DueMeter> &meters, const QString &path, QString *error = nullptr);
};

} // namespace verifications
