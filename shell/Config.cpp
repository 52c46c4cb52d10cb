#include "Config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace shell {

namespace {
QString &overriddenProgramPath()
{
    static QString path;
    return path;
}
const QString kKey = QStringLiteral("Directory/DirBase");
const QString kBackupKey = QStringLiteral("Copie/Cartella");
} // namespace

QString Config::programPath()
{
    const QString &path = overriddenProgramPath();
    return path.isEmpty() ? QCoreApplication::applicationFilePath() : path;
}

void Config::setProgramPath(const QString &path)
{
    overriddenProgramPath() = path;
}

QString Config::iniPath()
{
    const QFileInfo program(programPath());
    return program.path() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral(".INI");
}

QString Config::programFolder()
{
    return QDir::toNativeSeparators(QFileInfo(programPath()).path()) + QDir::separator();
}

QString Config::readDirBase()
{
    QSettings ini(iniPath(), QSettings::IniFormat);
    return ini.value(kKey, programFolder()).toString();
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
