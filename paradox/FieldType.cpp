#include "FieldType.h"

namespace paradox {

bool isKnownFieldType(int code)
{
    switch (code) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x09:
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10:
    case 0x14: case 0x15: case 0x16: case 0x17: case 0x18:
        return true;
    default:
        return false;
    }
}

bool isBlobType(FieldType type)
{
    switch (type) {
    case FieldType::Memo: case FieldType::Blob: case FieldType::FormattedMemo:
    case FieldType::Ole: case FieldType::Graphic:
        return true;
    default:
        return false;
    }
}

int fixedRecordSize(FieldType type)
{
    switch (type) {
    case FieldType::Short: return 2;
    case FieldType::Date: case FieldType::Long: case FieldType::Time:
    case FieldType::AutoIncrement: return 4;
    case FieldType::Currency: case FieldType::Number: case FieldType::Timestamp: return 8;
    case FieldType::Logical: return 1;
    case FieldType::Bcd: return 17;
    default: return 0;
    }
}

int recordSizeOf(FieldType type, int descriptorSize)
{
    // A BCD descriptor stores the number of decimals, not the slot size.
    const int fixed = fixedRecordSize(type);
    return fixed ? fixed : descriptorSize;
}

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Alpha: return QStringLiteral("Alpha");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::Short: return QStringLiteral("Short");
    case FieldType::Long: return QStringLiteral("Long");
    case FieldType::Currency: return QStringLiteral("Currency");
    case FieldType::Number: return QStringLiteral("Number");
    case FieldType::Logical: return QStringLiteral("Logical");
    case FieldType::Memo: return QStringLiteral("Memo");
    case FieldType::Blob: return QStringLiteral("BLOB");
    case FieldType::FormattedMemo: return QStringLiteral("Formatted memo");
    case FieldType::Ole: return QStringLiteral("OLE");
    case FieldType::Graphic: return QStringLiteral("Graphic");
    case FieldType::Time: return QStringLiteral("Time");
    case FieldType::Timestamp: return QStringLiteral("Timestamp");
    case FieldType::AutoIncrement: return QStringLiteral("Autoinc");
    case FieldType::Bcd: return QStringLiteral("BCD");
    case FieldType::Bytes: return QStringLiteral("Bytes");
    }
    return QStringLiteral("tipo %1").arg(int(type));
}

} // namespace paradox
