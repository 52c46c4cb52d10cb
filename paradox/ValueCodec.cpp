#include "ValueCodec.h"

#include "Bytes.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace paradox {

using namespace bytes;

namespace {

constexpr quint64 kSign64 = quint64(1) << 63;
constexpr qint64 kMsPerDay = 86400000;

// Paradox flips the sign bit of integers so that their bytes sort like
// their values, and uses 0 (the flipped minimum) for blank.
qint32 decodeLong(const char *p) { return qint32(be32(p) ^ 0x80000000u); }
qint16 decodeShort(const char *p) { return qint16(be16(p) ^ 0x8000u); }

// Doubles: positive values get the sign bit set, negative ones are
// complemented, so that the bytes sort numerically too.
double decodeDouble(const char *p)
{
    quint64 bits = be64(p);
    bits = (bits & kSign64) ? (bits & ~kSign64) : ~bits;
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

void encodeDouble(double value, char *out)
{
    quint64 bits;
    memcpy(&bits, &value, sizeof bits);
    bits = (bits & kSign64) ? ~bits : (bits | kSign64);
    putBe64(out, bits);
}

bool allZero(const char *p, int size)
{
    for (int i = 0; i < size; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

int nibble(const char *p, int index)
{
    const quint8 byte = quint8(p[index / 2]);
    return (index % 2) ? (byte & 0x0F) : (byte >> 4);
}

// BCD: byte 0 holds the sign (bit 7 set when positive) and the number of
// decimals (low 6 bits); then 32 digits, one per nibble, the last ones
// being the decimals. Negative values complement every digit.
DecodeStatus decodeBcd(const Field &field, const char *p, QVariant *value)
{
    const quint8 head = quint8(p[0]);
    if (allZero(p, 17))
        return DecodeStatus::Null;
    const bool positive = head & 0x80;
    const int scale = head & 0x3F;
    if (scale > 32)
        return DecodeStatus::Invalid;
    // A digit beyond the field's decimals cannot be shown in the field:
    // the record is damaged (found by fuzzing: the check and the reader
    // disagreed on such bytes).
    const int wanted = qBound(0, field.size, 32);
    for (int i = 0; i < 32; ++i) {
        const int digit = positive ? nibble(p + 1, i) : 15 - nibble(p + 1, i);
        if (digit > 9 || (digit != 0 && i >= 32 - scale + wanted))
            return DecodeStatus::Invalid;
    }
    if (!value)
        return DecodeStatus::Value;
    QString integer;
    QString fraction;
    for (int i = 0; i < 32; ++i) {
        const int digit = positive ? nibble(p + 1, i) : 15 - nibble(p + 1, i);
        if (i < 32 - scale)
            integer.append(QChar('0' + digit));
        else
            fraction.append(QChar('0' + digit));
    }
    // Present the value with the field's own decimals, whatever the writer
    // chose for this record (some writers put 17 there).
    while (fraction.size() > wanted && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    while (fraction.size() < wanted)
        fraction.append(QLatin1Char('0'));
    qsizetype firstDigit = 0;
    while (firstDigit < integer.size() - 1 && integer.at(firstDigit) == QLatin1Char('0'))
        ++firstDigit;
    integer = integer.mid(firstDigit);
    if (integer.isEmpty())
        integer = QStringLiteral("0");
    QString text = fraction.isEmpty() ? integer : integer + QLatin1Char('.') + fraction;
    const bool zero = text.count(QLatin1Char('0')) + (fraction.isEmpty() ? 0 : 1) == text.size();
    if (!positive && !zero)
        text.prepend(QLatin1Char('-'));
    *value = text;
    return DecodeStatus::Value;
}

bool encodeBcd(const Field &field, const QVariant &value, char *out, QString *error)
{
    QString text = value.toString().trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString integer = dot < 0 ? text : text.left(dot);
    QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    const int scale = qBound(0, field.size, 32);
    while (fraction.size() > scale && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    while (integer.size() > 1 && integer.startsWith(QLatin1Char('0')))
        integer.remove(0, 1);
    const auto digitsOnly = [](const QString &s) {
        for (const QChar c : s) {
            if (!c.isDigit() || c.unicode() > '9')
                return false;
        }
        return true;
    };
    if ((integer.isEmpty() && fraction.isEmpty()) || !digitsOnly(integer) || !digitsOnly(fraction)
        || fraction.size() > scale || integer.size() > 32 - scale) {
        *error = QStringLiteral("\"%1\" non è un numero decimale che stia nel campo BCD \"%2\"").arg(value.toString(), field.name);
        return false;
    }
    while (fraction.size() < scale)
        fraction.append(QLatin1Char('0'));
    const QString digits = QString(32 - scale - integer.size(), QLatin1Char('0')) + integer + fraction;
    if (digits.count(QLatin1Char('0')) == digits.size())
        negative = false;
    out[0] = char((negative ? 0x00 : 0x80) | 0x40 | scale);
    for (int i = 0; i < 16; ++i) {
        int high = digits.at(2 * i).unicode() - '0';
        int low = digits.at(2 * i + 1).unicode() - '0';
        if (negative) {
            high = 15 - high;
            low = 15 - low;
        }
        out[1 + i] = char((high << 4) | low);
    }
    return true;
}

bool fail(QString *error, const Field &field, const QVariant &value, const char *why)
{
    *error = QStringLiteral("campo \"%1\": %2 (%3)").arg(field.name, QString::fromUtf8(why), value.toString());
    return false;
}

bool toInt(const QVariant &value, qint64 *out)
{
    bool ok = false;
    *out = value.toLongLong(&ok);
    if (!ok) {
        const double d = value.toDouble(&ok);
        if (!ok || std::trunc(d) != d)
            return false;
        *out = qint64(d);
    }
    return true;
}

} // namespace

DecodeStatus ValueCodec::check(const Field &field, const char *data)
{
    return decode(field, data, CodePage(), nullptr);
}

DecodeStatus ValueCodec::decode(const Field &field, const char *p, const CodePage &codePage,
                                QVariant *value)
{
    const int size = field.recordSize();
    if (field.type == FieldType::Bcd)
        return decodeBcd(field, p, value);
    if (allZero(p, size))
        return DecodeStatus::Null;
    switch (field.type) {
    case FieldType::Alpha:
        if (value)
            *value = codePage.decode(p, size);
        return DecodeStatus::Value;
    case FieldType::Bytes:
        if (value)
            *value = QByteArray(p, size);
        return DecodeStatus::Value;
    case FieldType::Short:
        if (value)
            *value = int(decodeShort(p));
        return DecodeStatus::Value;
    case FieldType::Long:
    case FieldType::AutoIncrement:
        if (value)
            *value = int(decodeLong(p));
        return DecodeStatus::Value;
    case FieldType::Number:
    case FieldType::Currency: {
        const double d = decodeDouble(p);
        if (!std::isfinite(d))
            return DecodeStatus::Invalid;
        if (value)
            *value = d;
        return DecodeStatus::Value;
    }
    case FieldType::Logical: {
        const quint8 b = quint8(p[0]);
        if (b != 0x80 && b != 0x81)
            return DecodeStatus::Invalid;
        if (value)
            *value = b == 0x81;
        return DecodeStatus::Value;
    }
    case FieldType::Date: {
        const qint32 days = decodeLong(p);
        const QDate date = QDate::fromJulianDay(days + kJulianDayOfDayZero);
        if (days <= 0 || date.year() > 9999)
            return DecodeStatus::Invalid;
        if (value)
            *value = date;
        return DecodeStatus::Value;
    }
    case FieldType::Time: {
        const qint32 ms = decodeLong(p);
        if (ms < 0 || ms >= kMsPerDay)
            return DecodeStatus::Invalid;
        if (value)
            *value = QTime::fromMSecsSinceStartOfDay(ms);
        return DecodeStatus::Value;
    }
    case FieldType::Timestamp: {
        const double ms = decodeDouble(p);
        // Year 1 to 9999 in milliseconds since day zero.
        if (!std::isfinite(ms) || ms < kMsPerDay || ms >= 3652060.0 * kMsPerDay)
            return DecodeStatus::Invalid;
        if (value) {
            const qint64 whole = qint64(std::floor(ms));
            const QDate date = QDate::fromJulianDay(whole / kMsPerDay + kJulianDayOfDayZero);
            const QTime time = QTime::fromMSecsSinceStartOfDay(int(whole % kMsPerDay));
            *value = QDateTime(date, time, Qt::UTC);
        }
        return DecodeStatus::Value;
    }
    default:
        return DecodeStatus::Invalid; // blobs are decoded by the table reader
    }
}

bool ValueCodec::encode(const Field &field, const QVariant &value, const CodePage &codePage,
                        char *out, QString *error)
{
    const int size = field.recordSize();
    memset(out, 0, size_t(size));
    if (value.isNull() || !value.isValid())
        return true;
    switch (field.type) {
    case FieldType::Alpha: {
        const QString text = value.toString();
        if (text.size() > size)
            return fail(error, field, value, "testo più lungo del campo");
        const QByteArray bytes = codePage.encode(text);
        memcpy(out, bytes.constData(), size_t(bytes.size()));
        return true;
    }
    case FieldType::Bytes: {
        const QByteArray bytes = value.toByteArray();
        if (bytes.size() > size)
            return fail(error, field, value, "più byte di quanti il campo ne contenga");
        memcpy(out, bytes.constData(), size_t(bytes.size()));
        return true;
    }
    case FieldType::Short: {
        qint64 v;
        if (!toInt(value, &v) || v <= -32768 || v > 32767)
            return fail(error, field, value, "non è uno Short (da -32767 a 32767)");
        putBe16(out, quint16(quint16(qint16(v)) ^ 0x8000u));
        return true;
    }
    case FieldType::Long:
    case FieldType::AutoIncrement: {
        qint64 v;
        if (!toInt(value, &v) || v <= std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            return fail(error, field, value, "non è un Long (da -2147483647 a 2147483647)");
        putBe32(out, quint32(qint32(v)) ^ 0x80000000u);
        return true;
    }
    case FieldType::Number:
    case FieldType::Currency: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return fail(error, field, value, "non è un numero finito");
        encodeDouble(d, out);
        return true;
    }
    case FieldType::Logical:
        out[0] = char(value.toBool() ? 0x81 : 0x80);
        return true;
    case FieldType::Date: {
        const QDate date = value.toDate();
        if (!date.isValid() || date.year() < 1 || date.year() > 9999)
            return fail(error, field, value, "non è una data dall'anno 1 al 9999");
        const qint64 days = date.toJulianDay() - kJulianDayOfDayZero;
        putBe32(out, quint32(qint32(days)) ^ 0x80000000u);
        return true;
    }
    case FieldType::Time: {
        const QTime time = value.toTime();
        if (!time.isValid())
            return fail(error, field, value, "non è un'ora del giorno");
        putBe32(out, quint32(time.msecsSinceStartOfDay()) ^ 0x80000000u);
        return true;
    }
    case FieldType::Timestamp: {
        const QDateTime when = value.toDateTime();
        if (!when.isValid() || when.date().year() < 1 || when.date().year() > 9999)
            return fail(error, field, value, "non è un istante dall'anno 1 al 9999");
        // Wall-clock fields: the zone is not part of what Paradox stores.
        const qint64 days = when.date().toJulianDay() - kJulianDayOfDayZero;
        encodeDouble(double(days * kMsPerDay + when.time().msecsSinceStartOfDay()), out);
        return true;
    }
    case FieldType::Bcd:
        return encodeBcd(field, value, out, error);
    default:
        return fail(error, field, value, "i campi blob si scrivono solo con la tabella");
    }
}

} // namespace paradox
