/*
 * Query accepts only text of the form select * from table [where condition] [order by field],
 * optionally with .db after the table name and a trailing semicolon. open() matches that form,
 * finds the table, fills named parameters bound with bindValue into the parsed condition, compiles
 * it against the table, and passes table, condition and order to Cursor before opening it.
 */
#include "Query.h"

#include "StoreError.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace store {

namespace {

QString parameterKey(const QString &name)
{
    // Names are matched without case and with the colon optional, so ":Data" and "data" bind the
    // same parameter.
    return (name.startsWith(QLatin1Char(':')) ? name.mid(1) : name).toLower();
}

} // namespace

Query::Query(QObject *parent)
    : Cursor(parent)
{
}

void Query::setSql(const QString &sql)
{
    if (isOpen())
        throw StoreError(QStringLiteral("Chiudere la query prima di cambiarne il testo"));
    m_sql = sql;
}

void Query::bindValue(const QString &name, const QVariant &value)
{
    m_bound.insert(parameterKey(name), value);
}

void Query::open()
{
    if (isOpen())
        return;
    // The where part is captured lazily, so a trailing order by is taken as the ordering, which
    // allows a single field. SELECT * FROM clienti.db WHERE(citta = :c) ORDER BY nome; gives
    // clienti, (citta = :c) and nome once the replace below has added the blank.
    static const QRegularExpression form(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)(?:\\.db)?"
                       "(?:\\s+where\\s+(.*?))?(?:\\s+order\\s+by\\s+([A-Za-z_][A-Za-z0-9_]*))?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // "where(" without a blank is how some texts are joined.
    QString text = m_sql;
    text.replace(QRegularExpression(QStringLiteral("\\bwhere\\("), QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("where ("));
    const auto m = form.match(text);
    if (!m.hasMatch())
        throw StoreError(QStringLiteral("Query non supportata: %1").arg(m_sql.simplified()));
    const TableDef *table = findTable(m.captured(1));
    if (!table)
        throw StoreError(QStringLiteral("Query: tabella '%1' sconosciuta").arg(m.captured(1)));
    SqlCondition condition;
    if (!m.captured(2).trimmed().isEmpty()) {
        auto tree = Filter::parse(m.captured(2), true);
        fillParameters(*tree);
        condition = Filter::compile(*tree, *table);
    }
    QStringList order;
    if (!m.captured(3).isEmpty()) {
        const FieldDef *f = table->field(m.captured(3));
        if (!f)
            throw StoreError(QStringLiteral("Query: il campo '%1' non esiste nella tabella %2").arg(m.captured(3), table->name));
        order << f->name;
    }
    setTableName(table->name);
    setQueryParts(condition, order);
    // The cursor is read-only unless m_live is set.
    setReadOnly(!m_live);
    Cursor::open();
}

void Query::fillParameters(FilterNode &node) const
{
    // Operator nodes pass the work to both sides. Only a comparison can hold a parameter.
    if (node.kind != FilterNode::Compare) {
        fillParameters(*node.left);
        fillParameters(*node.right);
        return;
    }
    if (node.parameter.isEmpty())
        return;
    // Keys are stored lower-cased by parameterKey, so the name is lowered here as well.
    const auto it = m_bound.constFind(node.parameter.toLower());
    if (it == m_bound.constEnd())
        throw StoreError(QStringLiteral("Query: nessun valore per il parametro :%1").arg(node.parameter));
    // The bound value is written into the node as a literal and the parameter name is cleared, so
    // compile() sees an ordinary comparison.
    node.value = Filter::written(*it);
    node.parameter.clear();
}

} // namespace store
