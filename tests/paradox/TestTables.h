#pragma once

#include <paradox/Table.h>
#include <paradox/TableLayout.h>

#include <QTemporaryDir>

// Layouts and records shared by the Paradox suites, so that each suite
// states what it checks rather than how its data is made.
namespace testtables {

// One field of every type the format has.
paradox::TableLayout everyType(int codePage = 1252, int keyFields = 0);
// Records for everyType: values, nulls, extremes, accented text.
QList<paradox::Record> everyTypeRecords();
// A misurazioni record numbered n, with some blanks.
paradox::Record misurazione(int n);
// Copies the BIOLIFE pair into dir; false when the shared fixtures are absent.
bool copyBiolife(const QTemporaryDir &dir, QString *dbPath);
// Reads a whole table or fails the calling test.
QList<paradox::Record> readAll(const QString &dbPath);

} // namespace testtables
