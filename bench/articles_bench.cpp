// The article window over 20,000 articles (the store benchmark's shapes:
// 5,000 clients, 40 meter models, random owners, flags and serial numbers,
// plus 50 suppliers): each change of the filter panel followed by scrolling
// the grid to its last line, beside the same query run straight on SQLite
// and read to its last row, in the same run.
//
//   articles_bench          runs offscreen; prints the timings, then the ratios

#include "QtPeer.h"
#include "registries/TarticoliForm.h"
#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/Tdm.h"
#include "ui/Application.h"
#include "ui/DbGrid.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Clients are named "CLIENTE n" from their ids, so the ragione_sociale cases reach client kClient
// by typing its name.
constexpr int kClients = 5000;
constexpr int kModels = 40;
constexpr int kSuppliers = 50;
// Each article picks a random client, model and supplier from the counts above.
constexpr int kArticles = 20000;
// The rows the panel's boxes name.
constexpr int kModel = 7, kSupplier = 12, kClient = 1234;

// The subfolder of the temporary directory that holds archivio.db. It ends with a slash, because
// file names are appended to it directly and openArchive is given the folder itself.
QString g_folder;
// Set in main while the article window lives and cleared before it goes. The helpers below
// dereference it without checking.
TarticoliForm *g_window = nullptr;

// Each digit takes exactly one draw as rng() % 10, so the archive is fixed by the seed below.
std::string digits(std::mt19937 &rng, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char('0' + rng() % 10);
    return s;
}

// Inserts clients, models, suppliers and then articles in one transaction. Every name is built
// from its id, so "MODELLO 7", "FORNITORE 12" and "CLIENTE 1234" each match exactly one row. Model
// brands cycle through "MARCA 0" to "MARCA 5".
void fillArchive(const std::string &file)
{
    SQLite::Database db(file, SQLite::OPEN_READWRITE);
    SQLite::Transaction tr(db);
    std::mt19937 rng(20261216);
    {
        SQLite::Statement st(db, "INSERT INTO esercizio (Id_esercizio, Ragione_sociale, Piva) VALUES (?,?,?)");
        for (int id = 1; id <= kClients; ++id) {
            st.bind(1, id);
            st.bind(2, "CLIENTE " + std::to_string(id));
            st.bind(3, digits(rng, 11));
            st.exec();
            st.reset();
        }
    }
    {
        SQLite::Statement st(db, "INSERT INTO ms (Id_ms, Marchio_ms, Denominazione_ms) VALUES (?,?,?)");
        for (int id = 1; id <= kModels; ++id) {
            st.bind(1, id);
            st.bind(2, "MARCA " + std::to_string(id % 6));
            st.bind(3, "MODELLO " + std::to_string(id));
            st.exec();
            st.reset();
        }
    }
    {
        SQLite::Statement st(db, "INSERT INTO fornitori (Id_fornitore, Ragione_sociale) VALUES (?,?)");
        for (int id = 1; id <= kSuppliers; ++id) {
            st.bind(1, id);
            st.bind(2, "FORNITORE " + std::to_string(id));
            st.exec();
            st.reset();
        }
    }
    {
        static const char *const kItems[] = {"CASSA", "ROTOLO", "STAMPANTE", "CASSETTO", "TASTIERA", "DISPLAY"};
        SQLite::Statement st(db, "INSERT INTO articoli (Id, Id_esercizio, Id_ms, Matricola, Descrizione, Barcode, "
                                 "Qta, Prezzo_acq, Prezzo_vend, Iva, Assistenza_sn, Scad_ass, Giacenza_sn, "
                                 "Id_fornitore) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        // Unlike the other columns, Id_fornitore is filled here, so the supplier case and the
        // suppliers join have values to match.
        for (int id = 1; id <= kArticles; ++id) {
            const double cost = 5 + (rng() % 90000) / 100.0;
            st.bind(1, id);
            st.bind(2, int(1 + rng() % kClients));
            st.bind(3, int(1 + rng() % kModels));
            st.bind(4, "M" + digits(rng, 8));
            st.bind(5, std::string(kItems[rng() % 6]) + " mod. " + std::to_string(100 + rng() % 900));
            st.bind(6, "80" + digits(rng, 11));
            st.bind(7, int(1 + rng() % 5));
            st.bind(8, cost);
            st.bind(9, cost * 1.4);
            st.bind(10, 22.0);
            st.bind(11, int(rng() % 2));
            st.bind(12, QDate(2024, 1, 1).addDays(rng() % 1000).toString(Qt::ISODate).toStdString());
            st.bind(13, int(rng() % 2));
            st.bind(14, int(1 + rng() % kSuppliers));
            st.exec();
            st.reset();
        }
    }
    tr.commit();
}

// One change of the panel, the panel set before it (not timed), and the
// same condition written for SQLite by hand.
struct Change
{
    // The case's name, used after the window/, sqlite/ and qt/ prefixes of its three benchmarks.
    const char *name;
    const char *radio;     // clicked, or null
    const char *box;       // its text set, or null
    QString text;
    // Runs untimed after the filter has been cleared, to set the panel the timed change is added
    // to.
    std::function<void()> before;
    const char *where;     // SQLite condition over `a`, with ? for `bound`
    // Values for the ? marks of `where`, in order.
    std::vector<int> bound;
};

// findChild searches the whole widget tree under the window by object name.
QComboBox *box(const char *name)
{
    return g_window->findChild<QComboBox *>(QLatin1String(name));
}
// The click goes through the button, so the window reacts as it would to the user.
void clickRadio(const char *name)
{
    g_window->findChild<QRadioButton *>(QLatin1String(name))->click();
}

// Built on the first call. A case's index in this vector is its benchmarks' Arg, so main and the
// benchmark functions must read the same vector.
std::vector<Change> &changes()
{
    // The "tutti" case has a null condition, so its SQLite and Qt counterparts read the whole
    // table, as the window should after "tutti" undoes the in-stock filter.
    static std::vector<Change> all{
        {"con_contratto", "conContrattoRadio", nullptr, {}, {}, "a.Assistenza_sn = 1", {}},
        {"senza_contratto", "senzaContrattoRadio", nullptr, {}, {}, "(a.Assistenza_sn = 0 OR a.Assistenza_sn IS NULL)", {}},
        {"in_giacenza", "inGiacenzaRadio", nullptr, {}, {}, "a.Giacenza_sn = 1", {}},
        {"con_matricola", "conMatricolaRadio", nullptr, {}, {}, "a.Matricola <> ''", {}},
        {"senza_matricola", "senzaMatricolaRadio", nullptr, {}, {}, "(a.Matricola = '' OR a.Matricola IS NULL)", {}},
        {"tutti_after_in_giacenza", "tuttiRadio", nullptr, {}, [] { clickRadio("inGiacenzaRadio"); }, nullptr, {}},
        {"tipo_misuratore", nullptr, "filtroTipoMisuratore", QStringLiteral("MODELLO %1").arg(kModel), {},
         "a.Id_ms = ?", {kModel}},
        {"fornitore", nullptr, "filtroFornitore", QStringLiteral("FORNITORE %1").arg(kSupplier), {},
         "a.Id_fornitore = ?", {kSupplier}},
        {"ragione_sociale", nullptr, "filtroRagioneSociale", QStringLiteral("CLIENTE %1").arg(kClient), {},
         "a.Id_esercizio = ?", {kClient}},
        {"ragione_sociale_after_giacenza_and_model", nullptr, "filtroRagioneSociale",
         QStringLiteral("CLIENTE %1").arg(kClient),
         [] {
             // The last case starts from in-stock articles of model 7, so its timed step narrows
             // an already filtered list by one client.
             clickRadio("inGiacenzaRadio");
             box("filtroTipoMisuratore")->setEditText(QStringLiteral("MODELLO %1").arg(kModel));
         },
         "a.Giacenza_sn = 1 AND a.Id_ms = ? AND a.Id_esercizio = ?", {kModel, kClient}},
    };
    return all;
}

// Scrolls the grid to its last line and paints it; the rows the grid has,
// or -1 when the last line is not the one shown at the bottom.
int scrollToLast()
{
    // The grid is found by its object name on each call.
    auto *grid = g_window->findChild<ui::DbGrid *>(QStringLiteral("grid"));
    // Paints the page as it stands, then scrolls to the scroll bar's maximum and paints again, so
    // a timed call includes both draws.
    qtpeer::paintPage(grid);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    qtpeer::paintPage(grid);
    const int rows = grid->model()->rowCount();
    // An empty grid counts as having reached its end.
    if (rows == 0)
        return 0;
    // Takes the row under a point 5 pixels above the viewport's bottom. When the list ends higher
    // up, no row is there, and the row at mid height is taken instead.
    const QModelIndex bottom = grid->indexAt(QPoint(5, grid->viewport()->height() - 5));
    const int last = bottom.isValid() ? bottom.row() : grid->rowAt(grid->viewport()->height() / 2);
    // Fewer rows than the grid can show: the last one is above the bottom.
    return last == rows - 1 || grid->rowViewportPosition(rows - 1) + grid->rowHeight(rows - 1) <= grid->viewport()->height()
        ? rows
        : -1;
}

void BM_WindowChange(benchmark::State &state)
{
    // Arg(i) selects the case.
    const Change &c = changes()[size_t(state.range(0))];
    int rows = 0;
    for (auto _ : state) {
        // Untimed: clear the filter, apply the case's preset, and scroll to the end once, so every
        // timed step starts from the same state.
        state.PauseTiming();
        g_window->annullaFiltro();
        if (c.before)
            c.before();
        scrollToLast();
        state.ResumeTiming();
        // Timed: a radio click or the box's new edit text, followed by the scroll to the last line
        // and its paints.
        if (c.radio)
            clickRadio(c.radio);
        else
            box(c.box)->setEditText(c.text);
        rows = scrollToLast();
    }
    // Only the last iteration's row count is checked and reported.
    if (rows < 0)
        state.SkipWithError("the grid did not reach its last row");
    state.counters["rows"] = rows;
}

void BM_SqliteQuery(benchmark::State &state)
{
    const Change &c = changes()[size_t(state.range(0))];
    // A separate read-only connection to the same file the window reads.
    SQLite::Database db((g_folder + QStringLiteral("archivio.db")).toStdString(), SQLite::OPEN_READONLY);
    // The same eight columns the grid shows, with names looked up by joins and the same ordering
    // by description.
    std::string sql = "SELECT a.Qta, m.Denominazione_ms, a.Matricola, a.Descrizione, e.Ragione_sociale, a.Barcode, "
                      "f.Ragione_sociale, a.N_azzeramenti FROM articoli a "
                      "LEFT JOIN ms m ON m.Id_ms = a.Id_ms "
                      "LEFT JOIN esercizio e ON e.Id_esercizio = a.Id_esercizio "
                      "LEFT JOIN fornitori f ON f.Id_fornitore = a.Id_fornitore";
    if (c.where)
        sql += std::string(" WHERE ") + c.where;
    sql += " ORDER BY a.Descrizione";
    // Prepared once, outside the timed loop. Each iteration resets the statement and binds again,
    // so preparation is not measured.
    SQLite::Statement q(db, sql);
    int rows = 0;
    for (auto _ : state) {
        q.reset();
        for (size_t i = 0; i < c.bound.size(); ++i)
            q.bind(int(i + 1), c.bound[i]);
        // Created afresh in each iteration so that every row's texts are kept, as a list shown to
        // its end would keep them.
        std::vector<QString> texts;
        rows = 0;
        // Every row read as the grid's eight texts, as a list shown to its
        // end would need at the least.
        while (q.executeStep()) {
            for (int col = 0; col < 8; ++col)
                texts.push_back(QString::fromUtf8(q.getColumn(col).getText()));
            ++rows;
        }
        // Stops the compiler from dropping the reads whose results are otherwise unused.
        benchmark::DoNotOptimize(texts.data());
    }
    state.counters["rows"] = rows;
}

// The peer of the article list: the same eight columns over Qt's SQLite
// driver, the names looked up by joins, the grid's size; each change runs
// the query with its values bound, paints, fetches to the end and paints
// the last page.
QSize g_gridSize;

void BM_QtChange(benchmark::State &state)
{
    const Change &c = changes()[size_t(state.range(0))];
    // The connection named "peer" is opened by the first case that asks for it, and later cases
    // reuse it.
    QSqlDatabase db = qtpeer::open(g_folder + QStringLiteral("archivio.db"), QStringLiteral("peer"));
    QSqlQueryModel model;
    qtpeer::Delegate delegate;
    QTableView view;
    qtpeer::setUp(view, model, delegate, g_gridSize);
    // The view is shown and pending events are processed before timing starts, so its first layout
    // is not measured.
    view.show();
    QApplication::processEvents();
    QString sql = QStringLiteral("SELECT a.Qta, m.Denominazione_ms, a.Matricola, a.Descrizione, e.Ragione_sociale, "
                                 "a.Barcode, f.Ragione_sociale, a.N_azzeramenti FROM articoli a "
                                 "LEFT JOIN ms m ON m.Id_ms = a.Id_ms "
                                 "LEFT JOIN esercizio e ON e.Id_esercizio = a.Id_esercizio "
                                 "LEFT JOIN fornitori f ON f.Id_fornitore = a.Id_fornitore");
    if (c.where)
        sql += QStringLiteral(" WHERE ") + QLatin1String(c.where);
    sql += QStringLiteral(" ORDER BY a.Descrizione");
    int rows = 0, last = -1;
    for (auto _ : state) {
        // A new query each iteration, so preparing and binding are measured along with the change.
        QSqlQuery q(db);
        q.prepare(sql);
        for (int v : c.bound)
            q.addBindValue(v);
        qtpeer::setQuery(model, std::move(q));
        // The widths are set after every setQuery, inside the timed part, so each iteration draws
        // the same columns.
        const int widths[] = {45, 140, 90, 220, 200, 110, 170, 95};
        for (int i = 0; i < 8; ++i)
            view.setColumnWidth(i, widths[i]);
        qtpeer::paintPage(&view);
        // QSqlQueryModel fetches rows in batches. Fetching every batch before scrolling lets
        // scrollToBottom reach the real last row.
        while (model.canFetchMore())
            model.fetchMore();
        view.scrollToBottom();
        qtpeer::paintPage(&view);
        rows = model.rowCount();
        // -1 when the result is empty. Otherwise it is the row under the point 5 pixels above the
        // viewport's bottom.
        last = rows == 0 ? -1 : view.indexAt(QPoint(5, view.viewport()->height() - 5)).row();
    }
    // Uses the same rule as scrollToLast: the last row is at the bottom, or it ends inside the
    // viewport because every row fits.
    if (rows > 0 && last != rows - 1 && view.rowViewportPosition(rows - 1) + view.rowHeight(rows - 1) > view.viewport()->height())
        state.SkipWithError("the peer did not reach its last row");
    state.counters["rows"] = rows;
}

// Wall and CPU time of each case; with --benchmark_repetitions the median
// of the repetitions (the mean, deviation and spread lines are skipped).
struct Collect : benchmark::ConsoleReporter
{
    // Maps are keyed by benchmark name, such as "window/fornitore". Times are in the registered
    // unit, here milliseconds.
    std::map<std::string, double> ms, cpu;
    std::map<std::string, double> rows;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            // With repetitions, only the median aggregate is kept. Single runs are kept as they
            // are, and a later entry under the same name overwrites an earlier one.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            ms[r.run_name.function_name] = r.GetAdjustedRealTime();
            cpu[r.run_name.function_name] = r.GetAdjustedCPUTime();
            auto it = r.counters.find("rows");
            if (it != r.counters.end())
                rows[r.run_name.function_name] = it->second;
        }
    }
};

void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Drops the offscreen platform's propagateSizeHints notices. Every other message is printed in
    // Qt's format.
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object exists, because the platform plugin is chosen when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietOffscreen);
    ui::Application app(argc, argv);
    // The directory and the archive in it are removed when dir is destroyed at the end of main.
    QTemporaryDir dir;
    g_folder = dir.path() + QStringLiteral("/2026/");
    QDir().mkpath(g_folder);
    // Working on a copy leaves the template itself untouched.
    if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), g_folder + QStringLiteral("archivio.db"))) {
        std::fprintf(stderr, "cannot copy the template %s\n", CS_TEMPLATE_DB);
        return 1;
    }
    // QFile::copy keeps the source's permissions, which may be read-only. Owner read and write let
    // fillArchive open the copy for writing.
    QFile::setPermissions(g_folder + QStringLiteral("archivio.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    fillArchive((g_folder + QStringLiteral("archivio.db")).toStdString());
    // dm must outlive the window. setDm(nullptr) runs only after the window's scope has closed.
    store::Tdm dm;
    if (!dm.openArchive(g_folder)) {
        std::fprintf(stderr, "cannot open the archive\n");
        return 1;
    }
    store::setDm(&dm);
    {
        TarticoliForm window;
        g_window = &window;
        // A fixed window size gives the grid the same viewport in every run, and that size is
        // passed to the Qt peer through g_gridSize.
        window.resize(1000, 640);
        window.show();
        QApplication::processEvents();

        g_gridSize = window.findChild<ui::DbGrid *>(QStringLiteral("grid"))->size();
        // Benchmark flags are parsed only after the window is up. Each case registers three
        // benchmarks of 10 iterations, timed in wall time.
        benchmark::Initialize(&argc, argv);
        for (size_t i = 0; i < changes().size(); ++i) {
            const std::string name = changes()[i].name;
            benchmark::RegisterBenchmark(("window/" + name).c_str(), BM_WindowChange)
                ->Arg(int(i))->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("sqlite/" + name).c_str(), BM_SqliteQuery)
                ->Arg(int(i))->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("qt/" + name).c_str(), BM_QtChange)
                ->Arg(int(i))->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
        }
        Collect rec;
        // Collect prints as the console reporter does and records each case's figures for the
        // ratios.
        benchmark::RunSpecifiedBenchmarks(&rec);
        benchmark::Shutdown();

        std::printf("\n%d articles; each change of the panel, then the grid scrolled to its last line:\n", kArticles);
        for (size_t i = 0; i < changes().size(); ++i) {
            const std::string name = changes()[i].name;
            const std::string ours = "window/" + name, direct = "sqlite/" + name;
            // A case is skipped when either of its figures is missing or the direct time is zero,
            // so the ratio never divides by zero.
            if (!rec.ms.count(ours) || !rec.ms.count(direct) || rec.ms[direct] <= 0)
                continue;
            std::printf("  %-42s %6.0f rows  %8.2f ms against %7.2f ms straight on SQLite, ratio %.2f\n",
                        name.c_str(), rec.rows[ours], rec.ms[ours], rec.ms[direct], rec.ms[ours] / rec.ms[direct]);
            const std::string peer = "qt/" + name;
            if (rec.ms.count(peer) && rec.ms[peer] > 0) {
                // The ratio is printed against the 1.2 target, and the CPU line only when the
                // peer's CPU time is positive.
                std::printf("  %-42s %6.0f rows  %8.2f ms against %7.2f ms for the Qt peer, ratio %.2f (target 1.2)\n",
                            "", rec.rows[peer], rec.ms[ours], rec.ms[peer], rec.ms[ours] / rec.ms[peer]);
                if (rec.cpu[peer] > 0)
                    std::printf("  %-42s %11s CPU %8.2f ms against %7.2f ms, ratio %.2f\n", "", "", rec.cpu[ours],
                                rec.cpu[peer], rec.cpu[ours] / rec.cpu[peer]);
            }
        }
        // The window closes and the global pointer is cleared before the data module is unset,
        // since the window reads through it.
        window.close();
        g_window = nullptr;
    }
    store::setDm(nullptr);
    return 0;
}
