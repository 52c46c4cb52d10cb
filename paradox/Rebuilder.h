#pragma once

#include "Progress.h"
#include "RebuildResult.h"
#include "TableHeader.h"

// Writes a fresh table from every record of a damaged one that can still
// be read, keeping the original files as backups, and lists the records
// that broke the key or could not be read.
namespace paradox {

// Every record of a table that can still be read, as a rebuild would keep
// them, with nothing written: for a reader that must leave the table's
// files as they are (a conversion from a read-only medium).
struct SalvagedTable {
    TableHeader header;   // as mended, when it had to be
    QByteArray records;   // whole records, header.recordSize bytes each
    QByteArray mb;        // the blob file's bytes, empty without one
    bool hasMb = false;
    RebuildResult result; // what was left out and why; recordsWritten unset
};

class Rebuilder
{
public:
    // Reads dbPath (and its .MB) as rebuild does, up to the writing; false,
    // with table->result.error, when there is no table structure to read.
    static bool salvage(const QString &dbPath, SalvagedTable *table, const ProgressCallback &progress = {});
    static RebuildResult rebuild(const QString &dbPath, const ProgressCallback &progress = {});
    // The header as a rebuild of dbPath would take it: mended where one
    // word or bit kept it from being read and the file's blocks prove the
    // mended one right (see rebuild). Nothing is written.
    static bool readHeader(const QString &dbPath, TableHeader *header, QString *error);
    // Backups get this suffix (and a number if one is already there).
    static QString backupPathFor(const QString &path);
};

} // namespace paradox
