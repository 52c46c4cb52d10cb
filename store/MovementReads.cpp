#include "MovementReads.h"

#include "Query.h"

namespace store::MovementReads {

void clientArticles(Query &query, const QVariant &client)
{
    query.setSql(QStringLiteral("select * from articoli where (id_esercizio=:id)"));
    query.bindValue(QStringLiteral("id"), client);
}

void stockMeters(Query &query)
{
    query.setSql(QStringLiteral("select * from articoli where (giacenza_sn='true') and (matricola<>'')"));
    query.setLive(true);
}

} // namespace store::MovementReads
