#pragma once

#include "BackupReporter.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QLockFile;

// Copies of the year archives and their restore. A copy is one zip file a
// run holding each chosen year's archivio.db, taken through SQLite's online
// backup so that the program may keep the year open and go on writing,
// with a manifest saying which program, schema version, date and years it
// holds. A restore replaces one year's archive with the one in a copy,
// keeping the replaced file beside it. The copy window, the command line
// and the automatic copies before destructive work all come through here.
//
// Every failure throws store::StoreError with a message for the user; a
// refused restore has changed nothing.

namespace backup {

// What a copy holds, read from its manifest.
struct CopyInfo {
    QString path;
    QDateTime date;
    qint64 size = 0;
    QString programVersion;
    int schemaVersion = 0; // the highest of its years
    QStringList years;
    bool automatic = false;
    // Where the years came from: "sqlite" (archive files, also for copies
    // from before the server) or "postgresql" (years on the office's
    // server, ServerBackup.h).
    QString engine = QStringLiteral("sqlite");
    // Empty for a copy; for a file of the folder that is no readable copy,
    // why (then `date` is the file's own time and `years` is empty).
    QString problem;
};

class ArchiveBackup
{
public:
    // `dirBase` as the program builds its paths: year folder = dirBase + year.
    explicit ArchiveBackup(QString dirBase);

    void setReporter(BackupReporter *reporter) { m_reporter = reporter; }
    // Pages copied between two progress reports. Smaller steps move the
    // bar more often; the copy stays one snapshot whatever the step.
    void setPagesPerStep(int pages) { m_pagesPerStep = pages; }

    // Four-digit year folders of the data folder that hold an archive,
    // ascending.
    QStringList years() const;
    const QString &dirBase() const { return m_dirBase; }
    QString yearFolder(const QString &year) const { return m_dirBase + year; }

    // Writes one copy of the given years into `destFolder` (made when
    // missing) and returns its path.
    QString makeCopy(const QString &destFolder, const QStringList &years);

    // Replaces the archive of `year` with the one in `copyFile`. The
    // current archive, when there is one, is kept beside it under the name
    // returned (empty when the year had no archive yet).
    QString restore(const QString &copyFile, const QString &year);

    // The copy made before work that empties or overwrites a year: into
    // the folder "copie" beside the year archives, keeping the last
    // kAutomaticKept automatic copies of that year.
    QString automaticCopy(const QString &year);
    QString automaticFolder() const { return m_dirBase + QStringLiteral("copie"); }
    static constexpr int kAutomaticKept = 10;

    // The copies in a folder, newest first; files that are not copies of
    // this program are left out.
    static QList<CopyInfo> listCopies(const QString &folder);
    // The same, followed by the zip files of the folder that are not
    // readable copies, each with its problem: the copy window shows them
    // rather than leave the user wondering where a copy went.
    static QList<CopyInfo> listFolder(const QString &folder);
    // The manifest of one copy; throws when the file is no copy of ours.
    static CopyInfo readCopy(const QString &copyFile);

    // Name of the copy's manifest and of a year's archive inside the zip.
    static QString manifestEntry() { return QStringLiteral("manifest.json"); }
    static QString archiveEntry(const QString &year);

    // The name of a copy no other run has taken or is writing in `folder`:
    // `base` + ".zip", or with a number; the run keeps `lock` while it
    // writes the file.
    static QString reserveName(const QString &folder, const QString &base, std::unique_ptr<QLockFile> &lock);

private:
    QString writeCopy(const QString &destFolder, const QStringList &years, bool automatic);
    void removeLeftoverFolders(const QString &prefix, const QString &what);
    void removeLeftoverZips(const QString &folder);
    void report(const QString &line);
    void reportLeftover(const QString &line);
    void progress(int percent);

    QString m_dirBase;
    BackupReporter *m_reporter = nullptr;
    int m_pagesPerStep = 1024;
};

} // namespace backup
