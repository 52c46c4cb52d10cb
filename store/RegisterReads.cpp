/*
 * Builds each named read as a new Query on the archive folder, with one fixed SQL text whose table
 * and column names come from the column-name constants. The helpers set folder and text, and each
 * public read then binds its placeholder and hands the query back unopened. anyRowWhere is the
 * exception: it opens its own query and answers from it.
 */
#include "RegisterReads.h"

#include "ColumnNames.h"
#include "Query.h"

namespace store::reads {

namespace col = columns;

namespace {

// Shared start of every read: a new query with `folder` and `sql`, which this helper does not
// open.
std::unique_ptr<Query> query(const QString &folder, const QString &sql)
{
    auto q = std::make_unique<Query>();
    q->setFolder(folder);
    q->setSql(sql);
    return q;
}

// Lets a char constant from the column names feed QString::arg directly.
QLatin1String n(const char *name)
{
    return QLatin1String(name);
}

} // namespace

std::unique_ptr<Query> movementsOfClient(const QString &folder, const QVariant &clientId)
{
    // The multi-argument arg fills %1, %2 and %3 in one pass, so a name holding a percent sign is
    // not substituted again. The client id never enters the text; it is bound as :id.
    auto q = query(folder, QStringLiteral("select * from %1 where %2=:id order by %3")
                               .arg(n(col::mov::table), n(col::mov::clientId), n(col::mov::date)));
    q->bindValue(QStringLiteral("id"), clientId);
    return q;
}

std::unique_ptr<Query> contractsOfClient(const QString &folder, const QVariant &clientId)
{
    auto q = query(folder, QStringLiteral("select * from %1 where %2=:id order by %3")
                               .arg(n(col::ele_contratti::table), n(col::ele_contratti::clientId),
                                    n(col::ele_contratti::validTo)));
    q->bindValue(QStringLiteral("id"), clientId);
    return q;
}

std::unique_ptr<Query> linesOfContract(const QString &folder, const QVariant &contractId)
{
    auto q = query(folder, QStringLiteral("select * from %1 where %2=:id")
                               .arg(n(col::linee_contratti::table), n(col::linee_contratti::contractId)));
    q->bindValue(QStringLiteral("id"), contractId);
    return q;
}

namespace {
// Shared by the three by-id reads, whose texts differ only in table and identifier field. An id
// with no row gives an empty result.
std::unique_ptr<Query> rowById(const QString &folder, const char *table, const char *idField, const QVariant &id)
{
    auto q = query(folder, QStringLiteral("select * from %1 where %2=:id").arg(n(table), n(idField)));
    q->bindValue(QStringLiteral("id"), id);
    return q;
}
} // namespace

std::unique_ptr<Query> contractById(const QString &folder, const QVariant &contractId)
{
    return rowById(folder, col::ele_contratti::table, col::ele_contratti::id, contractId);
}

std::unique_ptr<Query> clientById(const QString &folder, const QVariant &clientId)
{
    return rowById(folder, col::esercizio::table, col::esercizio::id, clientId);
}

std::unique_ptr<Query> contractTypeById(const QString &folder, const QVariant &typeId)
{
    return rowById(folder, col::tipi_contratti::table, col::tipi_contratti::id, typeId);
}

std::unique_ptr<Query> settings(const QString &folder)
{
    return query(folder, QStringLiteral("select * from %1").arg(n(col::impostazioni::table)));
}

std::unique_ptr<Query> paymentTermsByDescription(const QString &folder)
{
    return query(folder, QStringLiteral("select * from %1 order by %2")
                             .arg(n(col::tipi_pagamento::table), n(col::tipi_pagamento::description)));
}

bool anyRowWhere(const QString &folder, const QString &table, const QString &field, const QVariant &value)
{
    // A query of its own, so the result covers the whole table under this condition alone, not
    // whatever filter another cursor on the table holds.
    auto q = query(folder, QStringLiteral("select * from %1 where %2=:value").arg(table, field));
    q->bindValue(QStringLiteral("value"), value);
    q->open();
    return !q->isEmpty();
}

} // namespace store::reads
