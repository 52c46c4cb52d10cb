#include "InstallPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef CS_BIN_TO_SHARE
#error "CS_BIN_TO_SHARE: the share folder relative to the bin folder, from the build"
#endif

namespace store::InstallPaths {

namespace {

const QString kFolderName = QStringLiteral("centroservizi");

// The template's archive in a folder that holds "vuoto".
QString templateArchive(const QString &folder)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(folder) + QStringLiteral("/vuoto/archivio.db"));
}

// A user folder of the programs' own, made if missing.
QString userFolder([[maybe_unused]] QStandardPaths::StandardLocation location)
{
#ifdef Q_OS_WIN
    // On Windows the INI files and the data share one folder in the user's
    // roaming application data (%APPDATA%), as they share the program's
    // folder when it runs from where it was unpacked; the install folder
    // under Program Files is not the user's to write.
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/AppData/Roaming");
    const QString folder = QDir::fromNativeSeparators(base) + QLatin1Char('/') + kFolderName;
#else
    const QString folder = QStandardPaths::writableLocation(location) + QLatin1Char('/') + kFolderName;
#endif
    QDir().mkpath(folder);
    return folder;
}

QString withSeparator(const QString &folder)
{
    QString native = QDir::toNativeSeparators(folder);
    if (!native.endsWith(QDir::separator()))
        native += QDir::separator();
    return native;
}

} // namespace

QString shareFolder(const QString &programFile)
{
    const QString bin = QFileInfo(programFile).absolutePath();
    return QDir::cleanPath(bin + QLatin1Char('/') + QStringLiteral(CS_BIN_TO_SHARE)) + QLatin1Char('/');
}

bool isInstalled(const QString &programFile)
{
    return QFileInfo(templateArchive(shareFolder(programFile))).isFile();
}

QString iniPath(const QString &programFile)
{
    const QFileInfo program(programFile);
    const QString name = program.completeBaseName() + QStringLiteral(".INI");
    if (isInstalled(programFile))
        return userFolder(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + name;
    return program.path() + QLatin1Char('/') + name;
}

QString defaultDataFolder(const QString &programFile)
{
    if (isInstalled(programFile))
        return withSeparator(userFolder(QStandardPaths::GenericDataLocation));
    return withSeparator(QFileInfo(programFile).path());
}

QString templateFolder(const QString &dirBase, const QString &programFile)
{
    const QString own = dirBase + QStringLiteral("vuoto");
    if (QFileInfo(templateArchive(dirBase)).isFile() || !isInstalled(programFile))
        return own;
    return QDir::toNativeSeparators(shareFolder(programFile) + QStringLiteral("vuoto"));
}

} // namespace store::InstallPaths
