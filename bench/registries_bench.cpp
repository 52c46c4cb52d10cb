// The municipalities window on the template's full list: opening it and
// scrolling its grid to the last row, beside reading the same rows straight
// from SQLite in the same run; and the search box finding a town as its
// name is typed, beside the same prefix queries on SQLite.
//
//   registries_bench          runs offscreen; prints the timings, then the ratios

#include "QtPeer.h"
#include "registries/TcomuniForm.h"
#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/Tdm.h"
#include "ui/Application.h"
#include "ui/DbGrid.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Ends with a slash; every reader appends "archivio.db" to it directly.
QString g_folder; // the year folder with its copy of the template
// Set by main to the data module on its stack; BM_WindowSearchTyping reads the municipalities
// table's current record through it.
store::Tdm *g_dm = nullptr;
// Twenty-five characters, so one typing pass is 25 searches, from "S" to the full name.
const char *const kTyped = "SAN GIOVANNI IN PERSICETO"; // typed a letter at a time

// One grid row as four texts. The direct SQLite read also converts each one from UTF-8 into
// QString.
struct Town
{
    QString comune, provincia, codice, cap;
};

// Opens the window as the program does (shown, laid out, painted), moves
// the grid to its last line and paints that; returns the rows the grid has.
int openAndScrollToLast()
{
    TcomuniForm w;
    w.show();
    QApplication::processEvents();
    // Found by object name; a renamed grid would make this null.
    auto *grid = w.findChild<ui::DbGrid *>(QStringLiteral("grid"));
    qtpeer::paintPage(grid);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    qtpeer::paintPage(grid);
    // Uses a point 5 pixels inside the viewport's bottom-left corner, so it falls on the last
    // visible row. The function returns -1 unless that row is the model's last one.
    const int last = grid->indexAt(QPoint(5, grid->viewport()->height() - 5)).row();
    const int rows = grid->model()->rowCount();
    w.close(); // no guard: closes at once
    return last == rows - 1 ? rows : -1;
}

void BM_WindowOpenScroll(benchmark::State &state)
{
    int rows = 0;
    // Only the last iteration's result is checked after the loop.
    for (auto _ : state)
        rows = openAndScrollToLast();
    if (rows <= 0)
        state.SkipWithError("the grid did not reach its last row");
    state.counters["rows"] = rows;
}

void BM_SqliteReadAll(benchmark::State &state)
{
    std::vector<Town> towns;
    for (auto _ : state) {
        // Open, read every row as the grid's four texts, close: the least a
        // window showing them could do.
        SQLite::Database db((g_folder + QStringLiteral("archivio.db")).toStdString(), SQLite::OPEN_READONLY);
        // Ordered by rowid, the same order the Qt peer's query uses.
        SQLite::Statement q(db, R"(SELECT "COMUNE", "PROVINCIAI", "CODICEFISC", "CAP" FROM "COMUNI" ORDER BY rowid)");
        towns.clear();
        while (q.executeStep())
            towns.push_back({QString::fromUtf8(q.getColumn(0).getText()), QString::fromUtf8(q.getColumn(1).getText()),
                             QString::fromUtf8(q.getColumn(2).getText()), QString::fromUtf8(q.getColumn(3).getText())});
        benchmark::DoNotOptimize(towns.data());
    }
    state.counters["rows"] = double(towns.size());
}

void BM_WindowSearchTyping(benchmark::State &state)
{
    TcomuniForm w;
    w.show();
    QApplication::processEvents();
    auto *box = w.findChild<QLineEdit *>(QStringLiteral("searchText"));
    auto *grid = w.findChild<ui::DbGrid *>(QStringLiteral("grid"));
    const QString typed = QString::fromLatin1(kTyped);
    bool found = true;
    for (auto _ : state) {
        // Cleared first, so every iteration types from an empty box through all 25 prefixes.
        box->clear();
        // A letter at a time, each search moving the grid, which repaints.
        for (int i = 1; i <= typed.size(); ++i) {
            box->setText(typed.left(i));
            qtpeer::paintPage(grid);
        }
        // Success means the shared table's current record holds the full name after the last
        // letter.
        found = g_dm->Tabcomuni->fieldByName(QStringLiteral("COMUNE"))->asString() == typed;
    }
    if (!found)
        state.SkipWithError("the search did not reach the town typed");
    state.counters["searches"] = typed.size();
    w.close();
}

void BM_SqliteSearchTyping(benchmark::State &state)
{
    SQLite::Database db((g_folder + QStringLiteral("archivio.db")).toStdString(), SQLite::OPEN_READONLY);
    // substr compares the first i characters with the typed prefix. ORDER BY rowid LIMIT 1 takes
    // the first match in table order. The name is plain ASCII, so byte and character counts agree.
    SQLite::Statement q(db, R"(SELECT rowid, "COMUNE" FROM "COMUNI" WHERE substr("COMUNE", 1, ?) = ? ORDER BY rowid LIMIT 1)");
    const std::string typed = kTyped;
    std::string last;
    for (auto _ : state) {
        for (size_t i = 1; i <= typed.size(); ++i) {
            q.bind(1, int(i));
            q.bind(2, typed.substr(0, i));
            if (q.executeStep())
                last = q.getColumn(1).getText();
            // Resetting lets the statement run again with the next letter's bindings.
            q.reset();
        }
    }
    if (last != typed)
        state.SkipWithError("the query did not reach the town typed");
    state.counters["searches"] = double(typed.size());
}

// The peer of the municipalities window: the four columns over Qt's SQLite
// driver in the table's order; each letter typed asks SQLite where the
// first town with that prefix stands and puts the view there, painted.
QSize g_gridSize;

struct ComuniPeer
{
    // Members are built in declaration order, so the connection named "peer" is open before the
    // constructor gives it to the model.
    QSqlDatabase db = qtpeer::open(g_folder + QStringLiteral("archivio.db"), QStringLiteral("peer"));
    QSqlQueryModel model;
    qtpeer::Delegate delegate;
    QTableView view;
    ComuniPeer()
    {
        qtpeer::setUp(view, model, delegate, g_gridSize);
        model.setQuery(QStringLiteral(R"(SELECT "COMUNE", "PROVINCIAI", "CODICEFISC", "CAP" FROM "COMUNI" ORDER BY rowid)"), db);
        // Fixed widths for the four columns, in query order.
        const int widths[] = {240, 85, 90, 70};
        for (int i = 0; i < 4; ++i)
            view.setColumnWidth(i, widths[i]);
        view.show();
        QApplication::processEvents();
    }
};

void BM_QtOpenScroll(benchmark::State &state)
{
    int rows = 0, last = -1;
    for (auto _ : state) {
        ComuniPeer p;
        qtpeer::paintPage(&p.view);
        // QSqlQueryModel fetches rows in batches. Fetching until nothing is left makes
        // scrollToBottom reach the true last row and rowCount report every row.
        while (p.model.canFetchMore())
            p.model.fetchMore();
        p.view.scrollToBottom();
        qtpeer::paintPage(&p.view);
        last = p.view.indexAt(QPoint(5, p.view.viewport()->height() - 5)).row();
        rows = p.model.rowCount();
    }
    if (last != rows - 1)
        state.SkipWithError("the peer did not reach its last row");
    state.counters["rows"] = rows;
}

void BM_QtSearchTyping(benchmark::State &state)
{
    ComuniPeer p;
    QSqlQuery where(p.db);
    where.prepare(QStringLiteral(R"(SELECT COUNT(*) FROM "COMUNI" WHERE rowid < )"
                                 R"((SELECT rowid FROM "COMUNI" WHERE substr("COMUNE", 1, ?) = ? ORDER BY rowid LIMIT 1))"));
    const QString typed = QString::fromLatin1(kTyped);
    bool found = true;
    for (auto _ : state) {
        for (int i = 1; i <= typed.size(); ++i) {
            where.bindValue(0, i);
            where.bindValue(1, typed.left(i));
            // A failed query or no match skips that letter without moving the view.
            if (!where.exec() || !where.next())
                continue;
            const int row = where.value(0).toInt();
            where.finish();
            // The model may not have fetched that far yet, so batches are fetched until the row
            // exists or nothing is left.
            while (row >= p.model.rowCount() && p.model.canFetchMore())
                p.model.fetchMore();
            const QModelIndex at = p.model.index(row, 0);
            p.view.setCurrentIndex(at);
            p.view.scrollTo(at, QAbstractItemView::PositionAtTop);
            qtpeer::paintPage(&p.view);
        }
        // Success means the current cell shows the full typed name after the last letter.
        found = p.view.currentIndex().data().toString() == typed;
    }
    if (!found)
        state.SkipWithError("the peer did not reach the town typed");
    state.counters["searches"] = typed.size();
}

// Keyed by the registered name without option suffixes. GetAdjustedRealTime is the per-iteration
// real time in the run's unit, which is milliseconds here.
struct Collect : benchmark::ConsoleReporter
{
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            ms[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
};

void printPeer(const Collect &c, const std::string &what, const std::string &ours, const std::string &peer)
{
    const auto a = c.ms.find(ours), b = c.ms.find(peer);
    if (a == c.ms.end() || b == c.ms.end() || b->second <= 0)
        return;
    std::printf("%s: %.2f ms against %.2f ms for the Qt peer (QTableView over QSqlQueryModel), ratio %.2f (target 1.2)\n",
                what.c_str(), a->second, b->second, a->second / b->second);
}

// Silently prints nothing if either run is missing or the direct time is not positive.
void printRatio(const Collect &c, const char *what, const std::string &ours, const std::string &direct)
{
    const auto a = c.ms.find(ours), b = c.ms.find(direct);
    if (a == c.ms.end() || b == c.ms.end() || b->second <= 0)
        return;
    std::printf("%s: %.2f ms against %.2f ms straight from SQLite, ratio %.2f\n", what, a->second, b->second,
                a->second / b->second);
}

} // namespace

// The offscreen platform says on every window shown that it cannot pass
// size hints on; that says nothing about the run.
void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Drops only messages mentioning propagateSizeHints; everything else goes to stderr in Qt's
    // own format.
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

int main(int argc, char **argv)
{
    // Set before the application object exists, because Qt picks its platform when that object is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietOffscreen);
    ui::Application app(argc, argv);
    QTemporaryDir dir;
    g_folder = dir.path() + QStringLiteral("/2026/");
    QDir().mkpath(g_folder);
    // The copy goes into a year folder under the temporary directory, which is the folder the data
    // module opens below.
    if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), g_folder + QStringLiteral("archivio.db"))) {
        std::fprintf(stderr, "cannot copy the template %s\n", CS_TEMPLATE_DB);
        return 1;
    }
    // QFile::copy keeps the source file's permissions, so owner read and write are set explicitly
    // on the copy.
    QFile::setPermissions(g_folder + QStringLiteral("archivio.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    store::Tdm dm;
    if (!dm.openArchive(g_folder)) {
        std::fprintf(stderr, "cannot open the archive\n");
        return 1;
    }
    // Registers the module for the windows; it is cleared again before main returns and dm is
    // destroyed.
    store::setDm(&dm);
    g_dm = &dm;

    {
        // One window is shown and closed before any benchmark, only to measure the grid size for
        // the peer.
        TcomuniForm w;
        w.show();
        QApplication::processEvents();
        g_gridSize = w.findChild<ui::DbGrid *>(QStringLiteral("grid"))->size();
        w.close();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("comuni_window_open_scroll_to_last", BM_WindowOpenScroll)
        ->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("comuni_qt_open_scroll_to_last", BM_QtOpenScroll)
        ->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("comuni_sqlite_read_all", BM_SqliteReadAll)
        ->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("comuni_window_search_typing", BM_WindowSearchTyping)
        ->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("comuni_qt_search_typing", BM_QtSearchTyping)
        ->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("comuni_sqlite_search_typing", BM_SqliteSearchTyping)
        ->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
    Collect rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    benchmark::Shutdown();

    // Read after the runs through the same data module the windows used.
    const int rows = dm.Tabcomuni->recordCount();
    std::printf("\n%d municipalities\n", rows);
    printRatio(rec, "open the window and scroll to the last row", "comuni_window_open_scroll_to_last",
               "comuni_sqlite_read_all");
    // The search count is taken from the string's length, so the label follows kTyped.
    const std::string typing = "type \"" + std::string(kTyped) + "\" in the search box ("
                               + std::to_string(std::strlen(kTyped)) + " searches)";
    printRatio(rec, typing.c_str(), "comuni_window_search_typing", "comuni_sqlite_search_typing");
    printPeer(rec, "open the window and scroll to the last row", "comuni_window_open_scroll_to_last",
              "comuni_qt_open_scroll_to_last");
    printPeer(rec, typing, "comuni_window_search_typing", "comuni_qt_search_typing");
    store::setDm(nullptr);
    return 0;
}
