#include "store/Schema.h"
#include "SqlName.h"

namespace store {

const FieldDef *TableDef::field(const QString &fieldName) const
{
    const int i = fieldIndex(fieldName);
    return i < 0 ? nullptr : &fields.at(i);
}

int TableDef::fieldIndex(const QString &fieldName) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const IndexDef *TableDef::index(const QString &indexName) const
{
    for (const IndexDef &ix : indexes) {
        if (ix.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return &ix;
    }
    return nullptr;
}

const TableDef *findTable(const QString &name)
{
    QString bare = name.trimmed();
    if (bare.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        bare.chop(3);
    for (const TableDef &t : archiveTables()) {
        if (t.name.compare(bare, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

QString sqlTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::Boolean: // 0 / 1
        return QStringLiteral("INTEGER");
    case FieldType::Float:
        return QStringLiteral("REAL");
    case FieldType::Date:   // 'yyyy-MM-dd'
    case FieldType::Time:   // 'HH:mm:ss'
    case FieldType::String:
    case FieldType::FormattedMemo:
        return QStringLiteral("TEXT");
    case FieldType::Graphic:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("TEXT");
}

namespace {


} // namespace

// Required fields and sizes are not turned into constraints: the engine checks
// them itself so that the user gets its own message, and a NOT NULL here would
// only make rows taken over from elsewhere impossible to load. The implicit
// rowid is kept (no INTEGER PRIMARY KEY) so that the identifier may be null or
// repeated in such rows until the unique index is reached.
QStringList createStatements(const TableDef &table)
{
    QStringList out;

    QStringList columns;
    columns.reserve(table.fields.size());
    for (const FieldDef &f : table.fields)
        columns << sqlName(f.name) + QLatin1Char(' ') + sqlTypeName(f.type);
    out << QStringLiteral("CREATE TABLE %1 (%2)")
               .arg(sqlName(table.name), columns.join(QLatin1String(", ")));

    // Index names are global to an SQLite database, and several tables use the
    // same name (rs_index, indice1, descr_index): prefix them with the table.
    if (!table.identifier.isEmpty()) {
        out << QStringLiteral("CREATE UNIQUE INDEX %1 ON %2(%3)")
                   .arg(sqlName(table.name + QLatin1String("__pk")), sqlName(table.name),
                        sqlName(table.identifier));
    }
    for (const IndexDef &ix : table.indexes) {
        QStringList cols;
        for (const QString &c : ix.fields)
            cols << sqlName(c);
        out << QStringLiteral("CREATE INDEX %1 ON %2(%3)")
                   .arg(sqlName(table.name + QLatin1String("__") + ix.name), sqlName(table.name),
                        cols.join(QLatin1String(", ")));
    }
    return out;
}

} // namespace store
