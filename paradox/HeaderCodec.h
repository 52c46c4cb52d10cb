#pragma once

#include "TableHeader.h"
#include "TableLayout.h"

// Reads and writes Paradox file headers. Parsing never trusts a byte: every
// offset is checked, so damaged files give an error instead of a crash.
namespace paradox {

class HeaderCodec
{
public:
    // Parses the header at the start of file; false and a reason on damage.
    static bool parse(const QByteArray &file, TableHeader *header, QString *error);
    // The record size the field descriptors add up to, whatever the
    // header's own record size word says; -1 when they cannot be read.
    static int fieldsRecordSize(const QByteArray &file);
    // A fresh header for a table with no records.
    static QByteArray build(const TableLayout &layout);
    // The layout a parsed data-file header describes.
    static TableLayout layoutOf(const TableHeader &header);
    // Rewrites counts and the block chain ends in raw header bytes, and
    // bumps the change counters so that a running Paradox rereads the table.
    static void updateCounts(QByteArray *raw, quint32 records, int blocks, qint32 autoIncrement);

    static int fileVersionIdFor(int formatLevel);
    static int formatLevelFor(int fileVersionId);
    static bool hasDataHeader(int fileType, int fileVersionId);
    static int tableNameLength(int fileVersionId);
};

} // namespace paradox
