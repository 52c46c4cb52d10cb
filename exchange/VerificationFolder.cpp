/*
 * Turns the folder text the user typed into a normalised path and finds the verification program's
 * tables under it. A year folder is the path plus the year number, and the data folder is
 * whichever entry matches "dati" in any letter case. Each table lookup first checks that the
 * folder exists, then asks paradox::TableFiles::find for the name, and throws store::StoreError
 * naming whichever of the two is absent.
 */
#include "VerificationFolder.h"

#include "paradox/TableFiles.h"
#include "store/StoreError.h"

#include <QDir>

namespace exchange {

VerificationFolder::VerificationFolder(const QString &typed)
{
    QString path = typed.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes become slashes before trailing separators are chopped, so
    // "c:\programmi\marvento\" ends as "c:/programmi/marvento"; the size check keeps a lone "/"
    // intact.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    m_path = QDir::cleanPath(path);
}

QString VerificationFolder::yearFolder(int year) const
{
    return m_path + QLatin1Char('/') + QString::number(year);
}

QString VerificationFolder::dataFolder() const
{
    // "dati" itself may be spelt in any case on a disk copied from Windows.
    const QDir base(m_path);
    for (const QString &entry : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (entry.compare(QLatin1String("dati"), Qt::CaseInsensitive) == 0)
            return base.filePath(entry);
    // With no matching entry the lower-case name is returned, so found() then reports that folder
    // as missing.
    return base.filePath(QStringLiteral("dati"));
}

namespace {

QString found(const QString &folder, const QString &name)
{
    if (!QDir(folder).exists())
        throw store::StoreError(QStringLiteral("La cartella %1 non esiste.").arg(QDir::toNativeSeparators(folder)));
    const QString path = paradox::TableFiles::find(folder, name);
    if (path.isEmpty())
        throw store::StoreError(
            QStringLiteral("La tabella %1 non c'è nella cartella %2.").arg(name, QDir::toNativeSeparators(folder)));
    return path;
}

} // namespace

QString VerificationFolder::yearTable(int year) const
{
    return found(yearFolder(year), QStringLiteral("misurazioni.db"));
}

QString VerificationFolder::dataTable(const QString &name) const
{
    return found(dataFolder(), name);
}

} // namespace exchange
