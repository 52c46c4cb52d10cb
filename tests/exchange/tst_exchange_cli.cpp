// "centroservizi --export" and "--import" run as the program itself, with
// no display: their exit statuses, their lines, and that a missing year or
// folder is refused without anything created.
#include "ExchangeFixture.h"
#include "RunProgram.h"

#include <QtTest>

class TestExchangeCli : public QObject
{
    Q_OBJECT

    using Result = ProgramResult;

    static Result run(const QStringList &arguments)
    {
        return runProgram(QStringLiteral(CS_PROGRAM), arguments);
    }

private slots:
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
        QTest::newRow("export to a missing folder")
            << QStringList{"--data", "DATA", "--year", "2024", "--export", "PROGRAM/altrove", "--quarter", "1"} << 1
            << "non esiste" << "none";
        QTest::newRow("import from a missing year of the program")
            << QStringList{"--data", "DATA", "--year", "2024", "--import", "PROGRAM", "--from-year", "2011"} << 1
            << "2011" << "none";
        QTest::newRow("export of a missing year")
            << QStringList{"--data", "DATA", "--year", "2023", "--export", "PROGRAM", "--quarter", "1"} << 1
            << "L'archivio dell'anno 2023 non esiste" << "none";
        QTest::newRow("import into a missing year")
            << QStringList{"--data", "DATA", "--year", "2023", "--import", "PROGRAM", "--from-year", "2006"} << 1
            << "L'archivio dell'anno 2023 non esiste" << "none";
        QTest::newRow("missing data folder")
            << QStringList{"--data", "DATA/altrove", "--year", "2024", "--export", "PROGRAM", "--quarter", "1"} << 1
            << "non esiste" << "none";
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
            fx.insert("tecnici", {{{"Id_tecnico", 1}, {"Cognome", "ROSSI"}, {"Nome", "MARIO"}}});
            fx.insert("misurazioni", {{{"ID_MISURAZIONI", 1}, {"ID_ESERCIZIO", 1}, {"ID_MS", 1}, {"ID_TECNICO", 1},
                                       {"MATRICOLA_MS", "99MA00001"}, {"DATA_FINE", QDate(2024, 2, 1)},
                                       {"TRIMESTRE", "1"}}});
            fx.writeProgram("tecnici.DB", {{{"Id_tecnico", 5}, {"Cognome", "VERDI"}, {"Nome", "ANNA"}},
                                           {{"Id_tecnico", 6}, {"Cognome", "NERI"}, {"Nome", "LUCA"}}});
            fx.writeProgram("misurazioni.db", {{{"ID_MISURAZIONI", 1}, {"ID_ESERCIZIO", 3}, {"ID_MS", 2},
                                                {"ID_TECNICO", 5}, {"DATA_FINE", QDate(2006, 3, 15)}}},
                            2006);
            fx.dm.closeArchive();
            programBefore = fx.programFiles();
            techniciansBefore = fx.rows("tecnici").size();

            for (QString &a : arguments) {
                a.replace(QStringLiteral("DATA"), fx.dirBase().chopped(1));
                a.replace(QStringLiteral("PROGRAM"), fx.typedFolder());
            }
            const Result r = run(arguments);
            QCOMPARE(r.code, code);
            if (code == 0) {
                QVERIFY2(r.out.contains(said), qPrintable(r.out + r.err));
            } else {
                QVERIFY2(r.err.contains(said), qPrintable(r.out + r.err));
            }
            QVERIFY2(!QFileInfo::exists(fx.dirBase() + QStringLiteral("2023")), "a year was created");

            if (effect == QLatin1String("exported")) {
                QCOMPARE(fx.readProgram("misurazioni.db").size(), 1);
                QCOMPARE(fx.readProgram("tecnici.DB").size(), 1);
                // A line a step: the seven tables.
                QCOMPARE(r.out.count(QStringLiteral(" righe\n")), 7);
                for (const char *name : {"misurazioni.db", "tecnici.DB", "Lsoggetto_obbligato.DB"})
                    QVERIFY2(r.out.contains(QLatin1String(name) + QStringLiteral(": "), Qt::CaseInsensitive), qPrintable(r.out));
            } else if (effect == QLatin1String("imported")) {
                QCOMPARE(fx.rows("tecnici").size(), 2);
                QCOMPARE(fx.rows("ele_contratti").size(), 1);
                QVERIFY2(r.out.contains(QStringLiteral("Copia dell'archivio prima dell'importazione")), qPrintable(r.out));
                for (int step = 1; step <= 6; ++step)
                    QVERIFY2(r.out.contains(QStringLiteral("\n%1. ").arg(step)), qPrintable(r.out));
                // The missing contract type is a warning, on standard error.
                QVERIFY2(r.err.contains(QStringLiteral("TIPO CONTRATTO NON TROVATO")), qPrintable(r.err));
            } else {
                QCOMPARE(fx.programFiles(), programBefore);
                QCOMPARE(fx.rows("tecnici").size(), techniciansBefore);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestExchangeCli)
#include "tst_exchange_cli.moc"
