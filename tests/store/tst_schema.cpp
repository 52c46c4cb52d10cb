// The archive schema as declared, and the template archive built from it.

#include "store/Schema.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QtTest>

#include <memory>

using store::FieldType;

// Registers FieldType with Qt's metatype system so it can be a QTest data column
// (addColumn<FieldType>) and be read back with QFETCH in fieldDef and sqlTypeName.
Q_DECLARE_METATYPE(store::FieldType)

namespace {

// Converts SQLiteCpp's UTF-8 std::string to a QString with an explicit length, so all bytes up to
// size() are decoded and the text does not stop at a terminator.
QString qs(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
// The reverse conversion, used to bind QString table and index names as UTF-8 statement
// parameters.
std::string utf8(const QString &s) { return s.toUtf8().toStdString(); }

// Gives the expected SQL column type for each field type, independent of store::sqlTypeName, so
// templateTable checks the built file against its own expectation. Integer and Boolean both give
// INTEGER, and Float gives REAL.
QString expectedSqlType(FieldType t)
{
    switch (t) {
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::Boolean: return QStringLiteral("INTEGER");
    case FieldType::Float: return QStringLiteral("REAL");
    case FieldType::Graphic: return QStringLiteral("BLOB");
    // Every type not listed above (Date, Time, String, FormattedMemo) is stored as TEXT.
    default: return QStringLiteral("TEXT");
    }
}

} // namespace

// QtTest runs the private slots in declaration order. The first group checks the in-memory
// declaration through store::archiveTables and store::findTable. The second group reads the
// prebuilt template file through db and compares it with that declaration and with the expected
// seed rows.
class TstSchema : public QObject
{
    Q_OBJECT

    std::unique_ptr<SQLite::Database> db;

    QStringList columnsOf(const QString &table, QStringList *types = nullptr)
    {
        SQLite::Statement q(*db, "SELECT name, type FROM pragma_table_info(?) ORDER BY cid");
        q.bind(1, utf8(table));
        QStringList names;
        while (q.executeStep()) {
            names << qs(q.getColumn(0).getString());
            if (types)
                *types << qs(q.getColumn(1).getString());
        }
        return names;
    }

    // Index name -> its columns, for every index SQLite knows on the table
    // (the automatic ones, which have no statement, excluded).
    QMap<QString, QStringList> indexesOf(const QString &table, QSet<QString> *unique = nullptr)
    {
        QMap<QString, QStringList> out;
        // The column "unique" is double-quoted because UNIQUE is an SQL keyword. Only indexes with
        // origin 'c' come from CREATE INDEX statements.
        SQLite::Statement list(*db, "SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin = 'c'");
        list.bind(1, utf8(table));
        while (list.executeStep()) {
            const QString name = qs(list.getColumn(0).getString());
            if (unique && list.getColumn(1).getInt())
                unique->insert(name);
            // A second statement is opened for each index while the outer one is still stepping.
            // Ordering by seqno returns key columns in index order, so a composite index such as
            // (Data,Ora) compares exactly.
            SQLite::Statement info(*db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
            info.bind(1, utf8(name));
            QStringList cols;
            while (info.executeStep())
                cols << qs(info.getColumn(0).getString());
            // QMap keeps its keys sorted, so comparing with the expected map does not depend on
            // the order in which SQLite lists the indexes.
            out.insert(name, cols);
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        // CS_TEMPLATE_DB is a path given by the build. This check fails with that path as its
        // message, before the Database constructor could throw on a missing file.
        QVERIFY2(QFileInfo::exists(QStringLiteral(CS_TEMPLATE_DB)), CS_TEMPLATE_DB);
        // The file is opened read-only, so no test can change the template that the other slots
        // inspect.
        db = std::make_unique<SQLite::Database>(CS_TEMPLATE_DB, SQLite::OPEN_READONLY);
    }
    // Releases the database handle after the last slot has run.
    void cleanupTestCase() { db.reset(); }

    // --- the declaration -------------------------------------------------

    void tableOrder()
    {
        // The full declaration order of all 31 tables. templateHasExactlyTheArchiveTables checks
        // the same count against the file.
        const QStringList expected{
            "impostazioni", "tipi_pagamento", "tipo_doc", "COMUNI", "esercizio", "fornitori",
            "ms", "soggetto_obbligato", "Lsoggetto_obbligato", "tecnici", "tipo_mov", "MOV",
            "Mov_articoli", "articoli", "misurazioni", "doc", "linee_doc", "tipi_contratti",
            "ele_contratti", "LINEE_CONTRATTI", "stringa_finale", "trasporto_mezzo",
            "aspetto_esteriore", "causale_trasporto", "varie_annotazioni", "vettore",
            "diciture_tipiche", "file_fe", "ricevute_fe", "eventi_misuratore", "pos_rt"};
        QStringList names;
        for (const store::TableDef &t : store::archiveTables())
            names << t.name;
        // Comparing QStringList values checks both order and count, so a reordered or extra table
        // fails here.
        QCOMPARE(names, expected);
    }

    // One row per table. An empty identifier means the table has no identifier field and, in
    // templateTable, no __pk index. Indexes are encoded as "name(field,field)" so each whole index
    // definition compares as one string.
    void tableShape_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("fieldCount");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("firstField");
        QTest::addColumn<QString>("lastField");
        QTest::addColumn<QStringList>("indexes"); // name(field,field)

        auto row = [](const char *t, int n, const char *id, const char *first, const char *last,
                      QStringList ix) {
            QTest::newRow(t) << QString::fromLatin1(t) << n << QString::fromLatin1(id)
                             << QString::fromLatin1(first) << QString::fromLatin1(last) << ix;
        };
        // impostazioni and COMUNI are the only rows here with an empty identifier.
        row("impostazioni", 23, "", "Iva_default", "Fe_bollo_natura", {});
        row("tipi_pagamento", 39, "Id", "Id", "Ng12", {});
        row("tipo_doc", 20, "Id", "Id", "Serie", {});
        row("COMUNI", 4, "", "COMUNE", "CAP", {"comune_index(COMUNE)"});
        row("esercizio", 24, "Id_esercizio", "Id_esercizio", "Cf",
            {"rs_index(Ragione_sociale)", "piva_index(Piva)", "comune_index(Comune)", "prov_index(Provincia)"});
        row("fornitori", 17, "Id_fornitore", "Id_fornitore", "Commenti", {"rs_index(Ragione_sociale)"});
        row("ms", 6, "Id_ms", "Id_ms", "Data_approvazione", {"indice1(Marchio_ms,Denominazione_ms)"});
        row("soggetto_obbligato", 15, "Id_sogg_obbl", "Id_sogg_obbl", "Att", {});
        row("Lsoggetto_obbligato", 6, "Id_Lsogg", "Id_Lsogg", "Data_provv", {"id_sogg_index(Id_sogg)"});
        row("tecnici", 17, "Id_tecnico", "Id_tecnico", "Vf_sn", {"indice1(Cognome,Nome)"});
        row("tipo_mov", 4, "Id", "Id", "Vf", {});
        row("MOV", 49, "Id", "Id", "Rif_ordine",
            {"data_ora_index(Data,Ora)", "data_app_index(Data_app)", "id_esercizio_index(ID_ESERCIZIO)"});
        row("Mov_articoli", 17, "Id", "Id", "Giac_ini", {"mov_index(Id_mov)"});
        row("articoli", 27, "Id", "Id", "Matricola_origine", {"descrizione(Descrizione)", "id_esercizio_index(Id_esercizio)"});
        row("misurazioni", 17, "ID_MISURAZIONI", "ID_MISURAZIONI", "PIVA",
            {"idmov_index(Id_mov)", "data_fine(DATA_FINE)"});
        row("doc", 46, "Id", "Id", "Id_mov", {"id_tipodoc_numero_doc(Id_tipodoc,Numero_doc)"});
        row("linee_doc", 21, "Id", "Id", "Natura", {"doc_index(Id_doc)"});
        row("tipi_contratti", 7, "Id", "Id", "Obblighi", {});
        row("ele_contratti", 12, "ID", "ID", "Stato_fatt", {"val_al(VAL_AL)", "id_cliente_index(ID_CLIENTE)"});
        row("LINEE_CONTRATTI", 11, "ID", "ID", "Id_ms", {"id_elenco_index(ID_ELENCO)"});
        // These seven tables share one shape: two fields, Id then Descrizione, and one index named
        // descr_index on Descrizione.
        for (const char *t : {"stringa_finale", "trasporto_mezzo", "aspetto_esteriore",
                              "causale_trasporto", "varie_annotazioni", "vettore",
                              "diciture_tipiche"})
            row(t, 2, "Id", "Id", "Descrizione", {"descr_index(Descrizione)"});
        row("file_fe", 9, "Id", "Id", "Esito_sdi", {"id_doc_index(Id_doc)"});
        row("ricevute_fe", 11, "Id", "Id", "Ora", {"id_doc_index(Id_doc)"});
        row("eventi_misuratore", 9, "Id", "Id", "Id_mov", {"id_articolo_index(Id_articolo,Data,Ora)"});
        row("pos_rt", 5, "Id", "Id", "Data_collegamento", {"id_articolo_index(Id_articolo)"});
    }
    void tableShape()
    {
        QFETCH(QString, table);
        QFETCH(int, fieldCount);
        QFETCH(QString, identifier);
        QFETCH(QString, firstField);
        QFETCH(QString, lastField);
        QFETCH(QStringList, indexes);

        // findTable returns null for an unknown name. QVERIFY ends the row before any dereference.
        const store::TableDef *t = store::findTable(table);
        QVERIFY(t);
        QCOMPARE(t->name, table);
        QCOMPARE(t->fields.size(), fieldCount);
        QCOMPARE(t->identifier, identifier);
        QCOMPARE(t->fields.first().name, firstField);
        QCOMPARE(t->fields.last().name, lastField);
        QStringList names;
        for (const store::IndexDef &ix : t->indexes)
            names << ix.name + QLatin1Char('(') + ix.fields.join(QLatin1Char(',')) + QLatin1Char(')');
        QCOMPARE(names, indexes);
        // The identifier must name a declared field of type Integer.
        if (!identifier.isEmpty()) {
            QVERIFY(t->field(identifier));
            QCOMPARE(t->field(identifier)->type, FieldType::Integer);
        }
        // Field names must be unique without regard to case, since field() and fieldIndex() match
        // without case (see caseInsensitiveMembers). "Id" and "ID" in one table would fail here.
        QSet<QString> seen;
        for (const store::FieldDef &f : t->fields) {
            QVERIFY2(!seen.contains(f.name.toLower()), qPrintable(f.name));
            seen.insert(f.name.toLower());
            // Checks both directions: every String field has a positive size, and every other type
            // has size 0 or less.
            QCOMPARE(f.size > 0, f.type == FieldType::String);
        }
    }

    // Each row pins one field. Position is the zero-based index that fieldIndex returns.
    void fieldDef_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("position");
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("required");

        auto row = [](const char *t, const char *f, int pos, FieldType ty, int size, bool req) {
            // Row names are formatted as "table.field", for example "MOV.Nota3".
            QTest::addRow("%s.%s", t, f) << QString::fromLatin1(t) << QString::fromLatin1(f)
                                         << pos << ty << size << req;
        };
        // Counting through MOV's full column list in fullColumnOrder, Id is 0, Data is 18, Nota1
        // is 19 and Nota2 is 20, so Nota3 is 21.
        row("MOV", "Nota3", 21, FieldType::String, 80, false);
        row("MOV", "Ora", 32, FieldType::Time, 0, false);
        row("MOV", "Da_fatt4", 43, FieldType::String, 50, false);
        // tipi_pagamento repeats the triple Rata, Data, Ng starting at position 3. For n = 1 the
        // triple sits at 3, 4, 5, and for n = 12 it sits at 36, 37, 38. That makes 39 fields, as
        // tableShape expects.
        row("tipi_pagamento", "Rata1", 3, FieldType::Float, 0, false);
        row("tipi_pagamento", "Data1", 4, FieldType::Date, 0, false);
        row("tipi_pagamento", "Ng1", 5, FieldType::Float, 0, false);
        row("tipi_pagamento", "Data12", 37, FieldType::Date, 0, false);
        row("tipi_pagamento", "Ng12", 38, FieldType::Float, 0, false);
        // These four required misurazioni fields are the same four that
        // onlyVerificationIdsRequired expects as the only required fields anywhere.
        row("misurazioni", "ID_MISURAZIONI", 0, FieldType::Integer, 0, true);
        row("misurazioni", "Id_mov", 1, FieldType::Integer, 0, false);
        row("misurazioni", "ID_ESERCIZIO", 2, FieldType::Integer, 0, true);
        row("misurazioni", "ID_MS", 3, FieldType::Integer, 0, true);
        row("misurazioni", "ID_TECNICO", 4, FieldType::Integer, 0, true);
        row("misurazioni", "MATRICOLA_MS", 5, FieldType::String, 9, false);
        row("COMUNI", "COMUNE", 0, FieldType::String, 40, false);
        row("COMUNI", "CODICEFISC", 2, FieldType::String, 4, false);
        row("esercizio", "Giorno_chiusura", 17, FieldType::String, 20, false);
        row("esercizio", "Tel2", 8, FieldType::String, 50, false);
        row("doc", "Piva", 5, FieldType::String, 16, false);
        row("doc", "Iva1_", 25, FieldType::Float, 0, false);
        row("doc", "Imp4", 32, FieldType::Float, 0, false);
        row("doc", "Ora_partenza", 42, FieldType::Time, 0, false);
        row("tecnici", "Cf", 1, FieldType::String, 16, false);
        row("tecnici", "Vf_sn", 16, FieldType::Boolean, 0, false);
        row("Lsoggetto_obbligato", "Tipo_provv", 4, FieldType::String, 20, false);
        row("impostazioni", "Logo_ca", 2, FieldType::Graphic, 0, false);
        row("tipi_contratti", "Clausole", 5, FieldType::FormattedMemo, 0, false);
        row("tipo_doc", "Default", 17, FieldType::Boolean, 0, false);
        row("linee_doc", "Iva_riga", 11, FieldType::Integer, 0, false);
        row("diciture_tipiche", "Descrizione", 1, FieldType::String, 50, false);
        row("vettore", "Descrizione", 1, FieldType::String, 120, false);
    }
    void fieldDef()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(int, position);
        QFETCH(FieldType, type);
        QFETCH(int, size);
        QFETCH(bool, required);

        const store::TableDef *t = store::findTable(table);
        QVERIFY(t);
        // fieldIndex and field() are both checked, so the two lookups must agree on the same name.
        QCOMPARE(t->fieldIndex(field), position);
        const store::FieldDef *f = t->field(field);
        QVERIFY(f);
        QCOMPARE(f->name, field);
        QCOMPARE(f->type, type);
        QCOMPARE(f->size, size);
        QCOMPARE(f->required, required);
    }

    // Each row gives the full column list as one space-separated string, which is split on single
    // spaces for the comparison.
    void fullColumnOrder_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("columns");
        QTest::newRow("MOV") << "MOV"
            << "Id Id_tipomov ID_MISURAZIONI ID_ESERCIZIO ID_MS ID_TECNICO MATRICOLA_MS "
               "TIPO_INTERVENTO DATA_INI DATA_FINE ESITO SCARICO_SN TRIMESTRE Piva COMUNE "
               "PROVINCIA INDIRIZZO CAP Data Nota1 Nota2 Nota3 Nota4 Rec_urgente Accordi "
               "Appuntamento Data_app Evasa_sn Rapp1 Rapp2 Rapp3 Rapp4 Ora Ora_app "
               "Dal_magazzino_sn Da_fatt_sn Fatt_sn Parlato_con Segnalazione Rinnovo_sn "
               "Da_fatt1 Da_fatt2 Da_fatt3 Da_fatt4 Imp_fatt Iva_fatt Gia_fatt_sn Rip_art_fatt Rif_ordine";
        QTest::newRow("doc") << "doc"
            << "Id Id_cliente Id_tipodoc Numero_doc Data_doc Piva Tipopagamento Altra_dest "
               "Importo_docE Iva_docE Totale_docE PagataSNP Dicitura_spese_acc Spese_accE "
               "AccontoE Data_acconto Data_saldo Provincia Indirizzo Comune Cap Iva1 Iva2 Iva3 "
               "Iva4 Iva1_ Iva2_ Iva3_ Iva4_ Imp1 Imp2 Imp3 Imp4 Stringa_finale "
               "Trasporto_amezzo Aspetto_esteriore_beni Causale_trasporto Varie_annotazioni "
               "Vettore Data_trasporto Ora_trasporto Data_partenza Ora_partenza Peso N_colli Id_mov";
        QTest::newRow("articoli") << "articoli"
            << "Id Id_esercizio Id_ms Matricola Descrizione Barcode Qta Prezzo_acq Prezzo_vend "
               "Iva Assistenza_sn Scad_ass VF Prezzo_ass Id_mov Giacenza_sn Giac_ini Piva "
               "Indirizzo Cap Comune Provincia N_azzeramenti Id_fornitore Tipo_misuratore Data_attivazione "
               "Matricola_origine";
        QTest::newRow("file_fe") << "file_fe" << "Id Id_doc Nome_file Progressivo Cartella Data Ora Stato Esito_sdi";
        QTest::newRow("ricevute_fe") << "ricevute_fe"
            << "Id Id_file Id_doc Nome_file File_fattura Tipo Esito Errori Identificativo_sdi Data Ora";
        QTest::newRow("tecnici") << "tecnici"
            << "Id_tecnico Cf Cognome Nome Sesso Comune_nascita Prov_nascita Id_nu_sigillo "
               "Responsabile Titolo_studio Cogn_nome Cogn_no_sigillo Data_inizio Data_fine "
               "Data_nascita Id_sogg Vf_sn";
    }
    void fullColumnOrder()
    {
        QFETCH(QString, table);
        QFETCH(QString, columns);
        const store::TableDef *t = store::findTable(table);
        QVERIFY(t);
        QStringList names;
        for (const store::FieldDef &f : t->fields)
            names << f.name;
        // The declaration must match the literal list.
        QCOMPARE(names, columns.split(QLatin1Char(' ')));
        // The template file's columns must then match the declaration, so both are pinned to the
        // same order.
        QCOMPARE(columnsOf(table), names);
    }

    void onlyVerificationIdsRequired()
    {
        // Walks every field of every table in declaration order. The result lists exactly four
        // names, all from misurazioni, in their field order (positions 0, 2, 3, 4).
        QStringList required;
        for (const store::TableDef &t : store::archiveTables())
            for (const store::FieldDef &f : t.fields)
                if (f.required)
                    required << t.name + QLatin1Char('.') + f.name;
        QCOMPARE(required, (QStringList{"misurazioni.ID_MISURAZIONI", "misurazioni.ID_ESERCIZIO",
                                        "misurazioni.ID_MS", "misurazioni.ID_TECNICO"}));
    }

    // Names that must not exist as declared fields in these tables. Each row checks that both
    // lookups fail.
    void lookupsAndCalculatedAreNotColumns_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::newRow("tecnici.al_sigillo") << "tecnici" << "al_sigillo";
        QTest::newRow("MOV.ragionesociale") << "MOV" << "ragionesociale";
        QTest::newRow("MOV.marchio_ms") << "MOV" << "marchio_ms";
        QTest::newRow("MOV.id_al_num") << "MOV" << "id_al_num";
        QTest::newRow("articoli.rs_forn") << "articoli" << "rs_forn";
        QTest::newRow("ele_contratti.rag_sociale") << "ele_contratti" << "rag_sociale";
        QTest::newRow("doc.r_ditta") << "doc" << "r_ditta";
        QTest::newRow("doc.descr_tipodoc") << "doc" << "descr_tipodoc";
    }
    void lookupsAndCalculatedAreNotColumns()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        const store::TableDef *t = store::findTable(table);
        QVERIFY(t);
        // -1 is fieldIndex's not-found value, as also checked for "nessuno" in
        // caseInsensitiveMembers.
        QCOMPARE(t->fieldIndex(field), -1);
        QVERIFY(!t->field(field));
    }

    // The rows pin findTable's matching: the name matches without case, an optional ".db" suffix
    // is accepted in any case, any other suffix is not stripped, and an empty query finds nothing.
    void findTable_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("found"); // empty: no table
        QTest::newRow("exact") << "MOV" << "MOV";
        QTest::newRow("lower case") << "mov" << "MOV";
        QTest::newRow(".db") << "Mov_articoli.db" << "Mov_articoli";
        QTest::newRow(".DB mixed case") << "linee_contratti.DB" << "LINEE_CONTRATTI";
        QTest::newRow("comuni") << "Comuni" << "COMUNI";
        QTest::newRow("unknown") << "clienti" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("other extension") << "MOV.px" << "";
    }
    void findTable()
    {
        QFETCH(QString, query);
        QFETCH(QString, found);
        const store::TableDef *t = store::findTable(query);
        // An empty expected name means findTable must return null.
        if (found.isEmpty()) {
            QVERIFY(!t);
        } else {
            QVERIFY(t);
            QCOMPARE(t->name, found);
        }
    }

    void caseInsensitiveMembers()
    {
        const store::TableDef *mov = store::findTable(QStringLiteral("MOV"));
        QVERIFY(mov);
        // "id_esercizio" resolves to MOV's ID_ESERCIZIO, which is at position 3 in the column
        // list.
        QCOMPARE(mov->fieldIndex(QStringLiteral("id_esercizio")), 3);
        QCOMPARE(mov->fieldIndex(QStringLiteral("nessuno")), -1);
        QVERIFY(mov->field(QStringLiteral("DATA_APP")));
        // The match ignores case, but the returned field keeps its declared spelling "Data_app".
        QCOMPARE(mov->field(QStringLiteral("DATA_APP"))->name, QStringLiteral("Data_app"));
        QVERIFY(mov->index(QStringLiteral("DATA_ORA_INDEX")));
        QCOMPARE(mov->index(QStringLiteral("DATA_ORA_INDEX"))->fields,
                 (QStringList{"Data", "Ora"}));
        // rs_index is declared on esercizio and fornitori but not on MOV, so index lookup is
        // limited to its own table.
        QVERIFY(!mov->index(QStringLiteral("rs_index")));
    }

    // These pairs match expectedSqlType above. sqlTypeName and the template's column types are
    // therefore held to the same mapping.
    void sqlTypeName_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QString>("sql");
        QTest::newRow("Integer") << FieldType::Integer << "INTEGER";
        QTest::newRow("Float") << FieldType::Float << "REAL";
        QTest::newRow("Boolean") << FieldType::Boolean << "INTEGER";
        QTest::newRow("Date") << FieldType::Date << "TEXT";
        QTest::newRow("Time") << FieldType::Time << "TEXT";
        QTest::newRow("String") << FieldType::String << "TEXT";
        QTest::newRow("FormattedMemo") << FieldType::FormattedMemo << "TEXT";
        QTest::newRow("Graphic") << FieldType::Graphic << "BLOB";
    }
    void sqlTypeName()
    {
        QFETCH(FieldType, type);
        QFETCH(QString, sql);
        QCOMPARE(store::sqlTypeName(type), sql);
    }

    void createStatementsText()
    {
        const store::TableDef *t = store::findTable(QStringLiteral("Lsoggetto_obbligato"));
        QVERIFY(t);
        // Expected text: a CREATE TABLE with every name double-quoted and no PRIMARY KEY or NOT
        // NULL clause, then a UNIQUE index "<table>__pk" on the identifier, then one plain index
        // "<table>__<name>" per declared index, in declaration order.
        QCOMPARE(store::createStatements(*t),
                 (QStringList{
                     R"(CREATE TABLE "Lsoggetto_obbligato" ("Id_Lsogg" INTEGER, "Id_sogg" INTEGER, "Tipo_abilitazione" TEXT, "Id_al_sigillo" TEXT, "Tipo_provv" TEXT, "Data_provv" TEXT))",
                     R"(CREATE UNIQUE INDEX "Lsoggetto_obbligato__pk" ON "Lsoggetto_obbligato"("Id_Lsogg"))",
                     R"(CREATE INDEX "Lsoggetto_obbligato__id_sogg_index" ON "Lsoggetto_obbligato"("Id_sogg"))"}));
        const store::TableDef *c = store::findTable(QStringLiteral("COMUNI"));
        QVERIFY(c);
        // COMUNI has no identifier, so it produces no __pk statement, only the table and its
        // single declared index.
        QCOMPARE(store::createStatements(*c),
                 (QStringList{
                     R"(CREATE TABLE "COMUNI" ("COMUNE" TEXT, "PROVINCIAI" TEXT, "CODICEFISC" TEXT, "CAP" TEXT))",
                     R"(CREATE INDEX "COMUNI__comune_index" ON "COMUNI"("COMUNE"))"}));
    }

    // --- the built template ----------------------------------------------

    void templateHasExactlyTheArchiveTables()
    {
        // sqlite_master is ordered by name with SQLite's byte-wise collation. The declared names,
        // sorted case-sensitively by QStringList::sort, give the same order for these ASCII names.
        SQLite::Statement q(*db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        QStringList inFile;
        while (q.executeStep())
            inFile << qs(q.getColumn(0).getString());
        QStringList declared;
        for (const store::TableDef &t : store::archiveTables())
            declared << t.name;
        declared.sort();
        QCOMPARE(inFile, declared);
        // The fixed count also catches the declaration and the file shrinking together.
        QCOMPARE(inFile.size(), 31);
    }

    void templateTable_data()
    {
        QTest::addColumn<QString>("table");
        // One data row per declared table, so any table added to the declaration is checked
        // against the file automatically.
        for (const store::TableDef &t : store::archiveTables())
            QTest::newRow(qPrintable(t.name)) << t.name;
    }
    void templateTable()
    {
        QFETCH(QString, table);
        const store::TableDef *t = store::findTable(table);
        QVERIFY(t);

        QStringList types;
        const QStringList columns = columnsOf(table, &types);
        QStringList declaredNames, declaredTypes;
        for (const store::FieldDef &f : t->fields) {
            declaredNames << f.name;
            declaredTypes << expectedSqlType(f.type);
        }
        QCOMPARE(columns, declaredNames);
        // Types are compared with expectedSqlType rather than store::sqlTypeName, so an error in
        // sqlTypeName shows up here as well.
        QCOMPARE(types, declaredTypes);

        // No column may alias the rowid.
        SQLite::Statement pk(*db, "SELECT count(*) FROM pragma_table_info(?) WHERE pk > 0 OR \"notnull\" <> 0");
        // The query also counts any column with a NOT NULL constraint. The file's columns
        // therefore carry no constraints, and the identifier's uniqueness rests only on the __pk
        // index.
        pk.bind(1, utf8(table));
        QVERIFY(pk.executeStep());
        // count(*) always returns one row, so executeStep succeeds. A value of 0 means no column
        // was flagged.
        QCOMPARE(pk.getColumn(0).getInt(), 0);

        QSet<QString> unique;
        const QMap<QString, QStringList> indexes = indexesOf(table, &unique);
        QMap<QString, QStringList> expected;
        // For Lsoggetto_obbligato the expected map is {Lsoggetto_obbligato__pk: [Id_Lsogg],
        // Lsoggetto_obbligato__id_sogg_index: [Id_sogg]}.
        if (!t->identifier.isEmpty())
            expected.insert(table + QLatin1String("__pk"), {t->identifier});
        for (const store::IndexDef &ix : t->indexes)
            expected.insert(table + QLatin1String("__") + ix.name, ix.fields);
        QCOMPARE(indexes, expected);
        // Only the __pk index may be unique. Every declared index must be created without UNIQUE.
        const QSet<QString> expectedUnique = t->identifier.isEmpty()
            ? QSet<QString>{}
            : QSet<QString>{table + QLatin1String("__pk")};
        QCOMPARE(unique, expectedUnique);
    }

    void templateIndexCount()
    {
        // sql IS NOT NULL skips indexes SQLite creates on its own, which have no statement text.
        // This count covers the whole file.
        SQLite::Statement q(*db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
        QVERIFY(q.executeStep());
        int declared = 0;
        for (const store::TableDef &t : store::archiveTables())
            declared += int(t.indexes.size()) + (t.identifier.isEmpty() ? 0 : 1);
        QCOMPARE(q.getColumn(0).getInt(), declared);
        // 29 identifiers + 33 named indexes.
        QCOMPARE(declared, 62);
    }

    void movementKinds()
    {
        // Ordering by rowid returns the rows in the order they were inserted. Each row is rendered
        // as "Id|Descrizione|Readonly|Vf".
        SQLite::Statement q(*db, R"(SELECT "Id", "Descrizione", "Readonly", "Vf" FROM "tipo_mov" ORDER BY rowid)");
        QStringList rows;
        while (q.executeStep()) {
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(q.getColumn(0).getInt())
                        .arg(qs(q.getColumn(1).getString()))
                        .arg(q.getColumn(2).getInt())
                        .arg(q.getColumn(3).getInt());
        }
        // Exactly three rows, each with Readonly 1 and Vf 0.
        QCOMPARE(rows, (QStringList{"1|INTERVENTO|1|0", "2|RIPARAZIONE|1|0", "3|VENDITA|1|0"}));
    }

    // One settings row, offering the ordinary VAT rate to new lines,
    // articles and contracts from the first day.
    void settingsRowWithTheOrdinaryRate()
    {
        // count(*) proves there is exactly one row, so max() just reads that row's value.
        SQLite::Statement q(*db, "SELECT count(*), max(\"Iva_default\") FROM \"impostazioni\"");
        QVERIFY(q.executeStep());
        QCOMPARE(q.getColumn(0).getInt(), 1);
        // The comparison with 22.0 is exact, so the stored value must be exactly 22.
        QCOMPARE(q.getColumn(1).getDouble(), 22.0);
    }

    // The document types an office issues, each number counting on its own,
    // the invoice the default; and the usual payment terms.
    void documentTypesAndPaymentTerms()
    {
        // coalesce turns a NULL Tipo_fe into '', so the third row renders with an empty field
        // between two bars.
        SQLite::Statement types(*db, R"(SELECT "Id", "Descrizione", coalesce("Tipo_fe", ''), "Default" FROM "tipo_doc" ORDER BY "Id")");
        QStringList rows;
        while (types.executeStep())
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(types.getColumn(0).getInt())
                        .arg(qs(types.getColumn(1).getString()), qs(types.getColumn(2).getString()))
                        .arg(types.getColumn(3).getInt());
        QCOMPARE(rows, (QStringList{"1|FATTURA|TD01|1", "2|NOTA DI CREDITO|TD04|0", "3|DOCUMENTO DI TRASPORTO||0"}));
        // total() treats NULL as 0.0 where sum() would return NULL. A term with only Rata1 = 100
        // therefore still yields 100 + 0 = 100.
        SQLite::Statement terms(*db, R"(SELECT "Descrizione", "N_rate", total("Rata1") + total("Rata2") FROM "tipi_pagamento" GROUP BY "Id" ORDER BY "Id")");
        rows.clear();
        while (terms.executeStep())
            rows << QStringLiteral("%1|%2|%3")
                        .arg(qs(terms.getColumn(0).getString()))
                        .arg(terms.getColumn(1).getInt())
                        .arg(terms.getColumn(2).getDouble());
        // arg(double) uses the shortest format, so 100.0 renders as "100". The RIBA term has 2
        // rates whose Rata1 and Rata2 together make 100.
        QCOMPARE(rows, (QStringList{"RIMESSA DIRETTA|1|100", "BONIFICO 30 GG D.F.|1|100", "BONIFICO 60 GG F.M.|1|100",
                                    "RIBA 30/60 GG F.M.|2|100", "CONTANTI|1|100"}));
    }

    void otherTablesEmpty()
    {
        for (const store::TableDef &t : store::archiveTables()) {
            // The five tables seeded with rows are skipped. Every other declared table must have
            // zero rows.
            if (t.name == QLatin1String("tipo_mov") || t.name == QLatin1String("COMUNI")
                || t.name == QLatin1String("impostazioni") || t.name == QLatin1String("tipo_doc")
                || t.name == QLatin1String("tipi_pagamento"))
                continue;
            // A table name cannot be bound as a parameter, so it is spliced in double-quoted. The
            // names come from the declaration.
            SQLite::Statement q(*db, utf8(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(t.name)));
            QVERIFY(q.executeStep());
            // The table name is the failure message, so a non-empty table is named in the report.
            QVERIFY2(q.getColumn(0).getInt() == 0, qPrintable(t.name));
        }
    }

    // Counts the non-blank data lines of a CSV whose first line must equal COMUNI's column names
    // in declared order. It returns -1 if the file cannot be opened or the header differs.
    static int csvRows(const QString &path)
    {
        QFile csv(path);
        if (!csv.open(QIODevice::ReadOnly | QIODevice::Text))
            return -1;
        QTextStream in(&csv);
        // readLine drops the line terminator, and Text mode also handles CRLF files, so only the
        // header text itself is compared.
        if (in.readLine() != QStringLiteral("COMUNE;PROVINCIAI;CODICEFISC;CAP"))
            return -1;
        int rows = 0;
        while (!in.atEnd()) {
            if (!in.readLine().trimmed().isEmpty())
                ++rows;
        }
        return rows;
    }

    // The Italian municipalities and, with province EE, the foreign states.
    void municipalityCount()
    {
        // CS_COMUNI_CSV and CS_STATI_CSV are build-given paths to the two source files.
        const int towns = csvRows(QStringLiteral(CS_COMUNI_CSV));
        const int states = csvRows(QStringLiteral(CS_STATI_CSV));
        // These are lower bounds, not exact counts. A -1 from csvRows fails them.
        QVERIFY(towns > 7000);
        QVERIFY(states > 150);
        // ("PROVINCIAI" = 'EE') is 1 or 0 for each row, so sum() counts the EE rows.
        SQLite::Statement q(*db, R"(SELECT count(*), sum("PROVINCIAI" = 'EE') FROM "COMUNI")");
        QVERIFY(q.executeStep());
        // The file must hold exactly the data lines of both sources, and the EE rows must be
        // exactly those from the states file.
        QCOMPARE(q.getColumn(0).getInt(), towns + states);
        QCOMPARE(q.getColumn(1).getInt(), states);
    }

    void municipality_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("cadastral");
        QTest::addColumn<QString>("cap");
        QTest::newRow("ROMA") << "ROMA" << "RM" << "H501" << "00118";
        QTest::newRow("MILANO") << "MILANO" << "MI" << "F205" << "20121";
        QTest::newRow("NAPOLI") << "NAPOLI" << "NA" << "F839" << "80121";
        // A non-ASCII name checks that UTF-8 passes through utf8() and qs() intact.
        QTest::newRow("accented") << QStringLiteral("CANTÙ") << "CO" << "B639" << "22063";
        QTest::newRow("34 characters") << "SAN VALENTINO IN ABRUZZO CITERIORE" << "PE" << "I376"
                                       << "65020";
        QTest::newRow("apostrophe") << "SANT'ANDREA APOSTOLO DELLO IONIO" << "CZ" << "I266"
                                    << "88060";
        // foreign states: cadastral Z code, no postal code
        QTest::newRow("GERMANIA") << "GERMANIA" << "EE" << "Z112" << "";
        QTest::newRow("SAN MARINO") << "SAN MARINO" << "EE" << "Z130" << "";
        QTest::newRow("state with an accent") << QStringLiteral("STATO DELLA CITTÀ DEL VATICANO") << "EE" << "Z106"
                                              << "";
        // the island keeps the town's name apart
        QTest::newRow("SANT'ELENA town") << "SANT'ELENA" << "PD" << "I319" << "35040";
        // The "(EE)" suffix keeps the state's name apart from the town's, so each name matches
        // only one row.
        QTest::newRow("SANT'ELENA state") << "SANT'ELENA (EE)" << "EE" << "Z340" << "";
    }
    void municipality()
    {
        QFETCH(QString, name);
        QFETCH(QString, province);
        QFETCH(QString, cadastral);
        QFETCH(QString, cap);
        // "=" compares with SQLite's default binary collation, so the name must match exactly,
        // including case and accents.
        SQLite::Statement q(*db, R"(SELECT "PROVINCIAI", "CODICEFISC", "CAP" FROM "COMUNI" WHERE "COMUNE" = ?)");
        q.bind(1, utf8(name));
        // The first step must find a row.
        QVERIFY2(q.executeStep(), qPrintable(name));
        QCOMPARE(qs(q.getColumn(0).getString()), province);
        QCOMPARE(qs(q.getColumn(1).getString()), cadastral);
        // CAP is compared as text, so leading zeros such as 00118 must be kept in the file.
        QCOMPARE(qs(q.getColumn(2).getString()), cap);
        // A second step must find nothing, so each name appears only once.
        QVERIFY2(!q.executeStep(), "name found twice");
    }

    void municipalityNamesFitTheColumn()
    {
        // For TEXT, length() counts characters rather than bytes, so CANTÙ counts as 5. The second
        // value counts non-EE names longer than 30 characters.
        SQLite::Statement q(*db, R"(SELECT max(length("COMUNE")), sum(length("COMUNE") > 30 AND "PROVINCIAI" <> 'EE')
                                    FROM "COMUNI")");
        QVERIFY(q.executeStep());
        // The longest name must fit the declared COMUNE size, which fieldDef pins at 40.
        QVERIFY(q.getColumn(0).getInt() <= store::findTable("COMUNI")->field("COMUNE")->size);
        // Exactly six non-EE names are over 30 characters. The 34-character SAN VALENTINO IN
        // ABRUZZO CITERIORE is one of them.
        QCOMPARE(q.getColumn(1).getInt(), 6);
    }

    void userVersion()
    {
        SQLite::Statement q(*db, "PRAGMA user_version");
        QVERIFY(q.executeStep());
        // The user_version value in the file header must equal the declared store::kSchemaVersion.
        QCOMPARE(q.getColumn(0).getInt(), store::kSchemaVersion);
    }

    void fileSettings()
    {
        SQLite::Statement ps(*db, "PRAGMA page_size");
        QVERIFY(ps.executeStep());
        // The template must use 4096-byte pages.
        QCOMPARE(ps.getColumn(0).getInt(), 4096);
        SQLite::Statement jm(*db, "PRAGMA journal_mode");
        QVERIFY(jm.executeStep());
        // WAL mode persists in the database file and would be reported as "wal". "delete" means
        // the template uses a rollback journal.
        QCOMPARE(qs(jm.getColumn(0).getString()), QStringLiteral("delete"));
        // No side file may be left next to the template.
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            QVERIFY2(!QFileInfo::exists(QStringLiteral(CS_TEMPLATE_DB) + QLatin1String(suffix)), suffix);
    }

    void integrity()
    {
        SQLite::Statement q(*db, "PRAGMA integrity_check");
        QVERIFY(q.executeStep());
        // When no problem is found, integrity_check returns a single row reading "ok". Otherwise
        // the first row describes the first problem.
        QCOMPARE(qs(q.getColumn(0).getString()), QStringLiteral("ok"));
    }
};

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication. The moc include that follows is
// needed because this Q_OBJECT class is declared inside the .cpp file.
QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
