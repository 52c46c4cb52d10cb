// A new year carried over from a busy one (5,000 clients, 20,000 articles,
// 100,000 movements) through the program's operation, beside the same rows
// copied by SQLite alone (the template file copied, the earlier year
// attached, one INSERT ... SELECT per table in one transaction), in the same
// run. The ratio is printed at the end with the rows carried.
#include "WallTimer.h"

#include "store/YearCarryOver.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Row counts of the 2026 archive; they must match the upper bounds in makeYear's recursive CTEs,
// since main only prints these constants and does not count the rows.
constexpr int kClients = 5000;
constexpr int kArticles = 20000;
constexpr int kMovements = 100000;

// One temporary directory for the whole process, created on first use; every archive folder
// (vuoto, 2026, 2027) lives under it and goes away with it when the process ends.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Base path with a trailing slash, so year folder names can be appended directly, e.g.
// <tmp>/dati/2026; YearCarryOver gets it in this form.
QString dirBase()
{
    return workDir().filePath(QStringLiteral("dati")) + QLatin1Char('/');
}

// Runs one or more semicolon-separated statements in turn; any failure ends the process through
// qFatal with the SQL and SQLite's message, so callers never see an error return.
void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql, error);
}

// Creates the folder and puts a fresh archivio.db in it from the build-time template path.
// QFile::copy does not overwrite, so the target must not exist yet; callers clear it first.
void copyTemplate(const QString &folder)
{
    QDir().mkpath(folder);
    if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), folder + QStringLiteral("/archivio.db")))
        qFatal("cannot copy the template archive");
    // Owner read/write is set so SQLite can write the copy, whatever permissions the template file
    // carried.
    QFile::setPermissions(folder + QStringLiteral("/archivio.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The year 2026 of a busy centre: a quarter of its movements still open,
// one line for every second movement, a contract for every fifth client,
// half of them running into 2027.
void makeYear()
{
    // The vuoto folder keeps an untouched copy of the template beside the 2026 archive that is
    // filled below.
    copyTemplate(dirBase() + QStringLiteral("vuoto"));
    copyTemplate(dirBase() + QStringLiteral("2026"));
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(dirBase() + QStringLiteral("2026/archivio.db")).constData(), &db);
    // WAL mode and one transaction keep the 177,000 inserts fast; the closing checkpoint with
    // TRUNCATE moves every page into archivio.db itself before the benchmarks open or attach it.
    exec(db, "PRAGMA journal_mode=WAL; BEGIN");
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
             "INSERT INTO esercizio (Id_esercizio, Ragione_sociale, Piva, Comune, Provincia, Indirizzo, Cap, Tel1, "
             "Email1) SELECT i, 'BAR TABACCHI N. ' || i, printf('%011d', i), 'BOLOGNA', 'BO', 'VIA EMILIA ' || i, "
             "'40100', '051 123456', 'cliente' || i || '@esempio.it' FROM n");
    // Every third article (i % 3 = 0) has no client; the rest point to client 1 + i % 5000, always
    // within 1..5000. Even articles get a serial, odd ones an empty string, e.g. i = 4 gives
    // '99MA000004'.
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
             "INSERT INTO articoli (Id, Id_esercizio, Id_ms, Matricola, Descrizione, Barcode, Qta, Prezzo_acq, "
             "Prezzo_vend, Iva, Assistenza_sn, Giacenza_sn, Id_fornitore) SELECT i, CASE WHEN i % 3 = 0 THEN NULL "
             "ELSE 1 + i % 5000 END, 1 + i % 40, CASE WHEN i % 2 = 0 THEN printf('99MA%06d', i) ELSE '' END, "
             "'ARTICOLO ' || i, printf('80%011d', i), i % 17, 10.5, 21.0, 22, i % 2, i % 3 = 0, 1 FROM n");
    // Dates stay valid because the day is at most 28: i = 100000 gives month 1 + 4 and day 1 + 12,
    // '2026-05-13'. Evasa_sn is 0 only when i % 4 = 0; Da_fatt_sn is set for i % 8 = 1 and
    // Gia_fatt_sn for i % 16 = 1.
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
             "INSERT INTO MOV (Id, Id_tipomov, ID_ESERCIZIO, ID_MS, ID_TECNICO, MATRICOLA_MS, Data, Ora, Nota1, "
             "Rapp1, COMUNE, INDIRIZZO, Evasa_sn, Da_fatt_sn, Gia_fatt_sn, Fatt_sn) SELECT i, 1 + i % 3, "
             "1 + i % 5000, 1 + i % 40, 1 + i % 12, printf('MF%07d', i), "
             "printf('2026-%02d-%02d', 1 + i % 12, 1 + i % 28), '09:30', "
             "'Chiamata del cliente per verifica periodica, misuratore ' || i, "
             "'Sostituita stampante termica, verificato il sigillo', 'BOLOGNA', 'VIA EMILIA ' || i, "
             "i % 4 <> 0, i % 8 = 1, i % 16 = 1, 0 FROM n");
    // The 50,000 lines point at movements 2, 4, ... 100000, so only even movements have lines, one
    // each.
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
             "INSERT INTO Mov_articoli (Id, Id_mov, Descrizione, Barcode, Qta, Prezzo_vend, Iva) "
             "SELECT i, i * 2, 'RICAMBIO ' || i, printf('80%011d', i), 1, 12.0, 22 FROM n");
    // ID_CLIENTE = i * 5 runs from 5 to 5000; even i ends on 2027-01-31, odd i on 2026-12-31.
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
             "INSERT INTO ele_contratti (ID, ID_CLIENTE, ID_CONTRATTO, VAL_DAL, VAL_AL, DURATA, IMPORTO) "
             "SELECT i, i * 5, 1, '2026-01-01', CASE WHEN i % 2 = 0 THEN '2027-01-31' ELSE '2026-12-31' END, "
             "'12 MESI', 120 FROM n");
    // One line per contract, sharing its ID and pointing back to it through ID_ELENCO.
    exec(db, "INSERT INTO LINEE_CONTRATTI (ID, ID_ELENCO, MATRICOLA) SELECT ID, ID, 'MF' || ID FROM ele_contratti");
    exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

// Deletes the 2027 folder so each iteration starts with no target; the path is returned for
// callers that create it themselves.
QString freshTarget()
{
    const QString target = dirBase() + QStringLiteral("2027");
    QDir(target).removeRecursively();
    return target;
}

// Total rows reported by the latest carry-over iteration; it stays 0 if BM_CarryOver is filtered
// out.
qint64 &rowsCarried()
{
    static qint64 rows = 0;
    return rows;
}

// Only run() is measured: the folder removal sits outside both the benchmark clock (PauseTiming)
// and the Timer.
void BM_CarryOver(benchmark::State &state)
{
    // The label is the key main looks up in means() to form the ratio.
    Timer timer("carry-over");
    for (auto _ : state) {
        state.PauseTiming();
        freshTarget();
        state.ResumeTiming();
        timer.start();
        // 2026 is the source year and 2027 the target, both resolved as subfolders of dirBase.
        const QList<store::CarriedTable> tables = store::YearCarryOver(dirBase(), 2026, 2027).run();
        timer.stop();
        // Reset before summing so the figure is one run's total rather than an accumulation over
        // iterations.
        rowsCarried() = 0;
        for (const store::CarriedTable &t : tables)
            rowsCarried() += t.rows;
    }
}

// The same rows with SQLite alone: no column lists, no lock, no rename.
void BM_SqliteInsertSelect(benchmark::State &state)
{
    Timer timer("sqlite insert-select");
    // SELECT * works because the 2026 archive and the target come from the same template and share
    // column order. Each table is emptied first so any rows the template holds cannot clash with
    // copied keys. BEGIN IMMEDIATE takes the write lock at once.
    static const char *copy =
        "BEGIN IMMEDIATE;"
        "DELETE FROM main.impostazioni; INSERT INTO main.impostazioni SELECT * FROM old.impostazioni;"
        "DELETE FROM main.tipi_pagamento; INSERT INTO main.tipi_pagamento SELECT * FROM old.tipi_pagamento;"
        "DELETE FROM main.tipo_doc; INSERT INTO main.tipo_doc SELECT * FROM old.tipo_doc;"
        "DELETE FROM main.COMUNI; INSERT INTO main.COMUNI SELECT * FROM old.COMUNI;"
        "DELETE FROM main.esercizio; INSERT INTO main.esercizio SELECT * FROM old.esercizio;"
        "DELETE FROM main.fornitori; INSERT INTO main.fornitori SELECT * FROM old.fornitori;"
        "DELETE FROM main.ms; INSERT INTO main.ms SELECT * FROM old.ms;"
        "DELETE FROM main.soggetto_obbligato; INSERT INTO main.soggetto_obbligato SELECT * FROM old.soggetto_obbligato;"
        "DELETE FROM main.Lsoggetto_obbligato; INSERT INTO main.Lsoggetto_obbligato SELECT * FROM old.Lsoggetto_obbligato;"
        "DELETE FROM main.tecnici; INSERT INTO main.tecnici SELECT * FROM old.tecnici;"
        "DELETE FROM main.tipo_mov; INSERT INTO main.tipo_mov SELECT * FROM old.tipo_mov;"
        "DELETE FROM main.MOV; INSERT INTO main.MOV SELECT * FROM old.MOV WHERE COALESCE(Evasa_sn, 0) = 0 OR "
        "(COALESCE(Da_fatt_sn, 0) <> 0 AND COALESCE(Gia_fatt_sn, 0) = 0 AND COALESCE(Fatt_sn, 0) = 0);"
        "DELETE FROM main.Mov_articoli; INSERT INTO main.Mov_articoli SELECT * FROM old.Mov_articoli "
        "WHERE Id_mov IN (SELECT Id FROM main.MOV);"
        "DELETE FROM main.articoli; INSERT INTO main.articoli SELECT * FROM old.articoli;"
        "DELETE FROM main.tipi_contratti; INSERT INTO main.tipi_contratti SELECT * FROM old.tipi_contratti;"
        "DELETE FROM main.ele_contratti; INSERT INTO main.ele_contratti SELECT * FROM old.ele_contratti "
        "WHERE VAL_AL IS NULL OR VAL_AL = '' OR VAL_AL >= '2027-01-01';"
        "DELETE FROM main.LINEE_CONTRATTI; INSERT INTO main.LINEE_CONTRATTI SELECT * FROM old.LINEE_CONTRATTI "
        "WHERE ID_ELENCO IN (SELECT ID FROM main.ele_contratti);"
        "DELETE FROM main.stringa_finale; INSERT INTO main.stringa_finale SELECT * FROM old.stringa_finale;"
        "DELETE FROM main.trasporto_mezzo; INSERT INTO main.trasporto_mezzo SELECT * FROM old.trasporto_mezzo;"
        "DELETE FROM main.aspetto_esteriore; INSERT INTO main.aspetto_esteriore SELECT * FROM old.aspetto_esteriore;"
        "DELETE FROM main.causale_trasporto; INSERT INTO main.causale_trasporto SELECT * FROM old.causale_trasporto;"
        "DELETE FROM main.varie_annotazioni; INSERT INTO main.varie_annotazioni SELECT * FROM old.varie_annotazioni;"
        "DELETE FROM main.vettore; INSERT INTO main.vettore SELECT * FROM old.vettore;"
        "DELETE FROM main.diciture_tipiche; INSERT INTO main.diciture_tipiche SELECT * FROM old.diciture_tipiche;"
        "COMMIT;";
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = freshTarget();
        state.ResumeTiming();
        timer.start();
        // The template copy is timed, so this baseline includes building the new archive file, not
        // only copying rows.
        copyTemplate(target);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(target + QStringLiteral("/archivio.db")).constData(), &db);
        // The earlier year is attached under the schema name old that the copy script reads from.
        const QByteArray attach = "ATTACH DATABASE '" + QFile::encodeName(dirBase() + QStringLiteral("2026/archivio.db"))
                                  + "' AS old";
        exec(db, attach.constData());
        // Order matters: Mov_articoli and LINEE_CONTRATTI filter on main.MOV and
        // main.ele_contratti, already filled. Here MOV keeps the 25,000 open movements plus the
        // 6,250 with i % 16 = 9, 31,250 in all; the lines kept are the 25,000 on open even
        // movements; the text comparison on ISO dates keeps the 500 contracts ending 2027-01-31.
        exec(db, copy);
        sqlite3_close(db);
        timer.stop();
    }
}

} // namespace

// MinTime(2.0) runs each benchmark for at least two seconds of iterations; UseRealTime reports
// wall time, so disk waits count.
BENCHMARK(BM_CarryOver)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SqliteInsertSelect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Built once before any benchmark, since both read the 2026 archive and neither rebuilds it.
    makeYear();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto a = means().find("carry-over");
    const auto b = means().find("sqlite insert-select");
    // The ratio is printed only when both benchmarks ran and the baseline mean is positive, e.g.
    // 300 ms against 120 ms prints 2.50.
    if (a != means().end() && b != means().end() && b->second > 0)
        std::printf("\nratio carry-over / sqlite insert-select = %8.2f\n", a->second / b->second);
    std::printf("%d clients, %d articles, %d movements in 2026; %lld rows carried into 2027\n", kClients, kArticles,
                kMovements, static_cast<long long>(rowsCarried()));
    return 0;
}
