#pragma once

#include "Field.h"

#include <QByteArray>
#include <QString>

// The header of a Paradox file (.DB, .PX, .Xnn, .Ynn) as read from disk,
// plus its raw bytes so that a rewrite keeps what this library ignores.
namespace paradox {

enum class FileType : quint8 {
    KeyedData = 0,
    PrimaryIndex = 1,
    UnkeyedData = 2,
    SecondaryData = 3,
    SecondaryIndex = 4,
    IncSecondaryData = 5,
    SecondaryDataG = 6,
    SecondaryIndexG = 7,
    IncSecondaryDataG = 8,
};

struct TableHeader {
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 2;
    int blockSizeKb = 0;
    quint32 recordCount = 0;
    int usedBlocks = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int lastBlock = 0;
    int fieldCount = 0;
    int keyFieldCount = 0;
    int fileVersionId = 0;
    int formatLevel = 0;
    int codePage = 437;
    qint32 autoIncrement = 0;
    int indexRoot = 0;   // .PX only
    int indexLevels = 0; // .PX only
    int sortOrder = 0;
    QString tableName;
    QString sortOrderName;
    FieldList fields;
    QByteArray raw;

    int blockSize() const { return blockSizeKb * 1024; }
    int recordsPerBlock() const { return recordSize > 0 ? (blockSize() - 6) / recordSize : 0; }
    bool isData() const { return fileType == 0 || fileType == 2; }
};

// Field-level offsets in the fixed part of every header.
namespace headerOffset {
constexpr int RecordSize = 0x00;
constexpr int HeaderSize = 0x02;
constexpr int FileType = 0x04;
constexpr int BlockSize = 0x05;
constexpr int RecordCount = 0x06;
constexpr int UsedBlocks = 0x0A;
constexpr int FileBlocks = 0x0C;
constexpr int FirstBlock = 0x0E;
constexpr int LastBlock = 0x10;
constexpr int IndexRoot = 0x1E;
constexpr int IndexLevels = 0x20;
constexpr int FieldCount = 0x21;
constexpr int KeyFieldCount = 0x23;
constexpr int Encryption1 = 0x25;
constexpr int SortOrder = 0x29;
constexpr int ChangeCount1 = 0x2D;
constexpr int FileVersion = 0x39;
constexpr int MaxBlocks = 0x3A;
constexpr int AutoIncrement = 0x49;
constexpr int IndexUpdateRequired = 0x4F;
constexpr int Encryption2 = 0x5C;
constexpr int UpdateTime = 0x60;
constexpr int HighFieldId = 0x64;
constexpr int CodePage = 0x6A;
constexpr int ChangeCount4 = 0x70;
constexpr int FixedEnd = 0x58;
constexpr int DataHeaderEnd = 0x78;
} // namespace headerOffset

} // namespace paradox
