// The engine choice read from the INI file's section "Archivio", and the
// names put into the server's SQL text: what needs no server.
#include "store/ArchiveSettings.h"
#include "store/PgConnection.h"
#include "store/PgSchema.h"
#include "store/PgStatements.h"
#include "store/StoreError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using store::ArchiveSettings;

// Each slot passes its rows through one store function and compares the result with the expected
// column. No slot here opens a connection, so the class runs with no server present.
class TestServerSettings : public QObject
{
    Q_OBJECT

private slots:
    // Rows with onServer false leave server and user empty, and the test never compares those
    // columns for them. The expected server text is host:port/database.
    void readsTheSection_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<QString>("server"); // serverName() when on the server
        QTest::addColumn<QString>("user");

        QTest::newRow("no INI section: SQLite, as always")
            << QByteArray("[Directory]\nDirBase=/dati/\n") << false << "" << "";
        // A Host line under a sqlite engine still gives onServer false.
        QTest::newRow("sqlite said") << QByteArray("[Archivio]\nMotore=sqlite\nHost=ignorato\n") << false << "" << "";
        // The engine name is matched without regard to case, so SQLite is read as sqlite and
        // PostgreSQL as postgresql.
        QTest::newRow("engine in capitals") << QByteArray("[Archivio]\nMotore=SQLite\n") << false << "" << "";
        QTest::newRow("the office's server")
            << QByteArray("[Archivio]\nMotore=postgresql\nHost=server-ufficio\nPorta=5433\nDatabase=centro\nUtente=banco\n")
            << true << "server-ufficio:5433/centro" << "banco";
        // With no Host and no Porta, the defaults localhost and 5432 are filled in. User stays
        // empty when the section gives none.
        QTest::newRow("default host and port")
            << QByteArray("[Archivio]\nMotore=PostgreSQL\nDatabase=centro\n") << true << "localhost:5432/centro" << "";
        // A host that is a folder path is kept as given and shown in the same host:port/database
        // form.
        QTest::newRow("a socket folder as host")
            << QByteArray("[Archivio]\nMotore=postgresql\nHost=/run/postgresql\nDatabase=centro\n") << true
            << "/run/postgresql:5432/centro" << "";
    }
    void readsTheSection()
    {
        QFETCH(QByteArray, ini);
        // Each row gets a fresh temporary folder that is removed when dir goes out of scope, so no
        // INI file is carried from one row to the next.
        QTemporaryDir dir;
        const QString path = dir.filePath("centroservizi.INI");
        QFile f(path);
        // QVERIFY returns from the slot on failure, so read() is never called on a file that was
        // not written.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        const ArchiveSettings s = ArchiveSettings::read(path);
        QTEST(s.onServer(), "onServer");
        // Server and user are compared only for server rows, to match the empty columns in the
        // sqlite rows.
        if (s.onServer()) {
            QTEST(s.serverName(), "server");
            QTEST(s.user, "user");
        }
    }

    // Each row holds one defect that read() must reject. The said column is a fragment that must
    // appear inside the message, not the whole text.
    void refusesWhatItCannotUse_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("said");
        QTest::newRow("unknown engine") << QByteArray("[Archivio]\nMotore=mysql\nDatabase=x\n")
                                        << "Motore=mysql non è un motore conosciuto";
        QTest::newRow("port not a number") << QByteArray("[Archivio]\nMotore=postgresql\nPorta=cinque\nDatabase=x\n")
                                           << "Porta=cinque non è una porta";
        // 70000 is above 65535, the highest TCP port, so a value that parses as a number can still
        // be refused.
        QTest::newRow("port out of range") << QByteArray("[Archivio]\nMotore=postgresql\nPorta=70000\nDatabase=x\n")
                                           << "Porta=70000 non è una porta";
        // A Host is given but no Database: a server engine needs a database name, while the sqlite
        // rows in the other data function have none.
        QTest::newRow("no database") << QByteArray("[Archivio]\nMotore=postgresql\nHost=server\n")
                                     << "manca Database";
    }
    void refusesWhatItCannotUse()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString path = dir.filePath("centroservizi.INI");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        // Only a StoreError counts as a refusal. If read() returns normally, QFAIL fails the row.
        // Any other exception type is not caught here.
        try {
            ArchiveSettings::read(path);
            QFAIL("accepted");
        } catch (const store::StoreError &e) {
            QVERIFY2(e.message().contains(said), qPrintable(e.message()));
            // Besides the fragment, the message must name the INI file that was read.
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
    }

    // pgIdentifier wraps the name in double quotes and keeps its case. In the third row the
    // embedded quote is doubled, so the trailing DROP text stays inside the identifier.
    void quotesNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "anno_2026" << "\"anno_2026\"";
        QTest::newRow("case kept") << "Ragione_sociale" << "\"Ragione_sociale\"";
        QTest::newRow("a quote doubled") << "a\"; DROP SCHEMA x; --" << "\"a\"\"; DROP SCHEMA x; --\"";
    }
    void quotesNames()
    {
        QFETCH(QString, name);
        QTEST(store::pgIdentifier(name), "quoted");
    }

    // SQLite-style placeholders become PostgreSQL's $N. A plain ? is numbered from left to right
    // starting at 1, and ?N keeps its own number each time it appears. A ? inside single-quoted
    // text or a double-quoted name is left alone, even after a doubled quote.
    void numbersPlaceholders_data()
    {
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("postgresql");
        QTest::newRow("none") << "SELECT count(*) FROM \"t\"" << "SELECT count(*) FROM \"t\"";
        QTest::newRow("in order") << "(\"a\" = ? OR \"b\" >= ?) AND rowid = ?"
                                  << "(\"a\" = $1 OR \"b\" >= $2) AND rowid = $3";
        QTest::newRow("numbered, used twice") << "WHERE rowid <> ?1 AND (SELECT x WHERE rowid = ?1) IS NULL"
                                              << "WHERE rowid <> $1 AND (SELECT x WHERE rowid = $1) IS NULL";
        QTest::newRow("inside a text") << "SELECT '?' WHERE a = ?" << "SELECT '?' WHERE a = $1";
        QTest::newRow("inside a doubled quote") << "SELECT 'it''s ?' , ?" << "SELECT 'it''s ?' , $1";
        QTest::newRow("inside a name") << "SELECT \"a?\" FROM t WHERE \"b\"\"?\" = ?"
                                       << "SELECT \"a?\" FROM t WHERE \"b\"\"?\" = $1";
        // Eleven plain placeholders check numbering past nine: the tenth becomes $10 and the
        // eleventh $11.
        QTest::newRow("ten and more") << "? ? ? ? ? ? ? ? ? ? ?" << "$1 $2 $3 $4 $5 $6 $7 $8 $9 $10 $11";
    }
    void numbersPlaceholders()
    {
        QFETCH(QString, sqlite);
        QTEST(QString::fromStdString(store::pg::numberedPlaceholders(sqlite.toStdString())), "postgresql");
    }

    // The server keeps 63 bytes of a session's name: the work a holder
    // does stays whole, accents are never cut in half.
    void sessionNamesFit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("fitted");
        QTest::newRow("short") << "centroservizi@banco" << " [importazione]" << "centroservizi@banco [importazione]";
        // The name is cut and the suffix kept whole. 38 characters of the name plus the
        // 25-character suffix make exactly 63 bytes.
        QTest::newRow("long computer name")
            << "centroservizi@postazione-amministrazione-piano-terra" << " [riporto nel nuovo anno]"
            << "centroservizi@postazione-amministrazio [riporto nel nuovo anno]";
        // Sixty à characters take two UTF-8 bytes each, 120 bytes in all. Thirty-one of them make
        // 62 bytes; a thirty-second would need 64 bytes, and keeping only one of its bytes would
        // split it.
        QTest::newRow("accents at the cut") << QString(60, QChar(0xE0)) << "" << QString(31, QChar(0xE0));
        // When the suffix alone is over 63 bytes, the name is dropped entirely and the suffix
        // itself is cut to 63 bytes.
        QTest::newRow("suffix alone too long") << "x" << QString(70, 'y') << QString(63, 'y');
    }
    void sessionNamesFit()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        const QString fitted = store::PgConnection::sessionName(name, suffix);
        QTEST(fitted, "fitted");
        // Besides the exact text, each row checks the byte limit on the UTF-8 form, since the
        // limit is counted in bytes, not characters.
        QVERIFY(fitted.toUtf8().size() <= 63);
    }

    // Only exactly four digits give a schema, named anno_ followed by the year. Anything else,
    // including a trailing newline, must be refused with a StoreError.
    void yearSchemaIsFourDigits_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("schema"); // empty: refused
        QTest::newRow("a year") << "2026" << "anno_2026";
        QTest::newRow("two digits") << "26" << "";
        QTest::newRow("five digits") << "20261" << "";
        QTest::newRow("SQL in it") << "2026\"; DROP" << "";
        QTest::newRow("a newline after") << "2026\n" << "";
        QTest::newRow("empty") << "" << "";
    }
    void yearSchemaIsFourDigits()
    {
        QFETCH(QString, year);
        QFETCH(QString, schema);
        if (schema.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(store::StoreError, store::pg::yearSchema(year));
            // createYearStatements must refuse the same inputs, so no CREATE text is built from a
            // rejected year.
            QVERIFY_THROWS_EXCEPTION(store::StoreError, store::pg::createYearStatements(year));
        } else {
            QCOMPARE(store::pg::yearSchema(year), schema);
        }
    }

    // Every declared table, with its fields, its identifier's unique index
    // and its named indexes, in the year's schema.
    void yearStatementsCoverEveryTable()
    {
        const QStringList statements = store::pg::createYearStatements("2026");
        // The schema is created before any table in it, and the COMMENT on the schema comes last.
        QCOMPARE(statements.first(), QStringLiteral("CREATE SCHEMA \"anno_2026\""));
        QVERIFY(statements.last().startsWith("COMMENT ON SCHEMA \"anno_2026\" IS 'centroservizi "));
        // The loop walks the declared table definitions, so a table added to archiveTables is
        // checked without any change to this test.
        for (const store::TableDef &t : store::archiveTables()) {
            const QString prefix = QStringLiteral("CREATE TABLE \"anno_2026\".\"%1\" (").arg(t.name);
            const auto create = std::find_if(statements.begin(), statements.end(),
                                             [&](const QString &s) { return s.startsWith(prefix); });
            QVERIFY2(create != statements.end(), qPrintable(t.name));
            // Each field must appear as its quoted name followed by the type that columnType maps
            // it to, inside that table's CREATE TABLE text.
            for (const store::FieldDef &f : t.fields)
                QVERIFY2(create->contains(QStringLiteral("\"%1\" %2").arg(f.name, store::pg::columnType(f.type))),
                         qPrintable(t.name + "." + f.name));
            // Only tables with an identifier are checked for a unique index named table__pk on
            // that column, with nulls sorted first.
            if (!t.identifier.isEmpty())
                QVERIFY2(statements.contains(QStringLiteral("CREATE UNIQUE INDEX \"%1__pk\" ON \"anno_2026\".\"%1\" (\"%2\" NULLS FIRST)")
                                                 .arg(t.name, t.identifier)),
                         qPrintable(t.name));
            // Each named index is matched by its prefix only, table__index on the year's table, so
            // its column list is not compared here.
            for (const store::IndexDef &ix : t.indexes)
                QVERIFY2(std::any_of(statements.begin(), statements.end(),
                                     [&](const QString &s) {
                                         return s.startsWith(QStringLiteral("CREATE INDEX \"%1__%2\" ON \"anno_2026\".\"%1\"")
                                                                 .arg(t.name, ix.name));
                                     }),
                         qPrintable(t.name + "." + ix.name));
            // PostgreSQL cuts names past 63 bytes: two indexes could meet.
            QVERIFY2((t.name + "__pk").toUtf8().size() <= 63, qPrintable(t.name));
            for (const store::IndexDef &ix : t.indexes)
                QVERIFY2((t.name + "__" + ix.name).toUtf8().size() <= 63, qPrintable(ix.name));
        }
    }
};

// QTEST_GUILESS_MAIN builds main() around a QCoreApplication, so the tests run with no GUI.
QTEST_GUILESS_MAIN(TestServerSettings)
#include "tst_serversettings.moc"
