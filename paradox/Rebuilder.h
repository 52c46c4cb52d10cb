#pragma once

#include "Progress.h"
#include "RebuildResult.h"
#include "TableHeader.h"

// Writes a fresh table from every record of a damaged one that can still
// be read, keeping the original files as backups, and lists the records
// that broke the key or could not be read.
namespace paradox {

class Rebuilder
{
public:
    static RebuildResult rebuild(const QString &dbPath, const ProgressCallback &progress = {});
    // The header as a rebuild of dbPath would take it: mended where one
    // word or bit kept it from being read and the file's blocks prove the
    // mended one right (see rebuild). Nothing is written.
    static bool readHeader(const QString &dbPath, TableHeader *header, QString *error);
    // Backups get this suffix (and a number if one is already there).
    static QString backupPathFor(const QString &path);
};

} // namespace paradox
