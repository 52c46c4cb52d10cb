#include "Query.h"

#include "StoreError.h"

#include <QRegularExpression>

namespace store {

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

void Query::open()
{
    if (isOpen())
        return;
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
    if (!m.captured(2).trimmed().isEmpty())
        condition = Filter::compile(m.captured(2), *table, true);
    QStringList order;
    if (!m.captured(3).isEmpty()) {
        const FieldDef *f = table->field(m.captured(3));
        if (!f)
            throw StoreError(QStringLiteral("Query: il campo '%1' non esiste nella tabella %2").arg(m.captured(3), table->name));
        order << f->name;
    }
    setTableName(table->name);
    setQueryParts(condition, order);
    setReadOnly(!m_live);
    Cursor::open();
}

} // namespace store
