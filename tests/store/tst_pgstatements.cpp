// The statements a cursor makes (orders, filters, master links, locate, the
// row reads and the posts) run on a year on the server give what they give
// on the same year in SQLite: rows, order, values, counts. The SQLite year
// is the reference; the same year is moved to a throwaway PostgreSQL
// cluster (PgCluster.h) and every case runs on both.
#include "PgCluster.h"
#include "YearFixture.h"

#include "store/ArchiveSettings.h"
#include "store/Filter.h"
#include "store/PgConnection.h"
#include "store/PgSchema.h"
#include "store/PgStatements.h"
#include "store/Statements.h"
#include "store/Values.h"
#include "store/YearTransfer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace store;
using namespace yearfixture;

namespace {

// Looks up the table definition by name; the assert checks only in debug builds, so a wrong name
// in a data row must be caught there.
const TableDef &table(const QString &name)
{
    const TableDef *t = findTable(name);
    Q_ASSERT(t);
    return *t;
}

// Column names in the definition's order, which is the order the value lists of the post test
// follow.
QStringList allColumns(const TableDef &t)
{
    QStringList out;
    for (const FieldDef &f : t.fields)
        out << f.name;
    return out;
}

// A server value written as dumpTable writes SQLite's stored one.
QString serverValue(const PgResult &r, int row, int column, FieldType type)
{
    if (r.isNull(row, column))
        return QStringLiteral("NULL");
    // The server's text form of the value, read raw.
    const QByteArray raw = r.raw(row, column);
    switch (type) {
    case FieldType::Integer: return "I:" + QString::fromLatin1(raw);
    // The float is parsed and printed again with 17 significant digits, as liteValue does, so
    // equal doubles give equal text however the server prints them.
    case FieldType::Float: return "F:" + QString::number(raw.toDouble(), 'g', 17);
    // "t" becomes I:1 and anything else I:0, to match the integer the SQLite side reads.
    case FieldType::Boolean: return QStringLiteral("I:") + (raw == "t" ? "1" : "0");
    // The hex text of bytea starts with a two-character \x prefix; mid(2) leaves the bare hex
    // digits that liteValue's toHex gives.
    case FieldType::Graphic: return "B:" + QString::fromLatin1(raw.mid(2));
    default: return "T:" + QString::fromUtf8(raw);
    }
}

QString liteValue(const SQLite::Column &c)
{
    // Chosen by the storage class SQLite reports for the value, not by the declared field type.
    switch (c.getType()) {
    case SQLITE_NULL: return QStringLiteral("NULL");
    case SQLITE_INTEGER: return "I:" + QString::number(c.getInt64());
    case SQLITE_FLOAT: return "F:" + QString::number(c.getDouble(), 'g', 17);
    case SQLITE_BLOB:
        return "B:" + QString::fromLatin1(QByteArray(static_cast<const char *>(c.getBlob()), c.getBytes()).toHex());
    default: return "T:" + QString::fromUtf8(c.getText(), c.getBytes());
    }
}

// Every row a statement gives, on each engine: the first column as the
// rowid (or a number), the rest as values of `types`.
QList<QStringList> onLite(SQLite::Database &db, const SqlStatement &s)
{
    // SQLite's placeholders count from 1, so bind i + 1 takes the statement's i-th value.
    SQLite::Statement st(db, s.text);
    for (int i = 0; i < s.binds.size(); ++i)
        bindStored(st, i + 1, s.binds.at(i));
    QList<QStringList> rows;
    while (st.executeStep()) {
        QStringList row;
        for (int i = 0; i < st.getColumnCount(); ++i)
            row << liteValue(st.getColumn(i));
        rows << row;
    }
    return rows;
}

// The first column is always written as "I:" plus its text. Later column i is read with types[i -
// 1], and any column beyond the list counts as Integer. Statements passed {} read every column
// that way.
QList<QStringList> onServer(PgConnection &c, const SqlStatement &s, const QList<FieldType> &types)
{
    const PgResult r = pg::run(c, s);
    QList<QStringList> rows;
    for (int row = 0; row < r.rows(); ++row) {
        QStringList line{"I:" + r.text(row, 0)};
        for (int i = 1; i < r.columns(); ++i)
            line << serverValue(r, row, i, types.value(i - 1, FieldType::Integer));
        rows << line;
    }
    return rows;
}

QList<FieldType> typesOf(const TableDef &t, const QStringList &columns)
{
    QList<FieldType> out;
    for (const QString &c : columns)
        out << t.field(c)->type;
    return out;
}

} // namespace

class TestPgStatements : public QObject
{
    Q_OBJECT

    PgCluster m_cluster;
    QTemporaryDir m_dir;
    QString m_file;
    // Opened only after the transfer to the server, on the same file, and kept open for every
    // case.
    std::unique_ptr<SQLite::Database> m_lite;
    std::unique_ptr<PgConnection> m_server;

    ArchiveSettings settings() const
    {
        return m_cluster.officeSettings();
    }

private slots:
    void initTestCase()
    {
        const QString skip = PgCluster::unavailableReason();
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        qputenv("PGPASSFILE", QFile::encodeName(m_cluster.passwordFile()));
        m_file = m_dir.filePath("archivio.db");
        QVERIFY(QFile::copy(QStringLiteral(CS_TEMPLATE_DB), m_file));
        QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The copy is filled before the extra rows and the transfer, so both engines hold the same
        // rows.
        fillEveryTable(m_file);
        // Rows that tell orders apart: accents and capitals sort by their
        // bytes on both engines, whatever the server's locale.
        {
            SQLite::Database db(m_file.toStdString(), SQLite::OPEN_READWRITE);
            // Mixed accents and capitals of one word, plus a doubled quote; every row gets
            // PROVINCIAI 'ZZ' so that the "capitals and accents" case can select just these rows.
            db.exec("INSERT INTO COMUNI (COMUNE, PROVINCIAI) VALUES ('ÀREA', 'ZZ'), ('area', 'ZZ'), ('Area', 'ZZ'), "
                    "('AREA', 'ZZ'), ('L''AQUILA BIS', 'ZZ')");
        }
        m_server = PgConnection::connect(settings(), "centroservizi@prova");
        // Moves the filled SQLite year to the server as year 2026. useYear then points later
        // statements on this connection at it.
        YearTransfer::toServer(m_file, *m_server, "2026", false);
        pg::useYear(*m_server, "2026");
        m_lite = std::make_unique<SQLite::Database>(m_file.toStdString(), SQLite::OPEN_READWRITE);
    }

    void cleanupTestCase()
    {
        m_server.reset();
        m_cluster.stop();
    }

    void readsAlike_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("index");   // a named index, or empty
        QTest::addColumn<QString>("filter");  // a filter text, or empty
        QTest::addColumn<QVariant>("master"); // a master link value on the order's first field, or none
        QTest::addColumn<QString>("locate");  // a filter text for the first match

        QTest::newRow("municipalities by name") << "COMUNI" << "comune_index" << "" << QVariant() << "[COMUNE]='FORLÌ'";
        QTest::newRow("municipalities of a range") << "COMUNI" << "comune_index" << "[COMUNE]>='M' and [COMUNE]<='Pz'"
                                                   << QVariant() << "[PROVINCIAI]='PD'";
        QTest::newRow("capitals and accents") << "COMUNI" << "comune_index" << "[PROVINCIAI]='ZZ'" << QVariant()
                                              << "[COMUNE]='area'";
        QTest::newRow("insertion order") << "COMUNI" << "" << "[CAP]<>''" << QVariant() << "[COMUNE]>='T'";
        QTest::newRow("clients by name") << "esercizio" << "rs_index" << "" << QVariant()
                                         << "[Ragione_sociale]='Caffè \"Da Zoë\"; perché no?'";
        QTest::newRow("an apostrophe in a value") << "esercizio" << "rs_index"
                                                  << "[Ragione_sociale]='L''officina di Niccolò – Forlì'" << QVariant() << "";
        QTest::newRow("SQL in a value is text") << "esercizio" << "piva_index" << "[Piva]='''); DROP TA'" << QVariant() << "";
        QTest::newRow("blank text is null too") << "esercizio" << "comune_index" << "[Comune]=''" << QVariant() << "";
        QTest::newRow("not blank") << "esercizio" << "prov_index" << "[Provincia]<>''" << QVariant() << "";
        QTest::newRow("movements of a date range") << "MOV" << "data_ora_index" << "[Data]>='01/06/2025' and [Data]<='31/12/2026'"
                                                   << QVariant() << "[Ora]>='10:00'";
        QTest::newRow("null reads false") << "MOV" << "data_app_index" << "[Evasa_sn]='false'" << QVariant() << "";
        QTest::newRow("true") << "MOV" << "" << "[SCARICO_SN]='true'" << QVariant() << "";
        QTest::newRow("or, and not equal") << "MOV" << "" << "[SCARICO_SN]='true' or [Id_esercizio]<='0'" << QVariant() << "";
        QTest::newRow("null integer reads zero") << "MOV" << "" << "[ID_MS]<='0'" << QVariant() << "";
        // By C++ precedence, 7919 * 3 % 20000 is 23757 % 20000 = 3757, so the master value is
        // -5000 + 3757 = -1243.
        QTest::newRow("detail of a master") << "MOV" << "id_esercizio_index" << "" << QVariant(qlonglong(-5000 + 7919 * 3 % 20000))
                                            << "";
        // A valid but null LongLong: the link is built from an empty QVariant, and the case must
        // select no row.
        QTest::newRow("master without key") << "MOV" << "id_esercizio_index" << "" << QVariant(QMetaType(QMetaType::LongLong)) << "";
        QTest::newRow("decimals") << "Mov_articoli" << "" << "[Prezzo_vend]>='1' and [Prezzo_vend]<='1000'" << QVariant()
                                  << "[Prezzo_vend]>='20'";
        QTest::newRow("dates of articles") << "articoli" << "descrizione" << "[Scad_ass]>='01/01/2026'" << QVariant()
                                           << "[Assistenza_sn]='true'";
    }
    void readsAlike()
    {
        QFETCH(QString, table);
        QFETCH(QString, index);
        QFETCH(QString, filter);
        QFETCH(QVariant, master);
        QFETCH(QString, locate);
        const TableDef &t = ::table(table);
        const QStringList order = Statements::orderFields(t, index, QString());
        QList<SqlCondition> visible;
        if (!filter.isEmpty())
            visible << Filter::compile(filter, t);
        if (master.isValid())
            visible << Statements::link(t, order, {master.isNull() ? QVariant() : master});
        const QStringList columns = allColumns(t);
        const QList<FieldType> types = typesOf(t, columns);
        // The same statements built twice, one of them switched to the PostgreSQL dialect; the
        // SQLite one gives the reference rows.
        Statements s(t, order, Statements::allOf(visible), columns);
        Statements server(t, order, Statements::allOf(visible), columns);
        server.setDialect(Statements::Dialect::Postgresql);

        const QList<QStringList> lite = onLite(*m_lite, s.scan(columns));
        QCOMPARE(onServer(*m_server, server.scan(columns), types), lite);
        if (master.isValid() && master.isNull())
            QVERIFY(lite.isEmpty());
        else if (filter.isEmpty() && !master.isValid())
            QVERIFY(lite.size() >= 4);
        else // a case that selects some rows and leaves others
            QVERIFY2(!lite.isEmpty() && lite.size() < onLite(*m_lite, Statements(t, {}, {}).count()).first().first().mid(2).toInt(),
                     qPrintable(QString::number(lite.size())));

        // count, rowIds and lastRowId are compared with no types, so any column after the first
        // reads as Integer.
        QCOMPARE(onServer(*m_server, server.count(), {}), onLite(*m_lite, s.count()));
        QCOMPARE(onServer(*m_server, server.rowIds(), {}), onLite(*m_lite, s.rowIds()));
        QCOMPARE(onServer(*m_server, server.lastRowId(), {}), onLite(*m_lite, s.lastRowId()));
        if (!lite.isEmpty()) {
            const qint64 first = lite.first().first().mid(2).toLongLong();
            QCOMPARE(onServer(*m_server, server.isVisible(first), {}).size(), 1);
        }
        // No row has rowid -1, so the visibility check must give nothing.
        QCOMPARE(onServer(*m_server, server.isVisible(-1), {}).size(), 0);
        if (!locate.isEmpty()) {
            const SqlCondition extra = Filter::compile(locate, t);
            const QList<QStringList> found = onLite(*m_lite, s.firstMatch(extra, columns));
            QCOMPARE(found.size(), 1); // the case locates something
            QCOMPARE(onServer(*m_server, server.firstMatch(extra, columns), types), found);
        }
    }

    // A post on each engine through the same statements: insert, update,
    // delete by rowid; the new row gets the same rowid and the table ends
    // the same, row for row.
    void postsAlike_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("clients") << "esercizio";
        QTest::newRow("movements") << "MOV";
        QTest::newRow("pictures") << "impostazioni";
        QTest::newRow("municipalities, no identifier") << "COMUNI";
    }
    void postsAlike()
    {
        QFETCH(QString, table);
        const TableDef &t = ::table(table);
        const QStringList columns = allColumns(t);
        const Statements s(t, {}, {}, columns);
        QVariantList values;
        for (int i = 0; i < t.fields.size(); ++i) {
            const FieldDef &f = t.fields.at(i);
            QVariant v;
            switch (f.type) {
            // The identifier gets 70000; other integers get i - 3, so the first fields get -3, -2,
            // -1 and 0 before positive values.
            case FieldType::Integer: v = f.name == t.identifier ? 70000 : i - 3; break;
            case FieldType::Float: v = 1234.565; break;
            case FieldType::Boolean: v = i % 2 == 0; break;
            case FieldType::Date: v = QDate(2026, 2, 28); break;
            case FieldType::Time: v = QTime(23, 59, 1); break;
            // Cut to the field's size, so a short field still gets a valid value.
            case FieldType::String: v = QStringLiteral("Sant'Agata de' Goti è qui").left(f.size); break;
            case FieldType::FormattedMemo: v = QStringLiteral("{\\rtf1 più\\par}"); break;
            // Six bytes, a NUL, 0xff, a quote and a backslash among them.
            case FieldType::Graphic: v = QByteArray("\x00\x01\xff'\\x", 6); break;
            }
            values << storedForm(f.type, v);
        }

        // Insert.
        {
            SQLite::Statement st(*m_lite, s.insert());
            for (int i = 0; i < values.size(); ++i)
                bindStored(st, i + 1, values.at(i));
            st.exec();
        }
        const qint64 liteId = m_lite->getLastInsertRowid();
        // The server insert is wrapped to return the new rowid, which must equal SQLite's; if
        // SQLite gave 501, the server must return 501.
        const PgResult inserted = pg::run(*m_server, pg::returningRowId(s.insert()), values);
        QCOMPARE(inserted.raw(0, 0).toLongLong(), liteId);
        const QList<FieldType> types = typesOf(t, columns);
        const SqlStatement byId{s.selectById(), {qlonglong(liteId)}};
        QCOMPARE(onServer(*m_server, byId, types), onLite(*m_lite, byId));

        // Update: every value changed, null among them.
        QVariantList changed = values;
        // Values at indices 1, 4, 7 and so on become null, and the rowid is appended as the
        // update's last bind.
        for (int i = 0; i < changed.size(); ++i)
            if (i % 3 == 1)
                changed[i] = QVariant();
        changed << qlonglong(liteId);
        onLite(*m_lite, {s.update(), changed});
        pg::run(*m_server, s.update(), changed);
        QCOMPARE(onServer(*m_server, byId, types), onLite(*m_lite, byId));

        // The empty-key check uses one placeholder twice.
        if (!t.identifier.isEmpty()) {
            const SqlStatement clash{s.emptyKeyClash(), {qlonglong(liteId)}};
            QCOMPARE(onServer(*m_server, clash, {}), onLite(*m_lite, clash));
        }

        // Delete the new row and one of the fixture's.
        const qint64 second = onLite(*m_lite, s.rowIds()).at(1).first().mid(2).toLongLong();
        for (qint64 id : {liteId, second}) {
            onLite(*m_lite, {s.deleteById(), {qlonglong(id)}});
            pg::run(*m_server, s.deleteById(), {qlonglong(id)});
        }
        // After the deletes, both tables must match row for row, rowids included.
        QCOMPARE(onServer(*m_server, s.scan(columns), types), onLite(*m_lite, s.scan(columns)));
    }
};

QTEST_GUILESS_MAIN(TestPgStatements)
#include "tst_pgstatements.moc"
