#include "PrimaryIndexWriter.h"

#include "Bytes.h"
#include "HeaderCodec.h"

namespace paradox {

using namespace bytes;
namespace off = headerOffset;

namespace {

// Index values are Shorts in record encoding: big-endian, sign bit set.
void putShort(char *p, int value)
{
    putBe16(p, quint16(quint16(value) ^ 0x8000u));
}

QByteArray buildHeader(const TableHeader &data, int keySize, int entryCount, int blocks, int levels)
{
    QByteArray raw(0x800, '\0');
    char *p = raw.data();
    const int keyFields = data.keyFieldCount;
    putLe16(p + off::RecordSize, quint16(keySize + 6));
    putLe16(p + off::HeaderSize, 0x800);
    p[off::FileType] = char(FileType::PrimaryIndex);
    p[off::BlockSize] = char(data.blockSizeKb);
    putLe32(p + off::RecordCount, quint32(entryCount));
    putLe16(p + off::UsedBlocks, quint16(blocks));
    putLe16(p + off::FileBlocks, quint16(blocks));
    putLe16(p + off::FirstBlock, quint16(blocks > 0 ? 1 : 0));
    putLe16(p + off::LastBlock, quint16(blocks));
    putLe16(p + off::IndexRoot, quint16(blocks));
    p[off::IndexLevels] = char(levels);
    putLe16(p + off::FieldCount, quint16(keyFields + 3));
    putLe16(p + off::KeyFieldCount, quint16(keyFields));
    p[off::SortOrder] = char(data.sortOrder);
    p[off::FileVersion] = char(data.fileVersionId);
    putLe16(p + off::MaxBlocks, quint16(blocks));
    // Descriptors: the key fields, then block number, record count and a
    // reserved word, all Shorts; then the table name.
    int at = off::FixedEnd;
    for (int i = 0; i < keyFields; ++i) {
        const Field &field = data.fields.at(i);
        p[at++] = char(field.type);
        p[at++] = char(field.type == FieldType::Bcd ? field.size : field.recordSize());
    }
    for (int i = 0; i < 3; ++i) {
        p[at++] = char(FieldType::Short);
        p[at++] = 2;
    }
    at += 4;
    const QByteArray name = data.tableName.toLatin1().left(HeaderCodec::tableNameLength(data.fileVersionId) - 1);
    memcpy(p + at, name.constData(), size_t(name.size()));
    return raw;
}

} // namespace

QByteArray PrimaryIndexWriter::build(const TableHeader &data, const QList<IndexEntry> &dataEntries)
{
    int keySize = 0;
    for (int i = 0; i < data.keyFieldCount; ++i)
        keySize += data.fields.at(i).recordSize();
    const int entrySize = keySize + 6;
    const int perBlock = (data.blockSize() - 6) / entrySize;

    // An empty table has an index with no blocks at all, like its data file.
    if (dataEntries.isEmpty())
        return buildHeader(data, keySize, 0, 0, 1);

    QList<QByteArray> blocks;
    int entryCount = 0;
    int levels = 0;
    QList<IndexEntry> level = dataEntries;
    // Bottom-up: each level's blocks are written before the level above,
    // so the root is always the last block.
    do {
        QList<IndexEntry> above;
        for (qsizetype first = 0; first < level.size(); first += perBlock) {
            QByteArray block(data.blockSize(), '\0');
            const qsizetype count = qMin<qsizetype>(perBlock, level.size() - first);
            putLe16(block.data() + 4, quint16(qint16((count - 1) * entrySize)));
            int records = 0;
            for (qsizetype i = 0; i < count; ++i) {
                const IndexEntry &entry = level.at(first + i);
                char *e = block.data() + 6 + i * entrySize;
                memcpy(e, entry.key.constData(), size_t(keySize));
                putShort(e + keySize, entry.block);
                putShort(e + keySize + 2, entry.records);
                putShort(e + keySize + 4, 0);
                records += entry.records;
            }
            entryCount += int(count);
            blocks.append(block);
            above.append({level.at(first).key, int(blocks.size()), records});
        }
        ++levels;
        level = above;
    } while (level.size() > 1);

    // Link the blocks in file order so that a linear walk meets them all.
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        putLe16(blocks[i].data(), quint16(i + 1 < blocks.size() ? i + 2 : 0));
        putLe16(blocks[i].data() + 2, quint16(i));
    }
    QByteArray file = buildHeader(data, keySize, entryCount, int(blocks.size()), levels);
    for (const QByteArray &block : std::as_const(blocks))
        file.append(block);
    return file;
}

} // namespace paradox
