#pragma once

#include "FieldType.h"

#include <QList>
#include <QString>

// One column of a table as its header describes it; the unit in which
// layouts are written down and compared.
namespace paradox {

struct Field {
    QString name;
    FieldType type = FieldType::Alpha;
    // The size the descriptor stores: characters for Alpha, bytes for Bytes,
    // slot size (leader + 10) for blobs, decimals for BCD, ignored otherwise.
    int size = 0;
    // Kept for the program's own checks; Paradox keeps this mark in the .VAL
    // file, which this library does not write.
    bool required = false;

    int recordSize() const { return recordSizeOf(type, size); }
    bool operator==(const Field &other) const
    {
        return name == other.name && type == other.type && recordSize() == other.recordSize()
            && (type != FieldType::Bcd || size == other.size);
    }
};

using FieldList = QList<Field>;

} // namespace paradox
