#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The declared layout of every table of a year archive: fields in their
// declared order with type, size and required flag, the identifier the
// next-id routine numbers, and the named indexes the program selects.

namespace store {

enum class FieldType {
    Integer,       // 32-bit signed
    Float,         // 64-bit floating point
    Boolean,
    Date,
    Time,
    String,        // text of at most `size` characters
    FormattedMemo, // rich text
    Graphic,       // picture bytes
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters, for String only
    bool required = false;
};

struct IndexDef {
    QString name;
    QStringList fields;
};

struct TableDef {
    QString name;
    QList<FieldDef> fields;
    QString identifier; // empty: no identifier, rows in insertion order
    QList<IndexDef> indexes;

    const FieldDef *field(const QString &fieldName) const; // case-insensitive
    int fieldIndex(const QString &fieldName) const;        // -1 when absent
    const IndexDef *index(const QString &indexName) const; // case-insensitive
};

// Schema version written into every archive (PRAGMA user_version).
// 2: the electronic invoice's data (the centre's fiscal data in the settings,
// the client's destination code, PEC and tax code, each document type's
// electronic kind, each line's VAT nature).
// 3: the table file_fe, the electronic invoice files written for each
// document; and a year starts with the document types and payment terms of
// every office (an archive without any gains them).
// 4: the periodic verification of the meters: each meter's kind, activation
// and former serial, each model's approval, the events of a meter's life
// (eventi_misuratore) and the card terminals linked to a register (pos_rt).
// 5: the stamp duty's settings, each document type's series, the client's
// order reference on a movement, and the table ricevute_fe of the exchange
// system's receipts.
constexpr int kSchemaVersion = 5;

// Every table of a year archive, in the order the data module opens them.
const QList<TableDef> &archiveTables();
// Case-insensitive; nullptr when the archive has no such table. A trailing
// ".db" extension is ignored, as table names are written with or without it.
const TableDef *findTable(const QString &name);

QString sqlTypeName(FieldType type);

// The rows a year starts with beside the built-in ones: the document types an
// assistance centre issues (FATTURA the default) and common payment terms.
// Each statement fills its table only when the table holds no row, so the
// template builder and the upgrade of an older archive run the same ones.
QStringList starterRowStatements();
// CREATE TABLE and CREATE INDEX statements for one table.
QStringList createStatements(const TableDef &table);

} // namespace store
