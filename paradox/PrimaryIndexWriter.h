#pragma once

#include "TableHeader.h"

#include <QByteArray>
#include <QList>

// Builds the .PX primary index of a keyed table from its freshly written
// data blocks: one entry per data block (key of its first record, block
// number, record count), with upper levels when one block cannot hold them.
namespace paradox {

struct IndexEntry {
    QByteArray key;
    int block = 0;
    int records = 0;
};

class PrimaryIndexWriter
{
public:
    // dataHeader describes the .DB just written; entries are its blocks in order.
    static QByteArray build(const TableHeader &dataHeader, const QList<IndexEntry> &entries);
};

} // namespace paradox
