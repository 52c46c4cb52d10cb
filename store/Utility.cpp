#include "Utility.h"

#include "Cursor.h"
#include "StoreError.h"

namespace store::Utility {

int nextId(const Cursor &cursor, const QString &fieldName, const QString &filter)
{
    Cursor second;
    second.setFolder(cursor.folder());
    second.setTableName(cursor.tableName());
    if (!filter.isEmpty()) {
        second.setFilter(filter);
        second.setFiltered(true);
    }
    second.open();
    if (!second.isEmpty())
        second.last();
    auto readNext = [&]() {
        const int last = second.fieldByName(fieldName)->asInteger();
        const bool blank = second.fieldByName(fieldName)->isNull();
        return (!blank && last > -1) ? last + 1 : 1;
    };
    int result = 1;
    try {
        result = readNext();
    } catch (const StoreError &) {
        result = readNext();
    }
    second.close();
    return result;
}

void emptyTable(const Cursor &cursor)
{
    Cursor second;
    second.setFolder(cursor.folder());
    second.setTableName(cursor.tableName());
    second.open();
    // All rows go in one statement and one transaction: a failure leaves the
    // table as it was instead of half emptied.
    if (!second.isEmpty())
        second.deleteAllRows();
    second.close();
}

} // namespace store::Utility
