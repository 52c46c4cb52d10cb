#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QPlainTextEdit;

// Copies one file, or every entry of a folder matching a wildcard, reporting
// progress, asking before it overwrites and passing every problem to its
// error handler: it never raises. The year chooser creates a year with it
// from the template folder.

class TFileCopyNew : public QObject
{
    Q_OBJECT
public:
    explicit TFileCopyNew(QObject *parent = nullptr);

    QString SourceFile;  // a file, or a folder followed by a pattern with "*"
    QString TargetFile;  // the target file, or a path whose folder is the target folder
    bool IncludeSubFolders = false;
    QPlainTextEdit *Memo = nullptr;
    bool ShowProgressOnMemo = true;

    std::function<void(TFileCopyNew *sender, quint16 read, quint16 written)> OnCopyProgress;
    std::function<void(TFileCopyNew *sender, bool &canOverride)> OnOverriding;
    std::function<void(TFileCopyNew *sender, const QString &errorMsg)> OnError;

    void Execute();

    static constexpr int kBlockSize = 16384;

private:
    bool copy(const QString &source, const QString &target);
    bool copyFile(const QString &source, const QString &target);
    void error(const QString &message);
    void logLine(const QString &line);
};
