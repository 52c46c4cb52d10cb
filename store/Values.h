#pragma once

#include "Schema.h"

#include <QVariant>

namespace SQLite { class Statement; }

// Conversions of field values between their in-memory form (QVariant of the
// field's type, invalid for null), their stored form in SQLite and the
// Italian texts in which they are shown and typed.

namespace store {

// Stored forms: dates as 'yyyy-MM-dd', times as 'HH:mm:ss', booleans as 0/1.
QString dateToStored(const QDate &date);
QDate dateFromStored(const QString &text);
QString timeToStored(const QTime &time);
QTime timeFromStored(const QString &text);

// Brings a value to the canonical type of the field (int, double, bool,
// QDate, QTime, QString, QByteArray) and cuts text to the field's size.
// Texts are parsed as typed by a user. Throws StoreError on a value that
// does not fit the field.
QVariant normalizeValue(const FieldDef &field, const QVariant &value);

// Parses a text typed by the user ("" is null). Throws StoreError.
QVariant valueFromText(const FieldDef &field, const QString &text);
// The value as text: integers in decimal, floats with a decimal comma,
// booleans "True"/"False", dates dd/MM/yyyy, times HH:mm:ss; null is "".
QString valueToText(FieldType type, const QVariant &value);

// Strict dd/MM/yyyy (day and month may have one digit); invalid on anything else.
QDate parseItalianDate(const QString &text);
// HH:mm or HH:mm:ss (hour may have one digit, blanks of a time mask allowed).
QTime parseTime(const QString &text);

// Applies a numeric format of the kinds the program uses ("#,###,##0.00",
// "0.00", "0.000", "#,##0"): grouping with "." when the format has ",",
// decimals as many as the format's zeros after ".", decimal comma.
QString formatNumber(double value, const QString &format);

// Rounds to the given decimals on the decimal value shown to the user, with
// halves away from zero (commercial rounding: 1.005 -> 1.01).
double roundHalfAway(double value, int decimals);

// An amount in whole cents, taken to the cent as roundHalfAway does: sums of
// cents are exact, where sums of doubles carry binary remainders.
qint64 centsOf(double amount);
// The VAT of a taxable amount in cents at a whole rate in percent, to the
// cent, halves away from zero: 1070 cents at 22% -> 235 (2,354 -> 2,35).
// The tax of a document is computed per rate on its taxable total, as the
// exchange system checks it, never as the sum of each line's rounded tax.
qint64 vatCents(qint64 taxableCents, int ratePercent);

void bindValue(SQLite::Statement &statement, int index, FieldType type, const QVariant &value);
// A canonical value (as normalizeValue gives it) in the form SQLite holds
// it: dates and times as text, booleans as 0/1; ready for bindStored.
QVariant storedForm(FieldType type, const QVariant &value);

// Binds a value already in stored form (qlonglong, int, double, QString,
// QByteArray; invalid for null).
void bindStored(SQLite::Statement &statement, int index, const QVariant &value);
QVariant readColumn(SQLite::Statement &statement, int column, FieldType type);

} // namespace store
