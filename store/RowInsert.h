#pragma once

#include <QString>
#include <QStringList>

// The text that inserts one row into a table of the archive, its values
// left as placeholders (?1 ... in column order) for the caller to bind: for
// the template builder, which fills tables before any cursor exists.

namespace store {

QString rowInsert(const QString &table, const QStringList &columns);

} // namespace store
