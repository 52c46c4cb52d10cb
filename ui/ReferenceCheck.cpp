/*
 * Builds the delete checks, whose test asks the store whether any row of the table has the field
 * equal to the value.
 */
#include "ReferenceCheck.h"

#include "store/RegisterReads.h"

namespace ui {

ReferenceCheck ReferenceCheck::rowsIn(const QString &folder, const QString &table, const QString &field,
                                      const QVariant &value, const QString &message)
{
    // Captured by copy, so the search runs each time the check is tested, not when it is built.
    return {[=] { return anyRow(folder, table, field, value); }, message};
}

bool ReferenceCheck::anyRow(const QString &folder, const QString &table, const QString &field, const QVariant &value)
{
    return store::reads::anyRowWhere(folder, table, field, value);
}

} // namespace ui
