// The movement register on the store benchmark's archive (100,000
// movements, 5,000 clients): opening it in whole-register mode, "Filtra"
// with a client and a date range, "Tutti" on a kind page and scrolling the
// general grid from its first row to its last, each beside the same query
// run straight on SQLite in the same run.
//
//   movements_bench          runs offscreen; prints the timings, then the ratios

#include "MovementArchive.h"
#include "QtPeer.h"

#include "movements/MovListPage.h"
#include "movements/TMOVForm.h"
#include "store/DataModule.h"
#include "store/Tdm.h"
#include "ui/Application.h"
#include "ui/DbGrid.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QElapsedTimer>

#include <cstdio>
#include <map>
#include <random>

namespace {

// Benchmarks the movement register window TMOVForm against a plain Qt peer (a QTableView over a
// QSqlQueryModel) and against the same queries run straight through SQLiteCpp, all on one archive
// filled by benchdata::fillArchive. main copies the template into a year folder and fills it, then
// takes the client with Id_esercizio 1234. It opens a store::Tdm data module and installs it
// globally, fixes TMOVForm::today to kDay and measures the general grid's size so the peer's view
// can match it. Benchmarks run with fixed iteration counts through Collect, which keeps each
// case's wall and CPU time by name; the print helpers then pair cases by those names into ratios
// against stated targets.
QString g_folder;
// Points at main's data module for the whole run; the locate benchmarks reach the movement table
// through it.
store::Tdm *g_dm = nullptr;
// main makes TMOVForm::today return this day before any window is built; the direct and peer
// queries bind it as an ISO date.
const QDate kDay(2023, 6, 15);              // the day the register opens on
QString g_client;                           // a client's name, for "Filtra"
// Typed into the date fields as dd/MM/yyyy; the direct query binds the same two years as ISO
// strings, and the peer converts these texts before binding them.
const char *const kFrom = "01/01/2022", *const kTo = "31/12/2023";

// The archive sits inside the year folder "2023/" that main creates under the temporary directory.
std::string archiveFile()
{
    return (g_folder + QStringLiteral("archivio.db")).toStdString();
}

// What the window's code does around a command: it shows the rows it
// filtered, so the grid paints once.
void paint(TMOVForm &w, MovListPage *page)
{
    qtpeer::paintPage(page->grid());
    Q_UNUSED(w);
}

// Measured in main on a shown register window before any benchmark runs, so each Peer built later
// gets the same grid size.
QSize g_gridSize; // the general grid's size, which the peer's grid takes

// The peer's register: the grid's columns with the names looked up by
// joins, the three flags that choose a line's colour read alongside.
const char *const kPeerColumns =
    "SELECT t.Descrizione, m.Data, m.Ora, e.Ragione_sociale, m.Data_app, m.Ora_app, tc.Cogn_no_sigillo, "
    "m.Accordi, m.Appuntamento, m.Evasa_sn, m.Da_fatt_sn, m.Fatt_sn FROM MOV m "
    "LEFT JOIN esercizio e ON e.Id_esercizio = m.ID_ESERCIZIO "
    "LEFT JOIN tipo_mov t ON t.Id = m.Id_tipomov "
    "LEFT JOIN tecnici tc ON tc.Id_tecnico = m.ID_TECNICO ";

// Each Peer opens its own connection named "peer"; members are initialised in declaration order,
// so the connection exists before the model and view are set up.
struct Peer
{
    QSqlDatabase db = qtpeer::open(QString::fromStdString(archiveFile()), QStringLiteral("peer"));
    QSqlQueryModel model;
    qtpeer::Delegate delegate;
    QTableView view;
    Peer()
    {
        // Indices follow kPeerColumns: 1 and 4 are the two dates, 2 and 5 the two times, 8 and 9
        // Appuntamento and Evasa_sn.
        delegate.dates = {1, 4};
        delegate.times = {2, 5};
        delegate.flags = {8, 9};
        // A row's colour comes from its values in columns 9, 10 and 11 (Evasa_sn, Da_fatt_sn,
        // Fatt_sn), passed to TMOVForm::rowColour.
        delegate.colour = [](const QAbstractItemModel *m, int row) {
            return TMOVForm::rowColour(m->index(row, 9).data(), m->index(row, 10).data(), m->index(row, 11).data());
        };
        qtpeer::setUp(view, model, delegate, g_gridSize);
        // Ten widths for columns 0-9; columns 10 and 11 get none and are hidden by hideFlags.
        const int widths[] = {110, 78, 48, 200, 78, 58, 140, 120, 95, 68};
        for (int i = 0; i < 10; ++i)
            view.setColumnWidth(i, widths[i]);
    }
    // Da_fatt_sn and Fatt_sn are read only for the colour; Evasa_sn in column 9 stays visible.
    // Every caller applies this after setting the query.
    void hideFlags()
    {
        view.setColumnHidden(10, true);
        view.setColumnHidden(11, true);
    }
    // The query comes back prepared but not executed: callers add their bind values and pass it to
    // qtpeer::setQuery. Its ORDER BY m.Data, m.Ora matches the direct queries.
    QSqlQuery query(const QString &where)
    {
        QSqlQuery q(db);
        q.setForwardOnly(false);
        q.prepare(QLatin1String(kPeerColumns) + where + QStringLiteral(" ORDER BY m.Data, m.Ora"));
        return q;
    }
};

// One complete opening: build and show the window, let queued events run, paint the general grid
// once, count its rows, run the optional callback on the open window, then close it with chiudi.
int openWhole(bool keepOpen, const std::function<void(TMOVForm &)> &then = {})
{
    TMOVForm w;
    w.show();
    QApplication::processEvents();
    paint(w, w.generalPage());
    const int rows = w.generalPage()->grid()->model()->rowCount();
    if (then)
        then(w);
    Q_UNUSED(keepOpen);
    w.chiudi();
    return rows;
}

void BM_OpenWhole(benchmark::State &state)
{
    int rows = 0;
    for (auto _ : state)
        rows = openWhole(false);
    state.counters["rows"] = rows;
}

// The same reads on SQLite: the three lists of the filter panels and the
// day's movements with the columns the grid shows.
void BM_SqliteOpenWhole(benchmark::State &state)
{
    SQLite::Database db(archiveFile(), SQLite::OPEN_READONLY);
    int rows = 0;
    for (auto _ : state) {
        std::vector<std::string> names;
        // The three lists the filter panels show, read fully into names; DoNotOptimize on names
        // stops the reads being dropped.
        for (const char *sql : {"SELECT Ragione_sociale FROM esercizio ORDER BY Ragione_sociale",
                                "SELECT Cogn_no_sigillo FROM tecnici ORDER BY Cogn_nome",
                                "SELECT Descrizione FROM tipo_mov ORDER BY Id"}) {
            SQLite::Statement q(db, sql);
            while (q.executeStep())
                names.push_back(q.getColumn(0).getString());
        }
        SQLite::Statement q(db, "SELECT m.Id, t.Descrizione, m.Data, m.Ora, e.Ragione_sociale, m.Data_app, m.Ora_app, "
                                "m.Accordi, m.Appuntamento, m.Evasa_sn, m.Da_fatt_sn, m.Fatt_sn FROM MOV m "
                                "LEFT JOIN esercizio e ON e.Id_esercizio = m.ID_ESERCIZIO "
                                "LEFT JOIN tipo_mov t ON t.Id = m.Id_tipomov "
                                "WHERE m.Data = ? OR m.Data_app = ? ORDER BY m.Data, m.Ora");
        // Both the movement date and the appointment date are compared against the same day, e.g.
        // 2023-06-15.
        q.bind(1, kDay.toString(Qt::ISODate).toStdString());
        q.bind(2, kDay.toString(Qt::ISODate).toStdString());
        rows = 0;
        while (q.executeStep())
            ++rows;
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["rows"] = rows;
}

void BM_FiltraClientDates(benchmark::State &state)
{
    // The window is opened and the fields filled once, outside the loop; each iteration times only
    // clicking Filtra and painting the result.
    TMOVForm w;
    w.show();
    QApplication::processEvents();
    MovListPage *page = w.generalPage();
    page->findChild<QLineEdit *>(QStringLiteral("dataDal"))->setText(QLatin1String(kFrom));
    page->findChild<QLineEdit *>(QStringLiteral("dataAl"))->setText(QLatin1String(kTo));
    page->findChild<QComboBox *>(QStringLiteral("esercizio"))->setEditText(g_client);
    auto *filtra = page->findChild<QPushButton *>(QStringLiteral("filtraButton"));
    int rows = 0;
    for (auto _ : state) {
        filtra->click();
        paint(w, page);
        rows = page->grid()->model()->rowCount();
    }
    state.counters["rows"] = rows;
    w.chiudi();
}

void BM_SqliteClientDates(benchmark::State &state)
{
    SQLite::Database db(archiveFile(), SQLite::OPEN_READONLY);
    int rows = 0;
    for (auto _ : state) {
        // Both statements are prepared inside the loop, so every iteration pays for the client
        // lookup by name and then the range query on its Id.
        SQLite::Statement c(db, "SELECT Id_esercizio FROM esercizio WHERE Ragione_sociale = ?");
        c.bind(1, g_client.toStdString());
        c.executeStep();
        const int client = c.getColumn(0).getInt();
        SQLite::Statement q(db, "SELECT Id, Data, Ora FROM MOV WHERE Data >= ? AND Data <= ? AND ID_ESERCIZIO = ? "
                                "ORDER BY Data, Ora");
        q.bind(1, "2022-01-01");
        q.bind(2, "2023-12-31");
        q.bind(3, client);
        rows = 0;
        while (q.executeStep())
            ++rows;
    }
    state.counters["rows"] = rows;
}

void BM_TuttiKind(benchmark::State &state)
{
    // Opens in Repairs mode so modePage is that kind's page; the direct counterpart looks up the
    // kind named 'RIPARAZIONE'.
    TMOVForm w(nullptr, {TMOVForm::Mode::Repairs});
    w.show();
    QApplication::processEvents();
    MovListPage *page = w.modePage();
    auto *tutti = page->findChild<QPushButton *>(QStringLiteral("tuttiButton"));
    int rows = 0;
    for (auto _ : state) {
        tutti->click();
        paint(w, page);
        rows = page->grid()->model()->rowCount();
    }
    state.counters["rows"] = rows;
    w.chiudi();
}

void BM_SqliteKind(benchmark::State &state)
{
    SQLite::Database db(archiveFile(), SQLite::OPEN_READONLY);
    int rows = 0;
    for (auto _ : state) {
        SQLite::Statement k(db, "SELECT Id FROM tipo_mov WHERE Descrizione = 'RIPARAZIONE'");
        k.executeStep();
        SQLite::Statement q(db, "SELECT Id, Data, Ora FROM MOV WHERE Id_tipomov = ? ORDER BY Data, Ora");
        q.bind(1, k.getColumn(0).getInt());
        rows = 0;
        while (q.executeStep())
            ++rows;
    }
    state.counters["rows"] = rows;
}

void BM_ScrollWhole(benchmark::State &state)
{
    TMOVForm w;
    w.show();
    QApplication::processEvents();
    MovListPage *page = w.generalPage();
    // Tutti first loads every movement into the general grid, set up once and untimed.
    page->findChild<QPushButton *>(QStringLiteral("tuttiButton"))->click(); // every movement
    ui::DbGrid *grid = page->grid();
    QScrollBar *bar = grid->verticalScrollBar();
    int last = -1;
    for (auto _ : state) {
        // Page by page, as the user's Page Down does, each page painted.
        bar->setValue(0);
        qtpeer::paintPage(grid);
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            qtpeer::paintPage(grid);
        }
        // The row under a point 5 pixels inside the viewport's bottom-left corner; after the last
        // page it should be the last row, so a grid of 1,000 rows must end on row 999.
        last = grid->indexAt(QPoint(5, grid->viewport()->height() - 5)).row();
    }
    const int rows = grid->model()->rowCount();
    if (last != rows - 1)
        state.SkipWithError("the grid did not reach its last row");
    state.counters["rows"] = rows;
    w.chiudi();
}

// The same walk without painting: only the texts and colours the grid asks
// its model for, line by line, to tell the engine's share from Qt's drawing.
void BM_ReadCellsWhole(benchmark::State &state)
{
    TMOVForm w;
    w.show();
    QApplication::processEvents();
    MovListPage *page = w.generalPage();
    page->findChild<QPushButton *>(QStringLiteral("tuttiButton"))->click();
    QAbstractItemModel *model = page->grid()->model();
    int rows = 0;
    for (auto _ : state) {
        // Only the first eight columns, or fewer if the model has fewer, each read for its display
        // text and its foreground colour.
        rows = model->rowCount();
        const int columns = model->columnCount();
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < 8 && column < columns; ++column) {
                const QModelIndex index = model->index(row, column);
                benchmark::DoNotOptimize(model->data(index, Qt::DisplayRole));
                benchmark::DoNotOptimize(model->data(index, Qt::ForegroundRole));
            }
    }
    state.counters["rows"] = rows;
    w.chiudi();
}

void BM_SqliteScroll(benchmark::State &state)
{
    SQLite::Database db(archiveFile(), SQLite::OPEN_READONLY);
    int rows = 0;
    for (auto _ : state) {
        // Every line with the grid's texts, its looked-up names and colour flags.
        SQLite::Statement q(db, "SELECT t.Descrizione, m.Data, m.Ora, e.Ragione_sociale, m.Data_app, m.Ora_app, "
                                "m.Accordi, m.Appuntamento, m.Evasa_sn, m.Da_fatt_sn, m.Fatt_sn FROM MOV m "
                                "LEFT JOIN esercizio e ON e.Id_esercizio = m.ID_ESERCIZIO "
                                "LEFT JOIN tipo_mov t ON t.Id = m.Id_tipomov ORDER BY m.Data, m.Ora");
        // Eight text columns per row become QStrings, matching the eight cells per row the
        // unpainted walk reads from the register's model.
        std::vector<QString> texts;
        texts.reserve(8);
        rows = 0;
        while (q.executeStep()) {
            texts.clear();
            for (int c = 0; c < 8; ++c)
                texts.push_back(QString::fromUtf8(q.getColumn(c).getText()));
            benchmark::DoNotOptimize(texts.data());
            ++rows;
        }
    }
    state.counters["rows"] = rows;
}

// The peer opening the same screen: the three lists of the panel, each a
// model on its query, and the day's movements in the grid, painted.
void BM_QtOpenWhole(benchmark::State &state)
{
    int rows = 0;
    for (auto _ : state) {
        // The whole peer, connection included, is built inside the loop, just as the register
        // window is built on each opening.
        Peer p;
        QComboBox clients, technicians, kinds;
        QSqlQueryModel clientList, technicianList, kindList;
        clientList.setQuery(QStringLiteral("SELECT Ragione_sociale FROM esercizio ORDER BY Ragione_sociale"), p.db);
        technicianList.setQuery(QStringLiteral("SELECT Cogn_no_sigillo FROM tecnici ORDER BY Cogn_nome"), p.db);
        kindList.setQuery(QStringLiteral("SELECT Descrizione FROM tipo_mov ORDER BY Id"), p.db);
        clients.setModel(&clientList);
        technicians.setModel(&technicianList);
        kinds.setModel(&kindList);
        // Same day filter as the direct query; hideFlags follows setQuery, and the view is shown
        // and painted once per iteration.
        QSqlQuery q = p.query(QStringLiteral("WHERE m.Data = ? OR m.Data_app = ?"));
        q.addBindValue(kDay.toString(Qt::ISODate));
        q.addBindValue(kDay.toString(Qt::ISODate));
        qtpeer::setQuery(p.model, std::move(q));
        p.hideFlags();
        p.view.show();
        QApplication::processEvents();
        qtpeer::paintPage(&p.view);
        rows = p.model.rowCount();
    }
    state.counters["rows"] = rows;
}

void BM_QtFiltra(benchmark::State &state)
{
    // The peer is built and shown once; each iteration times preparing, binding, running and
    // painting the filter.
    Peer p;
    p.view.show();
    QApplication::processEvents();
    int rows = 0;
    for (auto _ : state) {
        // The client's Id comes from a subquery on its name, where the direct version runs a
        // separate lookup first.
        QSqlQuery q = p.query(QStringLiteral("WHERE m.Data >= ? AND m.Data <= ? AND m.ID_ESERCIZIO = "
                                             "(SELECT Id_esercizio FROM esercizio WHERE Ragione_sociale = ?)"));
        // Converts "01/01/2022" to "2022-01-01" and "31/12/2023" to "2023-12-31", the form the ISO
        // date comparisons need.
        q.addBindValue(QDate::fromString(QLatin1String(kFrom), QStringLiteral("dd/MM/yyyy")).toString(Qt::ISODate));
        q.addBindValue(QDate::fromString(QLatin1String(kTo), QStringLiteral("dd/MM/yyyy")).toString(Qt::ISODate));
        q.addBindValue(g_client);
        qtpeer::setQuery(p.model, std::move(q));
        p.hideFlags();
        qtpeer::paintPage(&p.view);
        rows = p.model.rowCount();
    }
    state.counters["rows"] = rows;
}

// Page Down from the first line to the last, each page painted; the model
// fetches its rows in batches as the view reaches the end of those it has.
void BM_QtScroll(benchmark::State &state)
{
    Peer p;
    p.view.show();
    QApplication::processEvents();
    int last = -1, rows = 0;
    for (auto _ : state) {
        qtpeer::setQuery(p.model, p.query(QString()));
        p.hideFlags();
        QScrollBar *bar = p.view.verticalScrollBar();
        bar->setValue(0);
        qtpeer::paintPage(&p.view);
        // The loop ends only when the scroll bar is at its maximum and the model has no more rows
        // to fetch.
        while (true) {
            if (bar->value() >= bar->maximum()) {
                // The view asked for the next batch at the end of the rows
                // it had; its scroll range grows when its layout runs.
                if (!p.model.canFetchMore())
                    break;
                p.model.fetchMore();
                // Processing events lets the view lay out the new rows, which raises the scroll
                // bar's maximum for the next page.
                QApplication::processEvents();
                continue;
            }
            bar->setValue(bar->value() + bar->pageStep());
            qtpeer::paintPage(&p.view);
        }
        last = p.view.indexAt(QPoint(5, p.view.viewport()->height() - 5)).row();
        rows = p.model.rowCount();
    }
    // Besides ending on the last row, the model must hold every movement in the archive, so no
    // batch was left unfetched.
    if (last != rows - 1 || rows != benchdata::kMovements)
        state.SkipWithError("the peer did not reach its last row");
    state.counters["rows"] = rows;
}

// Interactions a user waits on, in absolute time on the whole year: a
// locate that moves the register's grid to a movement, and "Modifica" that
// opens the entry page on it ("Annulla" closes it, untimed).
void BM_LocateMovement(benchmark::State &state)
{
    TMOVForm w;
    w.show();
    QApplication::processEvents();
    MovListPage *page = w.generalPage();
    page->findChild<QPushButton *>(QStringLiteral("tuttiButton"))->click();
    // A fixed seed gives the same sequence of Ids, from 1 to benchdata::kMovements, on every run.
    std::mt19937 rng(7);
    bool found = true;
    for (auto _ : state) {
        const int id = int(1 + rng() % benchdata::kMovements);
        // locate comes first in the && so it runs on every iteration; a single miss leaves found
        // false and fails the case after the loop.
        found = g_dm->Tabmov->locate(QStringLiteral("Id"), id) && found;
        paint(w, page);
    }
    if (!found)
        state.SkipWithError("a movement was not found");
    w.chiudi();
}

void BM_OpenEditPage(benchmark::State &state)
{
    TMOVForm w;
    w.show();
    QApplication::processEvents();
    MovListPage *page = w.generalPage();
    page->findChild<QPushButton *>(QStringLiteral("tuttiButton"))->click();
    // The movement in the middle of the archive is made current once, before timing, so Modifica
    // opens its entry page.
    g_dm->Tabmov->locate(QStringLiteral("Id"), benchdata::kMovements / 2);
    auto *modifica = page->findChild<QPushButton *>(QStringLiteral("modificaButton"));
    auto *annulla = w.findChild<QPushButton *>(QStringLiteral("annullaButton"));
    for (auto _ : state) {
        modifica->click();
        QApplication::processEvents();
        qtpeer::paintWidget(&w);
        // Annulla and the events it causes run outside the timing, so each iteration measures only
        // opening and painting the entry page.
        state.PauseTiming();
        annulla->click();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    w.chiudi();
}

// Wall and CPU time of each case; with --benchmark_repetitions the median
// of the repetitions, so one disturbed run on a shared machine does not
// decide the ratio (the mean, deviation and spread lines are skipped).
struct Collect : benchmark::ConsoleReporter
{
    // Keyed by the registered benchmark name, e.g. "mov_open_whole_register"; ms is wall time and
    // cpu is CPU time, both in the benchmarks' millisecond unit.
    std::map<std::string, double> ms, cpu;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            // Every plain run and every median aggregate writes its case's entry, so a later entry
            // with the same name replaces an earlier one.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            ms[r.run_name.function_name] = r.GetAdjustedRealTime();
            cpu[r.run_name.function_name] = r.GetAdjustedCPUTime();
        }
    }
};

void printPeer(const Collect &c, const char *what, const std::string &ours, const std::string &peer)
{
    const auto a = c.ms.find(ours), b = c.ms.find(peer);
    // Prints nothing when either case is missing, for example when filtered out, or when the
    // peer's time is not positive; cpu.at cannot miss, since ms and cpu are filled together.
    if (a == c.ms.end() || b == c.ms.end() || b->second <= 0)
        return;
    // A ratio of 12 ms over 10 ms prints 1.20, which meets the 1.2 target; the target is only
    // printed, never checked.
    std::printf("%s: %.2f ms against %.2f ms for the Qt peer (QTableView over QSqlQueryModel), ratio %.2f (target 1.2)\n",
                what, a->second, b->second, a->second / b->second);
    const double ca = c.cpu.at(ours), cb = c.cpu.at(peer);
    if (cb > 0)
        std::printf("  CPU time: %.2f ms against %.2f ms, ratio %.2f\n", ca, cb, ca / cb);
}

void printWait(const Collect &c, const char *what, const std::string &ours)
{
    const auto a = c.ms.find(ours);
    if (a == c.ms.end())
        return;
    // Absolute wall time of one action, against a 100 ms target that is printed and not enforced.
    std::printf("  %s, as the user waits: %.2f ms (target 100 ms)\n", what, a->second);
}

void printRatio(const Collect &c, const char *what, const std::string &ours, const std::string &direct)
{
    const auto a = c.ms.find(ours), b = c.ms.find(direct);
    if (a == c.ms.end() || b == c.ms.end() || b->second <= 0)
        return;
    // Same rules as printPeer, against the direct SQLite case and a target of 2; e.g. 30 ms over
    // 12 ms prints 2.50.
    std::printf("%s: %.2f ms against %.2f ms straight from SQLite, ratio %.2f (target 2)\n", what, a->second,
                b->second, a->second / b->second);
}

void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Messages containing "propagateSizeHints" are dropped; all others are formatted with the
    // default message pattern and written to stderr.
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char **argv)
{
    // Set before ui::Application is constructed, because Qt chooses its platform plugin when the
    // application object is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietOffscreen);
    ui::Application app(argc, argv);
    QTemporaryDir dir;
    // The archive goes in a folder named after its year, and it is this folder that openArchive
    // receives.
    g_folder = dir.path() + QStringLiteral("/2023/");
    QDir().mkpath(g_folder);
    if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), g_folder + QStringLiteral("archivio.db"))) {
        std::fprintf(stderr, "cannot copy the template %s\n", CS_TEMPLATE_DB);
        return 1;
    }
    QFile::setPermissions(g_folder + QStringLiteral("archivio.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Fills the copied archive before any connection to it is opened.
    benchdata::fillArchive(archiveFile());
    {
        SQLite::Database db(archiveFile(), SQLite::OPEN_READONLY);
        // The client's name for Filtra is read from the filled archive rather than fixed in the
        // code, so it always matches an existing row.
        SQLite::Statement q(db, "SELECT Ragione_sociale FROM esercizio WHERE Id_esercizio = 1234");
        q.executeStep();
        g_client = QString::fromUtf8(q.getColumn(0).getText());
    }
    store::Tdm dm;
    if (!dm.openArchive(g_folder)) {
        std::fprintf(stderr, "cannot open the archive\n");
        return 1;
    }
    store::setDm(&dm);
    g_dm = &dm;
    // Fixed before any window is built, so the register opens on the same day as the day the
    // direct and peer queries bind.
    TMOVForm::today = [] { return kDay; };
    {
        // A throwaway window, shown only to measure the general grid's size for the peer.
        TMOVForm w;
        w.show();
        QApplication::processEvents();
        g_gridSize = w.generalPage()->grid()->size();
        w.chiudi();
    }

    benchmark::Initialize(&argc, argv);
    // Each case runs a fixed number of iterations and reports wall-clock time, so painting and
    // event processing count alongside CPU time.
    auto add = [](const char *name, void (*fn)(benchmark::State &), int iterations) {
        benchmark::RegisterBenchmark(name, fn)->Iterations(iterations)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("mov_open_whole_register", BM_OpenWhole, 10);
    add("mov_qt_open_whole_register", BM_QtOpenWhole, 10);
    add("mov_sqlite_open_whole_register", BM_SqliteOpenWhole, 10);
    add("mov_filtra_client_dates", BM_FiltraClientDates, 20);
    add("mov_qt_client_dates", BM_QtFiltra, 20);
    add("mov_sqlite_client_dates", BM_SqliteClientDates, 20);
    add("mov_tutti_repairs", BM_TuttiKind, 10);
    add("mov_sqlite_repairs", BM_SqliteKind, 10);
    add("mov_scroll_first_to_last", BM_ScrollWhole, 1);
    add("mov_qt_scroll_first_to_last", BM_QtScroll, 1);
    add("mov_sqlite_scroll_first_to_last", BM_SqliteScroll, 1);
    add("mov_read_cells_first_to_last", BM_ReadCellsWhole, 1);
    add("mov_locate_movement", BM_LocateMovement, 50);
    add("mov_open_edit_page", BM_OpenEditPage, 20);
    Collect rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    benchmark::Shutdown();

    std::printf("\n%d movements, client \"%s\"\n", benchdata::kMovements, qPrintable(g_client));
    printPeer(rec, "open the register in whole-register mode", "mov_open_whole_register", "mov_qt_open_whole_register");
    printWait(rec, "open the register", "mov_open_whole_register");
    printPeer(rec, "\"Filtra\" with a client and two years", "mov_filtra_client_dates", "mov_qt_client_dates");
    printWait(rec, "apply a filter", "mov_filtra_client_dates");
    printPeer(rec, "page through the general grid from first to last row, painted", "mov_scroll_first_to_last",
              "mov_qt_scroll_first_to_last");
    printWait(rec, "locate a movement, the grid following", "mov_locate_movement");
    printWait(rec, "\"Modifica\" opening the entry page", "mov_open_edit_page");
    printRatio(rec, "open the register in whole-register mode", "mov_open_whole_register",
               "mov_sqlite_open_whole_register");
    printRatio(rec, "\"Filtra\" with a client and two years", "mov_filtra_client_dates", "mov_sqlite_client_dates");
    printRatio(rec, "\"Tutti\" on the repairs page", "mov_tutti_repairs", "mov_sqlite_repairs");
    printRatio(rec, "scroll the general grid from first to last row", "mov_scroll_first_to_last",
               "mov_sqlite_scroll_first_to_last");
    printRatio(rec, "read the grid's texts and colours of every row, unpainted", "mov_read_cells_first_to_last",
               "mov_sqlite_scroll_first_to_last");
    // The global data module pointer is cleared before dm is destroyed at the end of main.
    store::setDm(nullptr);
    return 0;
}
