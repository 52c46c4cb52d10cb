#pragma once

#include "Schema.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

// Filter expressions as the program writes them ("([data]='14/12/2006') and
// ([id_tipomov]='3')") and the conditions of its local SQL, parsed into a
// tree and turned into an SQLite condition whose values are bound
// parameters, never SQL text.

namespace store {

struct FilterNode
{
    enum Kind { Compare, And, Or };
    enum Op { Eq, Ne, Ge, Le };
    Kind kind = Compare;
    // Compare
    QString field;
    Op op = Eq;
    QString value;
    // Set for a ":name" placeholder of local SQL: the query puts the bound
    // value in `value` before compiling.
    QString parameter;
    // And / Or
    std::unique_ptr<FilterNode> left, right;
};

struct SqlCondition
{
    QString sql; // empty: no condition
    QList<QVariant> binds; // in stored form: qlonglong, double or QString
};

// One comparison of a filter made from its parts rather than typed as
// text: the field, the operator and the value. A number or a date is written
// the way the filter reads it back, and every value goes through quote().
struct FilterTerm
{
    QString field;
    FilterNode::Op op = FilterNode::Eq;
    QVariant value;
};

class Filter
{
public:
    // bareNames: field names without brackets, as in local SQL conditions.
    // Throws StoreError naming the problem and where it is.
    static std::unique_ptr<FilterNode> parse(const QString &text, bool bareNames = false);
    // Throws StoreError on an unknown field or a value that does not fit it.
    static SqlCondition compile(const FilterNode &node, const TableDef &table);
    static SqlCondition compile(const QString &text, const TableDef &table, bool bareNames = false);
    // A text value written between single quotes, quotes inside doubled.
    static QString quote(const QString &value);
    // The text of the terms: one alone as "[F]='v'", several each in
    // brackets joined with "and"; parse() reads it back to the same terms.
    // Empty for none.
    static QString text(const QList<FilterTerm> &terms);
    // The same terms as a tree, with no text to parse.
    static std::unique_ptr<FilterNode> tree(const QList<FilterTerm> &terms);
    // A value as a filter text writes it: dates dd/MM/yyyy, booleans
    // true/false, numbers in full.
    static QString written(const QVariant &value);
};

} // namespace store
