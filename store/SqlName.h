#pragma once

#include <QString>

// A table, column or index name as SQL text: between double quotes, with a
// double quote inside it doubled, so that no name (an old archive's column
// names are whatever their authors typed) can end the quoting early. The
// one way the store writes a name into a statement.

namespace store {

QString sqlName(const QString &name);

} // namespace store
