#pragma once

#include "PgConnection.h"
#include "Statements.h"

#include <QVariant>
#include <string>

// The statements a cursor makes (Statements, Filter) run on a year on the
// office's server. They are written once, in the SQL both engines read;
// what differs is said here: PostgreSQL numbers its placeholders ($1, $2),
// finds the year's tables through the session's search path, and takes
// each bound value as a parameter in text form that the server reads as the
// column's type (dates and times in ISO form, booleans as 0/1).

namespace store::pg {

// The statement's text with "?" and "?N" placeholders as "$n"; quoted
// texts and names are left as they are.
std::string numberedPlaceholders(const std::string &text);

// An insert made by Statements::insert() that gives back the new row's
// rowid, as SQLite's last insert rowid does.
std::string returningRowId(const std::string &insertText);

// A value in stored form (Values.h: qlonglong, int, bool, double, QString,
// QByteArray; invalid for null) as a parameter.
PgParam storedParam(const QVariant &stored);

// The connection's statements find the tables of `year` by their bare name.
void useYear(PgConnection &connection, const QString &year);

PgResult run(PgConnection &connection, const SqlStatement &statement);
PgResult run(PgConnection &connection, const std::string &text, const QList<QVariant> &binds);

} // namespace store::pg
