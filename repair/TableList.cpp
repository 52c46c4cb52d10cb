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
    // Every entry whatever its attributes, folders included, as a search
    // for "*.DB" with any attribute finds them: a folder so named then
    // stops the run with the layer's message instead of vanishing from
    // the list. Name filters are matched without regard to case.
    return dir.entryList({QStringLiteral("*.DB")}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDir::Unsorted);
}

bool isSkipped(const QString &fileName)
{
    return fileName.toUpper() == QLatin1String("BACKUP.DB");
}

QStringList lockFiles(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QDir dir(QDir::fromNativeSeparators(folder));
    if (!dir.exists())
        return {};
    return dir.entryList({QStringLiteral("*.LCK")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace TableList
