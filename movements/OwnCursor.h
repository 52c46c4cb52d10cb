#pragma once

#include "store/Cursor.h"
#include "store/StoreError.h"

#include <QString>
#include <memory>

// What the movement operations share: a cursor of their own on one table of
// a year, and the refusal they raise when the user is to be told why nothing
// was written.

namespace movements {

// A refusal the user reads as information: the operation wrote nothing.
class Refusal : public store::StoreError
{
public:
    using store::StoreError::StoreError;
};

// A cursor of the operation's own on `table` of the year in `folder`, in
// the order of `indexFields` (";" separated, empty for the key's order),
// showing the rows `filter` selects: no filter or row of a window's cursor
// is touched.
inline std::unique_ptr<store::Cursor> openOwnCursor(const QString &folder, const QString &table,
                                                    const QString &filter = {}, const QString &indexFields = {})
{
    auto cursor = std::make_unique<store::Cursor>();
    cursor->setFolder(folder);
    cursor->setTableName(table);
    if (!indexFields.isEmpty())
        cursor->setIndexFieldNames(indexFields);
    if (!filter.isEmpty())
        cursor->applyFilter(filter);
    cursor->open();
    return cursor;
}

// "[field]=value", the value through the filter's quoting.
inline QString equals(const char *field, const QVariant &value)
{
    return QStringLiteral("[%1]=%2").arg(QLatin1String(field), store::Filter::quote(value.toString()));
}

} // namespace movements
