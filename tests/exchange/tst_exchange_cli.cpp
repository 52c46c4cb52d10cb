// "centroservizi --export" and "--import" run as the program itself, with
// no display: their exit statuses, their lines, and that a missing year or
// folder is refused without anything created.
#include "ExchangeFixture.h"
#include "RunProgram.h"

#include <QtTest>

// Each case starts the built program (CS_PROGRAM) as a separate process, using only command-line
// arguments, and checks its exit code, its output and what it left on disk.
class TestExchangeCli : public QObject
{
    Q_OBJECT

    using Result = ProgramResult;

    static Result run(const QStringList &arguments)
    {
        return runProgram(QStringLiteral(CS_PROGRAM), arguments);
    }

private slots:
    // Expected codes are 0 when the operation ran, 1 when it was refused for the data or folders
    // at hand, and 64 when the arguments do not fit together. "DATA" and "PROGRAM" are
    // placeholders that operations() replaces with the fixture's folders.
    void operations_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said"); // on stdout for 0, on stderr otherwise
        QTest::addColumn<QString>("effect");

        QTest::newRow("export") << QStringList{"--data", "DATA", "--year", "2024", "--export", "PROGRAM", "--quarter", "1"}
                                << 0 << "Invio svolto con successo." << "exported";
        QTest::newRow("import") << QStringList{"--data", "DATA", "--year", "2024", "--import", "PROGRAM", "--from-year", "2006"}
                                << 0 << "Eseguito." << "imported";
        // "PROGRAM/altrove" names a folder inside the program folder that the test never creates.
        QTest::newRow("export to a missing folder")
            << QStringList{"--data", "DATA", "--year", "2024", "--export", "PROGRAM/altrove", "--quarter", "1"} << 1
            << "non esiste" << "none";
        // The program side is only written for 2006, so 2011 is refused and the message names the
        // year.
        QTest::newRow("import from a missing year of the program")
            << QStringList{"--data", "DATA", "--year", "2024", "--import", "PROGRAM", "--from-year", "2011"} << 1
            << "2011" << "none";
        // The test never makes year 2023. The run must fail without creating it, and operations()
        // checks that for every row.
        QTest::newRow("export of a missing year")
            << QStringList{"--data", "DATA", "--year", "2023", "--export", "PROGRAM", "--quarter", "1"} << 1
            << "L'archivio dell'anno 2023 non esiste" << "none";
        QTest::newRow("import into a missing year")
            << QStringList{"--data", "DATA", "--year", "2023", "--import", "PROGRAM", "--from-year", "2006"} << 1
            << "L'archivio dell'anno 2023 non esiste" << "none";
        QTest::newRow("missing data folder")
            << QStringList{"--data", "DATA/altrove", "--year", "2024", "--export", "PROGRAM", "--quarter", "1"} << 1
            << "non esiste" << "none";
        // These are argument errors with exit 64. An export needs a quarter from 1 to 4, an import
        // needs --from-year and exactly one --year, and --export together with --import is
        // rejected.
        QTest::newRow("export without quarter") << QStringList{"--data", "DATA", "--year", "2024", "--export", "PROGRAM"}
                                                << 64 << "--export vuole --quarter" << "none";
        QTest::newRow("quarter 5") << QStringList{"--data", "DATA", "--year", "2024", "--export", "PROGRAM", "--quarter", "5"}
                                   << 64 << "--quarter vuole un trimestre da 1 a 4" << "none";
        QTest::newRow("import without from-year") << QStringList{"--data", "DATA", "--year", "2024", "--import", "PROGRAM"}
                                                  << 64 << "--import vuole --from-year" << "none";
        QTest::newRow("import without year") << QStringList{"--data", "DATA", "--import", "PROGRAM", "--from-year", "2006"}
                                             << 64 << "--import vuole un solo --year" << "none";
        QTest::newRow("export and import together")
            << QStringList{"--year", "2024", "--export", "PROGRAM", "--import", "PROGRAM"} << 64
            << "una sola operazione per volta" << "none";
    }
    void operations()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, said);
        QFETCH(QString, effect);

        QMap<QString, QByteArray> programBefore;
        int techniciansBefore = 0;
        QString dataDir, programDir;
        {
            ExchangeFixture fx;
            // Locally there are one technician and one quarter 1 measurement. On the program side
            // there are two technicians and one 2006 measurement.
            fx.insert("tecnici", {{{"Id_tecnico", 1}, {"Cognome", "ROSSI"}, {"Nome", "MARIO"}}});
            fx.insert("misurazioni", {{{"ID_MISURAZIONI", 1}, {"ID_ESERCIZIO", 1}, {"ID_MS", 1}, {"ID_TECNICO", 1},
                                       {"MATRICOLA_MS", "99MA00001"}, {"DATA_FINE", QDate(2024, 2, 1)},
                                       {"TRIMESTRE", "1"}}});
            fx.writeProgram("tecnici.DB", {{{"Id_tecnico", 5}, {"Cognome", "VERDI"}, {"Nome", "ANNA"}},
                                           {{"Id_tecnico", 6}, {"Cognome", "NERI"}, {"Nome", "LUCA"}}});
            fx.writeProgram("misurazioni.db", {{{"ID_MISURAZIONI", 1}, {"ID_ESERCIZIO", 3}, {"ID_MS", 2},
                                                {"ID_TECNICO", 5}, {"DATA_FINE", QDate(2006, 3, 15)}}},
                            2006);
            // Closed before the run because the program refuses a year that is held open
            // elsewhere, as importRefusals' "open" case shows.
            fx.dm.closeArchive();
            // A snapshot of the program's files and of the local technicians, compared after a
            // refused run to show it changed nothing.
            programBefore = fx.programFiles();
            techniciansBefore = fx.rows("tecnici").size();

            for (QString &a : arguments) {
                // DATA becomes the base folder without its trailing separator, so "DATA/altrove"
                // becomes a folder under the base that does not exist.
                a.replace(QStringLiteral("DATA"), fx.dirBase().chopped(1));
                a.replace(QStringLiteral("PROGRAM"), fx.typedFolder());
            }
            // The expected text is sought on standard output when the code is 0 and on standard
            // error otherwise. Both streams are shown when the check fails.
            const Result r = run(arguments);
            QCOMPARE(r.code, code);
            if (code == 0) {
                QVERIFY2(r.out.contains(said), qPrintable(r.out + r.err));
            } else {
                QVERIFY2(r.err.contains(said), qPrintable(r.out + r.err));
            }
            // No row may leave a 2023 year behind, including the rows that ask for 2023 and are
            // refused.
            QVERIFY2(!QFileInfo::exists(fx.dirBase() + QStringLiteral("2023")), "a year was created");

            if (effect == QLatin1String("exported")) {
                // Quarter 1 holds the single local measurement, and the local technician replaces
                // the program's two, so each table ends with one row.
                QCOMPARE(fx.readProgram("misurazioni.db").size(), 1);
                QCOMPARE(fx.readProgram("tecnici.DB").size(), 1);
                // A line a step: the seven tables.
                QCOMPARE(r.out.count(QStringLiteral(" righe\n")), 7);
                for (const char *name : {"misurazioni.db", "tecnici.DB", "Lsoggetto_obbligato.DB"})
                    QVERIFY2(r.out.contains(QLatin1String(name) + QStringLiteral(": "), Qt::CaseInsensitive), qPrintable(r.out));
            } else if (effect == QLatin1String("imported")) {
                // The import replaces the local technician with the program's two, and the one
                // 2006 measurement yields one contract.
                QCOMPARE(fx.rows("tecnici").size(), 2);
                QCOMPARE(fx.rows("ele_contratti").size(), 1);
                QVERIFY2(r.out.contains(QStringLiteral("Copia dell'archivio prima dell'importazione")), qPrintable(r.out));
                // Steps 1 to 6 each start a line of their own, from "\n1. " to "\n6. ".
                for (int step = 1; step <= 6; ++step)
                    QVERIFY2(r.out.contains(QStringLiteral("\n%1. ").arg(step)), qPrintable(r.out));
                // The missing contract type is a warning, on standard error.
                QVERIFY2(r.err.contains(QStringLiteral("TIPO CONTRATTO NON TROVATO")), qPrintable(r.err));
            } else {
                // After a refused run, the program files must be byte for byte as before and the
                // local technicians unchanged.
                QCOMPARE(fx.programFiles(), programBefore);
                QCOMPARE(fx.rows("tecnici").size(), techniciansBefore);
            }
        }
    }

    // The import over a year that already holds registers, under a window
    // that has the year open, and from a table of another structure: each
    // refused with exit 1 and the archive as it was, unless --replace says
    // the registers may go.
    void importRefusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");

        // The counts in the message match what importRefusals() inserts whenever the situation is
        // not "empty": one client, one contract and two articles.
        QTest::newRow("year with clients, contracts, articles") << "data" << false << 1
            << "L'anno 2024 contiene già 1 clienti, 1 contratti, 2 articoli: l'importazione li sostituirebbe. "
               "Per sostituirli aggiungere --replace.";
        QTest::newRow("the same with --replace") << "data" << true << 0 << "Eseguito.";
        QTest::newRow("an empty year needs no --replace") << "empty" << false << 0 << "Eseguito.";
        // Here the test itself keeps the year open, so even --replace is refused.
        QTest::newRow("year open in a window") << "open" << true << 1
            << "L'archivio dell'anno 2024 è aperto anche da centroservizi: chiuderlo prima di importare.";
        QTest::newRow("dates stored as numbers") << "numeric dates" << true << 1 << "campo DATA_FINE è di tipo numero";
        // --replace is valid only with --import. Paired with an export it is an argument error,
        // exit 64.
        QTest::newRow("--replace with --export") << "export" << true << 64 << "--replace va solo con --import";
    }
    void importRefusals()
    {
        QFETCH(QString, situation);
        QFETCH(bool, replace);
        QFETCH(int, code);
        QFETCH(QString, said);

        ExchangeFixture fx;
        fx.writeProgram("tecnici.DB", {{{"Id_tecnico", 5}, {"Cognome", "VERDI"}, {"Nome", "ANNA"}}});
        // This single 2006 measurement has ID_ESERCIZIO 3, which becomes the contract's ID_CLIENTE
        // after a successful import.
        fx.writeProgram("misurazioni.db", {{{"ID_MISURAZIONI", 1}, {"ID_ESERCIZIO", 3}, {"ID_MS", 2},
                                            {"ID_TECNICO", 5}, {"DATA_FINE", QDate(2006, 3, 15)}}},
                        2006);
        if (situation != QLatin1String("empty")) {
            fx.insert("esercizio", {{{"Id_esercizio", 1}, {"Ragione_sociale", "BAR SPORT"}}});
            fx.insert("ele_contratti", {{{"ID", 1}, {"ID_CLIENTE", 1}}});
            fx.insert("articoli", {{{"Id", 1}, {"Descrizione", "ROTOLO"}}, {{"Id", 2}, {"Matricola", "99MA1"}}});
        }
        // The 2006 table is recreated empty, with DATA_FINE as a Long instead of a Date. The
        // import must refuse it and name the field's type.
        if (situation == QLatin1String("numeric dates")) {
            const QString path = fx.programTable("misurazioni.db", 2006);
            paradox::TableLayout layout = paradox::verificationTable("misurazioni.db");
            layout.fields[layout.indexOf("DATA_FINE")].type = paradox::FieldType::Long;
            QString error;
            QVERIFY(QFile::remove(path));
            QVERIFY2(paradox::TableWriter::create(path, layout, &error), qPrintable(error));
        }
        const int technicians = fx.rows("tecnici").size();
        const int contracts = fx.rows("ele_contratti").size();
        // "open": the test holds the year as the program's window does.
        if (situation != QLatin1String("open"))
            fx.dm.closeArchive();

        QStringList arguments{"--data", fx.dirBase().chopped(1), "--year", "2024"};
        // The export situation gets --export with a quarter, so that --replace meets an operation
        // it does not belong to.
        if (situation == QLatin1String("export"))
            arguments << "--export" << fx.typedFolder() << "--quarter" << "1";
        else
            arguments << "--import" << fx.typedFolder() << "--from-year" << "2006";
        if (replace)
            arguments << "--replace";
        const Result r = run(arguments);
        QCOMPARE(r.code, code);
        QVERIFY2((code == 0 ? r.out : r.err).contains(said), qPrintable(r.out + r.err));
        fx.dm.closeArchive();
        // A success replaces the year's contents: one technician from the program, and a single
        // contract whose client 3 comes from the program's measurement rather than the client 1
        // inserted before.
        if (code == 0) {
            QCOMPARE(fx.rows("tecnici").size(), 1);
            QCOMPARE(fx.rows("ele_contratti").size(), 1);
            QCOMPARE(fx.rows("ele_contratti").first().value("ID_CLIENTE").toInt(), 3);
        } else {
            QCOMPARE(fx.rows("tecnici").size(), technicians);
            QCOMPARE(fx.rows("ele_contratti").size(), contracts);
            // A refusal comes before the backup copy that a successful import announces, so no
            // "copie" folder may exist.
            QVERIFY2(!QFileInfo::exists(fx.dirBase() + QStringLiteral("copie")), "a copy was made for nothing");
        }
    }
};

// Runs the cases under a core application only, with no display.
QTEST_GUILESS_MAIN(TestExchangeCli)
#include "tst_exchange_cli.moc"
