#include "BlobPointer.h"

#include "Bytes.h"

namespace paradox {

BlobPointer BlobPointer::read(const char *p)
{
    BlobPointer pointer;
    pointer.offset = bytes::le32(p);
    pointer.length = bytes::le32(p + 4);
    pointer.modification = bytes::le16(p + 8);
    return pointer;
}

void BlobPointer::write(char *p) const
{
    bytes::putLe32(p, offset);
    bytes::putLe32(p + 4, length);
    bytes::putLe16(p + 8, modification);
}

} // namespace paradox
