#pragma once

#include "CodePage.h"
#include "Field.h"

#include <QVariant>

// Converts one non-blob field between its bytes in a record and a QVariant,
// with Paradox's big-endian, sign-flipped encodings and all-zero nulls.
//
// Value types: Alpha QString; Date QDate; Short, Long, Autoinc int;
// Number, Currency double; Logical bool; Time QTime; Timestamp QDateTime
// (UTC, no zone meaning); BCD QString ("-12.34", with the field's decimals);
// Bytes QByteArray. A null QVariant is a blank field.
namespace paradox {

enum class DecodeStatus { Value, Null, Invalid };

class ValueCodec
{
public:
    static DecodeStatus decode(const Field &field, const char *data, const CodePage &codePage,
                               QVariant *value);
    // Cheaper than decode when only validity matters (verification).
    static DecodeStatus check(const Field &field, const char *data);
    // Writes field.recordSize() bytes at out; false and a reason if the
    // value cannot be stored in this field.
    static bool encode(const Field &field, const QVariant &value, const CodePage &codePage,
                       char *out, QString *error);

    // Days are counted so that 1 January of year 1 is day 1.
    static constexpr qint64 kJulianDayOfDayZero = 1721425;
};

} // namespace paradox
