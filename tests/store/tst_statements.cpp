/*
 * Tests the SQL text that a cursor's Statements object builds from a table definition; all slots
 * but the last compare plain strings. orderFields picks the sort columns from an index name, a
 * field list or the identifier. link, filter and query conditions are joined into one WHERE whose
 * bind values follow the order of the ? marks. setDialect switches to the server's form, which
 * adds NULLS placement, RETURNING and row versions. sqlName's quoting is checked alone, then end
 * to end by creating, filling and reading a table with quotes in its names in an in-memory SQLite
 * database.
 */
#include "store/RowInsert.h"
#include "store/Schema.h"
#include "store/SqlName.h"
#include "store/Statements.h"
#include "store/StoreError.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDate>
#include <QTest>

using namespace store;

// The statement texts of a cursor, made without a database: every value a
// text needs travels beside it, one per placeholder, in placeholder order;
// and the quoting of names, down to the engine.
class TestStatements : public QObject
{
    Q_OBJECT

    static const TableDef &table(const char *name)
    {
        // Looks the name up among the declared tables. A missing name stops the whole run with
        // qFatal, because no row can be checked without a real definition.
        const TableDef *t = findTable(QLatin1String(name));
        if (!t)
            qFatal("no table %s", name);
        return *t;
    }

    // Counts every ? character, including ?1 forms and any ? inside quotes. The count is therefore
    // fair only for texts with no ? in literals, which holds for every text it is given here.
    static int placeholders(const std::string &text)
    {
        return int(std::count(text.begin(), text.end(), '?'));
    }

private slots:
    void orderFields_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("error"); // start of the message, empty when none
        // Index names are matched without regard to case. The result is the index's fields, in the
        // index's order.
        QTest::newRow("named index") << "MOV" << "data_ora_index" << "" << QStringList{"Data", "Ora"} << "";
        QTest::newRow("index name in other case") << "MOV" << "DATA_ORA_INDEX" << "" << QStringList{"Data", "Ora"} << "";
        QTest::newRow("identifier by default") << "MOV" << "" << "" << QStringList{"Id"} << "";
        // COMUNI has no identifier, so the order is empty and the statements sort by rowid alone,
        // as noConditionNoWhere shows.
        QTest::newRow("no identifier: rowid") << "COMUNI" << "" << "" << QStringList{} << "";
        // A field list is split on semicolons, matched without regard to case and returned in the
        // table's spelling. Here it equals the fields of data_ora_index.
        QTest::newRow("fields an index covers") << "MOV" << "" << "data; ORA" << QStringList{"Data", "Ora"} << "";
        QTest::newRow("leading field of an index") << "MOV" << "" << "Data" << QStringList{"Data"} << "";
        QTest::newRow("the identifier as a list") << "esercizio" << "" << "id_esercizio" << QStringList{"Id_esercizio"}
                                                  << "";
        // Ora is the second field of data_ora_index, not its first, so no index gives this order
        // and it is refused.
        QTest::newRow("fields no index gives") << "MOV" << "" << "Ora" << QStringList{} << "Nessun indice";
        QTest::newRow("unknown index") << "MOV" << "nessuno" << "" << QStringList{} << "Indice 'nessuno'";
        QTest::newRow("unknown field") << "MOV" << "" << "Nessuno" << QStringList{} << "Il campo 'Nessuno'";
    }

    void orderFields()
    {
        QFETCH(QString, table);
        QFETCH(QString, index);
        QFETCH(QString, fields);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        // toLatin1 is enough because every table name in the rows is plain ASCII.
        const TableDef &t = this->table(table.toLatin1().constData());
        try {
            // When a row expects an error but orderFields returns, the QVERIFY2 after the compare
            // fails the row. When it throws and no error is expected, the catch fails the row with
            // the message.
            QCOMPARE(Statements::orderFields(t, index, fields), expected);
            QVERIFY2(error.isEmpty(), "an order that should be refused was accepted");
        } catch (const StoreError &e) {
            QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
            QVERIFY2(e.message().startsWith(error), qPrintable(e.message()));
        }
    }

    void queryOrderComesFirst()
    {
        // A fourth argument, the query's own order, is used in place of the index named in the
        // second argument.
        QCOMPARE(Statements::orderFields(table("MOV"), "data_ora_index", "", {"Nota1"}), QStringList{"Nota1"});
    }

    // Filter, query and master link joined in that order, values in step.
    void visibleRowsKeepTheirValuesInStep()
    {
        const TableDef &mov = table("MOV");
        const SqlCondition filter{R"(("Nota1" = ?))", {QString("a")}};
        const SqlCondition query{R"(("ID_TECNICO" = ? OR "ID_MS" = ?))", {qlonglong(7), qlonglong(8)}};
        const QStringList order{"Data", "Ora"};
        // link compares the leading order field with the master's value. The QDate is bound as ISO
        // text 2024-03-01, not as a date.
        const SqlCondition link = Statements::link(mov, order, {QDate(2024, 3, 1)});
        QCOMPARE(link.sql, QString(R"(("Data" = ?))"));
        QCOMPARE(link.binds, QList<QVariant>{QString("2024-03-01")});

        // allOf skips the empty SqlCondition and joins the rest with AND in list order, so the
        // binds come out as a, 7, 8 and then the date.
        const Statements s(mov, order, Statements::allOf({filter, SqlCondition(), query, link}), {"Id", "Nota1"});
        // scan selects rowid first and adds rowid as the last sort key, so rows with equal Data
        // and Ora still come back in one fixed order.
        const SqlStatement scan = s.scan({"Nota1"});
        QCOMPARE(QString::fromStdString(scan.text),
                 QString(R"(SELECT rowid, "Nota1" FROM "MOV" WHERE ("Nota1" = ?) AND ("ID_TECNICO" = ? OR "ID_MS" = ?))"
                         R"( AND ("Data" = ?) ORDER BY "Data", "Ora", rowid)"));
        const QList<QVariant> binds{QString("a"), qlonglong(7), qlonglong(8), QString("2024-03-01")};
        QCOMPARE(scan.binds, binds);

        // firstMatch appends its own condition after the visible-row conditions, so its value 3 is
        // bound last.
        const SqlStatement match = s.firstMatch({R"("Id" = ?)", {qlonglong(3)}}, QStringList{"Id", "Nota1"});
        QVERIFY(match.text.find(R"(AND ("Data" = ?) AND "Id" = ? ORDER BY)") != std::string::npos);
        QCOMPARE(match.binds, binds + QList<QVariant>{qlonglong(3)});
        // isVisible ends the WHERE with a rowid test and binds the given rowid last.
        const SqlStatement visible = s.isVisible(42);
        QCOMPARE(visible.binds.last(), QVariant(qlonglong(42)));
        QVERIFY(visible.text.ends_with("AND rowid = ?"));
        // lastRowId reverses every sort key, rowid included, and keeps one row, which gives the
        // last row of the forward order.
        QCOMPARE(QString::fromStdString(s.lastRowId().text).section(" ORDER BY ", 1),
                 QString(R"("Data" DESC, "Ora" DESC, rowid DESC LIMIT 1)"));

        // Every statement over the visible rows has one value per placeholder.
        for (const SqlStatement &st : {scan, s.rowIds(), s.lastRowId(), s.count(), s.deleteVisible(), visible, match})
            QCOMPARE(placeholders(st.text), int(st.binds.size()));
    }

    void noConditionNoWhere()
    {
        // With no order and no condition, no text has a WHERE and rows are sorted by rowid alone.
        const Statements s(table("COMUNI"), {}, SqlCondition(), {"COMUNE"});
        QCOMPARE(QString::fromStdString(s.count().text), QString(R"(SELECT count(*) FROM "COMUNI")"));
        QCOMPARE(QString::fromStdString(s.rowIds().text), QString(R"(SELECT rowid FROM "COMUNI" ORDER BY rowid)"));
        QVERIFY(s.count().binds.isEmpty());
        // isVisible still needs a WHERE for its rowid test, which is the only placeholder in that
        // text.
        QCOMPARE(QString::fromStdString(s.isVisible(1).text), QString(R"(SELECT 1 FROM "COMUNI" WHERE rowid = ?)"));
    }

    // PostgreSQL is told where nulls go, so that both engines give one order.
    void serverOrderPutsNullsFirst()
    {
        Statements s(table("esercizio"), {"Ragione_sociale"}, SqlCondition(), {"Ragione_sociale"});
        QCOMPARE(QString::fromStdString(s.rowIds().text),
                 QString(R"(SELECT rowid FROM "esercizio" ORDER BY "Ragione_sociale", rowid)"));
        // setDialect changes an object that is already built, and the same object then produces
        // the server's text.
        s.setDialect(Statements::Dialect::Postgresql);
        QCOMPARE(QString::fromStdString(s.rowIds().text),
                 QString(R"(SELECT rowid FROM "esercizio" ORDER BY "Ragione_sociale" NULLS FIRST, rowid)"));
        // In descending order nulls go last, so the reversed order mirrors the ascending order,
        // where nulls come first.
        QCOMPARE(QString::fromStdString(s.lastRowId().text),
                 QString(R"(SELECT rowid FROM "esercizio" ORDER BY "Ragione_sociale" DESC NULLS LAST, rowid DESC LIMIT 1)"));
    }

    // On the server an insert gives back its rowid, an update is written
    // only over the version of the row the desk read and raises it, and a
    // number given out as the last one plus one is checked within its scope.
    void serverRowStatements()
    {
        Statements s(table("tipo_mov"), {"Id"}, SqlCondition(), {"Id", "Descrizione"});
        s.setDialect(Statements::Dialect::Postgresql);
        // RETURNING rowid makes the insert return the new row's rowid as a result row.
        QCOMPARE(QString::fromStdString(s.insert()),
                 QString(R"(INSERT INTO "tipo_mov" ("Id", "Descrizione") VALUES (?, ?) RETURNING rowid)"));
        // The update binds the columns first, then the rowid, then the version that was read. Zero
        // rows changed means the row's version has moved on.
        QCOMPARE(QString::fromStdString(s.update()),
                 QString(R"(UPDATE "tipo_mov" SET "Id" = ?, "Descrizione" = ?, "row_version" = "row_version" + 1 )"
                         R"(WHERE rowid = ? AND "row_version" = ?)"));
        QCOMPARE(QString::fromStdString(s.versionById()), QString(R"(SELECT "row_version" FROM "tipo_mov" WHERE rowid = ?)"));
        // valueTaken looks for another row with the same value in the same scope fields. The last
        // ? is the checked row's own rowid, so that row is left out.
        QCOMPARE(QString::fromStdString(s.valueTaken("Numero_doc", {"Id_tipodoc"})),
                 QString(R"(SELECT 1 FROM "tipo_mov" WHERE "Numero_doc" = ? AND "Id_tipodoc" = ? AND rowid <> ? LIMIT 1)"));
        // coalesce makes an empty table start at 1. With no scope fields the WHERE is just TRUE.
        QCOMPARE(QString::fromStdString(s.nextValue("Id", {})),
                 QString(R"(SELECT coalesce(max("Id"), 0) + 1 FROM "tipo_mov" WHERE TRUE)"));
    }

    void masterWithoutKeyShowsNoRows()
    {
        const TableDef &lines = table("LINEE_CONTRATTI");
        // A null master key gives FALSE, so no detail rows show and there is nothing to bind.
        const SqlCondition link = Statements::link(lines, {"ID_ELENCO", "ID"}, {QVariant()});
        QCOMPARE(link.sql, QString("FALSE"));
        QVERIFY(link.binds.isEmpty());
        // Two values for a single order field are refused with a StoreError.
        QVERIFY_THROWS_EXCEPTION(StoreError, Statements::link(lines, {"ID"}, {1, 2}));
    }

    void rowStatements()
    {
        const Statements s(table("tipo_mov"), {"Id"}, SqlCondition(), {"Id", "Descrizione"});
        // In the default dialect the same table gets no RETURNING and no row_version, unlike
        // serverRowStatements.
        QCOMPARE(QString::fromStdString(s.selectById()),
                 QString(R"(SELECT rowid, "Id", "Descrizione" FROM "tipo_mov" WHERE rowid = ?)"));
        QCOMPARE(QString::fromStdString(s.insert()), QString(R"(INSERT INTO "tipo_mov" ("Id", "Descrizione") VALUES (?, ?))"));
        QCOMPARE(QString::fromStdString(s.update()),
                 QString(R"(UPDATE "tipo_mov" SET "Id" = ?, "Descrizione" = ? WHERE rowid = ?)"));
        QCOMPARE(QString::fromStdString(s.deleteById()), QString(R"(DELETE FROM "tipo_mov" WHERE rowid = ?)"));
        // sortKeyById returns the order fields followed by rowid for one row.
        QCOMPARE(QString::fromStdString(s.sortKeyById()), QString(R"(SELECT "Id", rowid FROM "tipo_mov" WHERE rowid = ?)"));
        // One value is bound, the rowid, and it is used twice as ?1. The query finds another row
        // with a null Id only when this row's Id is also null.
        QCOMPARE(QString::fromStdString(s.emptyKeyClash()),
                 QString(R"(SELECT 1 FROM "tipo_mov" WHERE "Id" IS NULL AND rowid <> ?1 AND (SELECT "Id" FROM "tipo_mov")"
                         R"( WHERE rowid = ?1) IS NULL LIMIT 1)"));
    }

    // A name goes into a statement between double quotes, a double quote
    // inside it doubled: nothing in a name ends the quoting early.
    void sqlNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Ragione_sociale" << "\"Ragione_sociale\"";
        QTest::newRow("blank inside") << "Data fattura" << "\"Data fattura\"";
        QTest::newRow("one quote") << "Pollici\"" << "\"Pollici\"\"\"";
        QTest::newRow("quotes around") << "\"x\"" << "\"\"\"x\"\"\"";
        QTest::newRow("quote alone") << "\"" << "\"\"\"\"";
        // Without doubling, the middle quote would close the name and leave OR as SQL.
        QTest::newRow("would end it") << "a\" OR \"b" << "\"a\"\" OR \"\"b\"";
        // An empty name still gives a pair of quotes, not an empty text.
        QTest::newRow("empty") << "" << "\"\"";
    }
    void sqlNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(sqlName(name), text);
    }

    // A table and columns whose names hold a double quote, made, filled and
    // read back by SQLite through every path the store writes names by: the
    // schema's CREATE texts, a cursor's statements and the builder's insert.
    void namesWithAQuoteReachTheEngine()
    {
        // The table, a column and an index each have a double quote in their names, so every
        // statement built here runs only if its names are quoted.
        const QString quotedColumn = QStringLiteral("misura\"");
        TableDef odd;
        odd.name = QStringLiteral("tab\"ella");
        odd.fields = {{QStringLiteral("Id"), FieldType::Integer}, {quotedColumn, FieldType::String, 20}};
        odd.identifier = QStringLiteral("Id");
        odd.indexes = {{QStringLiteral("per\"misura"), {quotedColumn}}};
        // :memory: opens a private database that disappears when db is destroyed.
        SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // createStatements gives the CREATE TABLE and index texts, and exec runs them one by one.
        // SQLiteCpp reports any failure by throwing an exception.
        for (const QString &sql : createStatements(odd))
            db.exec(sql.toStdString());

        const Statements s(odd, {quotedColumn}, SqlCondition(), {QStringLiteral("Id"), quotedColumn});
        // SQLite binds are numbered from 1, in the column order given to Statements: 1 is Id and 2
        // is the quoted column.
        SQLite::Statement insert(db, s.insert());
        insert.bind(1, 1);
        insert.bind(2, "12 pollici");
        // exec returns the number of rows changed, which is one for a single-row insert.
        QCOMPARE(insert.exec(), 1);
        // rowInsert builds its text from only the table name and the column list, a second way of
        // writing the same names.
        SQLite::Statement builder(db, rowInsert(odd.name, {QStringLiteral("Id"), quotedColumn}).toStdString());
        builder.bind(1, 2);
        builder.bind(2, "3 pollici");
        QCOMPARE(builder.exec(), 1);

        SQLite::Statement count(db, s.count().text);
        QVERIFY(count.executeStep());
        QCOMPARE(count.getColumn(0).getInt(), 2);
        // In the order of the index on the quoted column.
        const SqlStatement scan = s.scan({QStringLiteral("Id"), quotedColumn});
        // With no condition there are no values to bind.
        QVERIFY(scan.binds.isEmpty());
        SQLite::Statement rows(db, scan.text);
        QStringList read;
        while (rows.executeStep())
            read << QString::fromStdString(rows.getColumn(rows.getColumnCount() - 1).getString());
        // "12 pollici" sorts before "3 pollici" because the order is text order on the quoted
        // column: '1' comes before '3', whatever the numbers.
        QCOMPARE(read, (QStringList{"12 pollici", "3 pollici"}));
    }
};

// QTEST_GUILESS_MAIN builds main() around a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
