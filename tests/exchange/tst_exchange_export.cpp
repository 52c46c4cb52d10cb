// The quarterly export into the verification program's tables, on a real
// year archive and real Paradox files: what each of the seven tables holds
// afterwards, read through the codec and through pxlib, and that a failure
// part-way leaves all seven as they were.
#include "ExchangeFixture.h"
#include "PxlibReader.h"

#include "exchange/TableStaging.h"
#include "exchange/VerificationExport.h"
#include "store/StoreError.h"

#include <QtTest>

using exchange::VerificationExport;

namespace {

// Shorthand for the many dates in the fixture rows below; an impossible day gives an invalid QDate
// rather than an error.
QDate d(int y, int m, int day) { return QDate(y, m, day); }

// A working year with something in every register the export sends.
void fillYear(ExchangeFixture &fx)
{
    // Two businesses: id 4 fully filled, its address repeated in record 50, and id 9 with only a
    // name, so the register export also has a sparse row to copy.
    fx.insert("esercizio", {{{"Id_esercizio", 4}, {"Ragione_sociale", "BAR SPORT"}, {"Piva", "01234567890"},
                             {"Comune", "ROMA"}, {"Provincia", "RM"}, {"Indirizzo", "VIA APPIA 1"}, {"Cap", "00100"}},
                            {{"Id_esercizio", 9}, {"Ragione_sociale", "TABACCHI ROSSI"}}});
    // Cogn_nome is deliberately out of step with Cognome and Nome; technicians() expects it
    // rebuilt from those two, and expects no Vf_sn field in the program's table.
    fx.insert("tecnici", {{{"Id_tecnico", 3}, {"Cf", "RSSMRA70A01H501U"}, {"Cognome", "ROSSI"}, {"Nome", "MARIO"},
                           {"Cogn_nome", "NOME VECCHIO"}, {"Sesso", "M"}, {"Data_nascita", d(1970, 1, 1)},
                           {"Comune_nascita", "ROMA"}, {"Prov_nascita", "RM"}, {"Id_nu_sigillo", "A12"},
                           {"Responsabile", "S"}, {"Titolo_studio", "2"}, {"Data_inizio", d(2001, 5, 2)},
                           {"Id_sogg", 1}, {"Vf_sn", true}}});
    // The single meter model that every record references through ID_MS 7; sendsTheQuarter expects
    // exactly one row in ms.DB.
    fx.insert("ms", {{{"Id_ms", 7}, {"Marchio_ms", "OLIVETTI"}, {"Denominazione_ms", "NETTUNA 200"},
                      {"Logotipo_ms", "OL"}}});
    // Three records over two quarters: 50 and 51 in quarter 1, ending 21 March and 10 February,
    // and 52 in quarter 2. Record 51 has no DATA_INI, which must stay null. Record 50's Id_mov and
    // PIVA are absent from the exported row everyFieldOfARecord expects, and its SCARICO_SN of
    // true must arrive null.
    fx.insert("misurazioni",
              {{{"ID_MISURAZIONI", 50}, {"Id_mov", 5}, {"ID_ESERCIZIO", 4}, {"ID_MS", 7}, {"ID_TECNICO", 3},
                {"MATRICOLA_MS", "99MA00001"}, {"TIPO_INTERVENTO", "5"}, {"DATA_INI", d(2024, 3, 20)},
                {"DATA_FINE", d(2024, 3, 21)}, {"ESITO", "0"}, {"SCARICO_SN", true}, {"TRIMESTRE", "1"},
                {"COMUNE", "ROMA"}, {"PROVINCIA", "RM"}, {"INDIRIZZO", "VIA APPIA 1"}, {"CAP", "00100"},
                {"PIVA", "01234567890"}},
               {{"ID_MISURAZIONI", 51}, {"ID_ESERCIZIO", 9}, {"ID_MS", 7}, {"ID_TECNICO", 3},
                {"MATRICOLA_MS", "99MA00002"}, {"TIPO_INTERVENTO", "1"}, {"DATA_FINE", d(2024, 2, 10)},
                {"TRIMESTRE", "1"}},
               {{"ID_MISURAZIONI", 52}, {"ID_ESERCIZIO", 4}, {"ID_MS", 7}, {"ID_TECNICO", 3},
                {"MATRICOLA_MS", "99MA00003"}, {"TIPO_INTERVENTO", "5"}, {"DATA_FINE", d(2024, 5, 3)},
                {"TRIMESTRE", "2"}}});
}

// Subject 1 with two qualifications (Id_Lsogg 1 and 2) and subject 2 with one (3);
// obligatedSubject expects only subject 1 and its own qualifications to be sent.
void fillSubjects(ExchangeFixture &fx)
{
    fx.insert("soggetto_obbligato",
              {{{"Id_sogg_obbl", 1}, {"Man", "LAB1"}, {"Piva", "01234567890"}, {"Id_Lsogg", 1},
                {"PG_denominazione", "LABORATORIO UNO SRL"}, {"PG_PF", "0"}, {"Pf_data_nascita", QVariant()}},
               {{"Id_sogg_obbl", 2}, {"Man", "LAB2"}, {"PG_denominazione", "LABORATORIO DUE"}}});
    fx.insert("Lsoggetto_obbligato",
              {{{"Id_Lsogg", 1}, {"Id_sogg", 1}, {"Tipo_abilitazione", "A"}, {"Id_al_sigillo", "SIG-1"},
                {"Tipo_provv", "DECRETO"}, {"Data_provv", d(2003, 7, 1)}},
               {{"Id_Lsogg", 2}, {"Id_sogg", 1}, {"Tipo_abilitazione", "B"}, {"Id_al_sigillo", "SIG-2"}},
               {{"Id_Lsogg", 3}, {"Id_sogg", 2}, {"Tipo_abilitazione", "A"}, {"Id_al_sigillo", "SIG-3"}}});
    // Only Tabsoggetto is refreshed after these inserts; none of the other tables filled directly
    // by the fixture gets such a call.
    fx.dm.Tabsoggetto->refresh();
}

// Takes one field from every row as text, in row order, so whole columns compare with a single
// QCOMPARE; a row lacking the field contributes an empty string.
QStringList column(const QList<QVariantMap> &rows, const char *field)
{
    QStringList out;
    for (const QVariantMap &r : rows)
        out << r.value(QLatin1String(field)).toString();
    return out;
}

} // namespace

// Each slot builds its own fixture, fills the year, binds a VerificationExport to the fixture's
// year and a quarter, sends, and then reads the program's Paradox tables back through
// fx.readProgram or pxlib.
class TestExchangeExport : public QObject
{
    Q_OBJECT

private slots:
    // Serials in the order they are written. In quarter 1, record 51 (10 February) precedes record
    // 50 (21 March), so rows follow DATA_FINE and not ID_MISURAZIONI. Quarter 3 holds nothing, so
    // the table must come out empty.
    void sendsTheQuarter_data()
    {
        QTest::addColumn<int>("quarter");
        QTest::addColumn<QStringList>("serials");
        QTest::newRow("quarter 1, two records in end-date order") << 1 << QStringList{"99MA00002", "99MA00001"};
        QTest::newRow("quarter 2") << 2 << QStringList{"99MA00003"};
        QTest::newRow("quarter 3, no records") << 3 << QStringList{};
    }
    void sendsTheQuarter()
    {
        QFETCH(int, quarter);
        QFETCH(QStringList, serials);
        ExchangeFixture fx;
        fillYear(fx);
        // Left over from the last hand-over: every quarter goes.
        fx.writeProgram("misurazioni.db", {{{"ID_MISURAZIONI", 1}, {"MATRICOLA_MS", "VECCHIA"}, {"TRIMESTRE", "4"}}});
        // A business that only the program had; afterwards esercizio.DB must hold just the
        // archive's two businesses.
        fx.writeProgram("esercizio.DB", {{{"Id_esercizio", 77}, {"Ragione_sociale", "ALTRO PROGRAMMA"}}});

        VerificationExport exporter(fx.dm);
        RecordingReporter reporter;
        exporter.setReporter(&reporter);
        // bind takes the typed folder, the fixture's year and the quarter under test; send then
        // writes the program tables.
        exporter.bind(fx.typedFolder(), ExchangeFixture::kYear, quarter);
        exporter.send();

        const QList<QVariantMap> sent = fx.readProgram("misurazioni.db");
        QCOMPARE(column(sent, "MATRICOLA_MS"), serials);
        QStringList ids;
        // IDs are renumbered from 1 in write order, not copied. For quarter 1 that gives 1 for
        // 99MA00002 and 2 for 99MA00001; for quarter 3 the expected list is empty.
        for (int i = 1; i <= serials.size(); ++i)
            ids << QString::number(i);
        QCOMPARE(column(sent, "ID_MISURAZIONI"), ids);
        for (const QVariantMap &r : sent) {
            QCOMPARE(r.value("TRIMESTRE").toString(), QString::number(quarter));
            // SCARICO_SN is written null for every record, even record 50, whose archive value is
            // true.
            QVERIFY2(r.value("SCARICO_SN").isNull(), "SCARICO_SN is the verification program's own");
        }
        // The registers are replaced whatever the quarter holds.
        QCOMPARE(column(fx.readProgram("esercizio.DB"), "Ragione_sociale"),
                 (QStringList{"BAR SPORT", "TABACCHI ROSSI"}));
        QCOMPARE(fx.readProgram("ms.DB").size(), 1);
        // fillYear inserts no municipalities, so Comuni.db is compared in size with whatever
        // COMUNI the fixture's archive already holds.
        QCOMPARE(fx.readProgram("Comuni.db").size(), fx.rows("COMUNI").size());
        // Seven steps and a final 100 percent are expected for every quarter, the empty quarter 3
        // included.
        QCOMPARE(reporter.steps.size(), 7);
        QCOMPARE(reporter.percents.last(), 100);
    }

    void everyFieldOfARecord()
    {
        ExchangeFixture fx;
        fillYear(fx);
        VerificationExport exporter(fx.dm);
        exporter.bind(fx.typedFolder(), ExchangeFixture::kYear, 1);
        exporter.send();
        // at(1) is record 50, the second row in end-date order, and so renumbered to 2. Comparing
        // the whole map also proves that no extra field, such as Id_mov or PIVA, was written.
        const QVariantMap r = fx.readProgram("misurazioni.db").at(1);
        const QVariantMap expected{{"ID_MISURAZIONI", 2}, {"ID_ESERCIZIO", 4}, {"ID_MS", 7}, {"ID_TECNICO", 3},
                                   {"MATRICOLA_MS", "99MA00001"}, {"TIPO_INTERVENTO", "5"},
                                   {"DATA_INI", d(2024, 3, 20)}, {"DATA_FINE", d(2024, 3, 21)}, {"ESITO", "0"},
                                   {"SCARICO_SN", QVariant()}, {"TRIMESTRE", "1"}, {"COMUNE", "ROMA"},
                                   {"PROVINCIA", "RM"}, {"INDIRIZZO", "VIA APPIA 1"}, {"CAP", "00100"}};
        QCOMPARE(r, expected);
        // An empty start date stays empty (never 30/12/1899).
        QVERIFY(fx.readProgram("misurazioni.db").at(0).value("DATA_INI").isNull());
    }

    // The same exporter object is bound twice. The second send replaces quarter 1's two rows with
    // quarter 2's single row, which is numbered from 1 again.
    void secondQuarterAfterTheFirst()
    {
        ExchangeFixture fx;
        fillYear(fx);
        VerificationExport exporter(fx.dm);
        exporter.bind(fx.typedFolder(), ExchangeFixture::kYear, 1);
        exporter.send();
        QCOMPARE(fx.readProgram("misurazioni.db").size(), 2);
        // A second check on the same window binds afresh.
        exporter.bind(fx.typedFolder(), ExchangeFixture::kYear, 2);
        exporter.send();
        const QList<QVariantMap> sent = fx.readProgram("misurazioni.db");
        QCOMPARE(column(sent, "MATRICOLA_MS"), QStringList{"99MA00003"});
        QCOMPARE(column(sent, "ID_MISURAZIONI"), QStringList{"1"});
    }

    void technicians()
    {
        ExchangeFixture fx;
        fillYear(fx);
        VerificationExport exporter(fx.dm);
        exporter.bind(fx.typedFolder(), ExchangeFixture::kYear, 1);
        exporter.send();
        // There is a single technician, so there is a single row. The expected map has Cogn_nome
        // rebuilt as surname then name, and Data_fine present but null although it was never set.
        const QList<QVariantMap> sent = fx.readProgram("tecnici.DB");
        QCOMPARE(sent.size(), 1);
        const QVariantMap expected{{"Id_tecnico", 3}, {"Cf", "RSSMRA70A01H501U"}, {"Cognome", "ROSSI"},
                                   {"Nome", "MARIO"}, {"Cogn_nome", "ROSSI MARIO"}, {"Sesso", "M"},
                                   {"Data_nascita", d(1970, 1, 1)}, {"Comune_nascita", "ROMA"},
                                   {"Prov_nascita", "RM"}, {"Id_nu_sigillo", "A12"}, {"Responsabile", "S"},
                                   {"Titolo_studio", "2"}, {"Data_inizio", d(2001, 5, 2)},
                                   {"Data_fine", QVariant()}, {"Id_sogg", 1}};
        QCOMPARE(sent.first(), expected);
    }

    // Each sent subject is packed as Id|Man|PG_denominazione. With subjects, only subject 1 goes,
    // with SIG-1 and SIG-2 but not subject 2's SIG-3. Without any, one row still goes, with id 0
    // and empty texts, and no qualifications go at all.
    void obligatedSubject_data()
    {
        QTest::addColumn<bool>("subjects");
        QTest::addColumn<QStringList>("sentSubjects");
        QTest::addColumn<QStringList>("sentSeals");
        QTest::newRow("two subjects: the first and its qualifications")
            << true << QStringList{"1|LAB1|LABORATORIO UNO SRL"} << QStringList{"SIG-1", "SIG-2"};
        QTest::newRow("no subject: one empty row") << false << QStringList{"0||"} << QStringList{};
    }
    void obligatedSubject()
    {
        QFETCH(bool, subjects);
        QFETCH(QStringList, sentSubjects);
        QFETCH(QStringList, sentSeals);
        ExchangeFixture fx;
        fillYear(fx);
        if (subjects)
            fillSubjects(fx);
        VerificationExport exporter(fx.dm);
        exporter.bind(fx.typedFolder(), ExchangeFixture::kYear, 1);
        exporter.send();
        QStringList got;
        for (const QVariantMap &r : fx.readProgram("soggetto_obbligato.DB"))
            got << QStringLiteral("%1|%2|%3").arg(r.value("Id_sogg_obbl").toString(), r.value("Man").toString(),
                                                  r.value("PG_denominazione").toString());
        QCOMPARE(got, sentSubjects);
        // The single sent row's Id_Lsogg is 1 when it comes from the stored subject and 0 in the
        // empty placeholder row.
        QCOMPARE(fx.readProgram("soggetto_obbligato.DB").first().value("Id_Lsogg").toInt(), subjects ? 1 : 0);
        const QList<QVariantMap> qualifications = fx.readProgram("Lsoggetto_obbligato.DB");
        QCOMPARE(column(qualifications, "Id_al_sigillo"), sentSeals);
        if (subjects) {
            // Qualification 1 keeps its provision date and type; qualification 2 had no date and
            // must read null, not a default date.
            QCOMPARE(qualifications.first().value("Data_provv").toDate(), d(2003, 7, 1));
            QCOMPARE(qualifications.first().value("Tipo_provv").toString(), QStringLiteral("DECRETO"));
            QVERIFY(qualifications.at(1).value("Data_provv").isNull());
        }
    }

    // Every table as written, read by pxlib, equals what the codec reads.
    void pxlibReadsEveryTable()
    {
        ExchangeFixture fx;
        fillYear(fx);
        // Subjects are filled as well, so every table has rows; the non-empty check below rules
        // out two readers agreeing on an empty file.
        fillSubjects(fx);
        VerificationExport exporter(fx.dm);
        exporter.bind(fx.typedFolder(), ExchangeFixture::kYear, 1);
        exporter.send();
        // Each file named by tableNames() is read twice, once by the separate pxlib reader and
        // once by the fixture's codec, and the two readings must agree row by row.
        for (const QString &name : VerificationExport::tableNames()) {
            bool ok = false;
            const QList<QVariantMap> byPxlib = readWithPxlib(fx.programTable(name), &ok);
            QVERIFY2(ok, qPrintable(name));
            const QList<QVariantMap> byCodec = fx.readProgram(name);
            QVERIFY2(!byCodec.isEmpty(), qPrintable(name));
            QCOMPARE(byPxlib.size(), byCodec.size());
            for (qsizetype i = 0; i < byCodec.size(); ++i)
                QCOMPARE(byPxlib.at(i), byCodec.at(i));
        }
    }

    // Two ways to fail on the fifth table: the hook throws when the fifth name is reached, or
    // Comuni.db, which the row names as the fifth table, has its start overwritten before the
    // send.
    void failureLeavesAllSeven_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("error while writing the fifth table") << "hook";
        QTest::newRow("the fifth table damaged on disk") << "damaged";
    }
    void failureLeavesAllSeven()
    {
        QFETCH(QString, fault);
        ExchangeFixture fx;
        fillYear(fx);
        {
            // What an earlier hand-over left.
            VerificationExport earlier(fx.dm);
            // An earlier quarter-2 send gives all seven program tables a known content; the inner
            // scope destroys that exporter before the failing one is created.
            earlier.bind(fx.typedFolder(), ExchangeFixture::kYear, 2);
            earlier.send();
        }
        // A new business, so esercizio.DB would differ if the failing send ever put its tables in
        // place.
        fx.insert("esercizio", {{{"Id_esercizio", 10}, {"Ragione_sociale", "NUOVO CLIENTE"}}});
        if (fault == QLatin1String("damaged")) {
            QFile comuni(fx.programTable("Comuni.db"));
            QVERIFY(comuni.open(QIODevice::ReadWrite));
            comuni.seek(0);
            // Overwrites the first eight bytes of the table's header.
            comuni.write(QByteArray(8, '\xff'));
        }
        // The snapshot is taken after the damage, so the damaged file is part of what must survive
        // unchanged.
        const auto before = fx.programFiles();

        VerificationExport exporter(fx.dm);
        RecordingReporter reporter;
        exporter.setReporter(&reporter);
        exporter.bind(fx.typedFolder(), ExchangeFixture::kYear, 1);
        QStringList written;
        // Called before each table with its name. A count of 5 in both cases shows that the
        // damaged file is met only at the fifth table; in the damaged case the hook never throws.
        exporter.setBeforeTableHook([&](const QString &name) {
            written << name;
            if (fault == QLatin1String("hook") && written.size() == 5)
                throw store::StoreError(QStringLiteral("disco pieno"));
        });
        // Both faults surface from send as store::StoreError.
        QVERIFY_THROWS_EXCEPTION(store::StoreError, exporter.send());
        QCOMPARE(written.size(), 5);
        QCOMPARE(reporter.steps.size(), 4); // four written aside, none in place
        // programFiles() is compared whole, so no program file, whether written or untouched, may
        // differ from the snapshot.
        QCOMPARE(fx.programFiles(), before);
    }

    void quarterFilterLiftedOnClose()
    {
        ExchangeFixture fx;
        fillYear(fx);
        {
            VerificationExport exporter(fx.dm);
            exporter.bind(fx.typedFolder(), ExchangeFixture::kYear, 2);
            // The quarter is the export's own: the shared records are never
            // filtered, so nothing is left to lift.
            QCOMPARE(exporter.quarterRecords()->recordCount(), 1);
            QVERIFY(!fx.dm.Tabmisurazioni->filtered());
            QCOMPARE(fx.dm.Tabmisurazioni->recordCount(), 3);
        }
        // After the exporter's scope ends, the shared cursor is still unfiltered and still shows
        // all three records.
        QVERIFY(!fx.dm.Tabmisurazioni->filtered());
        QCOMPARE(fx.dm.Tabmisurazioni->recordCount(), 3);
    }

    void missingTableFailsTheCheck_data()
    {
        // Each row removes one program table, and bind must throw with the removed file's name in
        // its message.
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("message");
        QTest::newRow("year table") << "misurazioni.db" << "misurazioni.db";
        QTest::newRow("a register") << "tecnici.DB" << "tecnici.DB";
    }
    void missingTableFailsTheCheck()
    {
        QFETCH(QString, removed);
        QFETCH(QString, message);
        ExchangeFixture fx;
        // Nothing is filled: the fixture's program folder already holds the tables, which the
        // successful remove confirms.
        QVERIFY(QFile::remove(fx.programTable(removed)));
        VerificationExport exporter(fx.dm);
        try {
            exporter.bind(fx.typedFolder(), ExchangeFixture::kYear, 1);
            // Reached only if bind returned normally.
            QFAIL("a missing table was not noticed");
        } catch (const store::StoreError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        // A failed bind leaves the exporter unbound.
        QVERIFY(!exporter.isBound());
    }

    // A letter the table's code page lacks, and a text longer than its field,
    // are named with their record and field and written as near as the
    // table allows, never as a silent "?".
    void textThatDoesNotFit()
    {
        ExchangeFixture fx;
        // The name holds letters outside the table's code page. It must be written with their
        // nearest plain letters, and exactly one notice for esercizio.DB must name row 1, the
        // field and the record's key, Id_esercizio 5.
        fx.insert("esercizio", {{{"Id_esercizio", 5}, {"Ragione_sociale", QStringLiteral("ŞAHİN KEBAB")}}});
        VerificationExport exporter(fx.dm);
        RecordingReporter reporter;
        exporter.setReporter(&reporter);
        exporter.bind(fx.typedFolder(), ExchangeFixture::kYear, 1);
        exporter.send();
        QCOMPARE(fx.readProgram("esercizio.DB").first().value("Ragione_sociale").toString(),
                 QStringLiteral("SAHIN KEBAB"));
        const QStringList about = reporter.notices.filter(QStringLiteral("esercizio.DB"));
        QCOMPARE(about.size(), 1);
        QVERIFY2(about.first().contains(QStringLiteral("riga 1")) && about.first().contains(QStringLiteral("Ragione_sociale"))
                     && about.first().contains(QStringLiteral("Id_esercizio 5")),
                 qPrintable(about.first()));

        // The municipalities hold 40 characters here and 30 there.
        QString longest;
        // Finds the archive's longest municipality name; the check relies on the fixture's own
        // COMUNI data holding one longer than 30 characters.
        for (const QVariantMap &r : fx.rows("COMUNI"))
            if (r.value("COMUNE").toString().size() > longest.size())
                longest = r.value("COMUNE").toString();
        QVERIFY(longest.size() > 30);
        // The name is written cut to its first 30 characters, and a notice for Comuni.db carries
        // the full value.
        QVERIFY(column(fx.readProgram("Comuni.db"), "COMUNE").contains(longest.left(30)));
        QVERIFY(!reporter.notices.filter(QStringLiteral("Comuni.db")).filter(longest).isEmpty());
    }
};

// Runs the slots without a GUI application; the moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestExchangeExport)
#include "tst_exchange_export.moc"
