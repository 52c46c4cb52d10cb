#pragma once

#include <QString>

namespace store {
class Cursor;
}

// What the document types share between their two windows: marking one type
// as the one new documents take.

namespace documents {

// Clears `Default` on every type, one post each, then sets it on the type the
// cursor stood on and posts, so that exactly that type is marked. The chosen
// type is found again by its position, which the walk does not change. An
// empty list is left alone.
void setDefaultDocumentType(store::Cursor &types);

// Types of one electronic kind (TD01 ...) that number on their own with the
// same series (or none): each year can then hold the same number twice, and
// the exchange system rejects the second. The warning names them; empty
// when every kind's types carry series of their own.
QString sharedNumberingWarning(const QString &yearFolder);

} // namespace documents
