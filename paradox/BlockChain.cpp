#include "BlockChain.h"

#include "Bytes.h"

#include <vector>

namespace paradox {

using namespace bytes;

static int blocksInFile(const QByteArray &file, const TableHeader &header)
{
    const qint64 body = file.size() - header.headerSize;
    return body > 0 ? int(qMin<qint64>(body / header.blockSize(), 0xFFFF)) : 0;
}

// Records a block holds, from its "added data size" word; -1 if the word
// cannot be right for this record size and block size.
static int recordsIn(const char *block, const TableHeader &header)
{
    const int added = qint16(le16(block + 4));
    if (added < -header.recordSize || (added + header.recordSize) % header.recordSize != 0)
        return -1;
    const int records = added / header.recordSize + 1;
    return records <= header.recordsPerBlock() ? records : -1;
}

bool BlockChain::isNeverWritten(const char *block)
{
    return le16(block) == 0 && le16(block + 2) == 0 && le16(block + 4) == 0;
}

QList<BlockInfo> BlockChain::walk(const QByteArray &file, const TableHeader &header,
                                  QList<ChainIssue> *issues)
{
    QList<BlockInfo> blocks;
    const int available = blocksInFile(file, header);
    std::vector<bool> seen(size_t(available) + 1, false);
    int number = header.firstBlock;
    int previous = 0;
    if (number == 0 && header.recordCount > 0)
        issues->append({0, QStringLiteral("l'intestazione conta %1 record ma non indica un primo blocco").arg(header.recordCount)});
    while (number != 0) {
        if (number > available) {
            issues->append({number, QStringLiteral("il blocco %1 è oltre la fine del file (%2 blocchi)").arg(number).arg(available)});
            break;
        }
        if (seen[size_t(number)]) {
            issues->append({number, QStringLiteral("la catena dei blocchi torna al blocco %1").arg(number)});
            break;
        }
        seen[size_t(number)] = true;
        BlockInfo info;
        info.number = number;
        info.offset = blockOffset(header, number);
        const char *p = file.constData() + info.offset;
        const int next = le16(p);
        const int prev = le16(p + 2);
        if (prev != previous)
            issues->append({number, QStringLiteral("il blocco %1 rimanda al blocco %2 invece che al %3").arg(number).arg(prev).arg(previous)});
        info.records = recordsIn(p, header);
        if (info.records < 0)
            issues->append({number, QStringLiteral("il blocco %1 ha un numero di record impossibile").arg(number)});
        else
            blocks.append(info);
        previous = number;
        number = next;
    }
    if (previous != header.lastBlock)
        issues->append({previous, QStringLiteral("la catena finisce al blocco %1, l'intestazione dice %2").arg(previous).arg(header.lastBlock)});
    // Blocks off the chain are free space unless they still hold records.
    for (int n = 1; n <= available; ++n) {
        if (seen[size_t(n)])
            continue;
        const char *p = file.constData() + blockOffset(header, n);
        if (isNeverWritten(p))
            continue;
        if (recordsIn(p, header) > 0 && qint16(le16(p + 4)) >= 0 && n <= header.fileBlocks)
            issues->append({n, QStringLiteral("il blocco %1 contiene record ma non è collegato alla catena (buco)").arg(n)});
    }
    return blocks;
}

} // namespace paradox
