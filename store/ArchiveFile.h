#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// An archive as a bare SQLite file, below the program's own opening: the
// page-by-page copy of a year while the program may write it, its commits
// put into the main file before the file is replaced, and the check of a
// file taken out of a copy before it is restored. Each opens a connection
// of its own and closes it whatever happens; the engine's failures come as
// StoreError, said in Italian.

namespace store {

// Copies the archive `source` page by page into `target` (created) and
// returns its schema version. One read transaction spans every step, so
// the copy is the archive as it stood when it began, whatever the program
// writes meanwhile; `done` hears the share of pages copied (0..1) and
// `pagesPerStep` pages go at a time.
int copyArchiveFile(const QString &source, const QString &target, int pagesPerStep,
                    const std::function<void(double)> &done);

// Puts every commit of the archive `path` into its main file and closes
// it, so that the file alone is the whole year. An empty text when done,
// otherwise why not (in use, unreadable, a log that still holds writes).
QString settleArchiveFile(const QString &path);

// What a bare archive file says of itself: its schema version and, when
// that is one this program knows, SQLite's full integrity check ("ok"
// alone when sound). A newer version is not read any further.
struct ArchiveFileState
{
    int version = 0;
    QStringList problems;
};
ArchiveFileState inspectArchiveFile(const QString &path);

} // namespace store
