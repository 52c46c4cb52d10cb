#include "Field.h"

#include "Cursor.h"
#include "Values.h"

namespace store {

QVariant Field::value() const
{
    return m_cursor->fieldValue(*this);
}

bool Field::isNull() const
{
    return asString().isEmpty();
}

QString Field::asString() const
{
    return valueToText(type(), value());
}

int Field::asInteger() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    if (type() == FieldType::String || type() == FieldType::FormattedMemo)
        return v.toString().trimmed().toInt();
    return v.toInt();
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0.0;
    if (type() == FieldType::String || type() == FieldType::FormattedMemo) {
        QString t = v.toString().trimmed();
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        return t.toDouble();
    }
    return v.toDouble();
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    if (!v.isValid())
        return false;
    if (type() == FieldType::String) {
        const QString t = v.toString().trimmed().toLower();
        return t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("1");
    }
    return v.toBool();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    if (type() == FieldType::Date)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (type() == FieldType::Time)
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    return v.toDateTime();
}

QDate Field::asDate() const
{
    // A date field holds its date: going through a local date-time would ask
    // the C library for the time zone (a stat of /etc/localtime) every call.
    if (type() == FieldType::Date)
        return value().toDate();
    return asDateTime().date();
}

QTime Field::asTime() const
{
    const QVariant v = value();
    if (type() == FieldType::Time)
        return v.toTime();
    return asDateTime().time();
}

QString Field::formatted(const QVariant &v, const QString &format) const
{
    if (!v.isValid())
        return {};
    if (!format.isEmpty() && (type() == FieldType::Float || type() == FieldType::Integer))
        return formatNumber(v.toDouble(), format);
    if (type() == FieldType::Time && !m_editMask.isEmpty())
        return v.toTime().toString(QStringLiteral("HH:mm"));
    return valueToText(type(), v);
}

QString Field::displayText() const
{
    return formatted(value(), m_displayFormat);
}

QString Field::displayTextOf(const QVariant &value) const
{
    return formatted(value, m_displayFormat);
}

QString Field::editText() const
{
    return formatted(value(), m_editFormat.isEmpty() ? m_displayFormat : m_editFormat);
}

void Field::setValue(const QVariant &value)
{
    m_cursor->setFieldValue(*this, value);
}

void Field::setAsString(const QString &text)
{
    m_cursor->setFieldValue(*this, valueFromText(m_def, text));
}

} // namespace store
