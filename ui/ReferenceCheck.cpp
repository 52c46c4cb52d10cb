#include "ReferenceCheck.h"

#include "store/Query.h"
#include "store/StoreError.h"

namespace ui {

ReferenceCheck ReferenceCheck::rowsIn(const QString &folder, const QString &table, const QString &field,
                                      const QVariant &value, const QString &message)
{
    return {[=] { return anyRow(folder, table, field, value); }, message};
}

bool ReferenceCheck::anyRow(const QString &folder, const QString &table, const QString &field, const QVariant &value)
{
    const QString key = value.toString();
    // The value is spliced into the filter text between quotes; identifiers
    // never hold one, and anything else must not change the condition.
    if (key.contains(QLatin1Char('\'')))
        throw store::StoreError(QStringLiteral("Valore non valido per la ricerca su %1: %2").arg(table, key));
    store::Query query;
    query.setFolder(folder);
    query.setSql(QStringLiteral("select * from %1 where %2='%3'").arg(table, field, key));
    query.open();
    const bool found = !query.isEmpty();
    query.close();
    return found;
}

} // namespace ui
