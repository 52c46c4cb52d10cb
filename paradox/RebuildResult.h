#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What a rebuild did: where the original went, how many records made it,
// and the records left out with why, so the operator can act on them.
namespace paradox {

struct LeftOutRecord {
    int block = 0;
    qint64 position = 0; // 1-based, in the order the records were met
    QString reason;
    QByteArray raw;      // the record's bytes, for manual recovery
};

struct RebuildResult {
    bool ok = false;
    QString error;
    QStringList backups;  // the original files, renamed
    qint64 recordsWritten = 0;
    QList<LeftOutRecord> keyViolations;
    QList<LeftOutRecord> unreadable;
    // Kept, with the fields that could not be read (blobs) left empty;
    // counted among recordsWritten.
    QList<LeftOutRecord> emptied;
    // Blocks (or the part of one past the end of the file) whose records
    // could not be taken, with why and the block's bytes as the file had
    // them; position is the records met before it.
    QList<LeftOutRecord> lostBlocks;
    // The header's header size or block size did not fit the file and the
    // one the file's blocks show was used instead (empty when the header's was right).
    QString geometryMended;
    QStringList removedIndexes;
};

} // namespace paradox
