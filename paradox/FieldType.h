#pragma once

#include <QString>

// The column types a Paradox table can hold, with the type codes the
// format stores in the header's field descriptors.
namespace paradox {

enum class FieldType : quint8 {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FormattedMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoIncrement = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// True for the codes above; anything else in a header is damage.
bool isKnownFieldType(int code);
// Blob-like fields keep a 10-byte pointer into the .MB file at the end of
// their record slot; everything before it is a leader copy of the data.
bool isBlobType(FieldType type);
// Size in the record of a field whose size is not chosen by the user
// (0 for Alpha, Bytes and the blob types, whose size is the descriptor's).
int fixedRecordSize(FieldType type);
// Size a field occupies in a record, given the size its descriptor stores.
int recordSizeOf(FieldType type, int descriptorSize);
QString fieldTypeName(FieldType type);

} // namespace paradox
