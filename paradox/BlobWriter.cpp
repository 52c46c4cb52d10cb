#include "BlobWriter.h"

#include "BlobReader.h"
#include "Bytes.h"

namespace paradox {

using namespace bytes;

BlobWriter::BlobWriter(QByteArray existing)
    : m_mb(existing.size() >= BlobReader::kBlockSize ? std::move(existing) : emptyFile())
{
    // A torn last block would make our offsets land mid-block.
    m_mb.resize(m_mb.size() / BlobReader::kBlockSize * BlobReader::kBlockSize);
}

QByteArray BlobWriter::emptyFile()
{
    QByteArray mb(BlobReader::kBlockSize, '\0');
    char *p = mb.data();
    p[0] = 0;                 // header block
    putLe16(p + 1, 1);        // one 4 KB chunk
    putLe16(p + 0x0B, 0x1000); // size of whole blocks
    putLe16(p + 0x0D, 0x1000); // size of sub-allocated blocks
    p[0x10] = 0x10;           // sub-allocation unit
    putLe16(p + 0x11, 0x40);  // entries per sub-allocated block
    putLe16(p + 0x13, 0x0800); // sizes below this are sub-allocated by Paradox
    return mb;
}

void BlobWriter::write(const Field &field, const QByteArray &value, char *slot)
{
    const int leaderSize = field.recordSize() - 10;
    memset(slot, 0, size_t(field.recordSize()));
    if (value.isEmpty())
        return;
    QByteArray stored = value;
    if (field.type == FieldType::Graphic) {
        char prefix[BlobReader::kGraphicPrefix] = {1, 0, 0, 1, 0, 0, 0, 0};
        putLe32(prefix + 4, quint32(value.size()));
        stored.prepend(prefix, BlobReader::kGraphicPrefix);
    }
    BlobPointer pointer;
    pointer.length = quint32(stored.size());
    memcpy(slot, stored.constData(), size_t(qMin<qsizetype>(leaderSize, stored.size())));
    // Memo text short enough for the leader stays in the record, as
    // Paradox does; everything else gets a block of its own.
    const bool textual = field.type == FieldType::Memo || field.type == FieldType::FormattedMemo;
    if (!(textual && stored.size() <= leaderSize)) {
        pointer.modification = 1;
        pointer.offset = appendBlock(stored, pointer.modification) | 0xFF;
    }
    pointer.write(slot + leaderSize);
}

quint32 BlobWriter::appendBlock(const QByteArray &data, quint16 modification)
{
    const qsizetype offset = m_mb.size();
    const qsizetype chunks = (data.size() + 9 + BlobReader::kBlockSize - 1) / BlobReader::kBlockSize;
    m_mb.resize(offset + chunks * BlobReader::kBlockSize, '\0');
    char *p = m_mb.data() + offset;
    p[0] = 2;
    putLe16(p + 1, quint16(chunks));
    putLe32(p + 3, quint32(data.size()));
    putLe16(p + 7, modification);
    memcpy(p + 9, data.constData(), size_t(data.size()));
    return quint32(offset);
}

} // namespace paradox
