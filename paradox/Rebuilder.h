#pragma once

#include "Progress.h"
#include "RebuildResult.h"

// Writes a fresh table from every record of a damaged one that can still
// be read, keeping the original files as backups, and lists the records
// that broke the key or could not be read.
namespace paradox {

class Rebuilder
{
public:
    static RebuildResult rebuild(const QString &dbPath, const ProgressCallback &progress = {});
    // Backups get this suffix (and a number if one is already there).
    static QString backupPathFor(const QString &path);
};

} // namespace paradox
