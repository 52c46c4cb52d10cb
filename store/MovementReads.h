#pragma once

#include <QVariant>

// The reads of the movement register that are a query of their own rather
// than a cursor on a whole table: the local SQL lives here, so that another
// engine changes this folder alone.

namespace store {

class Query;

namespace MovementReads {

// The articles of one client's machine park (any client id; none matches
// no article). Sets the query's text and value; the query is closed.
void clientArticles(Query &query, const QVariant &client);

// The meters in stock a sale can take: in stock and with a serial. Live,
// so that the window's cursor follows the meter that leaves stock.
void stockMeters(Query &query);

} // namespace MovementReads
} // namespace store
