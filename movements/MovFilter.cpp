#include "MovFilter.h"

#include "store/Filter.h"

namespace movements {

namespace {

using store::Filter;

// Appends a part: the first stands alone, the others follow " and" with no
// blank before their parenthesis, as the register has always written them.
void appendPart(QString &expression, const QString &part)
{
    if (expression.isEmpty())
        expression = part;
    else
        expression += QStringLiteral(" and") + part;
}

QString equals(const char *field, const QString &value)
{
    return QStringLiteral("([%1]=%2)").arg(QLatin1String(field), Filter::quote(value));
}

QString range(const char *field, const QString &from, const QString &to)
{
    return QStringLiteral("([%1]>=%2) and ([%1]<=%3)").arg(QLatin1String(field), Filter::quote(from), Filter::quote(to));
}

// A condition no row meets: identifiers start at 1 and an empty one reads as 0.
QString matchesNothing(const char *field)
{
    return QStringLiteral("([%1]>='1') and ([%1]<='0')").arg(QLatin1String(field));
}

void appendName(QString &expression, const char *field, const QString &name, const NameLookup &lookup)
{
    if (name.isEmpty())
        return;
    const std::optional<QString> id = lookup ? lookup(name) : std::nullopt;
    appendPart(expression, id ? equals(field, *id) : matchesNothing(field));
}

} // namespace

bool dateBoxFilled(const QString &shown)
{
    return !shown.isEmpty() && shown != kEmptyDateMask;
}

QString buildFilter(const FilterPanelValues &values, const NameLookup &client, const NameLookup &technician,
                    const NameLookup &kind)
{
    QString expression;
    if (dateBoxFilled(values.dataFrom) && dateBoxFilled(values.dataTo))
        appendPart(expression, range("data", values.dataFrom, values.dataTo));
    if (dateBoxFilled(values.appFrom) && dateBoxFilled(values.appTo))
        appendPart(expression, range("data_app", values.appFrom, values.appTo));
    appendName(expression, "id_esercizio", values.client, client);
    appendName(expression, "id_tecnico", values.technician, technician);
    appendName(expression, "id_tipomov", values.kind, kind);
    if (values.evasion == FilterPanelValues::Done)
        appendPart(expression, QStringLiteral("([evasa_sn]='true')"));
    else if (values.evasion == FilterPanelValues::NotDone)
        appendPart(expression, QStringLiteral("([evasa_sn]='false')"));
    return expression;
}

QString startFilter(const QString &today, const QString &kindId)
{
    const QString day = QStringLiteral("[data]=%1 or [data_app]=%1").arg(Filter::quote(today));
    if (kindId.isEmpty())
        return day;
    return QStringLiteral("(%1) and ([id_tipomov]=%2)").arg(day, Filter::quote(kindId));
}

QString kindFilter(const QString &kindId)
{
    return QStringLiteral("[Id_tipomov]=%1").arg(Filter::quote(kindId));
}

} // namespace movements
