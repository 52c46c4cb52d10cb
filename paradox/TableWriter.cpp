#include "TableWriter.h"

#include "BlobWriter.h"
#include "BlockChain.h"
#include "Bytes.h"
#include "HeaderCodec.h"
#include "PrimaryIndexWriter.h"
#include "TableFiles.h"
#include "ValueCodec.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <numeric>
#include <vector>

namespace paradox {

using namespace bytes;

namespace {

thread_local QStringList g_removedIndexes;

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

bool saveFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(error, QStringLiteral("impossibile scrivere %1: %2").arg(path, file.errorString()));
    return true;
}

// Writes the header, then the records packed into linked blocks, a batch
// of blocks at a time: big tables never need a second full-size copy.
bool saveBlocks(const QString &path, const QByteArray &head, const TableHeader &header,
                const QByteArray &records, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return fail(error, QStringLiteral("impossibile scrivere %1: %2").arg(path, file.errorString()));
    const int size = header.recordSize;
    const int perBlock = header.recordsPerBlock();
    const qsizetype count = records.size() / size;
    const qsizetype blocks = (count + perBlock - 1) / perBlock;
    const int batch = 64;
    QByteArray buffer(qsizetype(batch) * header.blockSize(), Qt::Uninitialized);
    for (qsizetype first = 0; first < blocks; first += batch) {
        const qsizetype inBatch = qMin<qsizetype>(batch, blocks - first);
        for (qsizetype i = 0; i < inBatch; ++i) {
            const qsizetype b = first + i;
            char *block = buffer.data() + i * header.blockSize();
            const qsizetype firstRecord = b * perBlock;
            const qsizetype inBlock = qMin<qsizetype>(perBlock, count - firstRecord);
            putLe16(block, quint16(b + 1 < blocks ? b + 2 : 0));
            putLe16(block + 2, quint16(b));
            putLe16(block + 4, quint16(qint16((inBlock - 1) * size)));
            const qsizetype used = inBlock * size;
            memcpy(block + 6, records.constData() + firstRecord * size, size_t(used));
            memset(block + 6 + used, 0, size_t(header.blockSize() - 6 - used));
        }
        const qsizetype bytes = inBatch * header.blockSize();
        if (file.write(buffer.constData(), bytes) != bytes)
            return fail(error, QStringLiteral("impossibile scrivere %1: %2").arg(path, file.errorString()));
    }
    if (!file.commit())
        return fail(error, QStringLiteral("impossibile scrivere %1: %2").arg(path, file.errorString()));
    return true;
}

int keySize(const TableHeader &header)
{
    int size = 0;
    for (int i = 0; i < header.keyFieldCount; ++i)
        size += header.fields.at(i).recordSize();
    return size;
}

// Keyed tables keep their records in key order across the chain; the
// encodings make byte order equal value order ("ascii" sort order).
bool sortByKey(const TableHeader &header, QByteArray *records, QString *error)
{
    const int size = header.recordSize;
    const int key = keySize(header);
    const qsizetype count = records->size() / size;
    std::vector<qsizetype> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    const char *base = records->constData();
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return memcmp(base + a * size, base + b * size, size_t(key)) < 0;
    });
    for (size_t i = 1; i < order.size(); ++i) {
        if (memcmp(base + order[i - 1] * size, base + order[i] * size, size_t(key)) == 0)
            return fail(error, QStringLiteral("i record %1 e %2 hanno la stessa chiave").arg(order[i - 1] + 1).arg(order[i] + 1));
    }
    QByteArray sorted(records->size(), Qt::Uninitialized);
    for (size_t i = 0; i < order.size(); ++i)
        memcpy(sorted.data() + qsizetype(i) * size, base + order[i] * size, size_t(size));
    *records = std::move(sorted);
    return true;
}

qint32 highestAutoIncrement(const TableHeader &header, const QByteArray &records)
{
    qint32 highest = header.autoIncrement;
    int offset = 0;
    for (const Field &field : header.fields) {
        if (field.type == FieldType::AutoIncrement) {
            for (qsizetype at = offset; at < records.size(); at += header.recordSize) {
                const quint32 raw = be32(records.constData() + at);
                if (raw != 0)
                    highest = qMax(highest, qint32(raw ^ 0x80000000u));
            }
        }
        offset += field.recordSize();
    }
    return highest;
}

// Secondary indexes are not rebuilt here. Paradox finds them by file name
// only, so removing them leaves a consistent table that Paradox reads
// without them (and recreates them when asked); a stale one would return
// wrong rows silently.
bool removeSecondaryIndexes(const QString &dbPath, QString *error)
{
    g_removedIndexes.clear();
    for (const QString &path : TableFiles::secondaryIndexes(dbPath)) {
        if (!QFile::remove(path))
            return fail(error, QStringLiteral("impossibile eliminare l'indice secondario non aggiornato %1").arg(path));
        g_removedIndexes.append(path);
    }
    return true;
}

} // namespace

QStringList TableWriter::lastRemovedIndexes()
{
    return g_removedIndexes;
}

bool TableWriter::writeRaw(const QString &dbPath, const TableHeader &header, QByteArray records,
                           const QByteArray *mb, QString *error)
{
    const int size = header.recordSize;
    if (records.size() % size != 0)
        return fail(error, QStringLiteral("i byte dei record non formano un numero intero di record"));
    if (header.keyFieldCount > 0 && !sortByKey(header, &records, error))
        return false;
    const qsizetype count = records.size() / size;
    const int perBlock = header.recordsPerBlock();
    const qsizetype blocks = (count + perBlock - 1) / perBlock;
    if (blocks > 0xFFFF)
        return fail(error, QStringLiteral("%1 record richiedono più blocchi di quanti una tabella Paradox ne possa avere").arg(count));

    QByteArray head = header.raw;
    HeaderCodec::updateCounts(&head, quint32(count), int(blocks), highestAutoIncrement(header, records));
    QList<IndexEntry> entries;
    for (qsizetype b = 0; b < blocks && header.keyFieldCount > 0; ++b) {
        const qsizetype first = b * perBlock;
        entries.append({records.mid(first * size, keySize(header)), int(b + 1), int(qMin<qsizetype>(perBlock, count - first))});
    }
    if (!removeSecondaryIndexes(dbPath, error))
        return false;
    // Should a write stop half-way, the .DB must never point at blobs that
    // are gone: a .MB that only grows goes first, one that shrinks (an
    // emptied table) goes after the .DB.
    const QString mbPath = TableFiles::companionToCreate(dbPath, QStringLiteral(".MB"));
    QByteArray oldMb;
    TableFiles::readWhole(TableFiles::companion(dbPath, QStringLiteral(".MB")), &oldMb);
    const bool mbGrows = mb && mb->startsWith(oldMb);
    if (mbGrows && !saveFile(mbPath, *mb, error))
        return false;
    const QString pxPath = TableFiles::companionToCreate(dbPath, QStringLiteral(".PX"));
    if (header.keyFieldCount > 0) {
        TableHeader written;
        if (!HeaderCodec::parse(head, &written, error))
            return false;
        if (!saveFile(pxPath, PrimaryIndexWriter::build(written, entries), error))
            return false;
    } else if (QFile::exists(pxPath) && !QFile::remove(pxPath)) {
        return fail(error, QStringLiteral("impossibile eliminare %1 di una tabella senza chiave").arg(pxPath));
    }
    if (!saveBlocks(dbPath, head, header, records, error))
        return false;
    return !mb || mbGrows || saveFile(mbPath, *mb, error);
}

bool TableWriter::encodeRecord(const TableHeader &header, const Record &record, BlobWriter *blobs,
                               char *out, QString *error)
{
    if (record.size() != header.fields.size())
        return fail(error, QStringLiteral("%1 valori per %2 campi").arg(record.size()).arg(header.fields.size()));
    const CodePage codePage(header.codePage);
    for (qsizetype i = 0; i < record.size(); ++i) {
        const Field &field = header.fields.at(i);
        const QVariant &value = record.at(i);
        if (isBlobType(field.type)) {
            QByteArray bytes;
            if (!value.isNull())
                bytes = field.type == FieldType::Memo ? codePage.encode(value.toString()) : value.toByteArray();
            blobs->write(field, bytes, out);
        } else if (!ValueCodec::encode(field, value, codePage, out, error)) {
            return false;
        }
        out += field.recordSize();
    }
    return true;
}

bool TableWriter::create(const QString &dbPath, const TableLayout &layout, QString *error)
{
    const QString why = layout.problem();
    if (!why.isEmpty())
        return fail(error, why);
    TableHeader header;
    if (!HeaderCodec::parse(HeaderCodec::build(layout), &header, error))
        return false;
    bool hasBlobs = false;
    for (const Field &field : layout.fields)
        hasBlobs = hasBlobs || isBlobType(field.type);
    const QByteArray mb = BlobWriter::emptyFile();
    return writeRaw(dbPath, header, {}, hasBlobs ? &mb : nullptr, error);
}

static bool openForWrite(const QString &dbPath, Table *table, QString *error)
{
    if (!table->open(dbPath))
        return fail(error, table->errorString());
    return true;
}

bool TableWriter::empty(const QString &dbPath, QString *error)
{
    Table table;
    if (!openForWrite(dbPath, &table, error))
        return false;
    bool hasBlobs = false;
    for (const Field &field : table.header().fields)
        hasBlobs = hasBlobs || isBlobType(field.type);
    const QByteArray mb = BlobWriter::emptyFile();
    return writeRaw(dbPath, table.header(), {}, hasBlobs ? &mb : nullptr, error);
}

bool TableWriter::append(const QString &dbPath, const QList<Record> &records, QString *error)
{
    Table table;
    if (!openForWrite(dbPath, &table, error))
        return false;
    const TableHeader &header = table.header();
    QByteArray raw;
    raw.reserve(table.dbBytes().size() + records.size() * header.recordSize);
    // The records already there are kept byte for byte.
    if (!table.forEachRawRecord([&](const char *record) {
            raw.append(record, header.recordSize);
            return true;
        }))
        return fail(error, table.errorString());
    bool hasBlobs = false;
    for (const Field &field : header.fields)
        hasBlobs = hasBlobs || isBlobType(field.type);
    BlobWriter blobs(table.mbBytes());
    const qsizetype existing = raw.size();
    raw.resize(existing + records.size() * header.recordSize);
    char *out = raw.data() + existing;
    for (qsizetype i = 0; i < records.size(); ++i, out += header.recordSize) {
        if (!encodeRecord(header, records.at(i), &blobs, out, error))
            return fail(error, QStringLiteral("record %1 da aggiungere: %2").arg(i + 1).arg(*error));
    }
    return writeRaw(dbPath, header, std::move(raw), hasBlobs ? &blobs.bytes() : nullptr, error);
}

} // namespace paradox
