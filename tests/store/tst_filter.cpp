/*
 * Exercises the store filter language on one fixture archive. initTestCase fills MOV,
 * ele_contratti, articoli, misurazioni and doc with rows chosen so that each filter form selects a
 * distinct set of ids. Every later slot opens fresh cursors on that shared m_fx folder, so all of
 * them depend on initTestCase running first. programFilters checks text filters against expected
 * ids and counts. malformedFiltersFail checks refused texts and that a refused filter leaves the
 * cursor unfiltered. The typedTerms tests build filters from FilterTerm lists and compare the
 * generated text and rows with the hand-written form.
 */
#include "ArchiveFixture.h"

#include "store/Cursor.h"
#include "store/Filter.h"
#include "store/StoreError.h"

#include <SQLiteCpp/Database.h>

using namespace store;

// Every filter form the program builds, against a small archive whose rows
// tell the forms apart; then the texts that must be refused.
Q_DECLARE_METATYPE(store::FilterTerm)

class TestFilter : public QObject
{
    Q_OBJECT

    std::unique_ptr<ArchiveFixture> m_fx;

    // Returns a separate, opened cursor on one table of the shared fixture, so a filter set by one
    // test is not carried by the cursor the next test opens.
    std::unique_ptr<Cursor> cursor(const QString &table)
    {
        auto c = std::make_unique<Cursor>();
        c->setFolder(m_fx->folder());
        c->setTableName(table);
        c->open();
        return c;
    }

    // Parses day/month/year text, e.g. "14/12/2006" becomes 14 December 2006. A null pointer gives
    // an invalid QVariant, used for an empty Data_app.
    static QVariant d(const char *text) { return text ? QVariant(QDate::fromString(text, "dd/MM/yyyy")) : QVariant(); }

    // Walks the cursor from first to eof and collects the given field as text. Because the
    // expected lists are compared with QCOMPARE, they also fix the order rows come back in.
    static QStringList ids(Cursor &c, const char *field = "Id")
    {
        QStringList out;
        for (c.first(); !c.eof(); c.next())
            out << c.fieldByName(field)->asString();
        return out;
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<ArchiveFixture>();
        auto mov = cursor("MOV");
        // evasa, daFatt, fatt and gia are QVariant so a row can leave a flag null, as row 1 does
        // for Gia_fatt_sn and row 4 does for Evasa_sn.
        struct M { int id; const char *data; const char *app; int tipo, cli, tec; QVariant evasa, daFatt, fatt, gia; };
        // Rows 1 and 2 share Data 14/12/2006 with different kinds, and row 3 has that day only as
        // its appointment. So "day and kind" picks 1, while the whole-register filter picks 1, 2
        // and 3.
        const QList<M> movs{
            {1, "14/12/2006", nullptr, 3, 1, 1, true, true, false, QVariant()},
            {2, "14/12/2006", "15/12/2006", 1, 2, 2, false, true, false, true},
            {3, "10/12/2006", "14/12/2006", 3, 1, 1, false, false, false, false},
            {4, "20/12/2006", nullptr, 2, 2, 1, QVariant(), true, false, false},
        };
        for (const M &m : movs) {
            mov->append();
            mov->fieldByName("Id")->setValue(m.id);
            mov->fieldByName("Data")->setValue(d(m.data));
            mov->fieldByName("Data_app")->setValue(d(m.app));
            mov->fieldByName("Id_tipomov")->setValue(m.tipo);
            mov->fieldByName("ID_ESERCIZIO")->setValue(m.cli);
            mov->fieldByName("ID_TECNICO")->setValue(m.tec);
            mov->fieldByName("Evasa_sn")->setValue(m.evasa);
            mov->fieldByName("Da_fatt_sn")->setValue(m.daFatt);
            mov->fieldByName("Fatt_sn")->setValue(m.fatt);
            mov->fieldByName("Gia_fatt_sn")->setValue(m.gia);
            // Row 2 stores SQL-looking text and every other row O'BRIEN, so the quoting rows can
            // tell a literal match from an injected condition.
            mov->fieldByName("Nota1")->setAsString(m.id == 2 ? "x' or '1'='1" : "O'BRIEN");
            mov->post();
        }
        auto con = cursor("ele_contratti");
        struct C { int id, tipo, cli; const char *valAl; };
        // Contract 2 expires 15/12/2006 and contract 3 in 2007, so the December expiry range keeps
        // 1 and 2 only.
        for (const C &c : QList<C>{{1, 2, 1, "31/12/2006"}, {2, 1, 2, "15/12/2006"}, {3, 2, 2, "31/01/2007"}}) {
            con->append();
            con->fieldByName("ID")->setValue(c.id);
            con->fieldByName("ID_CONTRATTO")->setValue(c.tipo);
            con->fieldByName("ID_CLIENTE")->setValue(c.cli);
            con->fieldByName("VAL_AL")->setValue(d(c.valAl));
            con->post();
        }
        auto art = cursor("articoli");
        struct A { int id; QVariant ass, giac; const char *matr; int ms, forn, cli; };
        // Article 3 has a null Assistenza_sn and a null Matricola, while article 2 has an empty
        // Matricola. These let the rows show that null reads as false and as blank. Id_esercizio
        // -1 marks articles 2 and 4 for "owner none".
        const QList<A> arts{{1, true, false, "AB1", 2, 3, 5}, {2, false, true, "", 2, 4, -1},
                            {3, QVariant(), true, nullptr, 1, 3, 5}, {4, true, true, "CD2", 1, 4, -1}};
        for (const A &a : arts) {
            art->append();
            art->fieldByName("Id")->setValue(a.id);
            art->fieldByName("Assistenza_sn")->setValue(a.ass);
            art->fieldByName("Giacenza_sn")->setValue(a.giac);
            art->fieldByName("Matricola")->setAsString(a.matr ? QString(a.matr) : QString());
            art->fieldByName("Id_ms")->setValue(a.ms);
            art->fieldByName("Id_fornitore")->setValue(a.forn);
            art->fieldByName("Id_esercizio")->setValue(a.cli);
            art->post();
        }
        auto mis = cursor("misurazioni");
        // TRIMESTRE is stored as the text "2", "3", "4" for ids 1 to 3, so the quarter filter '3'
        // selects id 2 and keeps value and id apart.
        for (int i = 1; i <= 3; ++i) {
            mis->append();
            for (const char *f : {"ID_ESERCIZIO", "ID_MS", "ID_TECNICO"})
                mis->fieldByName(f)->setValue(1);
            mis->fieldByName("ID_MISURAZIONI")->setValue(i);
            mis->fieldByName("TRIMESTRE")->setAsString(QString::number(i + 1));
            mis->post();
        }
        auto doc = cursor("doc");
        for (int i = 1; i <= 3; ++i) {
            doc->append();
            doc->fieldByName("Id")->setValue(i);
            // Only doc 2 is type 2, so "document type" 1 selects 1 and 3.
            doc->fieldByName("Id_tipodoc")->setValue(i == 2 ? 2 : 1);
            doc->post();
        }
    }

    void programFilters_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        const QString mov = "MOV", con = "ele_contratti", art = "articoli";
        // Values are always quoted, with dates in dd/MM/yyyy. Field names match regardless of
        // case, as [data], [Data_app] and [Id_tipomov] show across rows.
        QTest::newRow("day and kind") << mov << "([data]='14/12/2006') and ([id_tipomov]='3')" << QStringList{"1"};
        QTest::newRow("appointments of the day") << mov << "([Data_app]='14/12/2006')" << QStringList{"3"};
        QTest::newRow("date range") << mov << "([data]>='10/12/2006') and ([data]<='14/12/2006')"
                                    << QStringList{"1", "2", "3"};
        QTest::newRow("appointment range") << mov << "([data_app]>='14/12/2006') and ([data_app]<='15/12/2006')"
                                           << QStringList{"2", "3"};
        QTest::newRow("client") << mov << "([id_esercizio]='1')" << QStringList{"1", "3"};
        // "and(" with no blank and a trailing space must parse. Row 4's null Evasa_sn counts as
        // 'false', so 3 and 4 pass, while 1 is done and 2 has technician 2.
        QTest::newRow("joined with and(") << mov
                                          << "([data]>='01/12/2006') and ([data]<='31/12/2006') and([id_tecnico]='1') "
                                             "and([evasa_sn]='false')"
                                          << QStringList{"3", "4"};
        QTest::newRow("done") << mov << "([evasa_sn]='true')" << QStringList{"1"};
        QTest::newRow("kind only") << mov << "([id_tipomov]='2')" << QStringList{"4"};
        QTest::newRow("whole register of a day") << mov << "[data]='14/12/2006' or [data_app]='14/12/2006'"
                                                 << QStringList{"1", "2", "3"};
        QTest::newRow("page of one kind")
            << mov << "([data]='14/12/2006' or [data_app]='14/12/2006') and ([id_tipomov]='3')" << QStringList{"1", "3"};
        QTest::newRow("kind, capital I") << mov << "[Id_tipomov]='3'" << QStringList{"1", "3"};
        // "'false')and" has no blank. <>'true' keeps row 1, whose value is null, and row 4, which
        // is false, while row 2 is true.
        QTest::newRow("to invoice, no blank before and")
            << mov << "([da_fatt_sn]='true') and ([fatt_sn]='false')and ([Gia_fatt_sn]<>'true')" << QStringList{"1", "4"};
        // Inside a value a doubled quote stands for one, so 'O''BRIEN' matches the O'BRIEN stored
        // on rows 1, 3 and 4.
        QTest::newRow("quote inside a value, doubled") << mov << "[Nota1]='O''BRIEN'" << QStringList{"1", "3", "4"};
        // With every quote doubled, the injection text is one literal value and matches only row
        // 2.
        QTest::newRow("SQL text inside a value is only text") << mov << "[Nota1]='x'' or ''1''=''1'" << QStringList{"2"};
        QTest::newRow("expiring on a day") << con << "([VAL_AL]='31/12/2006')" << QStringList{"1"};
        QTest::newRow("contract type") << con << "([ID_CONTRATTO]='2')" << QStringList{"1", "3"};
        QTest::newRow("expiry range, and( joined") << con << "([val_al]>='01/12/2006') and([val_al]<='31/12/2006')"
                                                   << QStringList{"1", "2"};
        QTest::newRow("contract client") << con << "([ID_CLIENTE]='2')" << QStringList{"2", "3"};
        // An id no row has yields an empty list, and programFilters then also expects isEmpty to
        // be true.
        QTest::newRow("no client chosen") << art << "[Id_esercizio]='-100'" << QStringList{};
        QTest::newRow("assistance") << art << "[Assistenza_sn]='true'" << QStringList{"1", "4"};
        QTest::newRow("no assistance, null reads false") << art << "[Assistenza_sn]='false'" << QStringList{"2", "3"};
        QTest::newRow("stock") << art << "[giacenza_sn]='true'" << QStringList{"2", "3", "4"};
        // <>'' excludes both the empty Matricola of article 2 and the null one of article 3.
        QTest::newRow("with serial") << art << "[matricola]<>''" << QStringList{"1", "4"};
        QTest::newRow("without serial, null is blank") << art << "[matricola]=''" << QStringList{"2", "3"};
        QTest::newRow("meter model") << art << "[Id_ms]='2'" << QStringList{"1", "2"};
        QTest::newRow("supplier") << art << "[Id_fornitore]='3'" << QStringList{"1", "3"};
        QTest::newRow("owner none") << art << "[Id_esercizio]='-1'" << QStringList{"2", "4"};
        QTest::newRow("joined by and") << art << "[Assistenza_sn]='true' and [matricola]<>'' and [Id_ms]='1'"
                                       << QStringList{"4"};
        QTest::newRow("stock without serial") << art << "[Giacenza_sn]='true' and [Matricola]=''" << QStringList{"2", "3"};
        QTest::newRow("quarter") << "misurazioni" << "[TRIMESTRE]='3'" << QStringList{"2"};
        QTest::newRow("document type") << "doc" << "[id_tipodoc]='1'" << QStringList{"1", "3"};
    }
    void programFilters()
    {
        QFETCH(QString, table);
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        auto c = cursor(table);
        // Counted before filtering, so switching the filter off can be checked to restore every
        // row.
        const int all = c->recordCount();
        c->setFilter(filter);
        c->setFiltered(true);
        // The key column is named differently per table; every other table uses "Id".
        const char *idField = table == "misurazioni" ? "ID_MISURAZIONI" : (table == "ele_contratti" ? "ID" : "Id");
        QCOMPARE(ids(*c, idField), expected);
        QCOMPARE(c->recordCount(), expected.size());
        QCOMPARE(c->isEmpty(), expected.isEmpty());
        c->setFiltered(false);
        QCOMPARE(c->recordCount(), all);
    }

    void malformedFiltersFail_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("mentions");
        // Each row pairs a refused text with a word the Italian message must contain, matched
        // case-insensitively. For example, a date not in day/month/year must mention "gg/mm/aaaa".
        QTest::newRow("date another way") << "[data]='2006-12-14'" << "gg/mm/aaaa";
        QTest::newRow("date month first") << "[data]='12/31/2006'" << "gg/mm/aaaa";
        QTest::newRow("unknown field") << "[dataa]='14/12/2006'" << "dataa";
        QTest::newRow("integer with letters") << "[id_tipomov]='tre'" << "intero";
        QTest::newRow("boolean word") << "[evasa_sn]='si'" << "true";
        QTest::newRow("unquoted value") << "[id_tipomov]=3" << "apici";
        QTest::newRow("unclosed quote") << "[id_tipomov]='3" << "apice";
        QTest::newRow("missing parenthesis") << "([id_tipomov]='3'" << "parentesi";
        QTest::newRow("unknown operator") << "[id_tipomov]>'3'" << "operatore";
        QTest::newRow("LIKE is not a form") << "[Nota1] like 'O%'" << "operatore";
        // The single quote after x ends the value, so the remaining text must be refused rather
        // than read as a second condition.
        QTest::newRow("quote breaking out") << "[Nota1]='x' or '1'='1'" << "campo";
        // Text after a complete term is refused. The count checks below confirm MOV still holds 4
        // rows.
        QTest::newRow("trailing text") << "[id_tipomov]='3'; drop table MOV" << "carattere";
        QTest::newRow("dangling and") << "[id_tipomov]='3' and" << "incompleta";
    }
    void malformedFiltersFail()
    {
        QFETCH(QString, filter);
        QFETCH(QString, mentions);
        auto c = cursor("MOV");
        // Set while filtering is on: fails at once.
        c->setFiltered(true);
        try {
            c->setFilter(filter);
            QFAIL("accepted");
        } catch (const StoreError &e) {
            QVERIFY2(e.message().contains(mentions, Qt::CaseInsensitive), qPrintable(e.message()));
        }
        // Set while off, then switched on: fails when switched on.
        auto d = cursor("MOV");
        d->setFilter(filter);
        // With filtering off, setFilter takes the text and the error comes only from
        // setFiltered(true). Afterwards the cursor must still be unfiltered and show all 4 rows.
        QVERIFY_THROWS_EXCEPTION(StoreError, d->setFiltered(true));
        QVERIFY(!d->filtered());
        QCOMPARE(d->recordCount(), 4);
        // On a local archive, a separate connection reads the file itself to confirm no filter
        // text, including the drop table row, changed the stored rows.
        if (!ArchiveFixture::onServer()) { // the file itself holds the same rows
            SQLite::Database db((m_fx->folder() + "archivio.db").toStdString());
            QCOMPARE(db.execAndGet("SELECT count(*) FROM MOV").getInt(), 4);
        }
    }

    void quoteHelperRoundTrips()
    {
        auto c = cursor("MOV");
        // Filter::quote yields a quoted value with its inner quotes doubled, usable after "=", and
        // it selects only row 2.
        c->setFilter("[Nota1]=" + Filter::quote("x' or '1'='1"));
        c->setFiltered(true);
        QCOMPARE(ids(*c), QStringList{"2"});
    }

    // A filter built from typed parts selects what its text selects, gives
    // back a text that parses to the same rows when switched off and on
    // again, and quotes a value that holds quotes.
    void typedTerms_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<FilterTerm>>("terms");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Each row gives the terms, the exact text Filter::text must produce, and the ids both
        // forms select. Several terms are joined with " and ", each in parentheses, while a single
        // term has none.
        QTest::newRow("a number") << "misurazioni" << QList<FilterTerm>{{"TRIMESTRE", FilterNode::Eq, 3}}
                                  << "[TRIMESTRE]='3'" << QStringList{"2"};
        QTest::newRow("a date and an id")
            << "MOV"
            << QList<FilterTerm>{{"data", FilterNode::Eq, QDate(2006, 12, 14)}, {"id_tipomov", FilterNode::Eq, 3}}
            << "([data]='14/12/2006') and ([id_tipomov]='3')" << QStringList{"1"};
        // The range 14/12 to 20/12 keeps rows 1, 2 and 4. Ne 1 on ID_ESERCIZIO then drops row 1,
        // leaving 2 and 4.
        QTest::newRow("a range") << "MOV"
                                 << QList<FilterTerm>{{"Data", FilterNode::Ge, QDate(2006, 12, 14)},
                                                      {"Data", FilterNode::Le, QDate(2006, 12, 20)},
                                                      {"ID_ESERCIZIO", FilterNode::Ne, 1}}
                                 << "([Data]>='14/12/2006') and ([Data]<='20/12/2006') and ([ID_ESERCIZIO]<>'1')"
                                 << QStringList{"2", "4"};
        QTest::newRow("a boolean") << "MOV" << QList<FilterTerm>{{"Evasa_sn", FilterNode::Eq, true}}
                                   << "[Evasa_sn]='true'" << QStringList{"1"};
        QTest::newRow("quotes in the value") << "MOV" << QList<FilterTerm>{{"Nota1", FilterNode::Eq, "x' or '1'='1"}}
                                             << "[Nota1]='x'' or ''1''=''1'" << QStringList{"2"};
    }
    void typedTerms()
    {
        QFETCH(QString, table);
        QFETCH(QList<FilterTerm>, terms);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const char *idField = table == "misurazioni" ? "ID_MISURAZIONI" : "Id";
        // Field names keep the case given in the term, e.g. "Data" stays [Data].
        QCOMPARE(Filter::text(terms), text);
        auto c = cursor(table);
        c->applyFilter(terms);
        QVERIFY(c->filtered());
        // applyFilter both turns filtering on and stores the generated text, which filter()
        // returns.
        QCOMPARE(c->filter(), text);
        QCOMPARE(ids(*c, idField), expected);
        // Switching off and on again goes back through the stored text, which must select the same
        // rows.
        c->setFiltered(false);
        c->setFiltered(true);
        QCOMPARE(ids(*c, idField), expected);
        // The text typed by hand selects the same rows.
        auto typed = cursor(table);
        // applyFilter also takes the plain text form, and it must agree with the terms.
        typed->applyFilter(text);
        QCOMPARE(ids(*typed, idField), expected);
    }

    // A value that does not fit its field fails as a typed text does, and
    // leaves the cursor as it was.
    void typedTermOfTheWrongKindFails()
    {
        auto c = cursor("MOV");
        // "tre" is not an integer for id_tipomov, and "nessuno" is no field. Both must throw
        // without turning filtering on, leaving all 4 rows visible.
        QVERIFY_THROWS_EXCEPTION(StoreError, c->applyFilter(QList<FilterTerm>{{"id_tipomov", FilterNode::Eq, "tre"}}));
        QVERIFY(!c->filtered());
        QCOMPARE(c->recordCount(), 4);
        QVERIFY_THROWS_EXCEPTION(StoreError, c->applyFilter(QList<FilterTerm>{{"nessuno", FilterNode::Eq, 1}}));
        // An empty list of terms gives an empty text.
        QCOMPARE(Filter::text({}), QString());
    }
};

QTEST_GUILESS_MAIN(TestFilter)
#include "tst_filter.moc"
