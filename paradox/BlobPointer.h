#pragma once

#include <QtGlobal>

// The 10 bytes at the end of a blob field's record slot that say where the
// rest of the value lives in the .MB file.
namespace paradox {

struct BlobPointer {
    // Block offset in the .MB file (a multiple of 4096) plus, in the low
    // byte, the entry of a sub-allocated block or 0xFF for a whole block.
    quint32 offset = 0;
    quint32 length = 0;
    quint16 modification = 0;

    static BlobPointer read(const char *slotEnd);  // slotEnd points at the 10 bytes
    void write(char *slotEnd) const;
    bool isNull() const { return length == 0; }
};

} // namespace paradox
