#include "Rebuilder.h"

#include "BlobReader.h"
#include "BlobWriter.h"
#include "BlockChain.h"
#include "Bytes.h"
#include "HeaderCodec.h"
#include "RecordChecker.h"
#include "TableFiles.h"
#include "TableWriter.h"
#include "ValueCodec.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace paradox {

using namespace bytes;

namespace {

void notify(const ProgressCallback &progress, int percent, Phase phase)
{
    if (progress)
        progress(percent, phase);
}

QByteArray readFile(const QString &path, bool *ok)
{
    QByteArray bytes;
    *ok = TableFiles::readWhole(path, &bytes);
    return bytes;
}

bool allZero(const char *p, int size)
{
    for (int i = 0; i < size; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

// The blocks of a table as the rebuild takes them, and how far they can be
// trusted: the chain from the first block, then, when the chain is broken,
// the blocks off it that still hold records (records the chain lost).
// Unlike a reader, the rebuild does not drop a block whole for one wrong
// word: a count word that cannot be right gives way to the records the
// block visibly holds, and a block cut short by the end of the file keeps
// the records that lie whole before it. A block of zeros holds no record.
struct Salvage {
    QList<BlockInfo> blocks;
    int problems = 0;
    qint64 records = 0;
};

// Records in a block from its count word; -1 when the word cannot be right.
int countWord(const char *block, const TableHeader &header)
{
    const int added = qint16(le16(block + 4));
    if (added < 0 || added % header.recordSize != 0)
        return -1;
    const int records = added / header.recordSize + 1;
    return records <= header.recordsPerBlock() ? records : -1;
}

// Records a block holds by its contents: the slots up to the last one that
// is not all zeros (unused space at a block's end is zeros when written).
int countByContents(const char *block, const TableHeader &header, int slotCount)
{
    int records = 0;
    for (int r = 0; r < slotCount; ++r) {
        if (!allZero(block + 6 + qint64(r) * header.recordSize, header.recordSize))
            records = r + 1;
    }
    return records;
}

Salvage salvage(const QByteArray &db, qint64 realSize, const TableHeader &header)
{
    Salvage out;
    const int blockSize = header.blockSize();
    const qint64 body = db.size() - header.headerSize;
    const int available = body > 0 ? int(qMin<qint64>(body / blockSize, 0xFFFF)) : 0;
    // Whole records before the end of the file's real bytes.
    auto intactSlots = [&](qint64 offset) {
        const qint64 room = realSize - offset - 6;
        return room <= 0 ? 0 : int(qMin<qint64>(room / header.recordSize, header.recordsPerBlock()));
    };
    auto take = [&](int number, bool onChain) {
        const qint64 offset = BlockChain::blockOffset(header, number);
        const char *p = db.constData() + offset;
        const int slotCount = intactSlots(offset);
        int records = countWord(p, header);
        if (BlockChain::isNeverWritten(p) && allZero(p + 6, header.recordSize)) {
            // Zeroed, or never written: no record, whatever the count says.
            if (onChain)
                ++out.problems;
            return;
        }
        if (records < 0) {
            if (!onChain)
                return; // off the chain only a block that says what it holds
            ++out.problems;
            records = countByContents(p, header, slotCount);
        }
        if (records > slotCount) {
            ++out.problems;
            records = slotCount;
        }
        if (records > 0) {
            out.blocks.append({number, offset, records});
            out.records += records;
        }
    };

    std::vector<bool> seen(size_t(available) + 1, false);
    int number = header.firstBlock;
    int previous = 0;
    while (number != 0) {
        if (number > available || BlockChain::blockOffset(header, number) + 6 > realSize || seen[size_t(number)]) {
            ++out.problems;
            break;
        }
        seen[size_t(number)] = true;
        const char *p = db.constData() + BlockChain::blockOffset(header, number);
        if (le16(p + 2) != previous)
            ++out.problems;
        take(number, true);
        previous = number;
        number = le16(p);
    }
    if (previous != header.lastBlock)
        ++out.problems;
    if (out.problems == 0)
        return out;
    for (int n = 1; n <= available; ++n) {
        if (!seen[size_t(n)] && BlockChain::blockOffset(header, n) + 6 <= realSize)
            take(n, false);
    }
    return out;
}

// The header's geometry (header size, block size) when the file bears it
// out; otherwise the one under which the block chain holds together and
// the most nearly the counted records are found. One flipped bit in either
// word would otherwise make every block unreadable.
bool parseWithSoundGeometry(QByteArray *db, qint64 realSize, TableHeader *header, QString *mended, QString *error)
{
    constexpr int kHeaderSizeAt = 0x02;
    constexpr int kBlockSizeAt = 0x05;
    const bool parsed = HeaderCodec::parse(*db, header, error);
    if (parsed && (!header->isData() || salvage(*db, realSize, *header).problems == 0))
        return true;
    if (db->size() < 0x78)
        return parsed;
    const quint16 headerSize = le16(db->constData() + kHeaderSizeAt);
    const quint8 blockKb = quint8(db->at(kBlockSizeAt));
    const quint32 counted = le32(db->constData() + 0x06);
    struct Best {
        bool found = false;
        int problems = 0;
        qint64 distance = 0;
        quint16 headerSize = 0;
        quint8 blockKb = 0;
    } best;
    auto consider = [&](quint16 hs, quint8 kb) {
        putLe16(db->data() + kHeaderSizeAt, hs);
        (*db)[kBlockSizeAt] = char(kb);
        TableHeader h;
        if (!HeaderCodec::parse(*db, &h, nullptr) || !h.isData())
            return;
        const Salvage s = salvage(*db, realSize, h);
        const qint64 distance = qAbs(s.records - qint64(counted));
        if (!best.found || s.problems < best.problems || (s.problems == best.problems && distance < best.distance))
            best = {true, s.problems, distance, hs, kb};
    };
    // The header's own values first, so that they win every tie.
    consider(headerSize, blockKb);
    for (int hs = 0x800; hs <= 0x8000; hs += 0x800) {
        for (int kb : {1, 2, 3, 4, 8, 16, 32})
            consider(quint16(hs), quint8(kb));
    }
    if (!best.found) {
        putLe16(db->data() + kHeaderSizeAt, headerSize);
        (*db)[kBlockSizeAt] = char(blockKb);
        return parsed;
    }
    putLe16(db->data() + kHeaderSizeAt, best.headerSize);
    (*db)[kBlockSizeAt] = char(best.blockKb);
    if (best.headerSize != headerSize || best.blockKb != blockKb)
        *mended = QStringLiteral("intestazione: dimensione intestazione %1 e blocchi da %2 KB al posto di %3 e %4 KB")
                      .arg(best.headerSize).arg(best.blockKb).arg(headerSize).arg(blockKb);
    return HeaderCodec::parse(*db, header, error);
}

bool moveToBackup(const QString &path, RebuildResult *result)
{
    if (path.isEmpty() || !QFile::exists(path))
        return true;
    const QString backup = Rebuilder::backupPathFor(path);
    if (!QFile::rename(path, backup)) {
        result->error = QStringLiteral("impossibile conservare %1 come %2").arg(path, backup);
        return false;
    }
    result->backups.append(backup);
    return true;
}

void restoreBackups(const RebuildResult &result)
{
    for (const QString &backup : result.backups) {
        const QString original = backup.left(backup.lastIndexOf(QStringLiteral(".bak")));
        QFile::remove(original);
        QFile::rename(backup, original);
    }
}

} // namespace

QString Rebuilder::backupPathFor(const QString &path)
{
    QString candidate = path + QStringLiteral(".bak");
    for (int n = 2; QFile::exists(candidate); ++n)
        candidate = path + QStringLiteral(".bak%1").arg(n);
    return candidate;
}

RebuildResult Rebuilder::rebuild(const QString &dbPath, const ProgressCallback &progress)
{
    RebuildResult result;
    notify(progress, 0, Phase::Header);
    bool ok = false;
    QByteArray db = readFile(dbPath, &ok);
    if (!ok) {
        result.error = QStringLiteral("impossibile leggere %1").arg(dbPath);
        return result;
    }
    // A last block cut short by the end of the file is read up to the end:
    // the bytes past it count as zeros (no record is taken from them).
    const qint64 realSize = db.size();
    db.append(QByteArray(32 * 1024, '\0'));
    const QString mbPath = TableFiles::companion(dbPath, QStringLiteral(".MB"));
    bool hasMb = false;
    const QByteArray mb = readFile(mbPath, &hasMb);
    TableHeader header;
    if (!parseWithSoundGeometry(&db, realSize, &header, &result.geometryMended, &result.error) || !header.isData()) {
        if (result.error.isEmpty())
            result.error = QStringLiteral("non è una tabella");
        result.error = QStringLiteral("l'intestazione non è leggibile, non c'è una struttura da ricostruire: %1").arg(result.error);
        return result;
    }
    notify(progress, 100, Phase::Header);

    const BlobReader blobs(mb);
    const RecordChecker checker(header, blobs);
    const QList<BlockInfo> blocks = salvage(db, realSize, header).blocks;
    bool hasBlobFields = false;
    for (const Field &field : header.fields)
        hasBlobFields = hasBlobFields || isBlobType(field.type);
    QByteArray kept;
    kept.reserve(db.size()); // the records cannot outnumber the file's bytes
    std::vector<LeftOutRecord> keptOrigin; // position and block of each kept record
    qint64 position = 0;
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const BlockInfo &block = blocks.at(b);
        const char *record = db.constData() + block.offset + 6;
        for (int r = 0; r < block.records; ++r, record += header.recordSize) {
            ++position;
            QStringList why;
            QList<QPair<int, int>> blobs; // offset and size of each unreadable blob
            bool otherwise = false;
            if (!checker.checkAt(record, [&](int offset, const Field &field, const QString &reason) {
                    why.append(QStringLiteral("campo \"%1\": %2").arg(field.name, reason));
                    if (isBlobType(field.type))
                        blobs.append({offset, field.recordSize()});
                    else
                        otherwise = true;
                })) {
                if (otherwise) {
                    result.unreadable.append({block.number, position, why.join(QStringLiteral("; ")), QByteArray(record, header.recordSize)});
                    continue;
                }
                // Only blobs are unreadable: the record's other fields are
                // whole, so it is kept with those blobs left empty.
                QByteArray mended(record, header.recordSize);
                for (const auto &[offset, size] : std::as_const(blobs))
                    std::memset(mended.data() + offset, 0, size_t(size));
                result.emptied.append({block.number, position,
                                       QStringLiteral("tenuto con il campo vuoto: %1").arg(why.join(QStringLiteral("; "))).left(255),
                                       QByteArray(record, header.recordSize)});
                kept.append(mended);
                if (header.keyFieldCount > 0)
                    keptOrigin.push_back({block.number, position, {}, {}});
                continue;
            }
            kept.append(record, header.recordSize);
            if (header.keyFieldCount > 0)
                keptOrigin.push_back({block.number, position, {}, {}});
        }
        notify(progress, int((b + 1) * 100 / blocks.size()), Phase::Data);
    }

    if (header.keyFieldCount > 0) {
        // The first record met with a key wins, as Paradox does when it
        // builds a key; the others are set aside with their bytes.
        int keySize = 0;
        for (int i = 0; i < header.keyFieldCount; ++i)
            keySize += header.fields.at(i).recordSize();
        const int size = header.recordSize;
        const qsizetype count = kept.size() / size;
        std::vector<qsizetype> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        const char *base = kept.constData();
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return memcmp(base + a * size, base + b * size, size_t(keySize)) < 0;
        });
        QByteArray unique;
        unique.reserve(kept.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const char *record = base + order[i] * size;
            if (i > 0 && memcmp(base + order[i - 1] * size, record, size_t(keySize)) == 0) {
                const LeftOutRecord &origin = keptOrigin[size_t(order[i])];
                result.keyViolations.append({origin.block, origin.position, QStringLiteral("chiave già usata da un record precedente"),
                                             QByteArray(record, size)});
                continue;
            }
            unique.append(record, size);
        }
        kept = std::move(unique);
    }

    notify(progress, 0, Phase::Rebuild);
    if (!moveToBackup(dbPath, &result) || !moveToBackup(mbPath, &result)
        || !moveToBackup(TableFiles::companion(dbPath, QStringLiteral(".PX")), &result)) {
        restoreBackups(result);
        return result;
    }
    result.recordsWritten = kept.size() / header.recordSize;
    QString error;
    // A table with blob fields keeps a blob file, even when its own was
    // lost: its records are kept with those fields empty.
    const QByteArray emptyMb = hasBlobFields && !hasMb ? BlobWriter::emptyFile() : QByteArray();
    const QByteArray *mbToWrite = hasMb ? &mb : hasBlobFields ? &emptyMb : nullptr;
    if (!TableWriter::writeRaw(dbPath, header, std::move(kept), mbToWrite, &error)) {
        result.error = error;
        restoreBackups(result);
        return result;
    }
    result.removedIndexes = TableWriter::lastRemovedIndexes();
    notify(progress, 100, Phase::Rebuild);
    result.ok = true;
    return result;
}

} // namespace paradox
