#include "TFileCopyNew.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <vector>

namespace {

// The messages join their lines with a single carriage return.
const QString kBreak = QStringLiteral("\r");

// Split at the last separator, whichever the path was written with.
int lastSeparator(const QString &path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

QString folderPart(const QString &path)
{
    const int i = lastSeparator(path);
    return i < 0 ? QString() : path.left(i + 1);
}

QString namePart(const QString &path)
{
    return path.mid(lastSeparator(path) + 1);
}

QString withSeparator(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QDir::separator();
}

} // namespace

TFileCopyNew::TFileCopyNew(QObject *parent)
    : QObject(parent)
{
}

void TFileCopyNew::error(const QString &message)
{
    if (OnError)
        OnError(this, message);
}

void TFileCopyNew::logLine(const QString &line)
{
    if (!ShowProgressOnMemo)
        return;
    if (Memo)
        Memo->appendPlainText(line);
    else
        error(QStringLiteral("Error : you must assign an exsisting TMemo to memo property,") + kBreak
              + QStringLiteral("before setting ShowProgressOnMemo = True"));
}

void TFileCopyNew::Execute()
{
    if (SourceFile.isEmpty()) {
        error(QStringLiteral("I can't copy") + kBreak + QStringLiteral("Source File name missing"));
        return;
    }
    if (TargetFile.isEmpty()) {
        error(QStringLiteral("I can't copy") + kBreak + QStringLiteral("Target File name missing"));
        return;
    }
    if (!copy(SourceFile, TargetFile))
        error(QStringLiteral("Execution failed :") + kBreak + kBreak + SourceFile + QStringLiteral(" -> ") + TargetFile);
}

bool TFileCopyNew::copy(const QString &source, const QString &target)
{
    if (!source.contains(QLatin1Char('*'))) {
        const bool ok = copyFile(source, target);
        if (Memo)
            Memo->appendPlainText((ok ? QStringLiteral("Ok - ") : QStringLiteral("failed - ")) + source);
        return ok;
    }
    const QString pattern = namePart(source);
    const QString sourceFolder = folderPart(source);
    const QString targetFolder = withSeparator(folderPart(target));
    // "*.*" matches every name, also one without an extension.
    const QString filter = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    QDir dir(sourceFolder.isEmpty() ? QStringLiteral(".") : sourceFolder);
    const QFileInfoList entries = dir.entryInfoList({filter}, QDir::AllEntries | QDir::Hidden | QDir::System
                                                                  | QDir::NoDotAndDotDot,
                                                    QDir::Name);
    bool result = true;
    for (const QFileInfo &entry : entries) {
        if (!QDir().exists(targetFolder) && !targetFolder.isEmpty())
            QDir().mkpath(targetFolder);
        if (entry.isDir()) {
            if (!IncludeSubFolders)
                continue;
            if (targetFolder.contains(sourceFolder)) {
                error(QStringLiteral("ERROR : folder recursion") + kBreak + kBreak + QStringLiteral("Can't copy !"));
                return false;
            }
            const QString subTarget = targetFolder + entry.fileName();
            QDir().mkpath(subTarget);
            copy(sourceFolder + entry.fileName() + QDir::separator() + pattern, subTarget + QDir::separator());
            continue;
        }
        const QString from = sourceFolder + entry.fileName();
        if (copyFile(from, targetFolder + entry.fileName())) {
            logLine(QStringLiteral("Ok - ") + from);
        } else {
            logLine(QStringLiteral("failed - ") + from);
            result = false;
            break;
        }
    }
    return result;
}

bool TFileCopyNew::copyFile(const QString &source, const QString &target)
{
    if (source == target) {
        error(QStringLiteral("Error !!!") + kBreak + QStringLiteral("I can't copy ") + source + QStringLiteral(" on itself"));
        return false;
    }
    QFile in(source);
    if (QFileInfo(source).isDir() || !in.open(QIODevice::ReadOnly)) {
        QApplication::beep();
        error(source + QStringLiteral(" missing or corrupted or opened for exclusive use"));
        return false;
    }
    const qint64 size = in.size();
    if (QFileInfo::exists(target)) {
        bool canOverride = false;
        if (OnOverriding)
            OnOverriding(this, canOverride);
        if (!canOverride)
            return false;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error(QStringLiteral("Error on creating ") + target);
        return false;
    }
    std::vector<char> buffer(kBlockSize);
    double readPercent = 0, writtenPercent = 0;
    const double step = size > 0 ? 100.0 * kBlockSize / double(size) : 0;
    auto progress = [&] {
        if (OnCopyProgress)
            OnCopyProgress(this, quint16(std::min(readPercent, 65535.0)), quint16(std::min(writtenPercent, 65535.0)));
    };
    for (;;) {
        const qint64 got = in.read(buffer.data(), kBlockSize);
        if (got < 0) {
            error(QStringLiteral("Read error on ") + kBreak + source + kBreak + QStringLiteral("Copy failed."));
            return false;
        }
        readPercent += step;
        progress();
        if (got == 0)
            break;
        const qint64 put = out.write(buffer.data(), got);
        if (put != got) {
            error(QStringLiteral("Write error on ") + kBreak + target + kBreak + QStringLiteral("Copy failed."));
            return false;
        }
        writtenPercent += step;
        progress();
    }
    // A new year's archive must be on disk before anyone opens it.
    if (!out.flush()) {
        error(QStringLiteral("Write error on ") + kBreak + target + kBreak + QStringLiteral("Copy failed."));
        return false;
    }
    out.close();
    in.close();
    if (OnCopyProgress)
        OnCopyProgress(this, 100, 100);
    return true;
}
