#include "Statements.h"
#include "SqlName.h"

#include "StoreError.h"
#include "Values.h"

namespace store {

namespace {

std::string quoted(const QString &name)
{
    return sqlName(name).toStdString();
}

QStringList splitNames(const QString &names)
{
    QStringList out;
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out << n.trimmed();
    return out;
}

} // namespace

QStringList Statements::orderFields(const TableDef &table, const QString &indexName, const QString &indexFieldNames,
                                    const QStringList &queryOrder)
{
    if (!queryOrder.isEmpty())
        return queryOrder;
    if (!indexName.isEmpty()) {
        const IndexDef *idx = table.index(indexName);
        if (!idx)
            throw StoreError(QStringLiteral("Indice '%1' non trovato nella tabella %2").arg(indexName, table.name));
        return idx->fields;
    }
    if (!indexFieldNames.isEmpty()) {
        QStringList fields;
        for (const QString &n : splitNames(indexFieldNames)) {
            const FieldDef *f = table.field(n);
            if (!f)
                throw StoreError(QStringLiteral("Il campo '%1' non esiste nella tabella %2").arg(n, table.name));
            fields << f->name;
        }
        // The order must be one an index of the table gives.
        auto covers = [&](const QStringList &indexFields) {
            if (indexFields.size() < fields.size())
                return false;
            for (int i = 0; i < fields.size(); ++i)
                if (indexFields[i].compare(fields[i], Qt::CaseInsensitive) != 0)
                    return false;
            return true;
        };
        bool found = !table.identifier.isEmpty() && covers(QStringList{table.identifier});
        for (const IndexDef &idx : table.indexes)
            found = found || covers(idx.fields);
        if (!found)
            throw StoreError(QStringLiteral("Nessun indice della tabella %1 sui campi %2").arg(table.name, indexFieldNames));
        return fields;
    }
    if (!table.identifier.isEmpty())
        return {table.identifier};
    return {};
}

SqlCondition Statements::link(const TableDef &table, const QStringList &orderFields, const QList<QVariant> &masterValues)
{
    QStringList parts;
    SqlCondition out;
    for (int i = 0; i < masterValues.size(); ++i) {
        if (i >= orderFields.size())
            throw StoreError(QStringLiteral("L'indice della tabella %1 non copre il collegamento al master").arg(table.name));
        if (!masterValues[i].isValid()) {
            parts << QStringLiteral("FALSE"); // a master row without a key has no detail rows
            continue;
        }
        const FieldDef *lf = table.field(orderFields[i]);
        if (!lf)
            throw StoreError(QStringLiteral("Il campo '%1' non esiste nella tabella %2").arg(orderFields[i], table.name));
        parts << QStringLiteral("(%1 = ?)").arg(QString::fromStdString(quoted(lf->name)));
        out.binds << storedForm(lf->type, normalizeValue(*lf, masterValues[i]));
    }
    out.sql = parts.join(QStringLiteral(" AND "));
    return out;
}

SqlCondition Statements::allOf(const QList<SqlCondition> &conditions)
{
    SqlCondition out;
    QStringList parts;
    for (const SqlCondition &c : conditions) {
        if (c.sql.isEmpty())
            continue;
        parts << c.sql;
        out.binds << c.binds;
    }
    out.sql = parts.join(QStringLiteral(" AND "));
    return out;
}

Statements::Statements(const TableDef &table, QStringList orderFields, SqlCondition visible, QStringList columns)
    : m_table(&table)
    , m_order(std::move(orderFields))
    , m_visible(std::move(visible))
    , m_columns(std::move(columns))
{
}

std::string Statements::from() const
{
    return " FROM " + quoted(m_table->name);
}

std::string Statements::where(const SqlCondition &condition) const
{
    return condition.sql.isEmpty() ? std::string() : " WHERE " + condition.sql.toStdString();
}

std::string Statements::orderBy(bool descending) const
{
    const std::string dir = descending ? " DESC" : "";
    // SQLite puts nulls first in a rising order; PostgreSQL last, unless told.
    const std::string fieldDir = m_dialect == Dialect::Sqlite ? dir
        : descending                                          ? " DESC NULLS LAST"
                                                              : " NULLS FIRST";
    std::string out = " ORDER BY ";
    for (const QString &f : m_order) {
        const FieldDef *def = m_table->field(f);
        out += quoted(def ? def->name : f) + fieldDir + ", ";
    }
    return out + "rowid" + dir;
}

std::string Statements::columnText(const QStringList &columns)
{
    std::string out;
    for (const QString &c : columns)
        out += ", " + quoted(c);
    return out;
}

SqlStatement Statements::scan(const QStringList &columns) const
{
    return {"SELECT rowid" + columnText(columns) + from() + where(m_visible) + orderBy(false), m_visible.binds};
}

SqlStatement Statements::rowIds() const
{
    return scan({});
}

SqlStatement Statements::lastRowId() const
{
    return {"SELECT rowid" + from() + where(m_visible) + orderBy(true) + " LIMIT 1", m_visible.binds};
}

SqlStatement Statements::count() const
{
    return {"SELECT count(*)" + from() + where(m_visible), m_visible.binds};
}

SqlStatement Statements::deleteVisible() const
{
    return {"DELETE" + from() + where(m_visible), m_visible.binds};
}

SqlStatement Statements::isVisible(qint64 rowid) const
{
    const SqlCondition c = allOf({m_visible, SqlCondition{QStringLiteral("rowid = ?"), {qlonglong(rowid)}}});
    return {"SELECT 1" + from() + where(c), c.binds};
}

SqlStatement Statements::firstMatch(const SqlCondition &extra, const QStringList &columns) const
{
    return firstMatch(extra, columnText(columns));
}

SqlStatement Statements::firstMatch(const SqlCondition &extra, const std::string &columns) const
{
    const SqlCondition c = allOf({m_visible, extra});
    return {"SELECT rowid" + columns + from() + where(c) + orderBy(false) + " LIMIT 1", c.binds};
}

std::string Statements::selectById() const
{
    return "SELECT rowid" + columnText(m_columns) + from() + " WHERE rowid = ?";
}

std::string Statements::sortKeyById() const
{
    std::string cols;
    for (const QString &f : m_order)
        cols += quoted(f) + ", ";
    return "SELECT " + cols + "rowid" + from() + " WHERE rowid = ?";
}

std::string Statements::insert() const
{
    std::string cols, marks;
    for (const QString &c : m_columns) {
        cols += (cols.empty() ? "" : ", ") + quoted(c);
        marks += marks.empty() ? "?" : ", ?";
    }
    const std::string text = "INSERT INTO " + quoted(m_table->name) + " (" + cols + ") VALUES (" + marks + ")";
    return m_dialect == Dialect::Sqlite ? text : text + " RETURNING rowid";
}

std::string Statements::update() const
{
    std::string sets;
    for (const QString &c : m_columns)
        sets += (sets.empty() ? "" : ", ") + quoted(c) + " = ?";
    if (m_dialect == Dialect::Sqlite)
        return "UPDATE " + quoted(m_table->name) + " SET " + sets + " WHERE rowid = ?";
    const std::string version = quoted(QLatin1String(kRowVersion));
    return "UPDATE " + quoted(m_table->name) + " SET " + sets + (sets.empty() ? "" : ", ") + version + " = "
           + version + " + 1 WHERE rowid = ? AND " + version + " = ?";
}

std::string Statements::allocationLock()
{
    return "SELECT pg_advisory_xact_lock(?, hashtext(?))";
}

namespace {

std::string scopeCondition(const QStringList &scope)
{
    std::string out;
    for (const QString &f : scope)
        out += " AND " + quoted(f) + " = ?";
    return out;
}

} // namespace

std::string Statements::valueTaken(const QString &field, const QStringList &scope) const
{
    return "SELECT 1" + from() + " WHERE " + quoted(field) + " = ?" + scopeCondition(scope) + " AND rowid <> ? LIMIT 1";
}

std::string Statements::nextValue(const QString &field, const QStringList &scope) const
{
    return "SELECT coalesce(max(" + quoted(field) + "), 0) + 1" + from() + " WHERE TRUE" + scopeCondition(scope);
}

std::string Statements::versionById() const
{
    return "SELECT " + quoted(QLatin1String(kRowVersion)) + from() + " WHERE rowid = ?";
}

std::string Statements::deleteById() const
{
    return "DELETE" + from() + " WHERE rowid = ?";
}

std::string Statements::emptyKeyClash() const
{
    const std::string key = quoted(m_table->identifier);
    return "SELECT 1" + from() + " WHERE " + key + " IS NULL AND rowid <> ?1 AND (SELECT " + key + from()
           + " WHERE rowid = ?1) IS NULL LIMIT 1";
}

} // namespace store
