#include "TableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace paradox {

QString TableFiles::find(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    if (dir.exists(name))
        return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return {};
}

QString TableFiles::companion(const QString &dbPath, const QString &extension)
{
    const QFileInfo info(dbPath);
    return find(info.absolutePath(), info.completeBaseName() + extension);
}

QString TableFiles::companionToCreate(const QString &dbPath, const QString &extension)
{
    const QString existing = companion(dbPath, extension);
    if (!existing.isEmpty())
        return existing;
    const QFileInfo info(dbPath);
    const bool lower = info.suffix() == info.suffix().toLower();
    return QDir(info.absolutePath()).filePath(info.completeBaseName() + (lower ? extension.toLower() : extension.toUpper()));
}

bool TableFiles::readWhole(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("impossibile aprire %1: %2").arg(path, file.errorString());
        return false;
    }
    bytes->resize(file.size());
    if (file.read(bytes->data(), bytes->size()) != bytes->size()) {
        if (error)
            *error = QStringLiteral("impossibile leggere %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QStringList TableFiles::secondaryIndexes(const QString &dbPath)
{
    const QFileInfo info(dbPath);
    static const QRegularExpression pattern(QStringLiteral("^\\.(X|Y)(G[0-9A-F]|[0-9A-F]{2})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    const QStringList entries = QDir(info.absolutePath()).entryList(QDir::Files);
    for (const QString &entry : entries) {
        if (!entry.startsWith(info.completeBaseName() + QLatin1Char('.'), Qt::CaseInsensitive)
            || entry.size() != info.completeBaseName().size() + 4)
            continue;
        if (pattern.match(entry.mid(info.completeBaseName().size())).hasMatch())
            found.append(QDir(info.absolutePath()).filePath(entry));
    }
    return found;
}

} // namespace paradox
