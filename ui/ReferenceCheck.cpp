#include "ReferenceCheck.h"

#include "store/Query.h"

namespace ui {

ReferenceCheck ReferenceCheck::rowsIn(const QString &folder, const QString &table, const QString &field,
                                      const QVariant &value, const QString &message)
{
    return {[=] { return anyRow(folder, table, field, value); }, message};
}

bool ReferenceCheck::anyRow(const QString &folder, const QString &table, const QString &field, const QVariant &value)
{
    store::Query query;
    query.setFolder(folder);
    query.setSql(QStringLiteral("select * from %1 where %2=:value").arg(table, field));
    query.bindValue(QStringLiteral("value"), value);
    query.open();
    const bool found = !query.isEmpty();
    query.close();
    return found;
}

} // namespace ui
