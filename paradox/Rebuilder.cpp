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
// the blocks off it that still say what they hold (records the chain lost).
// Records are only ever taken whole and in their block's slots. A count
// word that cannot be right gives way to the records the block visibly
// holds, but only on a block whose link back agrees with the chain: a
// block read under a wrong geometry, or one whose words are all damaged,
// would otherwise give rows cut out of the middle of other records. A block
// cut short by the end of the file keeps the records that lie whole before
// it. Slots of zeros at a block's end are unused space, never records.
struct Salvage {
    QList<BlockInfo> blocks;
    // Whether each taken block's count word was right (so the block read
    // as written), in the order of blocks.
    QList<bool> counted;
    int problems = 0;
    qint64 records = 0;
    QList<LeftOutRecord> lost; // blocks, or parts of them, that gave no record
};

// Records in a block from its count word; -1 when the word cannot be right.
// An emptied block says -recordSize: no record.
int countWord(const char *block, const TableHeader &header)
{
    const int added = qint16(le16(block + 4));
    if (added < -header.recordSize || added % header.recordSize != 0)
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
    qint64 position = 0; // records met before the block at hand
    // Whole records before the end of the file's real bytes.
    auto intactSlots = [&](qint64 offset) {
        const qint64 room = realSize - offset - 6;
        return room <= 0 ? 0 : int(qMin<qint64>(room / header.recordSize, header.recordsPerBlock()));
    };
    auto lose = [&](int number, qint64 offset, const QString &why) {
        const qint64 end = qMin<qint64>(offset + blockSize, realSize);
        out.lost.append({number, position, why, end > offset ? db.mid(offset, end - offset) : QByteArray()});
    };
    auto take = [&](int number, bool onChain, bool linkAgrees) {
        const qint64 offset = BlockChain::blockOffset(header, number);
        const char *p = db.constData() + offset;
        const int slotCount = intactSlots(offset);
        int records = countWord(p, header);
        const bool wordRight = records >= 0;
        if (BlockChain::isNeverWritten(p) && allZero(p + 6, header.recordSize)) {
            // Zeroed, or never written: no record, whatever the count says.
            if (onChain) {
                ++out.problems;
                lose(number, offset, QStringLiteral("blocco %1 azzerato: i record che conteneva sono persi").arg(number));
            }
            return;
        }
        if (!wordRight) {
            ++out.problems;
            if (!onChain || !linkAgrees) {
                lose(number, offset, onChain
                         ? QStringLiteral("blocco %1: numero di record e collegamento al blocco precedente non validi, i suoi record non si possono separare").arg(number)
                         : QStringLiteral("blocco %1 fuori dalla catena con un numero di record non valido, i suoi record non si possono separare").arg(number));
                return;
            }
            records = countByContents(p, header, slotCount);
        }
        while (records > 0 && allZero(p + 6 + qint64(records - 1) * header.recordSize, header.recordSize))
            --records;
        if (records > slotCount) {
            ++out.problems;
            lose(number, offset, QStringLiteral("blocco %1 tagliato dalla fine del file: %2 record persi").arg(number).arg(records - slotCount));
            records = slotCount;
        }
        if (records > 0) {
            out.blocks.append({number, offset, records});
            out.counted.append(wordRight);
            out.records += records;
            position += records;
        }
    };

    std::vector<bool> seen(size_t(available) + 1, false);
    int number = header.firstBlock;
    int previous = 0;
    while (number != 0) {
        if (number > available || BlockChain::blockOffset(header, number) + 6 > realSize) {
            ++out.problems;
            out.lost.append({number, position,
                             QStringLiteral("il file finisce prima del blocco %1: i record da lì in poi sono persi").arg(number), {}});
            break;
        }
        if (seen[size_t(number)]) {
            ++out.problems;
            break;
        }
        seen[size_t(number)] = true;
        const char *p = db.constData() + BlockChain::blockOffset(header, number);
        const bool linkAgrees = le16(p + 2) == previous;
        if (!linkAgrees)
            ++out.problems;
        take(number, true, linkAgrees);
        previous = number;
        number = le16(p);
    }
    if (previous != header.lastBlock)
        ++out.problems;
    if (out.problems == 0)
        return out;
    for (int n = 1; n <= available; ++n) {
        if (!seen[size_t(n)] && BlockChain::blockOffset(header, n) + 6 <= realSize)
            take(n, false, false);
    }
    return out;
}

// Records of a salvage that pass the record checks.
qint64 soundRecords(const QByteArray &db, const TableHeader &header, const Salvage &s, const RecordChecker &checker)
{
    qint64 sound = 0;
    for (const BlockInfo &block : s.blocks) {
        const char *record = db.constData() + block.offset + 6;
        for (int r = 0; r < block.records; ++r, record += header.recordSize)
            sound += checker.isSound(record) ? 1 : 0;
    }
    return sound;
}

// Whether a geometry reads at least one block as it was written: its count
// word right and at least one of its records passing the checks.
bool readsABlock(const QByteArray &db, const TableHeader &header, const Salvage &s, const RecordChecker &checker)
{
    for (qsizetype b = 0; b < s.blocks.size(); ++b) {
        if (!s.counted.at(b))
            continue;
        const BlockInfo &block = s.blocks.at(b);
        const char *record = db.constData() + block.offset + 6;
        for (int r = 0; r < block.records; ++r, record += header.recordSize) {
            if (checker.isSound(record))
                return true;
        }
    }
    return false;
}

constexpr int kHeaderSizeAt = 0x02;
constexpr int kBlockSizeAt = 0x05;

// Whether a header read from db gives a table whose blocks all hold
// together and whose records all pass the checks: the proof a mended
// header is the one the table was written with.
bool wholeUnder(const QByteArray &db, qint64 realSize, const BlobReader &blobs, TableHeader *h, qint64 *records)
{
    if (!HeaderCodec::parse(db, h, nullptr) || !h->isData())
        return false;
    const Salvage s = salvage(db, realSize, *h);
    if (s.problems != 0 || s.records == 0)
        return false;
    if (soundRecords(db, *h, s, RecordChecker(*h, blobs)) != s.records)
        return false;
    *records = s.records;
    return true;
}

// Parses the header, mending it when one word or one bit keeps it from
// being read and the file's blocks prove the mended one right:
// - a record size word that disagrees with the field descriptors gives
//   way to their sum;
// - one flipped bit (a key field count of thousands, a field type no
//   Paradox has, a format level that moves every field) is flipped back.
// A header that parses is left to the geometry checks.
bool parseMendingHeader(QByteArray *db, qint64 realSize, const BlobReader &blobs, TableHeader *header, QString *mended,
                        QString *error)
{
    QString why;
    const bool parsed = HeaderCodec::parse(*db, header, &why);
    if (parsed && header->isData())
        return true;
    const int fromFields = HeaderCodec::fieldsRecordSize(*db);
    const int stated = le16(db->constData());
    TableHeader h;
    qint64 records = 0;
    if (fromFields > 0 && fromFields != stated) {
        QByteArray trial = *db;
        putLe16(trial.data(), quint16(fromFields));
        if (wholeUnder(trial, realSize, blobs, &h, &records)) {
            *db = trial;
            *header = h;
            *mended = QStringLiteral("intestazione: dimensione del record %1 al posto di %2").arg(fromFields).arg(stated);
            return true;
        }
    }
    // Every bit of the header's first bytes (fixed part, field
    // descriptors, names), the one giving the most records wins.
    const int span = int(qMin<qint64>(realSize, 0x1000));
    struct Best {
        int at = -1;
        int bit = 0;
        qint64 records = 0;
    } best;
    QByteArray trial = *db;
    for (int at = 0; at < span; ++at) {
        const char original = trial.at(at);
        for (int bit = 0; bit < 8; ++bit) {
            trial[at] = char(original ^ (1 << bit));
            if (wholeUnder(trial, realSize, blobs, &h, &records) && records > best.records)
                best = {at, bit, records};
        }
        trial[at] = original;
    }
    if (best.at < 0) {
        if (!parsed && error)
            *error = why;
        return parsed;
    }
    const quint8 was = quint8(db->at(best.at));
    (*db)[best.at] = char(was ^ (1 << best.bit));
    *mended = QStringLiteral("intestazione: byte 0x%1 con il valore %2 al posto di %3 (un bit alterato)")
                  .arg(best.at, 2, 16, QLatin1Char('0'))
                  .arg(quint8(db->at(best.at)))
                  .arg(was);
    return HeaderCodec::parse(*db, header, error);
}

// The header's geometry (header size, block size) is trusted unless the
// file shows it impossible: it stands whenever at least one block reads
// under it, and a damaged block then costs that block's records, no more.
// Another geometry is taken only when it reads more records that pass the
// checks and
// - the header's reads no block at all (a flipped bit that sends every
//   block elsewhere), or
// - under it the whole chain, of two blocks or more, holds together
//   without a fault from the first block to the last: every link back
//   right, every count word right. Only the geometry the table was written
//   with gives that; a flipped bit that still lands on a few blocks would
//   otherwise keep those and lose the rest.
bool parseWithSoundGeometry(QByteArray *db, qint64 realSize, const BlobReader &blobs, TableHeader *header,
                            QString *mended, QString *error)
{
    const bool parsed = parseMendingHeader(db, realSize, blobs, header, mended, error);
    if (parsed && !header->isData())
        return true;
    if (db->size() < 0x78)
        return parsed;
    Salvage stated;
    qint64 statedSound = 0;
    bool statedReads = false;
    if (parsed) {
        stated = salvage(*db, realSize, *header);
        if (stated.problems == 0)
            return true;
        const RecordChecker checker(*header, blobs);
        statedSound = soundRecords(*db, *header, stated, checker);
        statedReads = readsABlock(*db, *header, stated, checker);
    }
    const quint16 headerSize = le16(db->constData() + kHeaderSizeAt);
    const quint8 blockKb = quint8(db->at(kBlockSizeAt));
    struct Best {
        bool found = false;
        qint64 sound = 0;
        int problems = 0;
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
        if (statedReads && (s.problems != 0 || s.blocks.size() < 2))
            return;
        const qint64 sound = soundRecords(*db, h, s, RecordChecker(h, blobs));
        if (sound <= statedSound)
            return;
        if (!best.found || sound > best.sound || (sound == best.sound && s.problems < best.problems))
            best = {true, sound, s.problems, hs, kb};
    };
    for (int hs = 0x800; hs <= 0x8000; hs += 0x800) {
        for (int kb : {1, 2, 3, 4, 8, 16, 32}) {
            if (hs != headerSize || kb != blockKb)
                consider(quint16(hs), quint8(kb));
        }
    }
    putLe16(db->data() + kHeaderSizeAt, headerSize);
    (*db)[kBlockSizeAt] = char(blockKb);
    if (!best.found)
        return parsed;
    putLe16(db->data() + kHeaderSizeAt, best.headerSize);
    (*db)[kBlockSizeAt] = char(best.blockKb);
    const QString geometry = QStringLiteral("intestazione: dimensione intestazione %1 e blocchi da %2 KB al posto di %3 e %4 KB")
                                 .arg(best.headerSize).arg(best.blockKb).arg(headerSize).arg(blockKb);
    *mended = mended->isEmpty() ? geometry : *mended + QStringLiteral("; ") + geometry;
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

bool Rebuilder::readHeader(const QString &dbPath, TableHeader *header, QString *error)
{
    bool ok = false;
    QByteArray db = readFile(dbPath, &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("impossibile leggere %1").arg(dbPath);
        return false;
    }
    const qint64 realSize = db.size();
    db.append(QByteArray(32 * 1024, '\0'));
    bool hasMb = false;
    const QByteArray mb = readFile(TableFiles::companion(dbPath, QStringLiteral(".MB")), &hasMb);
    const BlobReader blobs(mb);
    QString mended;
    QString why;
    if (!parseWithSoundGeometry(&db, realSize, blobs, header, &mended, &why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

bool Rebuilder::salvage(const QString &dbPath, SalvagedTable *table, const ProgressCallback &progress)
{
    RebuildResult &result = table->result;
    result = {};
    notify(progress, 0, Phase::Header);
    bool ok = false;
    QByteArray db = readFile(dbPath, &ok);
    if (!ok) {
        result.error = QStringLiteral("impossibile leggere %1").arg(dbPath);
        return false;
    }
    // A last block cut short by the end of the file is read up to the end:
    // the bytes past it count as zeros (no record is taken from them).
    const qint64 realSize = db.size();
    db.append(QByteArray(32 * 1024, '\0'));
    const QString mbPath = TableFiles::companion(dbPath, QStringLiteral(".MB"));
    bool hasMb = false;
    const QByteArray mb = readFile(mbPath, &hasMb);
    const BlobReader blobs(mb);
    TableHeader &header = table->header;
    if (!parseWithSoundGeometry(&db, realSize, blobs, &header, &result.geometryMended, &result.error) || !header.isData()) {
        if (result.error.isEmpty())
            result.error = QStringLiteral("non è una tabella");
        result.error = QStringLiteral("l'intestazione non è leggibile, non c'è una struttura da ricostruire: %1").arg(result.error);
        return false;
    }
    notify(progress, 100, Phase::Header);

    const RecordChecker checker(header, blobs);
    Salvage taken = paradox::salvage(db, realSize, header);
    const QList<BlockInfo> blocks = taken.blocks;
    result.lostBlocks = std::move(taken.lost);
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
            QList<QPair<int, int>> blobSlots; // offset and size of each unreadable blob
            bool otherwise = false;
            if (!checker.checkAt(record, [&](int offset, const Field &field, const QString &reason) {
                    why.append(QStringLiteral("campo \"%1\": %2").arg(field.name, reason));
                    if (isBlobType(field.type))
                        blobSlots.append({offset, field.recordSize()});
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
                for (const auto &[offset, size] : std::as_const(blobSlots))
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

    // The file's own bytes are let go before the caller writes or decodes.
    db = QByteArray();
    table->records = std::move(kept);
    table->mb = mb;
    table->hasMb = hasMb;
    return true;
}

RebuildResult Rebuilder::rebuild(const QString &dbPath, const ProgressCallback &progress)
{
    SalvagedTable table;
    if (!salvage(dbPath, &table, progress))
        return table.result;
    RebuildResult &result = table.result;
    const TableHeader &header = table.header;
    const QString mbPath = TableFiles::companion(dbPath, QStringLiteral(".MB"));
    const bool hasMb = table.hasMb;
    const QByteArray &mb = table.mb;
    QByteArray kept = std::move(table.records);
    bool hasBlobFields = false;
    for (const Field &field : header.fields)
        hasBlobFields = hasBlobFields || isBlobType(field.type);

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
