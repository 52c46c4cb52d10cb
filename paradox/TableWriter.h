#pragma once

#include "Table.h"
#include "TableLayout.h"

#include <QStringList>

// Writes Paradox tables: creates them from a layout, empties them and
// appends records while keeping their header, code page and block size.
// Every write rebuilds the block chain, the .PX of keyed tables and the
// header counts together, and replaces each file atomically.
namespace paradox {

class TableWriter
{
public:
    static bool create(const QString &dbPath, const TableLayout &layout, QString *error);
    static bool empty(const QString &dbPath, QString *error);
    // Records hold one value per field, in field order (see ValueCodec for
    // the value types; Memo takes QString, other blobs QByteArray).
    static bool append(const QString &dbPath, const QList<Record> &records, QString *error);

    // Writes a table from a header (its raw bytes, as parsed) and raw
    // records laid end to end, with mb as its blob file (null: none).
    // Keyed tables are sorted by key; a repeated key is an error.
    static bool writeRaw(const QString &dbPath, const TableHeader &header, QByteArray records,
                         const QByteArray *mb, QString *error);

    // Files removed on the last write because they could not be kept true.
    static QStringList lastRemovedIndexes();

    // The raw bytes of one record; blob values go through blobs.
    static bool encodeRecord(const TableHeader &header, const Record &record,
                             class BlobWriter *blobs, char *out, QString *error);
};

} // namespace paradox
