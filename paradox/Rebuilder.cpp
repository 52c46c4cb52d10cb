#include "Rebuilder.h"

#include "BlobReader.h"
#include "BlockChain.h"
#include "Bytes.h"
#include "HeaderCodec.h"
#include "RecordChecker.h"
#include "TableFiles.h"
#include "TableWriter.h"
#include "ValueCodec.h"

#include <QFile>

#include <algorithm>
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

// The chain first; when it is broken, also blocks off the chain that still
// hold records, since those are records the chain lost.
QList<BlockInfo> blocksToSalvage(const QByteArray &db, const TableHeader &header)
{
    QList<ChainIssue> issues;
    QList<BlockInfo> blocks = BlockChain::walk(db, header, &issues);
    if (issues.isEmpty())
        return blocks;
    std::vector<bool> taken;
    for (const BlockInfo &block : std::as_const(blocks)) {
        if (size_t(block.number) >= taken.size())
            taken.resize(size_t(block.number) + 1, false);
        taken[size_t(block.number)] = true;
    }
    const qint64 available = (db.size() - header.headerSize) / header.blockSize();
    for (int n = 1; n <= qMin<qint64>(available, 0xFFFF); ++n) {
        if (size_t(n) < taken.size() && taken[size_t(n)])
            continue;
        const qint64 offset = BlockChain::blockOffset(header, n);
        const int added = qint16(le16(db.constData() + offset + 4));
        if (BlockChain::isNeverWritten(db.constData() + offset) || added < 0 || added % header.recordSize != 0 || added / header.recordSize + 1 > header.recordsPerBlock())
            continue;
        blocks.append({n, offset, added / header.recordSize + 1});
    }
    return blocks;
}

bool moveToBackup(const QString &path, RebuildResult *result)
{
    if (path.isEmpty() || !QFile::exists(path))
        return true;
    const QString backup = Rebuilder::backupPathFor(path);
    if (!QFile::rename(path, backup)) {
        result->error = QStringLiteral("cannot keep %1 as %2").arg(path, backup);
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
    const QByteArray db = readFile(dbPath, &ok);
    if (!ok) {
        result.error = QStringLiteral("cannot read %1").arg(dbPath);
        return result;
    }
    const QString mbPath = TableFiles::companion(dbPath, QStringLiteral(".MB"));
    bool hasMb = false;
    const QByteArray mb = readFile(mbPath, &hasMb);
    TableHeader header;
    if (!HeaderCodec::parse(db, &header, &result.error) || !header.isData()) {
        if (result.error.isEmpty())
            result.error = QStringLiteral("not a table");
        result.error = QStringLiteral("the header cannot be read, so there is no structure to rebuild: %1").arg(result.error);
        return result;
    }
    notify(progress, 100, Phase::Header);

    const BlobReader blobs(mb);
    const RecordChecker checker(header, blobs);
    const QList<BlockInfo> blocks = blocksToSalvage(db, header);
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
            if (!checker.check(record, [&](const Field &field, const QString &reason) {
                    why.append(QStringLiteral("field \"%1\": %2").arg(field.name, reason));
                })) {
                result.unreadable.append({block.number, position, why.join(QStringLiteral("; ")), QByteArray(record, header.recordSize)});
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
                result.keyViolations.append({origin.block, origin.position, QStringLiteral("key already used by an earlier record"),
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
    if (!TableWriter::writeRaw(dbPath, header, std::move(kept), hasMb ? &mb : nullptr, &error)) {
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
