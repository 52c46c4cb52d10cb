#pragma once

#include "Field.h"

#include <QString>

// What a table is made of: its columns, key, code page, format level and
// block size. Tables are created from it and read back into it.
namespace paradox {

struct TableLayout {
    QString name;          // file name without folder, e.g. "misurazioni.db"
    FieldList fields;
    int keyFieldCount = 0; // the first N fields form the primary key
    int codePage = 1252;
    int formatLevel = 70;  // 30, 35, 40, 50 or 70, as Paradox versions name them
    int blockSizeKb = 4;   // 1, 2, 3, 4 (and 8, 16, 32 from level 50 on)

    int recordSize() const;
    int indexOf(const QString &fieldName) const; // case-insensitive, -1 if absent
    // Empty when the layout can be written; otherwise why not.
    QString problem() const;
    // Same columns, key and code page; the rest is storage detail.
    bool sameStructure(const TableLayout &other) const;
};

} // namespace paradox
