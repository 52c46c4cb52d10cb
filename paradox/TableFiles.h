#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Locates a table's files in a folder whatever the letter case, since the
// verification program's tables come from DOS and Windows machines.
namespace paradox {

class TableFiles
{
public:
    // Path of the file called name (any case) in folder; empty if none.
    static QString find(const QString &folder, const QString &name);
    // Companion of a table: ".MB", ".PX", ".VAL"... beside the .DB file,
    // any case; empty if absent.
    static QString companion(const QString &dbPath, const QString &extension);
    // Where a companion should be created: same case style as the .DB's
    // extension (".DB" gives ".MB", ".db" gives ".mb").
    static QString companionToCreate(const QString &dbPath, const QString &extension);
    // A whole file in one allocation of the right size (tables run to many
    // megabytes); false with a reason if it cannot be read.
    static bool readWhole(const QString &path, QByteArray *bytes, QString *error = nullptr);
    // Secondary index files (.Xnn, .Ynn, .XGn, .YGn) of a table.
    static QStringList secondaryIndexes(const QString &dbPath);
};

} // namespace paradox
