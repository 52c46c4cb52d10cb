#pragma once

#include "store/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

// A year archive with rows in every table, for the tests that take a year
// to the server: values of each field type that are easy to lose on the way.

namespace yearfixture {

using namespace store;

// A table's rows as SQLite holds them: rowid, then each field as its
// storage class and bytes, so that 1 and 1.0 or '' and NULL differ.
using Dump = QList<QStringList>;

inline Dump dumpTable(SQLite::Database &db, const TableDef &table)
{
    QStringList columns{"rowid"};
    for (const FieldDef &f : table.fields)
        columns << "\"" + f.name + "\"";
    SQLite::Statement st(db, QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid")
                                 .arg(columns.join(", "), table.name)
                                 .toStdString());
    Dump rows;
    while (st.executeStep()) {
        QStringList row;
        for (int i = 0; i < st.getColumnCount(); ++i) {
            const SQLite::Column c = st.getColumn(i);
            switch (c.getType()) {
            case SQLITE_NULL: row << "NULL"; break;
            case SQLITE_INTEGER: row << "I:" + QString::number(c.getInt64()); break;
            case SQLITE_FLOAT: row << "F:" + QString::number(c.getDouble(), 'g', 17); break;
            case SQLITE_BLOB:
                row << "B:" + QString::fromLatin1(QByteArray(static_cast<const char *>(c.getBlob()), c.getBytes()).toHex());
                break;
            default: row << "T:" + QString::fromUtf8(c.getText(), c.getBytes());
            }
        }
        rows << row;
    }
    return rows;
}

inline QString yearText(int i)
{
    static const char *const texts[] = {
        "L'officina di Niccolò – Forlì",
        "Caffè \"Da Zoë\"; perché no?",
        "più € e ½ kg: àèéìòù ÀÈÉÌÒÙ",
        "'); DROP TABLE esercizio; --",
    };
    return QString::fromUtf8(texts[i % 4]);
}

// Rows in every table of the year beside the template's: each field type
// with the values that are easy to lose on the way (apostrophes, accents,
// zero bytes, binary fractions, negative numbers, nulls, empty texts), and
// a deleted row so that the rowids have a gap.
inline void fillEveryTable(const QString &file)
{
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("BEGIN");
    const double decimals[] = {0.1, 1234.56, -0.005, 1e-9, 22.0, 99999999.99};
    for (const TableDef &table : archiveTables()) {
        int nextId = 1;
        if (!table.identifier.isEmpty())
            nextId = db.execAndGet(QStringLiteral("SELECT coalesce(max(\"%1\"), 0) + 1 FROM \"%2\"")
                                       .arg(table.identifier, table.name)
                                       .toStdString())
                         .getInt();
        QStringList columns, marks;
        for (const FieldDef &f : table.fields) {
            columns << "\"" + f.name + "\"";
            marks << "?";
        }
        SQLite::Statement insert(db, QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                         .arg(table.name, columns.join(", "), marks.join(", "))
                                         .toStdString());
        for (int r = 0; r < 5; ++r) {
            for (int i = 0; i < table.fields.size(); ++i) {
                const FieldDef &f = table.fields.at(i);
                const int k = r + i;
                if (f.name == table.identifier) {
                    insert.bind(i + 1, nextId + r);
                    continue;
                }
                if (r == 4) { // a row of nulls and empty texts
                    if (f.type == FieldType::String && i % 2 == 0)
                        insert.bind(i + 1, "");
                    else
                        insert.bind(i + 1);
                    continue;
                }
                switch (f.type) {
                case FieldType::Integer: insert.bind(i + 1, (k * 7919) % 20000 - 5000); break;
                case FieldType::Float: insert.bind(i + 1, decimals[k % 6]); break;
                case FieldType::Boolean: insert.bind(i + 1, k % 2); break;
                case FieldType::Date:
                    insert.bind(i + 1, QStringLiteral("20%1-%2-%3")
                                           .arg(24 + k % 4)
                                           .arg(1 + k % 12, 2, 10, QLatin1Char('0'))
                                           .arg(1 + k % 28, 2, 10, QLatin1Char('0'))
                                           .toStdString());
                    break;
                case FieldType::Time:
                    insert.bind(i + 1, QStringLiteral("%1:%2:00").arg(k % 24, 2, 10, QLatin1Char('0')).arg(k % 60, 2, 10, QLatin1Char('0')).toStdString());
                    break;
                case FieldType::String: insert.bind(i + 1, yearText(k).left(f.size).toStdString()); break;
                case FieldType::FormattedMemo:
                    insert.bind(i + 1, ("{\\rtf1 " + yearText(k) + "\\par\nseconda riga\r\n\ttabulata}").toStdString());
                    break;
                case FieldType::Graphic: {
                    QByteArray bytes;
                    for (int b = 0; b < 300; ++b)
                        bytes.append(char((b * 37 + k) & 0xFF));
                    insert.bind(i + 1, bytes.constData(), int(bytes.size()));
                    break;
                }
                }
            }
            insert.exec();
            insert.reset();
        }
        db.exec(QStringLiteral("DELETE FROM \"%1\" WHERE rowid = (SELECT max(rowid) - 2 FROM \"%1\")")
                    .arg(table.name)
                    .toStdString());
    }
    db.exec("COMMIT");
}

} // namespace yearfixture
