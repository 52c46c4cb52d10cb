#include "ArchiveFixture.h"

#include "store/Cursor.h"
#include "store/DataSource.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Utility.h"

#include <QSignalSpy>
#include <SQLiteCpp/Database.h>

using namespace store;

class TestCursor : public QObject
{
    Q_OBJECT

    static std::unique_ptr<Cursor> openCursor(const QString &folder, const QString &table,
                                              const QString &index = QString())
    {
        auto c = std::make_unique<Cursor>();
        c->setFolder(folder);
        c->setTableName(table);
        if (!index.isEmpty())
            c->setIndexName(index);
        c->open();
        return c;
    }

    static void addClient(Cursor &c, int id, const QString &name, const QString &piva = QString())
    {
        c.append();
        c.fieldByName("Id_esercizio")->setValue(id);
        c.fieldByName("Ragione_sociale")->setAsString(name);
        if (!piva.isEmpty())
            c.fieldByName("Piva")->setAsString(piva);
        c.post();
    }

    static QStringList names(Cursor &c, const QString &field)
    {
        QStringList out;
        for (c.first(); !c.eof(); c.next())
            out << c.fieldByName(field)->asString();
        return out;
    }

private slots:
    void openingAMissingTableFails()
    {
        SQLITE_FILE_ONLY();
        ArchiveFixture fx;
        Cursor c;
        c.setFolder(fx.base() + "1999");
        c.setTableName("misurazioni");
        QVERIFY_THROWS_EXCEPTION(StoreError, c.open());
        QVERIFY(!c.isOpen());

        // An archive that lacks one table: that table fails, others open.
        {
            SQLite::Database db((fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            db.exec("DROP TABLE vettore");
        }
        Cursor v;
        v.setFolder(fx.folder());
        v.setTableName("vettore.db");
        QVERIFY_THROWS_EXCEPTION(StoreError, v.open());
        auto ok = openCursor(fx.folder(), "MOV.DB");
        QVERIFY(ok->isOpen());
    }

    void navigationAndEndOfRows()
    {
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "ms");
        QVERIFY(c->isEmpty());
        QVERIFY(c->eof() && c->bof());
        QCOMPARE(c->recordCount(), 0);
        for (int id : {3, 1, 2}) {
            c->append();
            c->fieldByName("Id_ms")->setValue(id);
            c->fieldByName("Marchio_ms")->setAsString(QString("M%1").arg(id));
            c->post();
        }
        // No index chosen: primary-key order, whatever the insertion order.
        QCOMPARE(names(*c, "Id_ms"), QStringList({"1", "2", "3"}));
        QVERIFY(c->eof());
        QCOMPARE(c->fieldByName("Id_ms")->asInteger(), 3); // stays on the last row
        c->first();
        QVERIFY(c->bof());
        c->prior();
        QVERIFY(c->bof());
        QCOMPARE(c->fieldByName("Id_ms")->asInteger(), 1);
        c->last();
        QVERIFY(c->eof());
        QCOMPARE(c->fieldByName("Id_ms")->asInteger(), 3);
        c->prior();
        QCOMPARE(c->fieldByName("Id_ms")->asInteger(), 2);
        QCOMPARE(c->recNo(), 1);
        QCOMPARE(c->recordCount(), 3);
        c->setRecNo(2);
        QCOMPARE(c->fieldByName("Id_ms")->asInteger(), 3);
        c->setRecNo(0);
        QCOMPARE(c->fieldByName("Id_ms")->asInteger(), 1);
        QVERIFY(c->bof());
        c->setRecNo(10);
        QCOMPARE(c->fieldByName("Id_ms")->asInteger(), 3);
        QVERIFY(c->eof());
    }

    void indexChoiceKeepsCurrentRow()
    {
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "esercizio", "rs_index");
        addClient(*c, 1, "ZETA", "00000000002");
        addClient(*c, 2, "ALFA", "00000000003");
        addClient(*c, 3, "BETA", "00000000001");
        QCOMPARE(names(*c, "Ragione_sociale"), QStringList({"ALFA", "BETA", "ZETA"}));
        QVERIFY(c->locate("Ragione_sociale", "BETA"));
        c->setIndexName("piva_index");
        QCOMPARE(c->fieldByName("Ragione_sociale")->asString(), QString("BETA"));
        QCOMPARE(c->recNo(), 0);
        c->setIndexFieldNames("Ragione_sociale");
        QCOMPARE(c->fieldByName("Ragione_sociale")->asString(), QString("BETA"));
        QCOMPARE(c->recNo(), 1);
        QVERIFY_THROWS_EXCEPTION(StoreError, c->setIndexName("no_such_index"));
        QVERIFY_THROWS_EXCEPTION(StoreError, c->setIndexFieldNames("Tel1"));
        QCOMPARE(c->indexFieldNames(), QString("Ragione_sociale"));
    }

    void locateExactAndPartial_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<QString>("found");
        QTest::newRow("partial finds upper case") << "ROS" << true << "ROSSI SRL";
        QTest::newRow("partial is case-sensitive") << "ros" << true << "rossi srl";
        QTest::newRow("whole value needs all of it") << "ROSSI" << false << "";
        QTest::newRow("whole value exact") << "ROSSI SRL" << false << "ROSSI SRL";
        QTest::newRow("partial with quote") << "D'AM" << true << "D'AMICO & C.";
        QTest::newRow("no match") << "VERDI" << true << "";
        QTest::newRow("prefix beyond the basic plane") << QString::fromUtf8("\xF0\x9D\x90\x80 ") << true
                                                       << QString::fromUtf8("\xF0\x9D\x90\x80 BOLD SRL");
        QTest::newRow("accented prefix") << QString::fromUtf8("CANT\xC3\x99") << true << QString::fromUtf8("CANT\xC3\x99 SNC");
    }
    void locateExactAndPartial()
    {
        QFETCH(QString, value);
        QFETCH(bool, partial);
        QFETCH(QString, found);
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "esercizio", "rs_index");
        addClient(*c, 1, "BIANCHI SNC");
        addClient(*c, 2, "rossi srl");
        addClient(*c, 3, "ROSSI SRL");
        addClient(*c, 4, "D'AMICO & C.");
        addClient(*c, 5, QString::fromUtf8("\xF0\x9D\x90\x80 BOLD SRL"));
        addClient(*c, 6, QString::fromUtf8("CANT\xC3\x99 SNC"));
        addClient(*c, 7, QString::fromUtf8("CANTU SNC"));
        QVERIFY(c->locate("Ragione_sociale", "BIANCHI SNC"));
        QCOMPARE(c->locate("Ragione_sociale", value, partial), !found.isEmpty());
        // A failed Locate leaves the current row where it was.
        QCOMPARE(c->fieldByName("Ragione_sociale")->asString(), found.isEmpty() ? QString("BIANCHI SNC") : found);
        c->next(); // the position of a located row is known to the moves that follow
        if (found == "ROSSI SRL")
            QCOMPARE(c->fieldByName("Ragione_sociale")->asString(), QString("rossi srl"));
    }

    void editOnEmptyCursorInserts()
    {
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "ms");
        c->edit();
        QCOMPARE(c->state(), Cursor::State::Insert);
        c->fieldByName("Id_ms")->setValue(5);
        c->post();
        QCOMPARE(c->state(), Cursor::State::Browse);
        QCOMPARE(c->recordCount(), 1);
        auto other = openCursor(fx.folder(), "ms");
        QCOMPARE(other->fieldByName("Id_ms")->asInteger(), 5);
    }

    void writesOnlyInEditOrInsert()
    {
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "tipo_mov");
        QVERIFY_THROWS_EXCEPTION(StoreError, c->fieldByName("Descrizione")->setAsString("X"));
        c->edit();
        c->fieldByName("Descrizione")->setAsString("X");
        c->cancel();
        QCOMPARE(c->fieldByName("Descrizione")->asString(), QString("INTERVENTO"));
    }

    void changeEventRunsOnEveryWrite()
    {
        ArchiveFixture fx;
        Cursor c;
        c.setFolder(fx.folder());
        c.setTableName("ms");
        c.addAllFields();
        QStringList seen;
        c.fieldByName("Marchio_ms")->setOnChange([&](Field &f) { seen << f.asString(); });
        c.open();
        c.append();
        c.fieldByName("Marchio_ms")->setAsString("OLIVETTI");
        c.fieldByName("Marchio_ms")->setAsString("OLIVETTI");
        QCOMPARE(seen, QStringList({"OLIVETTI", "OLIVETTI"}));
    }

    void nullRulesAndConversions()
    {
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "articoli");
        c->append();
        c->fieldByName("Id")->setValue(1);
        c->post();
        for (const char *name : {"Descrizione", "Qta", "Prezzo_vend", "Assistenza_sn", "Scad_ass"}) {
            Field *f = c->fieldByName(name);
            QVERIFY2(f->asString().isEmpty(), name);
            QVERIFY(f->isNull());
            QCOMPARE(f->asInteger(), 0);
            QCOMPARE(f->asFloat(), 0.0);
            QCOMPARE(f->asBoolean(), false);
        }
        QVERIFY(!c->fieldByName("Scad_ass")->asDateTime().isValid());
        c->edit();
        c->fieldByName("Descrizione")->setAsString(QString(100, 'x'));
        c->fieldByName("Prezzo_vend")->setAsString("1.234,5");
        c->fieldByName("Scad_ass")->setAsString("29/02/2024");
        c->fieldByName("Assistenza_sn")->setAsBoolean(true);
        QVERIFY_THROWS_EXCEPTION(StoreError, c->fieldByName("Scad_ass")->setAsString("2024-02-29"));
        c->fieldByName("Scad_ass")->setValue(QDate()); // an empty date is null
        QVERIFY(c->fieldByName("Scad_ass")->isNull());
        c->fieldByName("Scad_ass")->setAsString("29/02/2024");
        QVERIFY_THROWS_EXCEPTION(StoreError, c->fieldByName("Qta")->setAsString("tre"));
        c->post();
        QCOMPARE(c->fieldByName("Descrizione")->asString().size(), 80); // cut to the field's size
        QCOMPARE(c->fieldByName("Prezzo_vend")->asFloat(), 1234.5);
        QCOMPARE(c->fieldByName("Scad_ass")->asString(), QString("29/02/2024"));
        QCOMPARE(c->fieldByName("Assistenza_sn")->asString(), QString("True"));
        c->fieldByName("Prezzo_vend")->setDisplayFormat("#,###,##0.00");
        c->fieldByName("Prezzo_vend")->setEditFormat("0.00");
        QCOMPARE(c->fieldByName("Prezzo_vend")->displayText(), QString("1.234,50"));
        QCOMPARE(c->fieldByName("Prezzo_vend")->editText(), QString("1234,50"));
    }

    void requiredAndKeyErrors()
    {
        ArchiveFixture fx;
        auto m = openCursor(fx.folder(), "misurazioni");
        m->append();
        m->fieldByName("ID_MISURAZIONI")->setValue(1);
        m->fieldByName("ID_ESERCIZIO")->setValue(1);
        m->fieldByName("ID_MS")->setValue(1);
        try {
            m->post();
            QFAIL("a null required field was posted");
        } catch (const StoreError &e) {
            QVERIFY(e.message().contains("ID_TECNICO"));
        }
        QCOMPARE(m->state(), Cursor::State::Insert);
        m->fieldByName("ID_TECNICO")->setValue(1);
        m->post();

        m->append();
        for (const char *f : {"ID_MISURAZIONI", "ID_ESERCIZIO", "ID_MS", "ID_TECNICO"})
            m->fieldByName(f)->setValue(1);
        QVERIFY_THROWS_EXCEPTION(StoreError, m->post());
        QCOMPARE(m->state(), Cursor::State::Insert);
        m->cancel();
        QCOMPARE(m->recordCount(), 1);
    }

    // An empty identifier is a key value like any other in the tables keyed
    // by their identifier: the unique index alone would let a second one in.
    void emptyKeyIsRefusedTheSecondTime_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("contracts") << "ele_contratti" << "ID";
        QTest::newRow("contract lines") << "LINEE_CONTRATTI" << "ID";
        QTest::newRow("movement lines") << "Mov_articoli" << "Id";
        QTest::newRow("payment terms") << "tipi_pagamento" << "Id";
    }

    void emptyKeyIsRefusedTheSecondTime()
    {
        QFETCH(QString, table);
        QFETCH(QString, identifier);
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), table);
        const int before = c->recordCount();
        c->append();
        c->post(); // the first empty key is a key like any other
        c->append();
        try {
            c->post();
            QFAIL("a second row with an empty identifier was posted");
        } catch (const StoreError &e) {
            QCOMPARE(e.message(), QString("Violazione di chiave: nella tabella %1 esiste già una riga con %2 vuoto.")
                                      .arg(table, identifier));
        }
        QCOMPARE(c->state(), Cursor::State::Insert);
        c->fieldByName(identifier)->setValue(500); // beyond the rows a new year ships
        c->post();
        // Changing a keyed row to an empty key meets the same refusal.
        c->edit();
        c->fieldByName(identifier)->clear();
        QVERIFY_THROWS_EXCEPTION(StoreError, c->post());
        c->cancel();
        QCOMPARE(c->recordCount(), before + 2);
    }

    void deleteMovesToNextOrPrevious()
    {
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "ms");
        for (int id = 1; id <= 4; ++id) {
            c->append();
            c->fieldByName("Id_ms")->setValue(id);
            c->post();
        }
        QVERIFY(c->locate("Id_ms", 2));
        c->deleteRow();
        QCOMPARE(c->fieldByName("Id_ms")->asInteger(), 3);
        c->last();
        c->deleteRow();
        QCOMPARE(c->fieldByName("Id_ms")->asInteger(), 3);
        QCOMPARE(names(*c, "Id_ms"), QStringList({"1", "3"}));
    }

    // A post that takes the row out of the filter leaves it current; the
    // moves that follow go to its neighbours in the order.
    void postedRowOutsideTheFilter_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("expected");
        QTest::newRow("next") << true << 3;
        QTest::newRow("prior") << false << 1;
    }
    void postedRowOutsideTheFilter()
    {
        QFETCH(bool, forward);
        QFETCH(int, expected);
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "ms");
        for (int id = 1; id <= 3; ++id) {
            c->append();
            c->fieldByName("Id_ms")->setValue(id);
            c->fieldByName("Marchio_ms")->setAsString("A");
            c->post();
        }
        c->setFilter("[Marchio_ms]='A'");
        c->setFiltered(true);
        QCOMPARE(c->recordCount(), 3);
        QVERIFY(c->locate("Id_ms", 2));
        c->edit();
        c->fieldByName("Marchio_ms")->setAsString("B");
        c->post();
        QCOMPARE(c->fieldByName("Id_ms")->asInteger(), 2); // the posted row stays current
        if (forward)
            c->next();
        else
            c->prior();
        QCOMPARE(c->fieldByName("Id_ms")->asInteger(), expected);
        QCOMPARE(c->recordCount(), 2);
    }

    // One call sets and applies a filter; a broken text leaves the filter
    // that was in force, and a quoted apostrophe matches the stored name.
    void applyFilterInOneStep()
    {
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "ms");
        const QStringList brands{"A", "O'B", "A"};
        for (int id = 1; id <= 3; ++id) {
            c->append();
            c->fieldByName("Id_ms")->setValue(id);
            c->fieldByName("Marchio_ms")->setAsString(brands[id - 1]);
            c->post();
        }
        c->applyFilter("[Marchio_ms]=" + store::Filter::quote("O'B"));
        QVERIFY(c->filtered());
        QCOMPARE(c->recordCount(), 1);
        QCOMPARE(c->fieldByName("Id_ms")->asInteger(), 2);
        QVERIFY_THROWS_EXCEPTION(store::StoreError, c->applyFilter("[Marchio_ms]='O'B'"));
        QCOMPARE(c->filter(), "[Marchio_ms]=" + store::Filter::quote("O'B"));
        QCOMPARE(c->recordCount(), 1);
        c->applyFilter("[Marchio_ms]='A'");
        QCOMPARE(c->recordCount(), 2);
    }

    void bookmarksReturnToTheRow()
    {
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "COMUNI");
        QVERIFY(c->locate("COMUNE", "MILANO"));
        const auto mark = c->bookmark();
        c->first();
        QVERIFY(c->bookmarkValid(mark));
        c->gotoBookmark(mark);
        QCOMPARE(c->fieldByName("PROVINCIAI")->asString(), QString("MI"));
        c->next();
        QVERIFY(c->fieldByName("COMUNE")->asString() > QString("MILANO"));
    }

    void twoCursorsSeeTheSameRows()
    {
        ArchiveFixture fx;
        auto a = openCursor(fx.folder(), "tipo_mov");
        auto b = openCursor(fx.folder(), "tipo_mov");
        a->edit();
        a->fieldByName("Descrizione")->setAsString("INTERVENTO TECNICO");
        a->post();
        // b reads the row afresh when it moves to it.
        b->last();
        b->first();
        QCOMPARE(b->fieldByName("Descrizione")->asString(), QString("INTERVENTO TECNICO"));
        a->append();
        a->fieldByName("Id")->setValue(4);
        a->post();
        QCOMPARE(b->recordCount(), 4);
        b->refresh();
        QCOMPARE(names(*b, "Id").size(), 4);
        // A row deleted through a cursor is skipped by another that still lists it.
        b->first();
        QVERIFY(a->locate("Id", 2));
        a->deleteRow();
        b->next();
        QCOMPARE(b->fieldByName("Id")->asInteger(), 3);
    }

    void masterDetailFollowsTheMaster()
    {
        ArchiveFixture fx;
        auto mov = openCursor(fx.folder(), "MOV", "data_ora_index");
        DataSource ds(mov.get());
        Cursor lines;
        lines.setFolder(fx.folder());
        lines.setTableName("Mov_articoli");
        lines.setIndexName("mov_index");
        lines.setMasterSource(&ds, "Id");
        lines.open();
        for (int id = 1; id <= 2; ++id) {
            mov->append();
            mov->fieldByName("Id")->setValue(id);
            mov->fieldByName("Data")->setValue(QDate(2024, 1, id));
            mov->post();
            for (int n = 0; n < id + 1; ++n) {
                lines.append();
                QCOMPARE(lines.fieldByName("Id_mov")->asInteger(), id); // filled from the master
                lines.fieldByName("Id")->setValue(id * 10 + n);
                lines.post();
            }
        }
        mov->first();
        QCOMPARE(lines.recordCount(), 2);
        mov->next();
        QCOMPARE(lines.recordCount(), 3);
        QCOMPARE(names(lines, "Id"), QStringList({"20", "21", "22"}));
        // Posting the master row in place leaves the detail on its row.
        QVERIFY(lines.locate("Id", 21));
        mov->edit();
        mov->fieldByName("Nota1")->setAsString("NOTA");
        mov->post();
        QCOMPARE(lines.fieldByName("Id")->asInteger(), 21);
        mov->append(); // a master row without an Id shows no detail rows
        QCOMPARE(lines.recordCount(), 0);
        mov->cancel();
        QCOMPARE(lines.recordCount(), 3);
    }

    void lookupAndCalculatedFields()
    {
        ArchiveFixture fx;
        auto clients = openCursor(fx.folder(), "esercizio", "rs_index");
        addClient(*clients, 7, "ACME SPA");
        Cursor mov;
        mov.setFolder(fx.folder());
        mov.setTableName("MOV");
        mov.addAllFields();
        mov.addLookupField("ragionesociale", FieldType::String, 120, "ID_ESERCIZIO", clients.get(), "Id_esercizio",
                           "Ragione_sociale");
        Field *calc = mov.addCalculatedField("doppio", FieldType::Integer);
        int calcRuns = 0;
        mov.onCalcFields = [&](Cursor &c) {
            ++calcRuns;
            c.fieldByName("doppio")->setValue(c.fieldByName("Id")->asInteger() * 2);
        };
        mov.open();
        mov.append();
        mov.fieldByName("Id")->setValue(21);
        QCOMPARE(calc->asInteger(), 42);
        QVERIFY(mov.fieldByName("ragionesociale")->asString().isEmpty());
        mov.fieldByName("ID_ESERCIZIO")->setValue(7);
        QCOMPARE(mov.fieldByName("ragionesociale")->asString(), QString("ACME SPA"));
        mov.post();
        QCOMPARE(calc->asInteger(), 42);
        QVERIFY(calcRuns > 0);
        QVERIFY_THROWS_EXCEPTION(StoreError, calc->setValue(1));
        mov.edit();
        QVERIFY_THROWS_EXCEPTION(StoreError, calc->setValue(1));
        QVERIFY_THROWS_EXCEPTION(StoreError, mov.fieldByName("ragionesociale")->setValue("X"));
        mov.cancel();
        // The lookup goes through the lookup cursor's visible rows.
        clients->setFilter("[Ragione_sociale]='NESSUNO'");
        clients->setFiltered(true);
        mov.refresh();
        QVERIFY(mov.fieldByName("ragionesociale")->asString().isEmpty());
    }

    void declaredSubsetOfFields()
    {
        ArchiveFixture fx;
        Cursor c;
        c.setFolder(fx.folder());
        c.setTableName("esercizio");
        c.addField("Id_esercizio");
        c.addField("Ragione_sociale");
        c.open();
        QVERIFY(c.findField("Piva") == nullptr);
        QVERIFY_THROWS_EXCEPTION(StoreError, c.fieldByName("Piva"));
        QVERIFY_THROWS_EXCEPTION(StoreError, [] {
            Cursor bad;
            bad.setTableName("esercizio");
            bad.addField("NonEsiste");
        }());
    }

    void nextIdCases_data()
    {
        QTest::addColumn<QVariantList>("ids");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty table") << QVariantList{} << 1;
        QTest::newRow("last 41") << QVariantList{3, 41} << 42;
        QTest::newRow("gaps never reused") << QVariantList{1, 2, 7} << 8;
        QTest::newRow("last negative") << QVariantList{-9, -5} << 1;
        QTest::newRow("only a null identifier") << QVariantList{QVariant()} << 1;
    }
    void nextIdCases()
    {
        QFETCH(QVariantList, ids);
        QFETCH(int, expected);
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "ms");
        for (const QVariant &id : ids) {
            c->append();
            c->fieldByName("Id_ms")->setValue(id);
            c->post();
        }
        QCOMPARE(Utility::nextId(*c, "id_ms"), expected);
    }

    void nextIdOnANullLastRow()
    {
        // In a table without an identifier the last row in primary-key order
        // is the last one written: a null there gives 1.
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "impostazioni");
        for (const QVariant &v : {QVariant(10.0), QVariant()}) {
            c->append();
            c->fieldByName("Iva_default")->setValue(v);
            c->post();
        }
        QCOMPARE(Utility::nextId(*c, "Iva_default"), 1);
        QCOMPARE(Utility::nextId(*c, "Iva_default", "[Iva_default]='10'"), 11);
    }

    void emptyTableLeavesOtherCursorsStale_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("empty") << 0;
        QTest::newRow("500 rows") << 500;
    }
    void emptyTableLeavesOtherCursorsStale()
    {
        QFETCH(int, rows);
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "ms");
        {
            Transaction tr(c->archive());
            for (int i = 1; i <= rows; ++i) {
                c->append();
                c->fieldByName("Id_ms")->setValue(i);
                c->post();
            }
            tr.commit();
        }
        c->refresh();
        QCOMPARE(c->recordCount(), rows);
        Utility::emptyTable(*c);
        QCOMPARE(c->recordCount(), rows); // still the rows it had read
        c->refresh();
        QCOMPARE(c->recordCount(), 0);
        QVERIFY(c->isEmpty());
    }

    void transactionIsAllOrNothing()
    {
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "ms");
        try {
            Transaction tr(c->archive());
            for (int i = 1; i <= 3; ++i) {
                c->append();
                c->fieldByName("Id_ms")->setValue(i);
                c->post();
            }
            c->append();
            c->fieldByName("Id_ms")->setValue(2);
            c->post(); // key violation: the whole work goes
            tr.commit();
        } catch (const StoreError &) {
        }
        c->cancel();
        c->refresh();
        QCOMPARE(c->recordCount(), 0);
    }

    void queryForms_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("movements of a client by date")
            << "select * from mov where id_esercizio='5' order by data" << QStringList({"3", "1"});
        QTest::newRow("stock with serial number")
            << "SELECT * FROM articoli \nWHERE (giacenza_sn='true')\nand (matricola<>'')" << QStringList({"2"});
        QTest::newRow("articles of a client") << "SELECT * FROM articoli WHERE (ID_ESERCIZIO='5')" << QStringList({"1", "2"});
        QTest::newRow("whole table") << "select * from mov" << QStringList({"1", "2", "3"});
    }
    void queryForms()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, ids);
        ArchiveFixture fx;
        auto mov = openCursor(fx.folder(), "MOV");
        const QList<std::tuple<int, int, QDate>> movs{{1, 5, QDate(2024, 3, 1)}, {2, 6, QDate(2024, 1, 1)},
                                                       {3, 5, QDate(2024, 2, 1)}};
        for (const auto &[id, client, date] : movs) {
            mov->append();
            mov->fieldByName("Id")->setValue(id);
            mov->fieldByName("ID_ESERCIZIO")->setValue(client);
            mov->fieldByName("Data")->setValue(date);
            mov->post();
        }
        auto art = openCursor(fx.folder(), "articoli");
        const QList<std::tuple<int, int, bool, QString>> arts{{1, 5, true, ""}, {2, 5, true, "AB123"}, {3, 6, false, "X"}};
        for (const auto &[id, client, stock, serial] : arts) {
            art->append();
            art->fieldByName("Id")->setValue(id);
            art->fieldByName("Id_esercizio")->setValue(client);
            art->fieldByName("Giacenza_sn")->setValue(stock);
            art->fieldByName("Matricola")->setAsString(serial);
            art->post();
        }
        Query q;
        q.setFolder(fx.folder());
        q.setSql(sql);
        q.open();
        QString idField = "Id";
        QCOMPARE(names(q, idField), ids);
        QVERIFY_THROWS_EXCEPTION(StoreError, q.edit());
    }

    void liveQueryWritesToItsTable()
    {
        ArchiveFixture fx;
        Query q;
        q.setFolder(fx.folder());
        q.setSql("select * from tipo_mov where readonly='true'");
        q.setLive(true);
        q.open();
        QCOMPARE(q.recordCount(), 3);
        q.edit();
        q.fieldByName("Vf")->setValue(true);
        q.post();
        auto c = openCursor(fx.folder(), "tipo_mov");
        QCOMPARE(c->fieldByName("Vf")->asBoolean(), true);
        QVERIFY_THROWS_EXCEPTION(StoreError, [&] {
            Query bad;
            bad.setFolder(fx.folder());
            bad.setSql("delete from mov");
            bad.open();
        }());
    }

    void controlsAreToldOfChanges()
    {
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "tipo_mov");
        DataSource ds(c.get());
        QSignalSpy rows(&ds, &DataSource::rowChanged);
        QSignalSpy state(&ds, &DataSource::stateChanged);
        QSignalSpy fields(&ds, &DataSource::fieldChanged);
        c->next();
        QCOMPARE(rows.count(), 1);
        c->edit();
        QCOMPARE(state.count(), 1);
        c->fieldByName("Vf")->setValue(true);
        QCOMPARE(fields.count(), 1);
        c->post();
        const int before = rows.count();
        c->disableControls();
        c->next();
        c->first();
        QCOMPARE(rows.count(), before);
        c->enableControls();
        QCOMPARE(rows.count(), before + 1);
    }

    void archiveVersionAndDamage()
    {
        SQLITE_FILE_ONLY();
        ArchiveFixture fx;
        {
            SQLite::Database db((fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            db.exec("PRAGMA user_version=99");
        }
        try {
            openCursor(fx.folder(), "MOV");
            QFAIL("a newer archive was opened");
        } catch (const StoreError &e) {
            QVERIFY(e.message().contains("più recente"));
        }

        ArchiveFixture junk;
        QFile f(junk.folder() + "archivio.db");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
        f.close();
        try {
            openCursor(junk.folder(), "MOV");
            QFAIL("a file that is not an archive was opened");
        } catch (const StoreError &e) {
            QVERIFY(e.message().contains("archivio"));
        }
    }

    void walkReadsOnlyWhatItAsksFor()
    {
        SQLITE_FILE_ONLY();
        ArchiveFixture fx;
        {
            SQLite::Database db((fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            db.exec("INSERT INTO MOV (Id, Data, Ora, Nota1) VALUES (1, '2024-03-02', '09:30:00', 'uno'),"
                    " (2, '2024-03-01', '18:05:59', 'due'), (3, '2024-03-03', '07:00:00', 'tre'),"
                    " (4, '2024-02-30', '25:00:00', 'data e ora errate'), (5, '2024-3-4', '08:15', 'forme brevi')");
        }
        auto c = openCursor(fx.folder(), "MOV", "data_ora_index");
        QStringList ids;
        for (c->first(); !c->eof(); c->next())
            ids << c->fieldByName("Id")->asString();
        // A date no calendar has sorts by its text and reads as no date.
        QCOMPARE(ids, QStringList({"4", "2", "1", "3", "5"}));
        // At the end the last row is whole, though the walk read only Id.
        QCOMPARE(c->fieldByName("Nota1")->asString(), QString("forme brevi"));
        QVERIFY(!c->fieldByName("Data")->asDate().isValid()); // only yyyy-MM-dd is a stored date
        QCOMPARE(c->fieldByName("Ora")->asTime(), QTime(8, 15));   // a stored time may lack seconds
        c->prior();
        QCOMPARE(c->fieldByName("Nota1")->asString(), QString("tre"));
        c->prior();
        QCOMPARE(c->fieldByName("Nota1")->asString(), QString("uno"));
        c->first();
        QCOMPARE(c->fieldByName("Nota1")->asString(), QString("data e ora errate"));
        QVERIFY(!c->fieldByName("Data")->asDate().isValid());
        QVERIFY(!c->fieldByName("Ora")->asTime().isValid());
        c->next();
        QCOMPARE(c->fieldByName("Data")->asDate(), QDate(2024, 3, 1));
        QCOMPARE(c->fieldByName("Data")->asString(), QString("01/03/2024"));
        QCOMPARE(c->fieldByName("Ora")->asTime(), QTime(18, 5, 59));
        c->next();
        QCOMPARE(c->fieldByName("Ora")->asString(), QString("09:30:00"));

        // A located row of a list read to its end knows its position.
        QVERIFY(c->locate("Nota1", "tr", true));
        QCOMPARE(c->fieldByName("Id")->asInteger(), 3);
        QCOMPARE(c->recNo(), 3);
        QVERIFY(!c->locate("Nota1", "quattro", true));
        QCOMPARE(c->fieldByName("Id")->asInteger(), 3);
        c->next();
        QCOMPARE(c->fieldByName("Id")->asInteger(), 5);
    }

    // The scan selects only what was read so far; a field read later widens
    // it, and rows another program wrote meanwhile do not mix up the rows.
    void lateFieldAfterAnotherProgramWrote_data()
    {
        QTest::addColumn<bool>("otherWrites");
        QTest::newRow("alone") << false;
        QTest::newRow("another program writes") << true;
    }

    void lateFieldAfterAnotherProgramWrote()
    {
        SQLITE_FILE_ONLY();
        QFETCH(bool, otherWrites);
        ArchiveFixture fx;
        const std::string file = (fx.folder() + "archivio.db").toStdString();
        {
            SQLite::Database db(file, SQLite::OPEN_READWRITE);
            db.exec("INSERT INTO MOV (Id, Data, Nota1) VALUES (1, '2024-03-01', 'n1'), (2, '2024-03-02', 'n2'),"
                    " (3, '2024-03-03', 'n3'), (4, '2024-03-04', 'n4')");
        }
        auto c = openCursor(fx.folder(), "MOV", "data_ora_index");
        QCOMPARE(c->fieldByName("Id")->asInteger(), 1);
        c->next();
        QCOMPARE(c->fieldByName("Id")->asInteger(), 2);
        if (otherWrites) {
            SQLite::Database db(file, SQLite::OPEN_READWRITE);
            db.setBusyTimeout(5000);
            db.exec("INSERT INTO MOV (Id, Data, Nota1) VALUES (9, '2024-01-01', 'n9')");
        }
        QCOMPARE(c->fieldByName("Nota1")->asString(), QString("n2"));
        QCOMPARE(c->fieldByName("Data")->asDate(), QDate(2024, 3, 2));
        QStringList rest;
        for (c->next(); !c->eof(); c->next())
            rest << c->fieldByName("Nota1")->asString();
        QCOMPARE(rest, QStringList({"n3", "n4"}));
        c->first();
        QCOMPARE(c->fieldByName("Nota1")->asString(), QString(otherWrites ? "n9" : "n1"));
        QCOMPARE(c->recordCount(), otherWrites ? 5 : 4);
    }

    // Another program writes the archive while a cursor of ours is part-way
    // through its rows: our next post still goes through (it used to fail
    // with "database is locked" from then on).
    void postsAfterAnotherProgramWrote()
    {
        SQLITE_FILE_ONLY();
        ArchiveFixture fx;
        {
            SQLite::Database db((fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            for (int i = 1; i <= 300; ++i)
                db.exec("INSERT INTO MOV (Id, Nota1) VALUES (" + std::to_string(i) + ", 'n')");
        }
        auto movements = openCursor(fx.folder(), "MOV");
        movements->first();
        movements->next(); // a scan stays open on the rows not read yet
        auto vectors = openCursor(fx.folder(), "vettore");
        {
            SQLite::Database other((fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            other.setBusyTimeout(5000);
            other.exec("INSERT INTO vettore (Id, Descrizione) VALUES (90, 'DA UN ALTRO PROGRAMMA')");
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            vectors->append();
            vectors->fieldByName("Id")->setValue(attempt + 1);
            vectors->fieldByName("Descrizione")->setValue(QString("CORRIERE %1").arg(attempt));
            vectors->post();
        }
        vectors->refresh();
        QCOMPARE(vectors->recordCount(), 3);
        // the reader goes on where it was
        movements->next();
        QCOMPARE(movements->fieldByName("Id")->asInteger(), 3);
    }

    void olderArchiveIsUpgraded()
    {
        SQLITE_FILE_ONLY();
        ArchiveFixture fx;
        {
            SQLite::Database db((fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            db.exec("DROP TABLE vettore");
            db.exec("PRAGMA user_version=0");
        }
        auto c = openCursor(fx.folder(), "vettore");
        QVERIFY(c->isOpen());
        SQLite::Database db((fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(db.execAndGet("PRAGMA user_version").getInt(), kSchemaVersion);
    }

    // An archive of the year before the electronic invoice gains its fields
    // with every row kept; the types whose names say they are invoices or
    // credit notes take their kind, the others stay without one.
    void archiveBeforeTheElectronicInvoiceGainsItsFields()
    {
        SQLITE_FILE_ONLY();
        ArchiveFixture fx;
        const std::string file = (fx.folder() + "archivio.db").toStdString();
        {
            SQLite::Database db(file, SQLite::OPEN_READWRITE);
            for (const char *drop : {"ALTER TABLE impostazioni DROP COLUMN Fe_regime_fiscale",
                                     "ALTER TABLE impostazioni DROP COLUMN Fe_piva",
                                     "ALTER TABLE tipo_doc DROP COLUMN Tipo_fe",
                                     "ALTER TABLE esercizio DROP COLUMN CodiceDestinatario",
                                     "ALTER TABLE esercizio DROP COLUMN Pec",
                                     "ALTER TABLE linee_doc DROP COLUMN Natura"})
                db.exec(drop);
            db.exec("DELETE FROM impostazioni");
            db.exec("INSERT INTO impostazioni (Iva_default) VALUES (22)");
            db.exec("DELETE FROM tipo_doc");
            db.exec("INSERT INTO tipo_doc (Id, Descrizione) VALUES (1, 'FATTURA'), (2, 'Nota di credito'), "
                    "(3, 'DOCUMENTO DI TRASPORTO'), (4, 'FATTURA ACCOMPAGNATORIA')");
            db.exec("INSERT INTO esercizio (Id_esercizio, Ragione_sociale) VALUES (7, 'BAR L''ANGOLO')");
            db.exec("INSERT INTO linee_doc (Id, Id_doc, Linea) VALUES (1, 1, 'riga')");
            db.exec("PRAGMA user_version=1");
        }
        auto types = openCursor(fx.folder(), "tipo_doc");
        QStringList kinds;
        for (types->first(); !types->eof(); types->next())
            kinds << types->fieldByName("Descrizione")->asString() + "=" + types->fieldByName("Tipo_fe")->asString();
        QCOMPARE(kinds, QStringList({"FATTURA=TD01", "Nota di credito=TD04", "DOCUMENTO DI TRASPORTO=",
                                     "FATTURA ACCOMPAGNATORIA=TD01"}));
        auto settings = openCursor(fx.folder(), "impostazioni");
        QCOMPARE(settings->fieldByName("Fe_regime_fiscale")->asString(), QString("RF01"));
        QCOMPARE(settings->fieldByName("Iva_default")->asFloat(), 22.0);
        QVERIFY(settings->fieldByName("Fe_piva")->isNull());
        auto clients = openCursor(fx.folder(), "esercizio");
        QCOMPARE(clients->fieldByName("Ragione_sociale")->asString(), QString("BAR L'ANGOLO"));
        QVERIFY(clients->fieldByName("CodiceDestinatario")->isNull());
        clients->edit();
        clients->fieldByName("Pec")->setValue(QString("bar@pec.it"));
        clients->post();
        auto lines = openCursor(fx.folder(), "linee_doc");
        QCOMPARE(lines->fieldByName("Linea")->asString(), QString("riga"));
        QVERIFY(lines->fieldByName("Natura")->isNull());
        SQLite::Database db(file, SQLite::OPEN_READONLY);
        QCOMPARE(db.execAndGet("PRAGMA user_version").getInt(), kSchemaVersion);
        QCOMPARE(QString::fromStdString(db.execAndGet("SELECT Pec FROM esercizio").getString()), QString("bar@pec.it"));
    }

    // An archive from before the record of the electronic invoice files
    // gains its table, empty, with the documents as they were.
    void archiveBeforeTheFileRecordGainsItsTable()
    {
        SQLITE_FILE_ONLY();
        ArchiveFixture fx;
        const std::string file = (fx.folder() + "archivio.db").toStdString();
        {
            SQLite::Database db(file, SQLite::OPEN_READWRITE);
            db.exec("DROP TABLE file_fe");
            db.exec("INSERT INTO doc (Id, Id_tipodoc, Numero_doc, Iva_docE) VALUES (1, 1, 1, 2.4)");
            db.exec("PRAGMA user_version=2");
        }
        auto files = openCursor(fx.folder(), "file_fe");
        QVERIFY(files->isOpen());
        QCOMPARE(files->recordCount(), 0);
        auto docs = openCursor(fx.folder(), "doc");
        QCOMPARE(docs->recordCount(), 1);
        QCOMPARE(docs->fieldByName("Iva_docE")->asFloat(), 2.4);
        SQLite::Database db(file, SQLite::OPEN_READONLY);
        QCOMPARE(db.execAndGet("PRAGMA user_version").getInt(), kSchemaVersion);
        QCOMPARE(db.execAndGet("SELECT count(*) FROM sqlite_master WHERE name='file_fe__id_doc_index'").getInt(), 1);
    }

    // An archive from before the stamp duty, the series and the receipts
    // gains their columns and table on opening; the stamp takes the law's
    // threshold and amount, the rest of the settings row as it was.
    void archiveBeforeTheReceiptsGainsThem()
    {
        SQLITE_FILE_ONLY();
        ArchiveFixture fx;
        const std::string file = (fx.folder() + "archivio.db").toStdString();
        {
            SQLite::Database db(file, SQLite::OPEN_READWRITE);
            db.exec("DROP TABLE ricevute_fe");
            for (const char *column : {"Fe_bollo_soglia", "Fe_bollo_importo", "Fe_bollo_addebito", "Fe_bollo_natura"})
                db.exec(std::string("ALTER TABLE impostazioni DROP COLUMN ") + column);
            db.exec("ALTER TABLE tipo_doc DROP COLUMN Serie");
            db.exec("ALTER TABLE MOV DROP COLUMN Rif_ordine");
            db.exec("ALTER TABLE file_fe DROP COLUMN Esito_sdi");
            db.exec("UPDATE impostazioni SET Fe_piva='01234567897'");
            db.exec("PRAGMA user_version=3");
        }
        auto receipts = openCursor(fx.folder(), "ricevute_fe");
        QVERIFY(receipts->isOpen());
        QCOMPARE(receipts->recordCount(), 0);
        auto settings = openCursor(fx.folder(), "impostazioni");
        settings->first();
        QCOMPARE(settings->fieldByName("Fe_bollo_soglia")->asFloat(), 77.47);
        QCOMPARE(settings->fieldByName("Fe_bollo_importo")->asFloat(), 2.0);
        QCOMPARE(settings->fieldByName("Fe_bollo_natura")->asString(), QString("N1"));
        QVERIFY(!settings->fieldByName("Fe_bollo_addebito")->asBoolean());
        QCOMPARE(settings->fieldByName("Fe_piva")->asString(), QString("01234567897"));
        auto types = openCursor(fx.folder(), "tipo_doc");
        QVERIFY(types->fieldByName("Serie"));
        SQLite::Database db(file, SQLite::OPEN_READONLY);
        QCOMPARE(db.execAndGet("PRAGMA user_version").getInt(), kSchemaVersion);
        for (const char *column : {"Rif_ordine"})
            QCOMPARE(db.execAndGet(std::string("SELECT count(*) FROM pragma_table_info('MOV') WHERE name='") + column + "'").getInt(), 1);
        QCOMPARE(db.execAndGet("SELECT count(*) FROM pragma_table_info('file_fe') WHERE name='Esito_sdi'").getInt(), 1);
    }

    // A new year starts with the document types an assistance centre issues
    // (the invoice the default, with its electronic kind) and common payment
    // terms; a year made before them gains the same rows on opening, only
    // in a table that has none, and only once.
    void startingDocumentTypesAndPaymentTerms_data()
    {
        QTest::addColumn<int>("version"); // of the archive as found; 0: the template as it is
        QTest::addColumn<bool>("ownTypes");
        QTest::addColumn<bool>("ownTerms");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("terms");
        const QStringList shipped{"FATTURA=TD01 default", "NOTA DI CREDITO=TD04", "DOCUMENTO DI TRASPORTO="};
        const QStringList shippedTerms{"RIMESSA DIRETTA 1: 100%/0", "BONIFICO 30 GG D.F. 1: 100%/30",
                                       "BONIFICO 60 GG F.M. 1: 100%/60", "RIBA 30/60 GG F.M. 2: 50%/30 50%/60",
                                       "CONTANTI 1: 100%/0"};
        const QStringList own{"RICEVUTA="};
        const QStringList ownTerms{"CONTRASSEGNO 1: 100%/0"};
        QTest::newRow("a new year") << 0 << false << false << shipped << shippedTerms;
        QTest::newRow("an older year without any") << 2 << false << false << shipped << shippedTerms;
        QTest::newRow("an older year with its own types") << 2 << true << false << own << shippedTerms;
        QTest::newRow("an older year with its own terms") << 1 << false << true << shipped << ownTerms;
        QTest::newRow("a current year whose office removed them") << 3 << false << false << QStringList() << QStringList();
    }
    void startingDocumentTypesAndPaymentTerms()
    {
        SQLITE_FILE_ONLY();
        QFETCH(int, version);
        QFETCH(bool, ownTypes);
        QFETCH(bool, ownTerms);
        QFETCH(QStringList, types);
        QFETCH(QStringList, terms);
        ArchiveFixture fx;
        const std::string file = (fx.folder() + "archivio.db").toStdString();
        if (version > 0) {
            SQLite::Database db(file, SQLite::OPEN_READWRITE);
            db.exec("DELETE FROM tipo_doc");
            db.exec("DELETE FROM tipi_pagamento");
            if (ownTypes)
                db.exec("INSERT INTO tipo_doc (Id, Descrizione) VALUES (7, 'RICEVUTA')");
            if (ownTerms)
                db.exec("INSERT INTO tipi_pagamento (Id, Descrizione, N_rate, Rata1, Ng1) "
                        "VALUES (9, 'CONTRASSEGNO', 1, 100, 0)");
            db.exec("PRAGMA user_version=" + std::to_string(version));
        }
        for (int opening = 0; opening < 2; ++opening) {
            auto typeRows = openCursor(fx.folder(), "tipo_doc");
            QStringList seenTypes;
            for (typeRows->first(); !typeRows->eof(); typeRows->next())
                seenTypes << typeRows->fieldByName("Descrizione")->asString() + "="
                        + typeRows->fieldByName("Tipo_fe")->asString()
                        + (typeRows->fieldByName("Default")->asBoolean() ? " default" : "");
            QCOMPARE(seenTypes, types);
            auto termRows = openCursor(fx.folder(), "tipi_pagamento");
            QStringList seenTerms;
            for (termRows->first(); !termRows->eof(); termRows->next()) {
                QString t = termRows->fieldByName("Descrizione")->asString() + " "
                    + termRows->fieldByName("N_rate")->asString() + ":";
                for (int n = 1; n <= termRows->fieldByName("N_rate")->asInteger(); ++n)
                    t += QString(" %1%/%2")
                             .arg(termRows->fieldByName(QString("Rata%1").arg(n))->asFloat())
                             .arg(termRows->fieldByName(QString("Ng%1").arg(n))->asFloat());
                seenTerms << t;
            }
            QCOMPARE(seenTerms, terms);
        }
        SQLite::Database db(file, SQLite::OPEN_READONLY);
        QCOMPARE(db.execAndGet("PRAGMA user_version").getInt(), kSchemaVersion);
    }

    // A grid drawing another line must not leave that line's values in the
    // current row when its calculation throws half-way.
    void throwingCalcOfAnotherRowKeepsTheCurrentOne_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("browsing") << false;
        QTest::newRow("editing") << true;
    }

    void throwingCalcOfAnotherRowKeepsTheCurrentOne()
    {
        QFETCH(bool, editing);
        ArchiveFixture fx;
        Cursor mov;
        mov.setFolder(fx.folder());
        mov.setTableName("MOV");
        mov.addAllFields();
        mov.addCalculatedField("nota_lunga", FieldType::String, 80);
        bool failing = false; // only while the grid reads the other row
        mov.onCalcFields = [&](Cursor &c) {
            if (failing && c.fieldByName("Id")->asInteger() == 2)
                throw StoreError("calcolo non riuscito");
            c.fieldByName("nota_lunga")->setValue(c.fieldByName("Nota1")->asString() + "!");
        };
        mov.open();
        for (int id : {1, 2}) {
            mov.append();
            mov.fieldByName("Id")->setValue(id);
            mov.fieldByName("Nota1")->setValue(QString("nota %1").arg(id));
            mov.post();
        }
        mov.setRecNo(0);
        if (editing) {
            mov.edit();
            mov.fieldByName("Nota1")->setValue("cambiata");
        }
        const QString note = editing ? "cambiata" : "nota 1";
        failing = true;
        QVERIFY_THROWS_EXCEPTION(StoreError, mov.rowValues(1));
        failing = false;
        QCOMPARE(mov.fieldByName("Id")->asInteger(), 1);
        QCOMPARE(mov.fieldByName("Nota1")->asString(), note);
        QCOMPARE(mov.fieldByName("nota_lunga")->asString(), note + "!");
        QCOMPARE(mov.state(), editing ? Cursor::State::Edit : Cursor::State::Browse);
        QCOMPARE(mov.isModified(), editing);
        if (editing)
            mov.post();
        QCOMPARE(names(mov, "Nota1"), QStringList({note, "nota 2"}));
    }

    // The calculation runs as each row becomes current, not when a field
    // happens to be read.
    void calculationRunsOnEveryRowMadeCurrent()
    {
        ArchiveFixture fx;
        Cursor mov;
        mov.setFolder(fx.folder());
        mov.setTableName("MOV");
        mov.addAllFields();
        mov.addCalculatedField("doppio", FieldType::Integer);
        QList<int> seen;
        mov.onCalcFields = [&](Cursor &c) {
            seen << c.fieldByName("Id")->asInteger();
            c.fieldByName("doppio")->setValue(seen.last() * 2);
        };
        mov.open();
        for (int id : {1, 2, 3}) {
            mov.append();
            mov.fieldByName("Id")->setValue(id);
            mov.post();
        }
        seen.clear();
        mov.first();
        mov.next();
        mov.next();
        mov.prior();
        QCOMPARE(seen, QList<int>({1, 2, 3, 2}));
        QVERIFY(mov.locate("Id", 3));
        QCOMPARE(seen.last(), 3);
        QCOMPARE(mov.fieldByName("doppio")->asInteger(), 6);
    }

    // A grid formats lines other than the current one from rowValues; they
    // must read exactly as the same line does once it becomes current.
    void otherRowsFormatLikeTheCurrentOne()
    {
        ArchiveFixture fx;
        auto c = openCursor(fx.folder(), "MOV");
        Field *amount = c->fieldByName("Imp_fatt");
        amount->setDisplayFormat("#,###,##0.00");
        c->fieldByName("Ora")->setEditMask("90:00;1;_");
        c->append();
        c->fieldByName("Id")->setValue(1);
        amount->setValue(1234567.5);
        c->fieldByName("Data")->setAsString("03/02/2024");
        c->fieldByName("Ora")->setAsString("09:05");
        c->post();
        c->append();
        c->fieldByName("Id")->setValue(2); // every other field null
        c->post();

        const QStringList names{"Imp_fatt", "Data", "Ora", "Evasa_sn", "Nota1"};
        for (int row = 0; row < 2; ++row) {
            c->setRecNo(1 - row); // the other row is current
            const QVariantList values = c->rowValues(row);
            QStringList fromValues;
            for (const QString &n : names) {
                Field *f = c->fieldByName(n);
                const auto it = std::find(c->fields().begin(), c->fields().end(), f);
                fromValues << f->displayTextOf(values.at(int(it - c->fields().begin())));
            }
            c->setRecNo(row);
            QStringList shown;
            for (const QString &n : names)
                shown << c->fieldByName(n)->displayText();
            QCOMPARE(fromValues, shown);
        }
        c->setRecNo(0);
        QCOMPARE(amount->displayText(), QString("1.234.567,50"));
        QCOMPARE(c->fieldByName("Ora")->displayText(), QString("09:05"));
    }

    // A list box fills itself from visibleValues in one pass; each line must
    // be what rowValues reads for it: the list's order and filter, the
    // current row's pending edit, a row written meanwhile through another
    // cursor, a row deleted meanwhile, and looked-up values.
    void visibleValuesReadAsRowValues_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("plain") << "plain";
        QTest::newRow("filtered") << "filtered";
        QTest::newRow("pending edit") << "edit";
        QTest::newRow("written through another cursor") << "written";
        QTest::newRow("deleted through another cursor") << "deleted";
        QTest::newRow("looked up") << "lookup";
    }
    void visibleValuesReadAsRowValues()
    {
        QFETCH(QString, situation);
        ArchiveFixture fx;
        Cursor clients;
        clients.setFolder(fx.folder());
        clients.setTableName("esercizio");
        clients.addAllFields();
        auto other = openCursor(fx.folder(), "esercizio");
        for (int id = 1; id <= 6; ++id)
            addClient(*other, id, QString("CLIENTE %1").arg(7 - id), QString("0000000000%1").arg(id));
        Cursor *lookedUp = other.get();
        if (situation == "lookup")
            clients.addLookupField("stesso", FieldType::String, 60, "Id_esercizio", lookedUp, "Id_esercizio",
                                   "Ragione_sociale");
        clients.setIndexFieldNames("Ragione_sociale");
        clients.open();
        clients.setRecNo(2);
        if (situation == "filtered")
            clients.applyFilter("[Piva]<>'00000000002'");
        QStringList fields{"Id_esercizio", "Ragione_sociale", "Piva"};
        if (situation == "lookup")
            fields << "stesso";
        clients.recordCount();
        clients.setRecNo(1);
        if (situation == "edit") {
            clients.edit();
            clients.fieldByName("Ragione_sociale")->setAsString("IN MODIFICA");
        } else if (situation == "written") {
            other->locate("Id_esercizio", 4);
            other->edit();
            other->fieldByName("Ragione_sociale")->setAsString("CLIENTE 0");
            other->post();
        } else if (situation == "deleted") {
            other->locate("Id_esercizio", 5);
            other->deleteRow();
        }

        const QVariant current = clients.fieldByName("Id_esercizio")->value();
        const QList<QVariantList> lines = clients.visibleValues(fields);
        QList<QVariantList> expected;
        for (int row = 0; row < clients.recordCount(); ++row) {
            const QVariantList values = clients.rowValues(row);
            QVariantList picked;
            for (const QString &name : fields) {
                const auto at = std::find(clients.fields().begin(), clients.fields().end(), clients.fieldByName(name));
                if (!values.isEmpty())
                    picked << values.at(int(at - clients.fields().begin()));
            }
            expected << picked;
        }
        QCOMPARE(lines.size(), expected.size());
        for (int row = 0; row < lines.size(); ++row)
            QCOMPARE(lines.at(row), expected.at(row));
        QVERIFY(!lines.isEmpty());
        if (situation == "edit")
            QCOMPARE(lines.at(1).at(1).toString(), QString("IN MODIFICA"));
        if (situation == "lookup")
            QCOMPARE(lines.at(0).at(3), lines.at(0).at(1));
        // The cursor stays on its row (whose place a write elsewhere may move).
        QCOMPARE(clients.fieldByName("Id_esercizio")->value(), current);
    }
};

QTEST_GUILESS_MAIN(TestCursor)
#include "tst_cursor.moc"
