// Invoicing at scale: with 5,000 movements ticked to be invoiced, 1,000
// documents generated and kept in a row through the code the register's
// "Genera documento" and the document window's "&Ok" run (documents::Invoicing
// over the data module, record rules included), beside inserting the same
// rows straight into SQLite with the same two commits a document.
//
//   invoicing_bench     the timings, then documents per second and the ratio

#include "documents/Invoicing.h"
#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/Tdm.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cstdio>

namespace {

// Times generating and keeping 1,000 invoices from a freshly built archive of 5,000 movements
// ready to invoice, once through documents::Invoicing over a store::Tdm data module and once with
// hand-written SQLite statements, then prints both rates and their ratio. makeArchive builds a new
// archive folder for each benchmark, outside the timed part. Each benchmark stores its loop's own
// elapsed seconds in g_seconds, which feeds both the counters and main's summary. The direct
// version writes the document, line and total tables in two transactions per document: one for the
// document, one for marking its movement.
constexpr int kMovements = 5000;
constexpr int kDocuments = 1000;

// Set in main to a temporary directory that is removed when main returns; every run folder is
// created under it.
QString g_base;
// Counts archives built, so each call gets its own folder (run1, run2, ...) and no benchmark works
// on a database another one already changed.
int g_run = 0;
// Index 0 is the register's path, index 1 direct SQLite; an entry stays 0 when its benchmark did
// not run, which main checks before printing.
double g_seconds[2] = {0, 0};

// A fresh year folder with the movements to invoice, each with two texts,
// an amount and one article, and an invoice type marked as default.
QString makeArchive()
{
    const QString folder = g_base + QStringLiteral("/run%1/").arg(++g_run);
    QDir().mkpath(folder);
    // The database starts as a copy of the template; setPermissions then gives the owner read and
    // write access, so the copy can be opened read-write below.
    QFile::copy(QStringLiteral(CS_TEMPLATE_DB), folder + QStringLiteral("archivio.db"));
    QFile::setPermissions(folder + QStringLiteral("archivio.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    SQLite::Database db((folder + QStringLiteral("archivio.db")).toStdString(), SQLite::OPEN_READWRITE);
    // One transaction covers the whole fill and is committed at the end, so the 10,000 inserts
    // cost a single commit.
    SQLite::Transaction tr(db);
    // Clears tipo_doc so the only document type is Id 1, marked default; the direct version writes
    // Id_tipodoc 1 as well.
    db.exec("DELETE FROM tipo_doc");
    db.exec(R"(INSERT INTO tipo_doc (Id, Descrizione, "Default") VALUES (1, 'FATTURA', 1))");
    db.exec(R"(INSERT INTO esercizio (Id_esercizio, Ragione_sociale, Piva, Comune, Provincia, Indirizzo, Cap)
               VALUES (1, 'BAR SPORT', '01234567897', 'MILANO', 'MI', 'VIA ROMA 1', '20121'))");
    // Every movement is done (Evasa_sn 1), to be invoiced (Da_fatt_sn 1) and not yet invoiced
    // (Fatt_sn 0, Gia_fatt_sn 0), which is exactly what the direct pick's WHERE accepts; all share
    // one date.
    SQLite::Statement mov(db, R"(INSERT INTO MOV (Id, Id_tipomov, ID_ESERCIZIO, Evasa_sn, Da_fatt_sn, Fatt_sn,
        Gia_fatt_sn, Rip_art_fatt, Da_fatt1, Da_fatt4, Imp_fatt, Iva_fatt, Data) VALUES (?,1,1,1,1,0,0,0,?,?,?,22,'2024-05-02'))");
    SQLite::Statement art(db, R"(INSERT INTO Mov_articoli (Id, Id_mov, Descrizione, Qta, Prezzo_vend, Iva)
        VALUES (?,?,?,2,12.5,22))");
    for (int i = 1; i <= kMovements; ++i) {
        mov.bind(1, i);
        mov.bind(2, "VERIFICA PERIODICA " + std::to_string(i));
        mov.bind(3, std::string("DIRITTO FISSO"));
        // The amount runs from 40 to 89: movement 7 gets 47, movement 50 gets 40.
        mov.bind(4, 40.0 + i % 50);
        mov.exec();
        mov.reset();
        // The article's Id equals its movement's Id, one article per movement, so the pick's LEFT
        // JOIN on Mov_articoli yields one row per movement.
        art.bind(1, i);
        art.bind(2, i);
        art.bind(3, "ROTOLO CARTA " + std::to_string(i));
        art.exec();
        art.reset();
    }
    tr.commit();
    return folder;
}

void BM_GenerateAndKeep(benchmark::State &state)
{
    for (auto _ : state) {
        // Building and opening the archive stays outside the timing; only the generate/keep loop
        // is measured.
        state.PauseTiming();
        const QString folder = makeArchive();
        store::Tdm dm;
        dm.openArchive(folder);
        store::setDm(&dm);
        documents::Invoicing invoicing(dm);
        invoicing.open();
        state.ResumeTiming();
        // The loop gets its own clock for the summary, so the figure holds the 1,000 documents and
        // nothing else.
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kDocuments; ++i) {
            // A false return ends the run with an error, since there were more movements to
            // invoice than documents requested.
            if (!invoicing.generate())
                state.SkipWithError("the invoicing list ran out");
            invoicing.keep();
        }
        g_seconds[0] = t.nsecsElapsed() / 1e9;
        state.PauseTiming();
        // Each kept document is expected to take its movement off the list, leaving 5,000 - 1,000
        // = 4,000.
        if (invoicing.movements().recordCount() != kMovements - kDocuments)
            state.SkipWithError("movements not marked");
        invoicing.close();
        // The global data module pointer is cleared before dm goes out of scope at the end of the
        // iteration.
        store::setDm(nullptr);
        state.ResumeTiming();
    }
    // With one iteration, the last seconds recorded are the only ones.
    state.counters["docs_per_s"] = kDocuments / g_seconds[0];
}
// Exactly one iteration, because the loop uses up movements and each run needs a freshly built
// archive.
BENCHMARK(BM_GenerateAndKeep)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same rows: a document, its three lines (text, amount, article) and
// its totals in one transaction; the movement marked in a second.
void BM_DirectSqlite(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = makeArchive();
        // The connection's WAL journal and synchronous=FULL are set outside the timing, so each
        // commit in the loop syncs the log to disk.
        SQLite::Database db((folder + QStringLiteral("archivio.db")).toStdString(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA journal_mode=WAL");
        db.exec("PRAGMA synchronous=FULL");
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        // Picks the earliest movement still to invoice, ties on Data and Ora going to the lowest
        // Id; marking Gia_fatt_sn=1 after each document drops it from the next pick.
        SQLite::Statement pick(db, R"(SELECT m.Id, m.ID_ESERCIZIO, m.Da_fatt1, m.Da_fatt4, m.Imp_fatt, m.Iva_fatt,
            a.Descrizione, a.Qta, a.Prezzo_vend, a.Iva, e.Piva, e.Indirizzo, e.Cap, e.Comune, e.Provincia
            FROM MOV m LEFT JOIN Mov_articoli a ON a.Id_mov = m.Id LEFT JOIN esercizio e ON e.Id_esercizio = m.ID_ESERCIZIO
            WHERE m.Da_fatt_sn = 1 AND m.Fatt_sn = 0 AND (m.Gia_fatt_sn IS NULL OR m.Gia_fatt_sn <> 1)
            ORDER BY m.Data, m.Ora, m.Id LIMIT 1)");
        // The document's Id and Numero_doc are both the loop counter, so the documents are 1 to
        // 1,000.
        SQLite::Statement doc(db, R"(INSERT INTO doc (Id, Id_cliente, Id_tipodoc, Numero_doc, Data_doc, Piva, Indirizzo,
            Cap, Comune, Provincia, PagataSNP, Id_mov) VALUES (?,?,1,?,?,?,?,?,?,?,'N',?))");
        SQLite::Statement line(db, R"(INSERT INTO linee_doc (Id, Id_doc, Linea, UM, Quantita, PrezzoE, ScontoP, ImportoE,
            Iva_riga, Totale_rigaE, Xtotale) VALUES (?,?,?,?,?,?,?,?,?,?,?))");
        SQLite::Statement totals(db, R"(UPDATE doc SET Importo_docE=?, Iva_docE=?, Totale_docE=?, Iva1_=?, Imp1=?, Iva1=?,
            Iva2_=-1, Iva3_=-1, Iva4_=-1 WHERE Id=?)");
        SQLite::Statement mark(db, "UPDATE MOV SET Gia_fatt_sn=1 WHERE Id=?");
        int lineId = 0;
        const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
        for (int i = 1; i <= kDocuments; ++i) {
            int movement = 0;
            {
                SQLite::Transaction tr(db);
                pick.reset();
                if (!pick.executeStep())
                    state.SkipWithError("the invoicing list ran out");
                movement = pick.getColumn(0).getInt();
                doc.reset();
                doc.bind(1, i);
                doc.bind(2, pick.getColumn(1).getInt());
                doc.bind(3, i);
                doc.bind(4, today);
                // Columns 10-14 of the pick (Piva, Indirizzo, Cap, Comune, Provincia) fill the
                // document's parameters 5-9.
                for (int k = 0; k < 5; ++k)
                    doc.bind(5 + k, pick.getColumn(10 + k).getString());
                doc.bind(10, movement);
                doc.exec();
                const double amount = pick.getColumn(4).getDouble(), price = pick.getColumn(8).getDouble();
                const int qty = pick.getColumn(7).getInt();
                // A counted line gets unit PZ, quantity, price, zero discount, VAT 22, the total
                // q*p and Xtotale 1; a text-only line binds NULL to parameters 4-10 and has
                // Xtotale 0.
                auto add = [&](const std::string &text, bool counted, double q, double p) {
                    line.reset();
                    line.bind(1, ++lineId);
                    line.bind(2, i);
                    line.bind(3, text);
                    if (counted) {
                        line.bind(4, std::string("PZ"));
                        line.bind(5, q);
                        line.bind(6, p);
                        line.bind(7, 0.0);
                        line.bind(8, p);
                        line.bind(9, 22);
                        line.bind(10, q * p);
                    } else {
                        for (int k = 4; k <= 10; ++k)
                            line.bind(k);
                    }
                    line.bind(11, counted ? 1 : 0);
                    line.exec();
                };
                // Three lines per document: Da_fatt1 as text only, Da_fatt4 at quantity 1 priced
                // at the movement's amount, then the article with its own quantity and price.
                add(pick.getColumn(2).getString(), false, 0, 0);
                add(pick.getColumn(3).getString(), true, 1, amount);
                add(pick.getColumn(6).getString(), true, qty, price);
                // For movement 1: amount 41 plus 2 × 12.5 gives 66 taxable, tax 14.52, total
                // 80.52, all in the first VAT slot; the other three slots are set to -1.
                const double taxable = amount + qty * price, tax = taxable * 0.22;
                totals.reset();
                totals.bind(1, taxable);
                totals.bind(2, tax);
                totals.bind(3, taxable + tax);
                totals.bind(4, 22.0);
                totals.bind(5, taxable);
                totals.bind(6, tax);
                totals.bind(7, i);
                totals.exec();
                tr.commit();
            }
            // Marking the movement gets its own transaction after the document's commit, the
            // second commit of each document.
            SQLite::Transaction tr(db);
            mark.reset();
            mark.bind(1, movement);
            mark.exec();
            tr.commit();
        }
        g_seconds[1] = t.nsecsElapsed() / 1e9;
    }
    state.counters["docs_per_s"] = kDocuments / g_seconds[1];
}
BENCHMARK(BM_DirectSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The temporary directory and every run folder in it are deleted when main returns.
    QTemporaryDir dir;
    g_base = dir.path();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The summary prints only when both benchmarks ran, for instance not when a filter selects
    // one; the ratio is register seconds over direct seconds, so 2.0 s against 0.5 s prints 4.0x.
    if (g_seconds[0] > 0 && g_seconds[1] > 0)
        std::printf("\n%d documents from %d movements: %.1f documents/s through the register's code, "
                    "%.1f documents/s straight into SQLite; ratio %.1fx\n",
                    kDocuments, kMovements, kDocuments / g_seconds[0], kDocuments / g_seconds[1],
                    g_seconds[0] / g_seconds[1]);
    return 0;
}
