#include "Config.h"

#include "store/InstallPaths.h"
#include "store/Utility.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace shell {

namespace {
const QString kKey = QStringLiteral("Directory/DirBase");
const QString kBackupKey = QStringLiteral("Copie/Cartella");
} // namespace

QString Config::programPath()
{
    return store::Utility::programPath();
}

void Config::setProgramPath(const QString &path)
{
    store::Utility::setProgramPath(path);
}

QString Config::iniPath()
{
    return store::Utility::programIniPath();
}

QString Config::programFolder()
{
    return QDir::toNativeSeparators(QFileInfo(programPath()).path()) + QDir::separator();
}

QString Config::readDirBase()
{
    QSettings ini(iniPath(), QSettings::IniFormat);
    if (const QVariant dirBase = ini.value(kKey); dirBase.isValid())
        return dirBase.toString();
    return store::InstallPaths::defaultDataFolder(programPath());
}

void Config::writeDirBase(const QString &dirBase)
{
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.setValue(kKey, dirBase);
    ini.sync();
}

QString Config::readBackupFolder()
{
    QSettings ini(iniPath(), QSettings::IniFormat);
    return ini.value(kBackupKey).toString();
}

void Config::writeBackupFolder(const QString &folder)
{
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.setValue(kBackupKey, folder);
    ini.sync();
}

} // namespace shell
