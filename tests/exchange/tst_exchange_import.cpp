// The import of the verification program's registers and verification
// records, from tables written for the test into a real year archive: what
// the working year holds afterwards, the copy kept first, and that a
// failure part-way leaves the archive as it was.
#include "ExchangeFixture.h"

#include "exchange/VerificationImport.h"
#include "store/StoreError.h"
#include "store/YearLock.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QtTest>

using exchange::VerificationImport;

namespace {

// Shorthand for the dates in the program rows below.
QDate d(int y, int m, int day) { return QDate(y, m, day); }

// The verification program's registers: two subjects each with its
// qualifications, two businesses, two models, a technician without end
// date and one whose birth place is unknown here.
void fillProgram(ExchangeFixture &fx)
{
    // Technician 11 has a tax code whose check letter the import computes again. Technician 12 has
    // a birth place missing from the program's municipalities and an end date.
    fx.writeProgram("tecnici.DB",
                    {{{"Id_tecnico", 11}, {"Cf", "RSSMRA70A01H501U"}, {"Cognome", "ROSSI"}, {"Nome", "MARIO"},
                      {"Cogn_nome", "ROSSI MARIO"}, {"Sesso", "M"}, {"Data_nascita", d(1970, 1, 1)},
                      {"Comune_nascita", "ROMA"}, {"Prov_nascita", "RM"}, {"Id_nu_sigillo", "A12"},
                      {"Responsabile", "S"}, {"Titolo_studio", "2"}, {"Data_inizio", d(2001, 5, 2)},
                      {"Id_sogg", 1}},
                     {{"Id_tecnico", 12}, {"Cf", "BNCLGU80A01Z999X"}, {"Cognome", "BIANCHI"}, {"Nome", "LUIGI"},
                      {"Sesso", "M"}, {"Data_nascita", d(1980, 1, 1)}, {"Comune_nascita", "PAESE CHE NON C'E"},
                      {"Id_nu_sigillo", "B7"}, {"Data_inizio", d(2002, 1, 1)}, {"Data_fine", d(2005, 12, 31)},
                      {"Id_sogg", 2}}});
    // Models 7 and 8; record 4 references model 99, which is in neither table, and so gets an
    // empty line description.
    fx.writeProgram("ms.DB", {{{"Id_ms", 7}, {"Marchio_ms", "OLIVETTI"}, {"Denominazione_ms", "NETTUNA 200"},
                               {"Logotipo_ms", "OL"}},
                              {{"Id_ms", 8}, {"Marchio_ms", "RCH"}, {"Denominazione_ms", "ONDA"}}});
    // Business 9 has no Indirizzo. Record 3 references business 55, which is in neither table.
    fx.writeProgram("esercizio.DB",
                    {{{"Id_esercizio", 4}, {"Ragione_sociale", "BAR SPORT"}, {"Piva", "01234567890"},
                      {"Comune", "ROMA"}, {"Provincia", "RM"}, {"Indirizzo", "VIA APPIA 1"}, {"Cap", "00100"}},
                     {{"Id_esercizio", 9}, {"Ragione_sociale", "TABACCHI"}, {"Piva", "09876543210"},
                      {"Comune", "MILANO"}, {"Provincia", "MI"}, {"Cap", "20100"}}});
    // Only two towns, so record 3's TORINO and technician 12's birth place are unknown. PROVINCIAI
    // is a field the import's check requires, as foreignTableRefused shows.
    fx.writeProgram("Comuni.db", {{{"COMUNE", "ROMA"}, {"PROVINCIAI", "RM"}, {"CODICEFISC", "H501"}, {"CAP", "00100"}},
                                  {{"COMUNE", "MILANO"}, {"PROVINCIAI", "MI"}, {"CODICEFISC", "F205"},
                                   {"CAP", "20100"}}});
    // Subject 1 is described as a company (PG_ fields) and subject 2 as a person with a birth
    // date, which must survive the import.
    fx.writeProgram("soggetto_obbligato.DB",
                    {{{"Id_sogg_obbl", 1}, {"Man", "LAB1"}, {"Piva", "01234567890"}, {"Id_Lsogg", 1},
                      {"PG_denominazione", "LABORATORIO UNO"}, {"PG_PF", "0"}},
                     {{"Id_sogg_obbl", 2}, {"Man", "LAB2"}, {"PF_cognome", "VERDI"}, {"PF_nome", "ANNA"},
                      {"Pf_data_nascita", d(1960, 6, 6)}, {"PG_PF", "1"}}});
    // The qualifications alternate subjects 1, 2, 1, so the import must keep both this order and
    // each one's owner.
    fx.writeProgram("Lsoggetto_obbligato.DB",
                    {{{"Id_Lsogg", 1}, {"Id_sogg", 1}, {"Tipo_abilitazione", "A"}, {"Id_al_sigillo", "SIG-1"},
                      {"Tipo_provv", "DECRETO"}, {"Data_provv", d(2003, 7, 1)}},
                     {{"Id_Lsogg", 2}, {"Id_sogg", 2}, {"Tipo_abilitazione", "B"}, {"Id_al_sigillo", "SIG-2"}},
                     {{"Id_Lsogg", 3}, {"Id_sogg", 1}, {"Tipo_abilitazione", "C"}, {"Id_al_sigillo", "SIG-3"}}});
    // Four records written into the 2006 table, chosen by the trailing year argument. They become
    // four contracts, four contract lines and four articles, numbered 1 to 4 in this order.
    fx.writeProgram("misurazioni.db",
                    {{{"ID_MISURAZIONI", 1}, {"ID_ESERCIZIO", 4}, {"ID_MS", 7}, {"ID_TECNICO", 11},
                      {"MATRICOLA_MS", "99MA00001"}, {"TIPO_INTERVENTO", "5"}, {"DATA_FINE", d(2006, 3, 15)},
                      {"TRIMESTRE", "1"}, {"COMUNE", "ROMA"}, {"PROVINCIA", "RM"}, {"INDIRIZZO", "VIA APPIA 1"},
                      {"CAP", "00100"}},
                     // The same meter verified again.
                     {{"ID_MISURAZIONI", 2}, {"ID_ESERCIZIO", 4}, {"ID_MS", 7}, {"ID_TECNICO", 11},
                      {"MATRICOLA_MS", "99MA00001"}, {"DATA_FINE", d(2006, 9, 1)}, {"COMUNE", "ROMA"}},
                     // A client the verification program does not have.
                     {{"ID_MISURAZIONI", 3}, {"ID_ESERCIZIO", 55}, {"ID_MS", 8}, {"ID_TECNICO", 12},
                      {"MATRICOLA_MS", "77RC00001"}, {"DATA_FINE", d(2008, 2, 29)}, {"COMUNE", "TORINO"},
                      {"PROVINCIA", "TO"}, {"INDIRIZZO", "CORSO FRANCIA 2"}, {"CAP", "10100"}},
                     // No end date.
                     {{"ID_MISURAZIONI", 4}, {"ID_ESERCIZIO", 9}, {"ID_MS", 99}, {"ID_TECNICO", 12},
                      {"MATRICOLA_MS", "55XX00001"}}},
                    2006);
}

// What the working year holds before: a stock article, a contract with its
// line, a technician, a subject with its qualification.
void fillYear(ExchangeFixture &fx)
{
    // A stock article and an assistance article; the import must remove both.
    fx.insert("articoli", {{{"Id", 1}, {"Descrizione", "ROTOLO CARTA"}, {"Giacenza_sn", true}, {"Qta", 40}},
                           {{"Id", 2}, {"Id_esercizio", 4}, {"Matricola", "VECCHIA"}, {"Assistenza_sn", true}}});
    // One row in each table the import replaces, so the counts afterwards show replacement rather
    // than merging.
    fx.insert("ele_contratti", {{{"ID", 1}, {"ID_CLIENTE", 4}, {"DURATA", "6 MESI"}}});
    fx.insert("LINEE_CONTRATTI", {{{"ID", 1}, {"ID_ELENCO", 1}, {"MATRICOLA", "VECCHIA"}}});
    fx.insert("tecnici", {{{"Id_tecnico", 1}, {"Cognome", "PRIMA"}, {"Nome", "DELL'IMPORT"}}});
    fx.insert("soggetto_obbligato", {{{"Id_sogg_obbl", 1}, {"Man", "VECCHIO"}}});
    fx.insert("Lsoggetto_obbligato", {{{"Id_Lsogg", 1}, {"Id_sogg", 1}, {"Id_al_sigillo", "VECCHIO"}}});
}

QString text(const QVariantMap &row, const char *field) { return row.value(QLatin1String(field)).toString(); }

// Every row of every table of an archive, for "as it was" comparisons.
QString dump(const QString &archive)
{
    // Opened read-only, so taking a dump never changes the archive it describes.
    SQLite::Database db(archive.toStdString(), SQLite::OPEN_READONLY);
    // Tables in name order and rows in rowid order give text that two dumps of an unchanged
    // archive reproduce exactly.
    SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    QString out;
    while (tables.executeStep()) {
        const std::string name = tables.getColumn(0).getString();
        // Table names come from sqlite_master and are quoted, so mixed-case names such as
        // LINEE_CONTRATTI are read as stored.
        SQLite::Statement rows(db, "SELECT * FROM \"" + name + "\" ORDER BY rowid");
        out += QString::fromStdString(name) + QLatin1Char('\n');
        while (rows.executeStep()) {
            for (int i = 0; i < rows.getColumnCount(); ++i)
                out += QString::fromStdString(rows.getColumn(i).getString()) + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

} // namespace

// Each slot makes a fixture, writes program tables and year rows, runs one import and reads the
// archive back through fx.rows; the failure slots compare archive dumps taken before and after.
class TestExchangeImport : public QObject
{
    Q_OBJECT

    // One import of the fixture's program tables from 2006.
    static QString import(ExchangeFixture &fx, RecordingReporter *reporter = nullptr)
    {
        // Base folder and year label for the copy kept before the import.
        VerificationImport importer(fx.dm, fx.dirBase(), QStringLiteral("2024"));
        importer.setReporter(reporter);
        importer.bind(fx.typedFolder(), 2006);
        // run returns the path of that copy, which copyKeptFirst unpacks. The reporter may be
        // null, and most callers pass none.
        return importer.run();
    }

private slots:
    void registersReplaced()
    {
        ExchangeFixture fx;
        fillProgram(fx);
        fillYear(fx);
        import(fx);

        const QList<QVariantMap> technicians = fx.rows("tecnici");
        QCOMPARE(technicians.size(), 2);
        // The earlier technician 1 is gone, and the rows come in the program's order: 11, then 12.
        QCOMPARE(technicians.at(0).value("Id_tecnico").toInt(), 11);
        QCOMPARE(text(technicians.at(0), "Cogn_nome"), QStringLiteral("ROSSI MARIO"));
        // The rule computes the code again from the parts, and its code stays
        // (the verification program's holds a wrong check letter).
        QCOMPARE(text(technicians.at(0), "Cf"), QStringLiteral("RSSMRA70A01H501S"));
        QVERIFY2(technicians.at(0).value("Data_fine").isNull(), "an empty end date stays empty");
        QCOMPARE(technicians.at(1).value("Data_fine").toDate(), d(2005, 12, 31));
        // Vf_sn is set on every imported technician although the program's rows carry no such
        // field.
        for (const QVariantMap &t : technicians)
            QVERIFY(t.value("Vf_sn").toBool());

        QCOMPARE(fx.rows("ms").size(), 2);
        const QList<QVariantMap> businesses = fx.rows("esercizio");
        QCOMPARE(businesses.size(), 2);
        QCOMPARE(businesses.at(1).value("Id_esercizio").toInt(), 9);
        QCOMPARE(text(businesses.at(1), "Cap"), QStringLiteral("20100"));
        const QList<QVariantMap> municipalities = fx.rows("COMUNI");
        // COMUNI holds exactly the program's two towns, so the municipality register is replaced
        // too.
        QCOMPARE(municipalities.size(), 2);
    }

    // The tax code the verification program holds stays when the rule
    // cannot compute one (the birth place is not among the municipalities).
    void technicianKeepsItsTaxCode()
    {
        ExchangeFixture fx;
        // No year rows are needed; only technician 12, whose birth place is missing from
        // Comuni.db, is checked.
        fillProgram(fx);
        import(fx);
        const QList<QVariantMap> technicians = fx.rows("tecnici");
        QCOMPARE(text(technicians.at(1), "Cf"), QStringLiteral("BNCLGU80A01Z999X"));
    }

    void subjectsEachWithItsQualifications()
    {
        ExchangeFixture fx;
        fillProgram(fx);
        fillYear(fx);
        import(fx);
        const QList<QVariantMap> subjects = fx.rows("soggetto_obbligato");
        QCOMPARE(subjects.size(), 2);
        QCOMPARE(text(subjects.at(0), "Man"), QStringLiteral("LAB1"));
        QCOMPARE(subjects.at(1).value("Pf_data_nascita").toDate(), d(1960, 6, 6));
        QStringList seals;
        for (const QVariantMap &q : fx.rows("Lsoggetto_obbligato"))
            seals << QStringLiteral("%1:%2").arg(q.value("Id_sogg").toInt()).arg(text(q, "Id_al_sigillo"));
        // Both order and ownership are checked: subject 2's qualification stays between subject
        // 1's two.
        QCOMPARE(seals, (QStringList{"1:SIG-1", "2:SIG-2", "1:SIG-3"}));
        QVERIFY(fx.rows("Lsoggetto_obbligato").at(1).value("Data_provv").isNull());
    }

    // record indexes the program's four rows. The validity runs from the end date to one year
    // later, with 29 February 2008 giving 28 February 2009, and no end date leaves both empty.
    // client is the article's Id_esercizio: null for business 55, which the program lacks.
    void contractsAndMachinePark_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<QVariant>("from");
        QTest::addColumn<QVariant>("to");
        QTest::addColumn<QVariant>("client");
        QTest::addColumn<QString>("lineVat");
        QTest::addColumn<QString>("lineTown");
        QTest::addColumn<QString>("articleTown");
        QTest::addColumn<QString>("description");
        QTest::newRow("15/03 to 15/03 of the next year")
            << 0 << QVariant(d(2006, 3, 15)) << QVariant(d(2007, 3, 15)) << QVariant(4) << "01234567890"
            << "ROMA" << "ROMA" << "NETTUNA 200";
        QTest::newRow("same meter again") << 1 << QVariant(d(2006, 9, 1)) << QVariant(d(2007, 9, 1)) << QVariant(4)
                                          << "01234567890" << "ROMA" << "ROMA" << "NETTUNA 200";
        QTest::newRow("client missing; ends on 29 February")
            << 2 << QVariant(d(2008, 2, 29)) << QVariant(d(2009, 2, 28)) << QVariant() << "" << "" << "TORINO"
            << "ONDA";
        QTest::newRow("no end date, unknown model") << 3 << QVariant() << QVariant() << QVariant(9) << "09876543210"
                                                    << "" << "" << "";
    }
    void contractsAndMachinePark()
    {
        QFETCH(int, record);
        QFETCH(QVariant, from);
        QFETCH(QVariant, to);
        QFETCH(QVariant, client);
        QFETCH(QString, lineVat);
        QFETCH(QString, lineTown);
        QFETCH(QString, articleTown);
        QFETCH(QString, description);
        ExchangeFixture fx;
        fillProgram(fx);
        fillYear(fx);
        import(fx);

        const QList<QVariantMap> contracts = fx.rows("ele_contratti");
        const QList<QVariantMap> lines = fx.rows("LINEE_CONTRATTI");
        const QList<QVariantMap> articles = fx.rows("articoli");
        // One contract and one contract line per program record; the year's earlier contract and
        // line are gone.
        QCOMPARE(contracts.size(), 4);
        QCOMPARE(lines.size(), 4);
        // Every article of before is gone, the stock ones too.
        QCOMPARE(articles.size(), 4);

        const QVariantMap &contract = contracts.at(record);
        // Contract IDs are renumbered from 1 in program order, and ID_CLIENTE keeps the record's
        // business even for 55, which the program lacks.
        QCOMPARE(contract.value("ID").toInt(), record + 1);
        QCOMPARE(contract.value("ID_CLIENTE").toInt(), (QList<int>{4, 4, 55, 9}).at(record));
        QCOMPARE(contract.value("VAL_DAL"), from);
        QCOMPARE(contract.value("VAL_AL"), to);
        // Every contract lasts 12 months, whatever the year held before, and its amount, payment,
        // note, renewal and invoicing fields stay null.
        QCOMPARE(text(contract, "DURATA"), QStringLiteral("12 MESI"));
        for (const char *empty : {"IMPORTO", "STATO_PAG", "NOTE", "Rinnovo_tacito", "Stato_fatt"})
            QVERIFY2(contract.value(QLatin1String(empty)).isNull(), empty);

        const QVariantMap &line = lines.at(record);
        QCOMPARE(line.value("ID_ELENCO").toInt(), record + 1);
        QCOMPARE(text(line, "Piva"), lineVat);
        // Town and VAT can differ between line and article: for record 3, TORINO reaches the
        // article but not the line.
        QCOMPARE(text(line, "Comune"), lineTown);
        QCOMPARE(text(line, "DESCRIZIONE"), description);
        QVERIFY(line.value("CODICE").isNull());

        const QVariantMap &article = articles.at(record);
        QCOMPARE(article.value("Id").toInt(), record + 1);
        // For business 55 the expected Id_esercizio is a null QVariant, so an article linked to a
        // missing business would fail this check.
        QCOMPARE(article.value("Id_esercizio"), client.isNull() ? QVariant() : QVariant(client.toInt()));
        QCOMPARE(text(article, "Piva"), lineVat);
        QCOMPARE(text(article, "Comune"), articleTown);
        // Article and line carry the same serial, which is the only link between them that the
        // test checks.
        QCOMPARE(text(article, "Matricola"), text(line, "MATRICOLA"));
        // Each imported article is an assistance article, not a stock one, with quantity 1 and no
        // description.
        QVERIFY(article.value("Assistenza_sn").toBool());
        QVERIFY(!article.value("Giacenza_sn").toBool());
        QCOMPARE(article.value("Qta").toInt(), 1);
        QVERIFY(article.value("Descrizione").isNull());
    }

    // Only the upper-case type name is found. A mixed-case name gives a single warning for the
    // whole import, not one per contract.
    void contractType_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<int>("warnings");
        QTest::newRow("type present") << "VERIFICA PERIODICA" << 0;
        QTest::newRow("type missing: one message for the import") << "Verifica periodica" << 1;
    }
    void contractType()
    {
        QFETCH(QString, typeName);
        QFETCH(int, warnings);
        ExchangeFixture fx;
        fillProgram(fx);
        // Id 3 is the type every contract must point to when the name is found.
        fx.insert("tipi_contratti", {{{"Id", 3}, {"Nome_contratto", typeName}}});
        import(fx);
        const QStringList said = fx.messages.textsOf(QStringLiteral("warning")).filter(QStringLiteral("TIPO CONTRATTO NON TROVATO"));
        QCOMPARE(said.size(), warnings);
        for (const QVariantMap &c : fx.rows("ele_contratti"))
            QCOMPARE(c.value("ID_CONTRATTO"), warnings ? QVariant() : QVariant(3));
        if (warnings)
            QVERIFY2(said.first().contains(QStringLiteral("4 contratti")), qPrintable(said.first()));
    }

    // The record rules' words about the rows written (both businesses of
    // the program carry a wrong P.IVA) come as notices naming their row,
    // not as one box each.
    void ruleMessagesBecomeNoticesOfTheirRow()
    {
        ExchangeFixture fx;
        fillProgram(fx);
        RecordingReporter reporter;
        import(fx, &reporter);
        // The rule's words raise neither a warning box nor a focus request.
        QCOMPARE(fx.messages.textsOf(QStringLiteral("warning")).filter(QStringLiteral("Errore P. Iva")), QStringList());
        QCOMPARE(fx.messages.textsOf(QStringLiteral("focus")), QStringList());
        // The notices follow the businesses' order and name each one by id and quoted name.
        QCOMPARE(reporter.notices.filter(QStringLiteral("Errore P. Iva")),
                 QStringList({QStringLiteral("Esercizio 4 \"BAR SPORT\": Errore P. Iva"),
                              QStringLiteral("Esercizio 9 \"TABACCHI\": Errore P. Iva")}));
    }

    void copyKeptFirst()
    {
        ExchangeFixture fx;
        fillProgram(fx);
        fillYear(fx);
        // Dump taken before the import, to be compared with the archive found inside the copy.
        const QString before = dump(fx.yearFolder() + QStringLiteral("archivio.db"));
        RecordingReporter reporter;
        const QString copy = import(fx, &reporter);
        QVERIFY(QFileInfo::exists(copy));
        // The copy is placed in the copie folder under dirBase.
        QCOMPARE(QFileInfo(copy).absolutePath(), QDir(fx.dirBase() + QStringLiteral("copie")).absolutePath());
        // The first step reported names the copy with native separators.
        QVERIFY2(reporter.steps.first().contains(QDir::toNativeSeparators(copy)), qPrintable(reporter.steps.first()));
        QCOMPARE(reporter.steps.size(), 7);
        QCOMPARE(reporter.percents.last(), 100);

        // The copy holds the year as it was before the import.
        QTemporaryDir unpacked;
        QProcess unzip;
        // The copy is unpacked with the external unzip tool, and the archive is searched in
        // subfolders, wherever it sits inside.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), copy, QStringLiteral("-d"), unpacked.path()});
        QVERIFY(unzip.waitForFinished());
        QString archive;
        QDirIterator it(unpacked.path(), {QStringLiteral("archivio.db")}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(it.hasNext());
        archive = it.next();
        QCOMPARE(dump(archive), before);
    }

    void failureLeavesTheArchive_data()
    {
        QTest::addColumn<QString>("fault");
        // Two faults: the step hook throws as step 4 starts, or the program repeats business id 4
        // and the archive rejects the second row.
        QTest::newRow("error before the client businesses") << "hook";
        QTest::newRow("a business the archive refuses (repeated identifier)") << "duplicate";
    }
    void failureLeavesTheArchive()
    {
        QFETCH(QString, fault);
        ExchangeFixture fx;
        fillProgram(fx);
        fillYear(fx);
        if (fault == QLatin1String("duplicate"))
            fx.writeProgram("esercizio.DB", {{{"Id_esercizio", 4}, {"Ragione_sociale", "UNO"}},
                                             {{"Id_esercizio", 4}, {"Ragione_sociale", "DUE"}}});
        const QString archive = fx.yearFolder() + QStringLiteral("archivio.db");
        fx.dm.Tabtecnico->archive()->checkpointNow();
        const QString before = dump(archive);

        VerificationImport importer(fx.dm, fx.dirBase(), QStringLiteral("2024"));
        importer.bind(fx.typedFolder(), 2006);
        QList<int> started;
        // Records each step as it starts. Both faults must stop at step 4, so the duplicate
        // business is also met during step 4.
        importer.setBeforeStepHook([&](int step) {
            started << step;
            if (fault == QLatin1String("hook") && step == 4)
                throw store::StoreError(QStringLiteral("guasto"));
        });
        QVERIFY_THROWS_EXCEPTION(store::StoreError, importer.run());
        QCOMPARE(started, (QList<int>{1, 2, 3, 4}));
        // The three finished steps leave no trace in the archive.
        QCOMPARE(dump(archive), before);
        // The shared cursors show the rows as they are again.
        QCOMPARE(fx.dm.Tabtecnico->recordCount(), 1);
        QVERIFY(!fx.dm.Tabesercizio->isEditing());
    }

    // Tables of another structure in the verification program's folder:
    // refused by the check, naming the table and the field, before a row
    // of the working year is touched.
    void foreignTableRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("said");

        QTest::newRow("garbled field names") << "misurazioni.db" << "garble" << "ID_ESERCIZIO" << "manca il campo";
        QTest::newRow("an unrelated two-field table") << "tecnici.DB" << "two fields" << "Id_tecnico"
                                                      << "manca il campo";
        QTest::newRow("dates stored as numbers") << "misurazioni.db" << "DATA_FINE:number" << "DATA_FINE"
                                                 << "è di tipo numero invece che data";
        QTest::newRow("a key stored as text") << "ms.DB" << "Id_ms:text" << "Id_ms" << "è di tipo testo invece che numero";
        QTest::newRow("a date of a qualification as text") << "Lsoggetto_obbligato.DB" << "Data_provv:text"
                                                           << "Data_provv" << "è di tipo testo invece che data";
        QTest::newRow("one field missing from the businesses") << "esercizio.DB" << "drop:Piva" << "Piva"
                                                               << "manca il campo";
        QTest::newRow("a municipality without its province") << "Comuni.db" << "drop:PROVINCIAI" << "PROVINCIAI"
                                                             << "manca il campo";
    }
    void foreignTableRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, change);
        QFETCH(QString, field);
        QFETCH(QString, said);
        ExchangeFixture fx;
        fillProgram(fx);
        fillYear(fx);

        // misurazioni.db is stored under 2006, and the other tables under the fixture's year.
        const int year = table == QLatin1String("misurazioni.db") ? 2006 : ExchangeFixture::kYear;
        const QString path = fx.programTable(table, year);
        // Starts from the layout the import expects for this table and changes one thing per data
        // row.
        paradox::TableLayout layout = paradox::verificationTable(table);
        if (change == QLatin1String("garble")) {
            for (paradox::Field &f : layout.fields)
                f.name = f.name.replace(QLatin1Char('I'), QLatin1Char('1')).replace(QLatin1Char('O'), QLatin1Char('0'));
        } else if (change == QLatin1String("two fields")) {
            layout.fields = {{QStringLiteral("CODICE"), paradox::FieldType::Alpha, 10, false},
                             {QStringLiteral("VALORE"), paradox::FieldType::Long, 4, false}};
        } else if (change.startsWith(QLatin1String("drop:"))) {
            // Removes the field named after "drop:"; indexOf locates it in the layout.
            layout.fields.removeAt(layout.indexOf(change.mid(5)));
        } else {
            const QString name = change.section(QLatin1Char(':'), 0, 0);
            paradox::Field &f = layout.fields[layout.indexOf(name)];
            // Retypes one field: "number" becomes a 4-byte Long and anything else a 10-character
            // Alpha.
            f.type = change.endsWith(QLatin1String("number")) ? paradox::FieldType::Long : paradox::FieldType::Alpha;
            f.size = f.type == paradox::FieldType::Long ? 4 : 10;
        }
        // The table written by fillProgram is removed and created again with the changed layout.
        QVERIFY(QFile::remove(path));
        QString error;
        QVERIFY2(paradox::TableWriter::create(path, layout, &error), qPrintable(error));
        // A row in it, as a foreign table would have.
        paradox::Record row;
        // One row, so the table is not empty; each field gets a value of its own type.
        for (const paradox::Field &f : layout.fields)
            row << (f.type == paradox::FieldType::Alpha      ? QVariant(QStringLiteral("X"))
                    : f.type == paradox::FieldType::Date    ? QVariant(QDate(2006, 3, 15))
                    : f.type == paradox::FieldType::Logical ? QVariant(true)
                                                            : QVariant(20060315));
        QVERIFY2(paradox::TableWriter::append(path, {row}, &error), qPrintable(error));

        const QString archive = fx.yearFolder() + QStringLiteral("archivio.db");
        fx.dm.Tabtecnico->archive()->checkpointNow();
        const QString before = dump(archive);
        VerificationImport importer(fx.dm, fx.dirBase(), QStringLiteral("2024"));
        try {
            importer.bind(fx.typedFolder(), 2006);
            QFAIL("a table of another structure was accepted");
        } catch (const store::StoreError &e) {
            // The message must name the file, the field as "campo " followed by its name, and the
            // stated fault.
            QVERIFY2(e.message().contains(QFileInfo(path).fileName()), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("campo ") + field), qPrintable(e.message()));
            QVERIFY2(e.message().contains(said), qPrintable(e.message()));
        }
        QVERIFY(!importer.isBound());
        // After a refused bind, run throws as well, and neither the archive nor the copy folder is
        // touched.
        QVERIFY_THROWS_EXCEPTION(store::StoreError, importer.run());
        QCOMPARE(dump(archive), before);
        QVERIFY2(!QFileInfo::exists(fx.dirBase() + QStringLiteral("copie")), "a copy was made for nothing");
    }

    // What the question and --replace speak of: the year's clients,
    // contracts and articles, counted as they are.
    void replacedCounted()
    {
        ExchangeFixture fx;
        fillProgram(fx);
        VerificationImport importer(fx.dm, fx.dirBase(), QStringLiteral("2024"));
        // Counted on an empty year, nothing is to be replaced, and describe still supplies text
        // for the failure message.
        const VerificationImport::Replaced empty = importer.replaced();
        QVERIFY2(!empty.any(), qPrintable(VerificationImport::describe(empty)));
        fillYear(fx);
        fx.insert("esercizio", {{{"Id_esercizio", 4}, {"Ragione_sociale", "BAR"}},
                                {{"Id_esercizio", 5}, {"Ragione_sociale", "CAFFE"}},
                                {{"Id_esercizio", 6}, {"Ragione_sociale", "EDICOLA"}}});
        const VerificationImport::Replaced full = importer.replaced();
        QVERIFY(full.any());
        QCOMPARE(full.clients, 3);
        QCOMPARE(full.contracts, fx.rows("ele_contratti").size());
        // Both articles count, the stock one included.
        QCOMPARE(full.articles, 2);
        // describe lists the three counts in the order clients, contracts, articles.
        QCOMPARE(VerificationImport::describe(full),
                 QStringLiteral("3 clienti, %1 contratti, 2 articoli").arg(fx.rows("ele_contratti").size()));
    }

    // Another program with the year open (here a lock of its own, as the
    // other program's would be): the import is refused naming it, before
    // the copy, and the archive stays as it was. Once it closes, it runs.
    void refusedWhileAnotherProgramHoldsTheYear()
    {
        ExchangeFixture fx;
        fillProgram(fx);
        fillYear(fx);
        const QString archive = fx.yearFolder() + QStringLiteral("archivio.db");
        fx.dm.Tabtecnico->archive()->checkpointNow();
        const QString before = dump(archive);
        auto other = std::make_unique<YearLock>();
        QString holder;
        // A shared lock on the archive's canonical path, held under another program's name.
        QVERIFY(other->tryLock(QFileInfo(archive).canonicalFilePath(), YearLock::Shared, "centroservizi", &holder));

        VerificationImport importer(fx.dm, fx.dirBase(), QStringLiteral("2024"));
        importer.bind(fx.typedFolder(), 2006);
        try {
            importer.run();
            QFAIL("the import went ahead under another program");
        } catch (const store::StoreError &e) {
            // run refuses, and its message names the holder.
            QVERIFY2(e.message().contains(QStringLiteral("è aperto anche da centroservizi")), qPrintable(e.message()));
        }
        QCOMPARE(dump(archive), before);
        QVERIFY2(!QFileInfo::exists(fx.dirBase() + QStringLiteral("copie")), "a copy was made for nothing");

        // While the import runs, no other process gets the year, not even
        // shared (asked by flock(1), a process of its own, on the same file).
        other.reset();
        int sharedDuring = -1;
        importer.setBeforeStepHook([&](int step) {
            // At step 1, an external flock asks for a shared, non-blocking lock on the lock file.
            // Exit code 1 means it was refused, so the import holds the year exclusively while it
            // runs.
            if (step == 1)
                sharedDuring = QProcess::execute(QStringLiteral("flock"),
                                                 {QStringLiteral("-s"), QStringLiteral("-n"),
                                                  YearLock::lockPathFor(QFileInfo(archive).canonicalFilePath()),
                                                  QStringLiteral("true")});
        });
        importer.run();
        QCOMPARE(sharedDuring, 1);
        QCOMPARE(fx.rows("tecnici").size(), 2);
        // And afterwards the year is shared again, as an open year is.
        QCOMPARE(QProcess::execute(QStringLiteral("flock"),
                                   {QStringLiteral("-s"), QStringLiteral("-n"),
                                    YearLock::lockPathFor(QFileInfo(archive).canonicalFilePath()), QStringLiteral("true")}),
                 0);
        QString who;
        // An exclusive lock is still refused, because the year remains held shared.
        QVERIFY(!YearLock().tryLock(QFileInfo(archive).canonicalFilePath(), YearLock::Exclusive, "dezovudezura", &who));
    }

    void missingTableFailsTheCheck()
    {
        ExchangeFixture fx;
        // No program tables exist for 2011, so bind must throw with the year in its message and
        // leave the importer unbound.
        VerificationImport importer(fx.dm, fx.dirBase(), QStringLiteral("2024"));
        try {
            importer.bind(fx.typedFolder(), 2011);
            QFAIL("a missing year was not noticed");
        } catch (const store::StoreError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("2011")), qPrintable(e.message()));
        }
        QVERIFY(!importer.isBound());
    }
};

// Runs the slots without a GUI application; the moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestExchangeImport)
#include "tst_exchange_import.moc"
