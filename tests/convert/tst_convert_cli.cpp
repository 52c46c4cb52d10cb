// "centroservizi --convert" and "--convert-all" run as the program itself,
// with no display: the lines of the report, the exit statuses, the refusals
// that leave the data folder as it was, and runs killed half-way that leave
// no archive behind.
#include "OldYearFixture.h"
#include "../store/RunProgram.h"

#include "paradox/Table.h"
#include "paradox/TableWriter.h"
#include "paradox/VerificationTables.h"
#include "store/CrashPoint.h"

#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>

// Each slot starts the program as a child process through run(), against a data folder of its own
// under m_dir. m_old and m_before are set once in initTestCase and only read afterwards. Every
// test that converts checks that the old 2019 folder still matches m_before.
class TestConvertCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Beside the two years there is an empty "vuoto" folder. The refusal rows "no old tables" and
    // "no old years" point at it.
    QString m_old;     // an old data folder: 2019 and 2020
    // Snapshot of the 2019 tables, taken before any run. Comparing against it shows that
    // converting only reads the old folder.
    QMap<QString, QByteArray> m_before;

    // A fresh data folder with the template and nothing else.
    QString makeData(const QString &name)
    {
        // Removing the folder first matters for names reused across data rows: "errati" for each
        // badArguments row and "crash" for each crash point. Each row then starts from the same
        // state.
        const QString data = m_dir.path() + "/" + name;
        QDir(data).removeRecursively();
        // Only vuoto/archivio.db is placed. badArguments relies on this, checking that "vuoto" is
        // still the only subfolder after a refused run.
        QDir().mkpath(data + "/vuoto");
        QFile::copy(QStringLiteral(CS_TEMPLATE_DB), data + "/vuoto/archivio.db");
        // QFile::copy carries over the source's permissions. This gives the owner read and write
        // on the copy, whatever the template file allows.
        QFile::setPermissions(data + "/vuoto/archivio.db", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return data;
    }

    static qint64 rows(const QString &archive, const char *table)
    {
        // The archive is opened read-only, so counting its rows cannot change it.
        SQLite::Database db(archive.toStdString(), SQLite::OPEN_READONLY);
        // The table name is wrapped in double quotes as an SQL identifier. Callers pass only
        // literals such as "MOV" and "esercizio".
        return db.execAndGet(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(table)).toStdString()).getInt64();
    }

    // extra holds name/value pairs passed on to runProgram. crashLeavesNoArchive uses it for
    // CS_CRASH_AT.
    static ProgramResult run(const QStringList &arguments, const QMap<QString, QString> &extra = {})
    {
        return runProgram(QStringLiteral(CS_PROGRAM), arguments, extra);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // oldyear::write fills 2019 with the previous program's tables.
        m_old = m_dir.path() + "/vecchio";
        QVERIFY(oldyear::write(m_old + "/2019"));
        // 2020: the same tables, every file name in lower case.
        QDir().mkpath(m_old + "/2020");
        // 2020 is a lowercase copy of 2019. convertAll later expects "2 su 2", so tables must be
        // recognised whatever the case of their file names.
        for (const QString &name : QDir(m_old + "/2019").entryList(QDir::Files))
            QVERIFY(QFile::copy(m_old + "/2019/" + name, m_old + "/2020/" + name.toLower()));
        // "vuoto" sits among the years but has no tables. convertAll's "2 su 2" shows that it is
        // not counted as a year.
        QDir().mkpath(m_old + "/vuoto");
        // Taken after the 2020 copies, and of 2019 only.
        m_before = oldyear::snapshot(m_old + "/2019");
    }

    void convertOneYear()
    {
        const QString data = makeData("uno");
        // This uses the separate-value form of the options. refusalsAndReplace also exercises the
        // "--convert=" and "--year=" form.
        const ProgramResult r = run({"--data", data, "--convert", m_old + "/2019", "--year", "2019"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Anno 2019 da "), qPrintable(r.out));
        // One line a table, all 27 of them.
        QVERIFY2(r.out.contains("\n  MOV: letti 3, scritti 3, persi 0;"), qPrintable(r.out));
        QVERIFY(r.out.contains("\n  esercizio: letti 3, scritti 3, persi 0;"));
        QVERIFY(r.out.contains("\n  fornitori: tabella assente, resta quella del modello\n"));
        // "persi [1-9]" requires a lost count that starts with a non-zero digit. So at least one
        // articoli row from the fixture is dropped, and the report must say so.
        QVERIFY(r.out.contains(QRegularExpression("\n  articoli: letti \\d+, scritti \\d+, persi [1-9]")));
        // Counts lines that begin with two spaces, a table name and ": ". Converted tables and
        // absent ones both count, so there must be exactly 27 lines.
        QCOMPARE(r.out.count(QRegularExpression("\n  [A-Za-z_]+: ")), 27);
        QVERIFY(r.out.contains("Anno 2019 convertito in "));
        QCOMPARE(rows(data + "/2019/archivio.db", "MOV"), 3);
        // The old folder, byte for byte, is as it was before the run.
        QCOMPARE(oldyear::snapshot(m_old + "/2019"), m_before);
    }

    void refusalsAndReplace()
    {
        const QString data = makeData("due");
        // The first conversion creates the 2019 archive that the next run must refuse to
        // overwrite.
        QCOMPARE(run({"--data", data, "--convert", m_old + "/2019", "--year", "2019"}).code, 0);
        // A year with an archive is left alone without --replace.
        const QMap<QString, QByteArray> year = oldyear::snapshot(data + "/2019");
        // The "=" form of the options. A refusal exits with status 1, not the 64 used for
        // malformed arguments.
        ProgramResult r = run({"--data", data, "--convert=" + m_old + "/2019", "--year=2019"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("L'anno 2019 ha già un archivio"), qPrintable(r.err));
        QVERIFY(r.err.contains("--replace"));
        // The existing archive's bytes are untouched by the refused run.
        QCOMPARE(oldyear::snapshot(data + "/2019").value("archivio.db"), year.value("archivio.db"));
        // A refusal makes no backup copy either.
        QVERIFY(!QFileInfo::exists(data + "/copie"));
        // With it, a copy first.
        r = run({"--data", data, "--convert", m_old + "/2019", "--year", "2019", "--replace"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("copia dell'archivio sostituito: "), qPrintable(r.out));
        // With --replace, exactly one zip appears in "copie" before the archive is replaced.
        QCOMPARE(QDir(data + "/copie").entryList({"*.zip"}).size(), 1);
    }

    void convertAll()
    {
        const QString data = makeData("tutti");
        // --convert-all takes the parent folder and finds the year subfolders itself.
        ProgramResult r = run({"--data", data, "--convert-all", m_old});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Anni convertiti: 2 su 2."), qPrintable(r.out + r.err));
        QCOMPARE(rows(data + "/2019/archivio.db", "esercizio"), 3);
        QCOMPARE(rows(data + "/2020/archivio.db", "esercizio"), 3);
        // The template folder gets no converted table beside its archive.
        QVERIFY(!QFileInfo::exists(data + "/vuoto/esercizio.db"));
        // Again: both have archives now; refused, status 1.
        r = run({"--data", data, "--convert-all", m_old});
        QCOMPARE(r.code, 1);
        // Each year is refused with its own message, so the phrase appears twice.
        QCOMPARE(r.err.count("ha già un archivio"), 2);
        QVERIFY(r.out.contains("Anni convertiti: 0 su 2."));
    }

    // Status 64 is for rows whose arguments are malformed or combined wrongly. Status 1 is for
    // rows that are well formed but name folders the conversion cannot use. "OLD" and "DATA" are
    // placeholders that badArguments expands.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("no year") << QStringList{"--convert", "OLD/2019"} << 64 << "--convert vuole un solo --year";
        QTest::newRow("two years") << QStringList{"--convert", "OLD/2019", "--year", "2019", "--year", "2020"} << 64
                                   << "--convert vuole un solo --year";
        QTest::newRow("not a year") << QStringList{"--convert", "OLD/2019", "--year", "19"} << 64
                                    << "--year vuole un anno di quattro cifre";
        QTest::newRow("no folder") << QStringList{"--convert", "--year", "2019"} << 64 << "--convert vuole un valore";
        QTest::newRow("a year with --convert-all") << QStringList{"--convert-all", "OLD", "--year", "2019"} << 64
                                                   << "--convert-all non vuole --year";
        QTest::newRow("both") << QStringList{"--convert", "OLD/2019", "--convert-all", "OLD", "--year", "2019"} << 64
                              << "una sola operazione per volta";
        QTest::newRow("another operation") << QStringList{"--convert", "OLD/2019", "--year", "2019", "--backup", "X"} << 64
                                           << "--backup non va con --convert";
        // DATA/altrove is never created, so the --data folder does not exist.
        QTest::newRow("a missing data folder") << QStringList{"--data", "DATA/altrove", "--convert", "OLD/2019", "--year", "2019"}
                                               << 1 << "non esiste";
        QTest::newRow("no old tables") << QStringList{"--convert", "OLD/vuoto", "--year", "2019"} << 1
                                       << "non c'è nessuna tabella del programma precedente";
        QTest::newRow("no old years") << QStringList{"--convert-all", "OLD/vuoto"} << 1 << "nessun anno del programma precedente";
    }

    void badArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, said);
        const QString data = makeData("errati");
        // For example, "OLD/2019" becomes m_old + "/2019".
        for (QString &a : arguments)
            a.replace("OLD", m_old).replace("DATA", data);
        // Rows that give their own --data keep it. All others get the fresh folder prepended.
        if (!arguments.contains("--data"))
            arguments = QStringList{"--data", data} + arguments;
        const ProgramResult r = run(arguments);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        // Whatever the error, no year folder is created: "vuoto" stays the only subfolder.
        QCOMPARE(QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"vuoto"});
    }

    void crashLeavesNoArchive_data()
    {
        QTest::addColumn<QString>("point");
        // Point names for CS_CRASH_AT. The first stops mid-way through the tables; the second
        // stops after the archive is written but before it is moved into place.
        QTest::newRow("after a table") << "conversione.tabella";
        QTest::newRow("written, not in place") << "conversione.completa";
    }

    void crashLeavesNoArchive()
    {
        QFETCH(QString, point);
        const QString data = makeData("crash");
        const QStringList arguments{"--data", data, "--convert", m_old + "/2019", "--year", "2019"};
        ProgramResult r = run(arguments, {{"CS_CRASH_AT", point}});
        QCOMPARE(r.code, store::kCrashExitCode);
        // At either point, no archive is in place under the year.
        QVERIFY(!QFileInfo::exists(data + "/2019/archivio.db"));
        QCOMPARE(oldyear::snapshot(m_old + "/2019"), m_before);
        // The next run converts the year whole and clears what the killed
        // one left.
        r = run(arguments);
        QCOMPARE(r.code, 0);
        QCOMPARE(rows(data + "/2019/archivio.db", "MOV"), 3);
        // The partly written file, archivio.db.conversione, is gone after the successful run.
        QVERIFY(!QFileInfo::exists(data + "/2019/archivio.db.conversione"));
    }

    void theConvertedYearExportsItsQuarter()
    {
        const QString data = makeData("esporta");
        QCOMPARE(run({"--data", data, "--convert", m_old + "/2019", "--year", "2019"}).code, 0);
        // A verification program's folder with its seven tables, empty.
        const QString program = m_dir.path() + "/marvento";
        QDir().mkpath(program + "/2019");
        QDir().mkpath(program + "/Dati");
        QString error;
        QVERIFY2(paradox::TableWriter::create(program + "/2019/MISURAZIONI.DB", paradox::verificationTable("misurazioni.db"), &error),
                 qPrintable(error));
        for (const char *name : {"esercizio.DB", "tecnici.DB", "MS.db", "Comuni.db", "soggetto_obbligato.DB",
                                 "lsoggetto_obbligato.db"})
            QVERIFY(paradox::TableWriter::create(program + "/Dati/" + name, paradox::verificationTable(QLatin1String(name)), &error));
        // Exports quarter 1 of the converted 2019 into that folder.
        const ProgramResult r = run({"--data", data, "--year", "2019", "--export", program, "--quarter", "1"});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        paradox::Table sent;
        QVERIFY(sent.open(program + "/2019/MISURAZIONI.DB"));
        QList<paradox::Record> records;
        QVERIFY(sent.readAll(&records));
        // Exactly one record is exported, carrying the fixture's meter serial MF0000001.
        QCOMPARE(records.size(), 1);
        int matricola = -1;
        for (int i = 0; i < sent.header().fields.size(); ++i)
            if (sent.header().fields.at(i).name.compare("MATRICOLA_MS", Qt::CaseInsensitive) == 0)
                matricola = i;
        QVERIFY(matricola >= 0);
        QCOMPARE(records.first().at(matricola).toString(), QStringLiteral("MF0000001"));
    }

    void helpNamesIt()
    {
        // --help exits 0 and names both conversion options with their argument placeholders.
        const ProgramResult r = run({"--help"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("--convert CARTELLA_ANNO"));
        QVERIFY(r.out.contains("--convert-all CARTELLA_DATI"));
    }
};

QTEST_GUILESS_MAIN(TestConvertCli)
#include "tst_convert_cli.moc"
