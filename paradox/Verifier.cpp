#include "Verifier.h"

#include "BlobReader.h"
#include "BlockChain.h"
#include "Bytes.h"
#include "HeaderCodec.h"
#include "RecordChecker.h"
#include "TableFiles.h"
#include "ValueCodec.h"

#include <QFile>
#include <QFileInfo>

#include <set>

namespace paradox {

using namespace bytes;

namespace {

// Collects problems up to the cap so that a table of garbage cannot
// exhaust memory with its report.
class ReportBuilder
{
public:
    explicit ReportBuilder(VerifyReport *report) : m_report(report) {}

    void add(Problem::Kind kind, const QString &file, int block, qint64 record, const QString &field,
             const QString &message)
    {
        if (m_report->problems.size() >= Verifier::kMaxListed) {
            ++m_report->problemsLeftOut;
            return;
        }
        m_report->problems.append({kind, file, block, record, field, message});
    }

private:
    VerifyReport *m_report;
};

void notify(const ProgressCallback &progress, int percent, Phase phase)
{
    if (progress)
        progress(percent, phase);
}

struct DataBlockSummary {
    int block = 0;
    int records = 0;
    QByteArray firstKey;
};

int keySizeOf(const TableHeader &header)
{
    int size = 0;
    for (int i = 0; i < header.keyFieldCount; ++i)
        size += header.fields.at(i).recordSize();
    return size;
}

class IndexWalker
{
public:
    IndexWalker(const QByteArray &px, const TableHeader &index, int keySize)
        : m_px(px), m_index(index), m_keySize(keySize) {}

    // Bottom-level entries in order, descending from the root; false with
    // a reason if the tree itself is damaged.
    bool leaves(QList<DataBlockSummary> *out, QString *why)
    {
        if (m_index.indexRoot == 0)
            return true;
        return descend(m_index.indexRoot, qBound(1, m_index.indexLevels, 8), out, why);
    }

private:
    bool descend(int block, int level, QList<DataBlockSummary> *out, QString *why)
    {
        const qint64 offset = m_index.headerSize + qint64(block - 1) * m_index.blockSize();
        if (block <= 0 || !fits(offset, m_index.blockSize(), m_px.size())) {
            *why = QStringLiteral("il blocco %1 dell'indice è fuori dal file .PX").arg(block);
            return false;
        }
        if (!m_visited.insert(block).second) {
            *why = QStringLiteral("il blocco %1 dell'indice è raggiunto due volte").arg(block);
            return false;
        }
        const char *p = m_px.constData() + offset;
        const int added = qint16(le16(p + 4));
        const int size = m_index.recordSize;
        if (added < -size || (added + size) % size != 0 || (added / size + 1) * size + 6 > m_index.blockSize()) {
            *why = QStringLiteral("il blocco %1 dell'indice ha un numero di voci impossibile").arg(block);
            return false;
        }
        const int entries = added / size + 1;
        for (int i = 0; i < entries; ++i) {
            const char *entry = p + 6 + i * size;
            const int child = int(be16(entry + m_keySize) ^ 0x8000u);
            if (level == 1) {
                out->append({child, int(be16(entry + m_keySize + 2) ^ 0x8000u), QByteArray(entry, m_keySize)});
            } else if (!descend(child, level - 1, out, why)) {
                return false;
            }
        }
        return true;
    }

    const QByteArray &m_px;
    const TableHeader &m_index;
    int m_keySize;
    std::set<int> m_visited;
};

void verifyIndex(const TableHeader &data, const QList<DataBlockSummary> &blocks, const QByteArray &px,
                 ReportBuilder &builder)
{
    const QString file = QStringLiteral(".PX");
    if (px.isEmpty()) {
        builder.add(Problem::Kind::MissingFile, file, 0, 0, {}, QStringLiteral("tabella con chiave senza il suo indice primario"));
        return;
    }
    TableHeader index;
    QString why;
    if (!HeaderCodec::parse(px, &index, &why)) {
        builder.add(Problem::Kind::IndexOutOfDate, file, 0, 0, {}, QStringLiteral("intestazione dell'indice illeggibile: %1").arg(why));
        return;
    }
    const int keySize = keySizeOf(data);
    if (index.fileType != 1 || index.recordSize != keySize + 6 || index.keyFieldCount != data.keyFieldCount) {
        builder.add(Problem::Kind::IndexOutOfDate, file, 0, 0, {}, QStringLiteral("l'indice non descrive la chiave di questa tabella"));
        return;
    }
    QList<DataBlockSummary> leaves;
    IndexWalker walker(px, index, keySize);
    if (!walker.leaves(&leaves, &why)) {
        builder.add(Problem::Kind::IndexOutOfDate, file, 0, 0, {}, why);
        return;
    }
    if (leaves.size() != blocks.size()) {
        builder.add(Problem::Kind::IndexOutOfDate, file, 0, 0, {},
                    QStringLiteral("l'indice elenca %1 blocchi di dati, la tabella ne ha %2").arg(leaves.size()).arg(blocks.size()));
        return;
    }
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        const DataBlockSummary &entry = leaves.at(i);
        const DataBlockSummary &actual = blocks.at(i);
        if (entry.block != actual.block || entry.records != actual.records || entry.firstKey != actual.firstKey) {
            builder.add(Problem::Kind::IndexOutOfDate, file, actual.block, 0, {},
                        QStringLiteral("la voce %1 dell'indice non corrisponde al blocco di dati %2").arg(i + 1).arg(actual.block));
            return;
        }
    }
}

void verifyRecords(const QByteArray &db, const TableHeader &header, const BlobReader &blobs,
                   const QList<BlockInfo> &chain, QList<DataBlockSummary> *summaries,
                   ReportBuilder &builder, VerifyReport *report, const ProgressCallback &progress)
{
    const int keySize = keySizeOf(header);
    const RecordChecker checker(header, blobs);
    const char *previous = nullptr;
    qint64 position = 0;
    for (qsizetype b = 0; b < chain.size(); ++b) {
        const BlockInfo &block = chain.at(b);
        const char *record = db.constData() + block.offset + 6;
        summaries->append({block.number, block.records, QByteArray(record, block.records > 0 ? keySize : 0)});
        for (int r = 0; r < block.records; ++r, record += header.recordSize) {
            ++position;
            checker.check(record, [&](const Field &field, const QString &why) {
                const bool blob = isBlobType(field.type);
                builder.add(blob ? Problem::Kind::BadBlob : Problem::Kind::BadValue,
                            blob ? QStringLiteral(".MB") : QStringLiteral(".DB"), block.number, position, field.name, why);
            });
            if (keySize > 0 && previous && memcmp(previous, record, size_t(keySize)) >= 0) {
                builder.add(Problem::Kind::KeyOrder, QStringLiteral(".DB"), block.number, position, {},
                            memcmp(previous, record, size_t(keySize)) == 0 ? QStringLiteral("chiave uguale a quella del record precedente")
                                                                           : QStringLiteral("chiave fuori ordine"));
            }
            previous = record;
        }
        notify(progress, int((b + 1) * 100 / chain.size()), Phase::Data);
    }
    report->recordsChecked = position;
}

} // namespace

VerifyReport Verifier::verifyBytes(const QByteArray &db, const QByteArray &mb, const QByteArray &px,
                                   const ProgressCallback &progress)
{
    VerifyReport result;
    ReportBuilder builder(&result);
    const QString dbFile = QStringLiteral(".DB");
    notify(progress, 0, Phase::Header);
    TableHeader header;
    QString why;
    if (!HeaderCodec::parse(db, &header, &why)) {
        builder.add(Problem::Kind::BadHeader, dbFile, 0, 0, {}, why);
        return result;
    }
    if (!header.isData()) {
        builder.add(Problem::Kind::BadHeader, dbFile, 0, 0, {}, QStringLiteral("il tipo di file %1 non è una tabella").arg(header.fileType));
        return result;
    }
    bool needsBlobs = false;
    for (const Field &field : header.fields)
        needsBlobs = needsBlobs || isBlobType(field.type);
    if (needsBlobs && mb.isEmpty())
        builder.add(Problem::Kind::MissingFile, QStringLiteral(".MB"), 0, 0, {}, QStringLiteral("la tabella ha campi blob ma nessun file .MB"));
    notify(progress, 100, Phase::Header);

    QList<ChainIssue> issues;
    const QList<BlockInfo> chain = BlockChain::walk(db, header, &issues);
    for (const ChainIssue &issue : std::as_const(issues))
        builder.add(Problem::Kind::BlockChain, dbFile, issue.block, 0, {}, issue.what);
    if (chain.size() != header.usedBlocks && issues.isEmpty())
        builder.add(Problem::Kind::BlockChain, dbFile, 0, 0, {},
                    QStringLiteral("l'intestazione dice %1 blocchi in uso, la catena ne ha %2").arg(header.usedBlocks).arg(chain.size()));

    QList<DataBlockSummary> summaries;
    const BlobReader blobs(mb);
    verifyRecords(db, header, blobs, chain, &summaries, builder, &result, progress);
    if (quint64(result.recordsChecked) != header.recordCount)
        builder.add(Problem::Kind::RecordCount, dbFile, 0, 0, {},
                    QStringLiteral("l'intestazione conta %1 record, i blocchi ne contengono %2").arg(header.recordCount).arg(result.recordsChecked));

    notify(progress, 0, Phase::Index);
    if (header.keyFieldCount > 0)
        verifyIndex(header, summaries, px, builder);
    notify(progress, 100, Phase::Index);
    return result;
}

static QByteArray readIfPresent(const QString &path)
{
    QByteArray bytes;
    TableFiles::readWhole(path, &bytes);
    return bytes;
}

VerifyReport Verifier::verifyFile(const QString &dbPath, const ProgressCallback &progress)
{
    if (!QFileInfo::exists(dbPath)) {
        VerifyReport missing;
        missing.problems.append({Problem::Kind::MissingFile, dbPath, 0, 0, {}, QStringLiteral("tabella inesistente")});
        return missing;
    }
    const QByteArray db = readIfPresent(dbPath);
    VerifyReport result = verifyBytes(db, readIfPresent(TableFiles::companion(dbPath, QStringLiteral(".MB"))),
                                      readIfPresent(TableFiles::companion(dbPath, QStringLiteral(".PX"))), progress);
    TableHeader header;
    if (!HeaderCodec::parse(db, &header, nullptr))
        return result;
    // A maintained secondary index holds one entry per record; any other
    // count means it was not updated with the table.
    for (const QString &path : TableFiles::secondaryIndexes(dbPath)) {
        if (!QFileInfo(path).suffix().startsWith(QLatin1Char('X'), Qt::CaseInsensitive))
            continue;
        TableHeader index;
        QString why;
        const QString name = QFileInfo(path).fileName();
        if (!HeaderCodec::parse(readIfPresent(path), &index, &why))
            result.problems.append({Problem::Kind::IndexOutOfDate, name, 0, 0, {}, QStringLiteral("illeggibile: %1").arg(why)});
        else if (index.recordCount != header.recordCount)
            result.problems.append({Problem::Kind::IndexOutOfDate, name, 0, 0, {},
                                    QStringLiteral("indicizza %1 record, la tabella ne ha %2").arg(index.recordCount).arg(header.recordCount)});
    }
    return result;
}

} // namespace paradox
