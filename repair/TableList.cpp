#include "TableList.h"

#include <QDir>

namespace TableList {

QStringList find(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QDir dir(QDir::fromNativeSeparators(folder));
    if (!dir.exists())
        return {};
    // Hidden and system files too: the tables are listed whatever their
    // attributes. Name filters are matched without regard to case.
    return dir.entryList({QStringLiteral("*.DB")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
}

bool isSkipped(const QString &fileName)
{
    return fileName.toUpper() == QLatin1String("BACKUP.DB");
}

} // namespace TableList
