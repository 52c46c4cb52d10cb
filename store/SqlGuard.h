#pragma once

#include "EngineStatement.h"
#include "Schema.h"
#include "StoreError.h"

#include <QList>
#include <QVariant>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

// The one place where SQLite's errors become the store's own, with a message
// the user can read and the table named.

namespace store {

StoreError sqlError(const SQLite::Exception &error, const TableDef *table);
// A second row with the same identifier, said as the table's.
StoreError duplicateKeyError(const TableDef *table);

// Runs work that talks to SQLite; its errors leave as StoreError.
template <typename Work>
decltype(auto) guarded(const TableDef *table, Work &&work)
{
    try {
        return work();
    } catch (const SQLite::Exception &e) {
        throw sqlError(e, table);
    } catch (const DuplicateKey &) {
        throw duplicateKeyError(table);
    }
}

// Binds values in stored form to consecutive placeholders from `first`.
void bindAll(SQLite::Statement &statement, const QList<QVariant> &values, int first = 1);

} // namespace store
