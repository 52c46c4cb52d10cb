#pragma once

#include <QString>
#include <QVariant>
#include <functional>

// One reason a register row may not be deleted: rows of another table that
// refer to it, and the warning that says so. The search runs on a query of
// its own over the whole table, so a filter another window left on the
// shared cursor of that table can never hide a reference.

namespace ui {

struct ReferenceCheck
{
    std::function<bool()> refers;
    QString message;

    // Rows of `table` in the year folder `folder` whose `field` equals
    // `value`, found through the store's read of the whole table with the
    // value bound, whatever it holds.
    static ReferenceCheck rowsIn(const QString &folder, const QString &table, const QString &field,
                                 const QVariant &value, const QString &message);
    static bool anyRow(const QString &folder, const QString &table, const QString &field, const QVariant &value);
};

} // namespace ui
