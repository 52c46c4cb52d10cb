#pragma once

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

} // namespace documents
