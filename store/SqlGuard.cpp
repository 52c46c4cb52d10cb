/*
 * Turns SQLite exceptions into StoreError messages in Italian that name the table. The guarded
 * template calls these, and bindAll binds a row's values in order.
 */
#include "SqlGuard.h"

#include "EngineText.h"
#include "Values.h"

#include <sqlite3.h>

namespace store {

StoreError sqlError(const SQLite::Exception &e, const TableDef *table)
{
    const int code = e.getErrorCode();
    // With no table, the message names none.
    const QString name = table ? table->name : QString();
    // Every SQLITE_CONSTRAINT failure gets the duplicate-key message.
    if (code == SQLITE_CONSTRAINT)
        return duplicateKeyError(table);
    // SQLite's own words are said in Italian; the original goes to the log.
    const QString reason = italianEngineText(QString::fromUtf8(e.what()));
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        return StoreError(QStringLiteral("L'archivio è danneggiato (tabella %1): %2").arg(name, reason));
    if (code == SQLITE_FULL)
        return StoreError(QStringLiteral("Disco pieno: impossibile scrivere nella tabella %1").arg(name));
    return StoreError(QStringLiteral("Errore sulla tabella %1: %2").arg(name, reason));
}

StoreError duplicateKeyError(const TableDef *table)
{
    return StoreError(QStringLiteral("Violazione di chiave: nella tabella %1 esiste già una riga con %2 uguale.")
                          .arg(table ? table->name : QString(), table ? table->identifier : QString()));
}

void bindAll(SQLite::Statement &statement, const QList<QVariant> &values, int first)
{
    // With first = 3 and three values, the placeholders bound are 3, 4 and 5.
    for (const QVariant &v : values)
        bindStored(statement, first++, v);
}

} // namespace store
