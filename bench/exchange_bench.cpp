// The quarterly export of 10,000 verification records with 5,000 client
// businesses (and the municipalities, technicians, models and subject that
// go with them), and the import of as many from the verification program,
// each beside its floor measured in the same run: for the export the codec
// writing the same rows into the same seven tables directly, for the import
// the same rows inserted straight into SQLite in one transaction. Ratios are
// printed at the end; targets: export within 2x, import within 3x.
#include "WallTimer.h"

#include "exchange/VerificationExport.h"
#include "exchange/VerificationImport.h"
#include "paradox/TableWriter.h"
#include "paradox/VerificationTables.h"
#include "store/Archive.h"
#include "store/Tdm.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Sizes of the generated data. Every record's foreign ids cycle through these counts.
constexpr int kRecords = 10000;
constexpr int kBusinesses = 5000;
constexpr int kTechnicians = 20;
constexpr int kModels = 50;

// Shared root for every folder this benchmark writes, removed when the static is destroyed at
// exit.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Returns the year folder with its trailing slash; it is both where makeYear writes and what
// openArchive receives.
QString yearFolderOf(const QString &dirBase) { return dirBase + QStringLiteral("2024/"); }

// Adds n % 90 days to 2024-01-01, so the latest date is 2024-03-30 and every record falls in the
// first quarter. For example, n = 100 gives 2024-01-11.
QDate endOf(int n) { return QDate(2024, 1, 1).addDays(n % 90); }

// A working year from the template with the records, businesses,
// technicians, models and one subject the export sends; every record in
// the first quarter.
QString makeYear(const QString &dirBase)
{
    // The template is copied, its permissions are opened for writing, and then all rows go in
    // under one SQLiteCpp transaction, committed at the end.
    const QString file = yearFolderOf(dirBase) + QStringLiteral("archivio.db");
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), file))
        qFatal("cannot copy the template archive");
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction t(db);
    SQLite::Statement business(db, "INSERT INTO esercizio (Id_esercizio, Ragione_sociale, Piva, Comune, Provincia,"
                                   " Indirizzo, Cap) VALUES (?, ?, '01234567890', 'ROMA', 'RM', ?, '00100')");
    for (int i = 1; i <= kBusinesses; ++i) {
        // Reset before binding lets one prepared statement serve every row.
        business.reset();
        business.bind(1, i);
        business.bind(2, "ESERCIZIO NUMERO " + std::to_string(i) + " SNC");
        business.bind(3, "VIA DEL CORSO " + std::to_string(i));
        business.exec();
    }
    SQLite::Statement technician(db, "INSERT INTO tecnici (Id_tecnico, Cf, Cognome, Nome, Cogn_nome, Sesso,"
                                     " Data_nascita, Comune_nascita, Prov_nascita, Id_nu_sigillo, Data_inizio, Id_sogg,"
                                     " Vf_sn) VALUES (?, 'RSSMRA70A01H501S', ?, 'MARIO', '', 'M', '1970-01-01', 'ROMA',"
                                     " 'RM', ?, '2001-01-01', 1, 1)");
    for (int i = 1; i <= kTechnicians; ++i) {
        technician.reset();
        technician.bind(1, i);
        technician.bind(2, "ROSSI" + std::to_string(i));
        // Id_nu_sigillo is the technician's number as text.
        technician.bind(3, std::to_string(i));
        technician.exec();
    }
    SQLite::Statement model(db, "INSERT INTO ms (Id_ms, Marchio_ms, Denominazione_ms, Logotipo_ms) VALUES (?, 'OLIVETTI', ?, 'OL')");
    for (int i = 1; i <= kModels; ++i) {
        model.reset();
        model.bind(1, i);
        model.bind(2, "MODELLO " + std::to_string(i));
        model.exec();
    }
    // One subject and one qualification, both with id 1, which the technicians' Id_sogg points to.
    db.exec("INSERT INTO soggetto_obbligato (Id_sogg_obbl, Man, PG_denominazione, Id_Lsogg) VALUES (1, 'LAB', 'LABORATORIO', 1)");
    db.exec("INSERT INTO Lsoggetto_obbligato (Id_Lsogg, Id_sogg, Tipo_abilitazione, Id_al_sigillo, Data_provv)"
            " VALUES (1, 1, 'A', 'SIGILLO', '2003-07-01')");
    SQLite::Statement record(db, "INSERT INTO misurazioni (ID_MISURAZIONI, ID_ESERCIZIO, ID_MS, ID_TECNICO, MATRICOLA_MS,"
                                 " TIPO_INTERVENTO, DATA_INI, DATA_FINE, ESITO, TRIMESTRE, COMUNE, PROVINCIA, INDIRIZZO,"
                                 " CAP, PIVA) VALUES (?, ?, ?, ?, ?, '5', ?, ?, '0', '1', 'ROMA', 'RM', 'VIA APPIA 1',"
                                 " '00100', '01234567890')");
    // Worked example for n = 7: business 8, model 8, technician 8, serial 99MA10007. DATA_INI and
    // DATA_FINE are both endOf(7), 2024-01-08.
    for (int n = 1; n <= kRecords; ++n) {
        const std::string date = endOf(n).toString(Qt::ISODate).toStdString();
        record.reset();
        record.bind(1, n);
        record.bind(2, 1 + n % kBusinesses);
        record.bind(3, 1 + n % kModels);
        record.bind(4, 1 + n % kTechnicians);
        record.bind(5, "99MA" + std::to_string(10000 + n));
        record.bind(6, date);
        record.bind(7, date);
        record.exec();
    }
    t.commit();
    return yearFolderOf(dirBase);
}

// The verification program's folder with its seven tables, empty or, for
// the import, holding the same kind of data.
QString makeProgram(const QString &folder, bool filled)
{
    // misurazioni.db is created in the year folders 2024, where the export writes, and 2006, where
    // the import reads. Every other table is created once in dati.
    QDir().mkpath(folder + QStringLiteral("/2024"));
    QDir().mkpath(folder + QStringLiteral("/2006"));
    QDir().mkpath(folder + QStringLiteral("/dati"));
    QString error;
    for (const paradox::TableLayout &layout : paradox::verificationTables()) {
        // The per-year table is recognised only by this exact name.
        const bool yearly = layout.name == QLatin1String("misurazioni.db");
        for (const QString &sub : yearly ? QStringList{QStringLiteral("2024"), QStringLiteral("2006")}
                                         : QStringList{QStringLiteral("dati")})
            if (!paradox::TableWriter::create(folder + QLatin1Char('/') + sub + QLatin1Char('/') + layout.name, layout, &error))
                qFatal("%s", qPrintable(error));
    }
    // The export needs only the empty tables, so it stops here.
    if (!filled)
        return folder;
    // Appends to one table. error is shared by reference with the creation loop above, and any
    // failure ends the process.
    const auto write = [&](const QString &path, const QList<paradox::Record> &records) {
        if (!paradox::TableWriter::append(path, records, &error))
            qFatal("%s", qPrintable(error));
    };
    QList<paradox::Record> rows;
    for (int i = 1; i <= kBusinesses; ++i)
        rows << paradox::Record{i, QStringLiteral("ESERCIZIO NUMERO %1 SNC").arg(i), QStringLiteral("01234567890"),
                                QStringLiteral("ROMA"), QStringLiteral("RM"), QStringLiteral("VIA DEL CORSO %1").arg(i),
                                QStringLiteral("00100")};
    write(folder + QStringLiteral("/dati/esercizio.DB"), rows);
    rows.clear();
    // Fields follow the column order of tecnici.DB; QVariant() writes a null.
    for (int i = 1; i <= kTechnicians; ++i)
        rows << paradox::Record{i, QStringLiteral("RSSMRA70A01H501S"), QStringLiteral("ROSSI%1").arg(i), QStringLiteral("MARIO"),
                                QStringLiteral("ROSSI%1 MARIO").arg(i), QStringLiteral("M"), QDate(1970, 1, 1),
                                QStringLiteral("ROMA"), QStringLiteral("RM"), QString::number(i), QVariant(), QVariant(),
                                QDate(2001, 1, 1), QVariant(), 1};
    write(folder + QStringLiteral("/dati/tecnici.DB"), rows);
    rows.clear();
    for (int i = 1; i <= kModels; ++i)
        rows << paradox::Record{i, QStringLiteral("OLIVETTI"), QStringLiteral("MODELLO %1").arg(i), QStringLiteral("OL")};
    write(folder + QStringLiteral("/dati/ms.DB"), rows);
    // The municipalities as the template has them, cut to the table's 30.
    rows.clear();
    {
        // Municipalities come from the template in rowid order, each name cut to the table's 30
        // characters.
        SQLite::Database db(CS_TEMPLATE_DB, SQLite::OPEN_READONLY);
        SQLite::Statement q(db, "SELECT COMUNE, PROVINCIAI, CODICEFISC, CAP FROM COMUNI ORDER BY rowid");
        while (q.executeStep())
            rows << paradox::Record{QString::fromStdString(q.getColumn(0).getString()).left(30),
                                    QString::fromStdString(q.getColumn(1).getString()),
                                    QString::fromStdString(q.getColumn(2).getString()),
                                    QString::fromStdString(q.getColumn(3).getString())};
    }
    write(folder + QStringLiteral("/dati/Comuni.db"), rows);
    write(folder + QStringLiteral("/dati/soggetto_obbligato.DB"),
          {{1, QStringLiteral("LAB"), QVariant(), 1, QStringLiteral("LABORATORIO"), QVariant(), QVariant(), QVariant(),
            QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QStringLiteral("0"), QVariant()}});
    write(folder + QStringLiteral("/dati/Lsoggetto_obbligato.DB"),
          {{1, 1, QStringLiteral("A"), QStringLiteral("SIGILLO"), QVariant(), QDate(2003, 7, 1)}});
    rows.clear();
    // Dates are 2006-01-01 plus n % 365 days. The quarter text is 1 + (n % 365) / 92, e.g. n = 200
    // gives "3" and n = 364 gives "4".
    for (int n = 1; n <= kRecords; ++n)
        rows << paradox::Record{n, 1 + n % kBusinesses, 1 + n % kModels, 1 + n % kTechnicians,
                                QStringLiteral("99MA%1").arg(10000 + n), QStringLiteral("5"), QDate(2006, 1, 1).addDays(n % 365),
                                QDate(2006, 1, 1).addDays(n % 365), QStringLiteral("0"), QVariant(),
                                QString::number(1 + (n % 365) / 92), QStringLiteral("ROMA"), QStringLiteral("RM"),
                                QStringLiteral("VIA APPIA 1"), QStringLiteral("00100")};
    write(folder + QStringLiteral("/2006/misurazioni.db"), rows);
    return folder;
}

// ---- export -----------------------------------------------------------------

void BM_Export(benchmark::State &state)
{
    // Year, program folder, archive and binding are all built before the loop, so only send() is
    // timed. Every iteration writes into the same program folder.
    const QString dirBase = workDir().filePath(QStringLiteral("export-data")) + QLatin1Char('/');
    const QString year = makeYear(dirBase);
    const QString program = makeProgram(workDir().filePath(QStringLiteral("export-program")), false);
    store::Tdm tdm;
    if (!tdm.openArchive(year))
        qFatal("cannot open the year");
    exchange::VerificationExport exporter(tdm);
    // 2024 and 1 match the year folder and the first-quarter dates makeYear gives every record.
    exporter.bind(program, 2024, 1);
    Timer timer("export");
    for (auto _ : state) {
        timer.start();
        exporter.send();
        timer.stop();
    }
    state.counters["records"] = kRecords;
}

// The same rows into the same tables through the codec alone: what the
// export costs beyond reading the year and putting the tables in place.
void BM_ExportFloor(benchmark::State &state)
{
    const QString program = makeProgram(workDir().filePath(QStringLiteral("floor-program")), false);
    // Seven lists, indexed in the same order as paths below: records, businesses, technicians,
    // models, municipalities, subject, qualification.
    QList<QList<paradox::Record>> contents(7);
    for (int n = 1; n <= kRecords; ++n) {
        const QDate end = endOf(n);
        // Same values the export produces from makeYear's records, with quarter "1" and both dates
        // set to endOf(n).
        contents[0] << paradox::Record{n, 1 + n % kBusinesses, 1 + n % kModels, 1 + n % kTechnicians,
                                       QStringLiteral("99MA%1").arg(10000 + n), QStringLiteral("5"), end, end,
                                       QStringLiteral("0"), QVariant(), QStringLiteral("1"), QStringLiteral("ROMA"),
                                       QStringLiteral("RM"), QStringLiteral("VIA APPIA 1"), QStringLiteral("00100")};
    }
    for (int i = 1; i <= kBusinesses; ++i)
        contents[1] << paradox::Record{i, QStringLiteral("ESERCIZIO NUMERO %1 SNC").arg(i), QStringLiteral("01234567890"),
                                       QStringLiteral("ROMA"), QStringLiteral("RM"), QStringLiteral("VIA DEL CORSO %1").arg(i),
                                       QStringLiteral("00100")};
    for (int i = 1; i <= kTechnicians; ++i)
        contents[2] << paradox::Record{i, QStringLiteral("RSSMRA70A01H501S"), QStringLiteral("ROSSI%1").arg(i),
                                       QStringLiteral("MARIO"), QStringLiteral("ROSSI%1 MARIO").arg(i), QStringLiteral("M"),
                                       QDate(1970, 1, 1), QStringLiteral("ROMA"), QStringLiteral("RM"), QString::number(i),
                                       QVariant(), QVariant(), QDate(2001, 1, 1), QVariant(), 1};
    for (int i = 1; i <= kModels; ++i)
        contents[3] << paradox::Record{i, QStringLiteral("OLIVETTI"), QStringLiteral("MODELLO %1").arg(i), QStringLiteral("OL")};
    {
        SQLite::Database db(CS_TEMPLATE_DB, SQLite::OPEN_READONLY);
        // Sorted by name here, while the import's source table is filled in rowid order.
        SQLite::Statement q(db, "SELECT COMUNE, PROVINCIAI, CODICEFISC, CAP FROM COMUNI ORDER BY COMUNE");
        while (q.executeStep())
            contents[4] << paradox::Record{QString::fromStdString(q.getColumn(0).getString()).left(30),
                                           QString::fromStdString(q.getColumn(1).getString()),
                                           QString::fromStdString(q.getColumn(2).getString()),
                                           QString::fromStdString(q.getColumn(3).getString())};
    }
    contents[5] << paradox::Record{1, QStringLiteral("LAB"), QVariant(), 1, QStringLiteral("LABORATORIO"), QVariant(),
                                   QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                   QVariant(), QVariant()};
    contents[6] << paradox::Record{1, 1, QStringLiteral("A"), QStringLiteral("SIGILLO"), QVariant(), QDate(2003, 7, 1)};
    const QStringList paths{program + QStringLiteral("/2024/misurazioni.db"), program + QStringLiteral("/dati/esercizio.DB"),
                            program + QStringLiteral("/dati/tecnici.DB"),      program + QStringLiteral("/dati/ms.DB"),
                            program + QStringLiteral("/dati/Comuni.db"),       program + QStringLiteral("/dati/soggetto_obbligato.DB"),
                            program + QStringLiteral("/dati/Lsoggetto_obbligato.DB")};
    Timer timer("codec alone");
    for (auto _ : state) {
        timer.start();
        QString error;
        // Every table is emptied and then refilled inside the timed span, for all seven, so each
        // pass writes the same bytes.
        for (int t = 0; t < 7; ++t)
            if (!paradox::TableWriter::empty(paths.at(t), &error) || !paradox::TableWriter::append(paths.at(t), contents.at(t), &error))
                qFatal("%s", qPrintable(error));
        timer.stop();
    }
}

// ---- import -----------------------------------------------------------------

const QString &importProgram()
{
    // Built once, on the first BM_Import call and before its loop, so the 10,000-row source is
    // never timed.
    static const QString folder = makeProgram(workDir().filePath(QStringLiteral("import-program")), true);
    return folder;
}

void BM_Import(benchmark::State &state)
{
    const QString program = importProgram();
    Timer timer("import");
    int run = 0;
    for (auto _ : state) {
        // A fresh year each time, so every run replaces the same rows.
        state.PauseTiming();
        // A new folder each pass (import-data-1, import-data-2, ...), so no run meets rows left by
        // another. Building it is paused.
        const QString dirBase = workDir().filePath(QStringLiteral("import-data-%1").arg(++run)) + QLatin1Char('/');
        const QString year = makeYear(dirBase);
        // Held by pointer so the archive can be closed by reset() with timing paused, after the
        // run.
        auto tdm = std::make_unique<store::Tdm>();
        if (!tdm->openArchive(year))
            qFatal("cannot open the year");
        exchange::VerificationImport importer(*tdm, dirBase, QStringLiteral("2024"));
        // The 2006 folder is where makeProgram put the filled misurazioni table.
        importer.bind(program, 2006);
        state.ResumeTiming();
        timer.start();
        importer.run();
        timer.stop();
        state.PauseTiming();
        tdm.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = kRecords;
}

// The rows the import writes, inserted straight into a fresh year in one
// transaction: technicians, models, subject and qualification, businesses,
// municipalities, and a contract, a line and an article per record.
void BM_ImportFloor(benchmark::State &state)
{
    Timer timer("sqlite alone");
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString dirBase = workDir().filePath(QStringLiteral("floor-data-%1").arg(++run)) + QLatin1Char('/');
        // Each pass gets a new numbered year, and the municipalities are loaded from the template,
        // all with timing paused.
        const QString year = makeYear(dirBase);
        QList<std::array<std::string, 4>> municipalities;
        {
            SQLite::Database db(CS_TEMPLATE_DB, SQLite::OPEN_READONLY);
            SQLite::Statement q(db, "SELECT COMUNE, PROVINCIAI, CODICEFISC, CAP FROM COMUNI ORDER BY rowid");
            while (q.executeStep())
                municipalities.append({q.getColumn(0).getString().substr(0, 30), q.getColumn(1).getString(),
                                       q.getColumn(2).getString(), q.getColumn(3).getString()});
        }
        SQLite::Database db((year + QStringLiteral("archivio.db")).toStdString(), SQLite::OPEN_READWRITE);
        // WAL with full sync on commit. The timed part starts only after these settings.
        db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL");
        state.ResumeTiming();
        timer.start();
        SQLite::Transaction t(db);
        // Nine tables are emptied first. They include COMUNI, which the template fills, and the
        // three tables that receive one row per record.
        for (const char *table : {"tecnici", "ms", "Lsoggetto_obbligato", "soggetto_obbligato", "esercizio", "COMUNI",
                                  "LINEE_CONTRATTI", "ele_contratti", "articoli"})
            db.exec(std::string("DELETE FROM \"") + table + "\"");
        // Cogn_nome is the surname followed by the first name, and Cogn_no_sigillo is that
        // followed by the seal number.
        SQLite::Statement technician(db, "INSERT INTO tecnici (Id_tecnico, Cf, Cognome, Nome, Cogn_nome, Sesso,"
                                         " Data_nascita, Comune_nascita, Prov_nascita, Id_nu_sigillo, Data_inizio,"
                                         " Id_sogg, Vf_sn, Cogn_no_sigillo) VALUES (?, 'RSSMRA70A01H501S', ?, 'MARIO', ?,"
                                         " 'M', '1970-01-01', 'ROMA', 'RM', ?, '2001-01-01', 1, 1, ?)");
        for (int i = 1; i <= kTechnicians; ++i) {
            technician.reset();
            technician.bind(1, i);
            technician.bind(2, "ROSSI" + std::to_string(i));
            technician.bind(3, "ROSSI" + std::to_string(i) + " MARIO");
            technician.bind(4, std::to_string(i));
            technician.bind(5, "ROSSI" + std::to_string(i) + " MARIO " + std::to_string(i));
            technician.exec();
        }
        SQLite::Statement model(db, "INSERT INTO ms (Id_ms, Marchio_ms, Denominazione_ms, Logotipo_ms) VALUES (?, 'OLIVETTI', ?, 'OL')");
        for (int i = 1; i <= kModels; ++i) {
            model.reset();
            model.bind(1, i);
            model.bind(2, "MODELLO " + std::to_string(i));
            model.exec();
        }
        // The subject row also sets PG_PF, which the makeYear version leaves out.
        db.exec("INSERT INTO soggetto_obbligato (Id_sogg_obbl, Man, PG_denominazione, Id_Lsogg, PG_PF) VALUES (1, 'LAB', 'LABORATORIO', 1, '0')");
        db.exec("INSERT INTO Lsoggetto_obbligato (Id_Lsogg, Id_sogg, Tipo_abilitazione, Id_al_sigillo, Data_provv)"
                " VALUES (1, 1, 'A', 'SIGILLO', '2003-07-01')");
        SQLite::Statement business(db, "INSERT INTO esercizio (Id_esercizio, Ragione_sociale, Piva, Comune, Provincia,"
                                       " Indirizzo, Cap) VALUES (?, ?, '01234567890', 'ROMA', 'RM', ?, '00100')");
        for (int i = 1; i <= kBusinesses; ++i) {
            business.reset();
            business.bind(1, i);
            business.bind(2, "ESERCIZIO NUMERO " + std::to_string(i) + " SNC");
            business.bind(3, "VIA DEL CORSO " + std::to_string(i));
            business.exec();
        }
        SQLite::Statement municipality(db, "INSERT INTO COMUNI (COMUNE, PROVINCIAI, CODICEFISC, CAP) VALUES (?, ?, ?, ?)");
        for (const auto &m : municipalities) {
            municipality.reset();
            for (int c = 0; c < 4; ++c)
                municipality.bind(c + 1, m[size_t(c)]);
            municipality.exec();
        }
        SQLite::Statement contract(db, "INSERT INTO ele_contratti (ID, ID_CLIENTE, VAL_DAL, VAL_AL, DURATA) VALUES (?, ?, ?, ?, '12 MESI')");
        SQLite::Statement line(db, "INSERT INTO LINEE_CONTRATTI (ID, ID_ELENCO, Id_ms, MATRICOLA, DESCRIZIONE, Piva, Comune,"
                                   " Indirizzo, Cap, PROVINCIA) VALUES (?, ?, ?, ?, ?, '01234567890', 'ROMA', 'VIA APPIA 1',"
                                   " '00100', 'RM')");
        SQLite::Statement article(db, "INSERT INTO articoli (Id, Id_esercizio, Piva, Id_ms, Matricola, Assistenza_sn,"
                                      " Giacenza_sn, Qta, Comune, Indirizzo, Cap, Provincia) VALUES (?, ?, '01234567890', ?,"
                                      " ?, 1, 0, 1, 'ROMA', 'VIA APPIA 1', '00100', 'RM')");
        // Each record gets a contract, a line and an article, all sharing id n. For n = 31 the
        // contract runs 2006-02-01 to 2007-02-01 for client 32, with model 32.
        for (int n = 1; n <= kRecords; ++n) {
            const QDate end = QDate(2006, 1, 1).addDays(n % 365);
            const std::string serial = "99MA" + std::to_string(10000 + n);
            contract.reset();
            contract.bind(1, n);
            contract.bind(2, 1 + n % kBusinesses);
            contract.bind(3, end.toString(Qt::ISODate).toStdString());
            contract.bind(4, end.addYears(1).toString(Qt::ISODate).toStdString());
            contract.exec();
            line.reset();
            line.bind(1, n);
            line.bind(2, n);
            line.bind(3, 1 + n % kModels);
            line.bind(4, serial);
            line.bind(5, "MODELLO " + std::to_string(1 + n % kModels));
            line.exec();
            article.reset();
            article.bind(1, n);
            article.bind(2, 1 + n % kBusinesses);
            article.bind(3, 1 + n % kModels);
            article.bind(4, serial);
            article.exec();
        }
        // The commit is inside the timed span, so the floor includes the synchronous write.
        t.commit();
        timer.stop();
    }
}

} // namespace

// Fixed at three iterations, since each import pass first builds a whole year with timing paused.
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    // The application object is constructed before any benchmark and lives through all of them.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The means are multiplied by 1000 for the ms figures. A missing label, or a base of zero or
    // less, prints nothing.
    const auto ratio = [](const char *ours, const char *base, double target) {
        const auto a = means().find(ours);
        const auto b = means().find(base);
        if (a == means().end() || b == means().end() || b->second <= 0)
            return;
        const double r = a->second / b->second;
        std::printf("ratio %-7s / %-12s = %8.3f  (%.0f ms / %.0f ms; target <= %.0f: %s)\n", ours, base, r,
                    a->second * 1000, b->second * 1000, target, r <= target ? "met" : "NOT met");
    };
    std::printf("\n");
    ratio("export", "codec alone", 2.0);
    ratio("import", "sqlite alone", 3.0);
    return 0;
}
