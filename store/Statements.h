#pragma once

#include "Filter.h"
#include "Schema.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <string>

// The SQL a cursor runs on its table, made from the table definition, the
// row order, the filter, the query condition and the master link, with no
// database at hand. Every value travels beside its text as a bound
// parameter, in placeholder order, so the two cannot drift apart.

namespace store {

// A statement text and the values of its placeholders, in their order.
struct SqlStatement
{
    std::string text;
    QList<QVariant> binds; // in stored form
};

class Statements
{
public:
    // The fields of a row order: the query's own order, else the named
    // index, else a ";" separated field list that an index (or the
    // identifier) covers, else the identifier; empty means rowid order.
    // Throws StoreError for an unknown index or field, or a list no index
    // gives.
    static QStringList orderFields(const TableDef &table, const QString &indexName, const QString &indexFieldNames,
                                   const QStringList &queryOrder = {});
    // Detail rows of a master row: the leading order fields equal the
    // master's values. A missing master value selects no row; throws when
    // the order has fewer fields than the link.
    static SqlCondition link(const TableDef &table, const QStringList &orderFields, const QList<QVariant> &masterValues);
    // Every condition that is not empty, joined with AND; binds follow.
    static SqlCondition allOf(const QList<SqlCondition> &conditions);

    // `visible` selects the rows the cursor shows; `columns` are the data
    // columns a full row read returns after the rowid.
    Statements(const TableDef &table, QStringList orderFields, SqlCondition visible, QStringList columns = {});

    // The texts are the SQL both engines read; where the engines would give
    // different answers to it (the place of nulls in an order), the text
    // says what SQLite does without being told, for the engine given here.
    enum class Dialect { Sqlite, Postgresql };
    // The column of a server row that every post raises by one (PgSchema.h).
    static constexpr const char *kRowVersion = "row_version";
    void setDialect(Dialect dialect) { m_dialect = dialect; }

    const QStringList &order() const { return m_order; }
    const SqlCondition &visible() const { return m_visible; }

    // Visible rows in order: rowid and the given columns.
    SqlStatement scan(const QStringList &columns) const;
    SqlStatement rowIds() const;
    SqlStatement lastRowId() const; // the last visible row in order
    SqlStatement count() const;
    SqlStatement deleteVisible() const;
    SqlStatement isVisible(qint64 rowid) const;
    // The first visible row in order that also meets `extra`: rowid and the
    // given columns.
    SqlStatement firstMatch(const SqlCondition &extra, const QStringList &columns) const;
    // The same with the columns as columnText gives them, for a caller that
    // searches often (a search box locates on every key typed).
    SqlStatement firstMatch(const SqlCondition &extra, const std::string &columnText) const;
    static std::string columnText(const QStringList &columns); // ", "a", "b""

    // One row by rowid (bound last, or alone).
    std::string selectById() const;    // rowid and every column
    std::string sortKeyById() const;   // the order fields, then rowid
    // every column, in order; on the server it gives back the new rowid
    std::string insert() const;
    // every column, then the rowid; on the server also the row's version as
    // read (versionById), which the update raises
    std::string update() const;
    std::string versionById() const;

    // A number given out as "the last one plus one" (an identifier, a
    // document's number within its type): on the server, two desks may
    // compute the same one at once. These check it under a lock on the
    // table held to the end of the post's transaction, and give the next
    // free one. `scope` fields number apart (a document type's numbers).
    static std::string allocationLock(); // ?1 lock class, ?2 table name
    std::string valueTaken(const QString &field, const QStringList &scope) const; // value, scope..., rowid
    std::string nextValue(const QString &field, const QStringList &scope) const;  // scope...
    std::string deleteById() const;
    // A row other than ?1 with an empty identifier, when row ?1 has none.
    std::string emptyKeyClash() const;

private:
    std::string from() const;
    std::string where(const SqlCondition &condition) const;
    std::string orderBy(bool descending) const;

    const TableDef *m_table;
    QStringList m_order;
    SqlCondition m_visible;
    QStringList m_columns;
    Dialect m_dialect = Dialect::Sqlite;
};

} // namespace store
