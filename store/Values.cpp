/*
 * Converts field values between three forms: the canonical QVariant a field holds in memory, the
 * text, number or bytes SQLite stores, and the Italian text a user types or sees. Input goes
 * through valueFromText or normalizeValue, which parse, range-check and cut text to the field
 * size, and throw StoreError through badValue when a value does not fit. storedForm with
 * bindStored, or bindValue alone, writes a value, and readColumn reads it back, trying the
 * fixed-position date and time readers before the general Qt parser. roundHalfAway rounds on
 * decimal text, and centsOf and formatNumber build on it.
 */
#include "Values.h"

#include "StoreError.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace store {

namespace {

// Dates and times are written in one fixed form; reading that form by hand
// is what keeps a walk over many rows cheap, as the general format parser
// costs microseconds per value. Anything else goes to that parser.
template <typename Char>
int digitsAt(const Char *p, int count)
{
    // Reads count characters as a decimal number, and any non-digit gives -1, which callers test:
    // "0905" with count 4 goes 0, 9, 90, 905.
    int v = 0;
    for (int i = 0; i < count; ++i) {
        // Subtracting '0' works the same on the char bytes of a SQLite column and on QString's
        // UTF-16 units, so one template serves both readers.
        const int d = int(p[i]) - '0';
        if (d < 0 || d > 9)
            return -1;
        v = v * 10 + d;
    }
    return v;
}

template <typename Char>
QDate quickDate(const Char *p, qsizetype size)
{
    // Only the exact shape yyyy-MM-dd is taken; "2024-3-05" or a text with a time after it comes
    // back invalid, and the caller falls back to the parser.
    if (size != 10 || p[4] != '-' || p[7] != '-')
        return {};
    const int y = digitsAt(p, 4), m = digitsAt(p + 5, 2), d = digitsAt(p + 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return {};
    return QDate(y, m, d); // invalid when out of range, as the parser says
}

template <typename Char>
QTime quickTime(const Char *p, qsizetype size)
{
    // The same for times: only HH:mm:ss; "09:05" has size 5, comes back invalid, and
    // timeFromStored then tries the parser with and without seconds.
    if (size != 8 || p[2] != ':' || p[5] != ':')
        return {};
    const int h = digitsAt(p, 2), m = digitsAt(p + 3, 2), s = digitsAt(p + 6, 2);
    if (h < 0 || m < 0 || s < 0)
        return {};
    return QTime(h, m, s);
}

} // namespace

QString dateToStored(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QDate dateFromStored(const QString &text)
{
    // utf16() hands the string's own 16-bit units to the quick reader, so the common form is read
    // without building another string.
    const QDate quick = quickDate(text.utf16(), text.size());
    if (quick.isValid())
        return quick;
    // Reached for any other shape, and also for well-shaped but impossible dates such as
    // "2024-02-30", which the parser rejects as well.
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

QString timeToStored(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QTime timeFromStored(const QString &text)
{
    const QTime quick = quickTime(text.utf16(), text.size());
    if (quick.isValid())
        return quick;
    QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    // A stored time without seconds is still read, with seconds set to zero.
    if (!t.isValid())
        t = QTime::fromString(text, QStringLiteral("HH:mm"));
    return t;
}

QDate parseItalianDate(const QString &text)
{
    // Compiled once per run. Blanks around the date are allowed and the year needs four digits;
    // "31/02/2024" matches the pattern, but QDate makes it invalid, which callers treat as not a
    // date.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

QTime parseTime(const QString &text)
{
    // A time mask leaves blanks or '_' where nothing was typed: " 9:05".
    QString t = text;
    // Turning '_' into blanks lets the pattern's \s* absorb the unfilled places: "_9:05" becomes "
    // 9:05" and parses as 09:05:00.
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    // The separator may be ':' or '.', with blanks around it, and the seconds group is optional.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})\\s*[:.]\\s*(\\d{1,2})(?:\\s*[:.]\\s*(\\d{1,2}))?\\s*$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        return {};
    // Missing seconds count as zero, so "9.5" gives 09:05:00; an hour such as 25 makes QTime
    // invalid, which callers report.
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(), s);
}

namespace {

QString fieldLabel(const FieldDef &field)
{
    return QStringLiteral("'%1'").arg(field.name);
}

// Marked noreturn so callers such as boolFromText can end on this call without a return after it;
// the Italian message quotes the text, the expected kind and the field name.
[[noreturn]] void badValue(const FieldDef &field, const QString &text, const QString &what)
{
    throw StoreError(QStringLiteral("'%1' non è %2 valido per il campo %3")
                         .arg(text, what, fieldLabel(field)));
}

// With a comma present, dots are thousands separators: "1.234,56" becomes "1234,56", then
// "1234.56", giving 1234.56. Without a comma "1.5" keeps its dot as decimal point. Inner blanks go
// first, so "1 234" gives 1234. An infinite or NaN result is refused, and out is written only on
// success.
bool parseItalianDouble(const QString &input, double *out)
{
    QString t = input.trimmed();
    t.remove(QLatin1Char(' '));
    if (t.contains(QLatin1Char(','))) {
        t.remove(QLatin1Char('.'));
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && std::isfinite(v)) {
        *out = v;
        return true;
    }
    return false;
}

QVariant boolFromText(const FieldDef &field, const QString &text)
{
    // Case and surrounding blanks are ignored, Italian and English words are both accepted, and
    // any other text throws.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("1")
        || t == QLatin1String("si") || t == QLatin1String("sì") || t == QLatin1String("yes"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("0")
        || t == QLatin1String("no"))
        return false;
    badValue(field, text, QStringLiteral("un valore logico"));
}

QString cut(const FieldDef &field, QString text)
{
    // Only String fields are cut, and only when they have a positive size: with size 5, "abcdefg"
    // becomes "abcde"; FormattedMemo keeps the whole text.
    if (field.type == FieldType::String && field.size > 0 && text.size() > field.size)
        text.truncate(field.size);
    return text;
}

} // namespace

QVariant valueFromText(const FieldDef &field, const QString &text)
{
    // For every type but the two text ones, blank or all-space text means null rather than an
    // error; text fields keep their spaces, and only the empty text becomes null.
    if (field.type != FieldType::String && field.type != FieldType::FormattedMemo
        && text.trimmed().isEmpty())
        return {};
    switch (field.type) {
    case FieldType::String:
    case FieldType::FormattedMemo:
        return text.isEmpty() ? QVariant() : QVariant(cut(field, text));
    case FieldType::Integer: {
        bool ok = false;
        // Parsed as 64-bit so that "3000000000" is caught by the 32-bit range test and reported
        // instead of wrapping in the int.
        const qlonglong v = text.trimmed().toLongLong(&ok);
        if (!ok || v < INT32_MIN || v > INT32_MAX)
            badValue(field, text, QStringLiteral("un numero intero"));
        return int(v);
    }
    case FieldType::Float: {
        double v = 0;
        if (!parseItalianDouble(text, &v))
            badValue(field, text, QStringLiteral("un numero"));
        return v;
    }
    case FieldType::Boolean:
        return boolFromText(field, text);
    case FieldType::Date: {
        const QDate d = parseItalianDate(text);
        if (!d.isValid())
            badValue(field, text, QStringLiteral("una data"));
        return d;
    }
    case FieldType::Time: {
        const QTime t = parseTime(text);
        if (!t.isValid())
            badValue(field, text, QStringLiteral("un orario"));
        return t;
    }
    case FieldType::Graphic:
        return text.toUtf8();
    }
    return {};
}

QVariant normalizeValue(const FieldDef &field, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const auto typeId = value.metaType().id();
    // An empty date or time is how Qt code says "no date": the field's null.
    if ((typeId == QMetaType::QDate && !value.toDate().isValid())
        || (typeId == QMetaType::QTime && !value.toTime().isValid())
        || (typeId == QMetaType::QDateTime && !value.toDateTime().isValid()))
        return {};
    // A string given to a number, boolean, date or time field takes the typed-text path, so
    // "1.234,5" for a Float field becomes 1234.5 and "" becomes null.
    if (typeId == QMetaType::QString && field.type != FieldType::String
        && field.type != FieldType::FormattedMemo && field.type != FieldType::Graphic)
        return valueFromText(field, value.toString());
    switch (field.type) {
    case FieldType::String:
    case FieldType::FormattedMemo: {
        // A date put into a text field is written dd/MM/yyyy, the shown form; other types use
        // QVariant's own string conversion.
        QString t = typeId == QMetaType::QDate ? value.toDate().toString(QStringLiteral("dd/MM/yyyy"))
                                               : value.toString();
        if (t.isEmpty())
            return {};
        return cut(field, t);
    }
    case FieldType::Integer: {
        if (typeId == QMetaType::Double) {
            const double d = value.toDouble();
            // Range-checked before rounding, then llround takes halves away from zero: 2.5 gives
            // 3, -2.5 gives -3.
            if (!std::isfinite(d) || d < INT32_MIN || d > INT32_MAX)
                badValue(field, QString::number(d), QStringLiteral("un numero intero"));
            return int(std::llround(d));
        }
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        if (!ok || v < INT32_MIN || v > INT32_MAX)
            badValue(field, value.toString(), QStringLiteral("un numero intero"));
        return int(v);
    }
    case FieldType::Float: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            badValue(field, value.toString(), QStringLiteral("un numero"));
        return v;
    }
    case FieldType::Boolean:
        // Strings never arrive here, since they took the text path above; any other type uses
        // QVariant's own truth rule.
        return value.toBool();
    case FieldType::Date:
        if (typeId == QMetaType::QDateTime)
            return value.toDateTime().date();
        // A value of an unrelated type, such as an int, converts to an invalid date and is
        // reported rather than stored.
        if (!value.toDate().isValid())
            badValue(field, value.toString(), QStringLiteral("una data"));
        return value.toDate();
    case FieldType::Time:
        if (typeId == QMetaType::QDateTime)
            return value.toDateTime().time();
        if (!value.toTime().isValid())
            badValue(field, value.toString(), QStringLiteral("un orario"));
        return value.toTime();
    case FieldType::Graphic:
        return value.toByteArray();
    }
    return {};
}

QString valueToText(FieldType type, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case FieldType::Integer:
        return QString::number(value.toInt());
    case FieldType::Float: {
        // Fifteen significant digits in 'g' form, without grouping: 1234.5 gives "1234,5", and
        // very large values come out with an exponent.
        QString t = QString::number(value.toDouble(), 'g', 15);
        t.replace(QLatin1Char('.'), QLatin1Char(','));
        return t;
    }
    case FieldType::Boolean:
        // English words, which boolFromText accepts back once lowercased.
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::Time:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::String:
    case FieldType::FormattedMemo:
        return value.toString();
    case FieldType::Graphic:
        return QString::fromLatin1(value.toByteArray().toBase64());
    }
    return {};
}

double roundHalfAway(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    // First settle the value on 9 decimals, which is what a user could ever
    // have typed or seen, so 1.00499999999999989 (the double nearest 1.005)
    // rounds as 1.005 does; then round that decimal text half away from zero.
    const bool negative = value < 0;
    // Trace 1.005 to 2 decimals: text "1.005000000", intPart "1", frac "005000000", next '5', kept
    // "100", carried to "101", giving "1.01".
    const QString text = QString::number(std::fabs(value), 'f', 9);
    const int dot = text.indexOf(QLatin1Char('.'));
    QString intPart = text.left(dot);
    QString frac = text.mid(dot + 1);
    // The digit at index decimals is the first one dropped and alone decides the rounding; frac
    // holds nine digits, so decimals from 0 to 8 each leave one to read.
    const QChar next = frac.at(decimals);
    QString kept = intPart + frac.left(decimals);
    if (next >= QLatin1Char('5')) {
        // add one unit in the last kept place, carrying leftwards
        int i = kept.size() - 1;
        while (i >= 0) {
            if (kept[i] == QLatin1Char('9')) {
                kept[i] = QLatin1Char('0');
                --i;
            } else {
                kept[i] = QChar(kept[i].unicode() + 1);
                break;
            }
        }
        // Every kept digit was 9: 9.995 to 2 decimals turns "999" into "000", and the prefixed 1
        // gives "1000", read as 10.00.
        if (i < 0)
            kept.prepend(QLatin1Char('1'));
    }
    const int intDigits = kept.size() - decimals;
    const QString result = kept.left(intDigits) + QLatin1Char('.') + kept.mid(intDigits);
    const double r = result.toDouble();
    // The magnitude was rounded, so restoring the sign makes -1.005 give -1.01, away from zero.
    return negative ? -r : r;
}

qint64 centsOf(double amount)
{
    // Rounding first takes away the binary remainder before scaling: 0.29 * 100 is a little under
    // 29, and llround then gives 29.
    return std::llround(roundHalfAway(amount, 2) * 100);
}

qint64 vatCents(qint64 taxableCents, int ratePercent)
{
    // In integers: taxable × rate is exact, and so is its halving test.
    const qint64 product = taxableCents * ratePercent;
    const qint64 magnitude = product < 0 ? -product : product;
    // Adding 50 before dividing rounds halves up on the magnitude: 225 cents at 22% is 4950, and
    // (4950 + 50) / 100 gives 50; -225 cents gives -50.
    const qint64 rounded = (magnitude + 50) / 100;
    return product < 0 ? -rounded : rounded;
}

QString formatNumber(double value, const QString &format)
{
    // Decimals count only the zeros right after the dot: "#,###,##0.00" gives 2, "0.000" gives 3,
    // and "#,##0" has no dot and gives 0.
    const int dot = format.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < format.size() && format[i] == QLatin1Char('0'); ++i)
            ++decimals;
    // Grouping is decided by a ',' before the dot only, or anywhere in a format without a dot.
    const bool grouping = format.left(dot < 0 ? format.size() : dot).contains(QLatin1Char(','));
    const double rounded = roundHalfAway(value, decimals);
    QString digits = QString::number(std::fabs(rounded), 'f', decimals);
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    const QString fracPart = decimals > 0 ? digits.section(QLatin1Char('.'), 1, 1) : QString();
    if (grouping)
        for (int i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char('.'));
    QString out = intPart;
    if (decimals > 0)
        out += QLatin1Char(',') + fracPart;
    // The sign is added only when a nonzero digit shows, so a value that rounds to zero never
    // prints as "-0,00".
    if (rounded < 0 && out.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        out.prepend(QLatin1Char('-'));
    return out;
}

void bindValue(SQLite::Statement &st, int index, FieldType type, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        // bind with only an index binds SQL NULL.
        st.bind(index);
        return;
    }
    switch (type) {
    case FieldType::Integer:
        st.bind(index, value.toInt());
        return;
    case FieldType::Boolean:
        st.bind(index, value.toBool() ? 1 : 0);
        return;
    case FieldType::Float:
        st.bind(index, value.toDouble());
        return;
    case FieldType::Date:
        // Dates and times are written in their stored text form, so what bindValue writes is what
        // readColumn expects to read.
        st.bind(index, dateToStored(value.toDate()).toStdString());
        return;
    case FieldType::Time:
        st.bind(index, timeToStored(value.toTime()).toStdString());
        return;
    case FieldType::String:
    case FieldType::FormattedMemo:
        // toStdString gives UTF-8, the encoding readColumn decodes text with.
        st.bind(index, value.toString().toStdString());
        return;
    case FieldType::Graphic: {
        const QByteArray b = value.toByteArray();
        st.bind(index, b.constData(), int(b.size()));
        return;
    }
    }
}

QVariant storedForm(FieldType type, const QVariant &value)
{
    // Only an invalid variant becomes null here; other values keep their form, so booleans become
    // a qlonglong that bindStored binds as an integer.
    if (!value.isValid())
        return {};
    switch (type) {
    case FieldType::Date:
        return dateToStored(value.toDate());
    case FieldType::Time:
        return timeToStored(value.toTime());
    case FieldType::Boolean:
        return qlonglong(value.toBool() ? 1 : 0);
    default:
        return value;
    }
}

void bindStored(SQLite::Statement &st, int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        st.bind(index);
        return;
    }
    // The choice follows the variant's own type, not the field's: Int, LongLong and Bool become
    // 64-bit integers, and QString and any other type go in as UTF-8 text.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        st.bind(index, static_cast<int64_t>(value.toLongLong()));
        return;
    case QMetaType::Double:
        st.bind(index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        st.bind(index, b.constData(), int(b.size()));
        return;
    }
    default:
        st.bind(index, value.toString().toStdString());
    }
}

QVariant readColumn(SQLite::Statement &st, int column, FieldType type)
{
    const SQLite::Column c = st.getColumn(column);
    // A SQL NULL in the column is the invalid QVariant, the in-memory null.
    if (c.isNull())
        return {};
    switch (type) {
    case FieldType::Integer:
        // The column is read as 64 bits and narrowed to the field's int.
        return int(c.getInt64());
    case FieldType::Boolean:
        return c.getInt64() != 0;
    case FieldType::Float:
        return c.getDouble();
    case FieldType::Date: {
        // The quick reader works on the column's own UTF-8 bytes with getBytes as length, so no
        // QString is built for the usual form.
        QDate d = quickDate(c.getText(), c.getBytes());
        if (!d.isValid())
            d = dateFromStored(QString::fromUtf8(c.getText()));
        // A text in neither known form reads as null, not as an error.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::Time: {
        QTime t = quickTime(c.getText(), c.getBytes());
        if (!t.isValid())
            t = timeFromStored(QString::fromUtf8(c.getText()));
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case FieldType::String:
    case FieldType::FormattedMemo:
        // The bytes are taken with their explicit length and decoded as UTF-8.
        return QString::fromUtf8(static_cast<const char *>(c.getBlob()), c.getBytes());
    case FieldType::Graphic:
        return QByteArray(static_cast<const char *>(c.getBlob()), c.getBytes());
    }
    return {};
}

} // namespace store
