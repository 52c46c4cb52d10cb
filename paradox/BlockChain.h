#pragma once

#include "TableHeader.h"

#include <QList>
#include <QString>

// Follows the linked list of data blocks of a .DB file from its first
// block, noting loops, gaps, bad links and impossible record counts instead
// of trusting them; readers, the verifier and the rebuilder all walk this.
namespace paradox {

struct BlockInfo {
    int number = 0;
    qint64 offset = 0;
    int records = 0;
};

struct ChainIssue {
    int block = 0;
    QString what;
};

class BlockChain
{
public:
    // Blocks whose records can be trusted, in table order; every problem
    // met on the way is appended to issues.
    static QList<BlockInfo> walk(const QByteArray &file, const TableHeader &header,
                                 QList<ChainIssue> *issues);
    // A block whose header is all zeros was allocated but never filled.
    static bool isNeverWritten(const char *block);
    static qint64 blockOffset(const TableHeader &header, int number)
    {
        return header.headerSize + qint64(number - 1) * header.blockSize();
    }
};

} // namespace paradox
