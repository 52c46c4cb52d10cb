#include "TableLayout.h"

#include "CodePage.h"

namespace paradox {

int TableLayout::recordSize() const
{
    int size = 0;
    for (const Field &field : fields)
        size += field.recordSize();
    return size;
}

int TableLayout::indexOf(const QString &fieldName) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

static QString fieldProblem(const Field &field)
{
    if (field.name.isEmpty() || field.name.size() > 25)
        return QStringLiteral("field name \"%1\" must have 1 to 25 characters").arg(field.name);
    switch (field.type) {
    case FieldType::Alpha:
        if (field.size < 1 || field.size > 255)
            return QStringLiteral("Alpha field \"%1\" needs a size from 1 to 255").arg(field.name);
        break;
    case FieldType::Bytes:
        if (field.size < 1 || field.size > 255)
            return QStringLiteral("Bytes field \"%1\" needs a size from 1 to 255").arg(field.name);
        break;
    case FieldType::Bcd:
        if (field.size < 0 || field.size > 32)
            return QStringLiteral("BCD field \"%1\" needs 0 to 32 decimals").arg(field.name);
        break;
    default:
        // The record keeps a leader of the blob before its 10-byte pointer.
        if (isBlobType(field.type) && (field.size < 10 || field.size > 250))
            return QStringLiteral("blob field \"%1\" needs a size from 10 to 250").arg(field.name);
        break;
    }
    return {};
}

QString TableLayout::problem() const
{
    if (fields.isEmpty() || fields.size() > 255)
        return QStringLiteral("a table needs 1 to 255 fields");
    for (const Field &field : fields) {
        const QString why = fieldProblem(field);
        if (!why.isEmpty())
            return why;
    }
    if (keyFieldCount < 0 || keyFieldCount > fields.size())
        return QStringLiteral("key field count out of range");
    for (int i = 0; i < keyFieldCount; ++i) {
        if (isBlobType(fields.at(i).type))
            return QStringLiteral("blob field \"%1\" cannot be part of the key").arg(fields.at(i).name);
    }
    if (!CodePage::isSupported(codePage))
        return QStringLiteral("code page %1 is not supported").arg(codePage);
    if (formatLevel != 30 && formatLevel != 35 && formatLevel != 40 && formatLevel != 50
        && formatLevel != 70)
        return QStringLiteral("format level %1 is not one Paradox writes").arg(formatLevel);
    const bool bigBlocks = blockSizeKb == 8 || blockSizeKb == 16 || blockSizeKb == 32;
    if (!(blockSizeKb >= 1 && blockSizeKb <= 4) && !(bigBlocks && formatLevel >= 50))
        return QStringLiteral("block size %1 KB is not valid at level %2").arg(blockSizeKb).arg(formatLevel);
    if (recordSize() + 6 > blockSizeKb * 1024)
        return QStringLiteral("records of %1 bytes do not fit a %2 KB block").arg(recordSize()).arg(blockSizeKb);
    return {};
}

bool TableLayout::sameStructure(const TableLayout &other) const
{
    if (fields.size() != other.fields.size() || keyFieldCount != other.keyFieldCount
        || codePage != other.codePage)
        return false;
    for (int i = 0; i < fields.size(); ++i) {
        if (!(fields.at(i) == other.fields.at(i)))
            return false;
    }
    return true;
}

} // namespace paradox
