// The movement register on the store benchmark's archive (100,000
// movements, 5,000 clients): opening it in whole-register mode, "Filtra"
// with a client and a date range, "Tutti" on a kind page and scrolling the
// general grid from its first row to its last, each beside the same query
// run straight on SQLite in the same run.
//
//   movements_bench          runs offscreen; prints the timings, then the ratios

#include "MovementArchive.h"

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

#include <cstdio>
#include <map>

namespace {

QString g_folder;
store::Tdm *g_dm = nullptr;
const QDate kDay(2023, 6, 15);              // the day the register opens on
QString g_client;                           // a client's name, for "Filtra"
const char *const kFrom = "01/01/2022", *const kTo = "31/12/2023";

std::string archiveFile()
{
    return (g_folder + QStringLiteral("archivio.db")).toStdString();
}

// What the window's code does around a command: it shows the rows it
// filtered, so the grid paints once.
void paint(TMOVForm &w, MovListPage *page)
{
    page->grid()->viewport()->repaint();
    Q_UNUSED(w);
}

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
    page->findChild<QPushButton *>(QStringLiteral("tuttiButton"))->click(); // every movement
    ui::DbGrid *grid = page->grid();
    QScrollBar *bar = grid->verticalScrollBar();
    int last = -1;
    for (auto _ : state) {
        // Page by page, as the user's Page Down does, each page painted.
        bar->setValue(0);
        grid->viewport()->repaint();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            grid->viewport()->repaint();
        }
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

void printRatio(const Collect &c, const char *what, const std::string &ours, const std::string &direct)
{
    const auto a = c.ms.find(ours), b = c.ms.find(direct);
    if (a == c.ms.end() || b == c.ms.end() || b->second <= 0)
        return;
    std::printf("%s: %.2f ms against %.2f ms straight from SQLite, ratio %.2f (target 2)\n", what, a->second,
                b->second, a->second / b->second);
}

void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietOffscreen);
    ui::Application app(argc, argv);
    QTemporaryDir dir;
    g_folder = dir.path() + QStringLiteral("/2023/");
    QDir().mkpath(g_folder);
    if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), g_folder + QStringLiteral("archivio.db"))) {
        std::fprintf(stderr, "cannot copy the template %s\n", CS_TEMPLATE_DB);
        return 1;
    }
    QFile::setPermissions(g_folder + QStringLiteral("archivio.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    benchdata::fillArchive(archiveFile());
    {
        SQLite::Database db(archiveFile(), SQLite::OPEN_READONLY);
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
    TMOVForm::today = [] { return kDay; };

    benchmark::Initialize(&argc, argv);
    auto add = [](const char *name, void (*fn)(benchmark::State &), int iterations) {
        benchmark::RegisterBenchmark(name, fn)->Iterations(iterations)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("mov_open_whole_register", BM_OpenWhole, 10);
    add("mov_sqlite_open_whole_register", BM_SqliteOpenWhole, 10);
    add("mov_filtra_client_dates", BM_FiltraClientDates, 20);
    add("mov_sqlite_client_dates", BM_SqliteClientDates, 20);
    add("mov_tutti_repairs", BM_TuttiKind, 10);
    add("mov_sqlite_repairs", BM_SqliteKind, 10);
    add("mov_scroll_first_to_last", BM_ScrollWhole, 3);
    add("mov_sqlite_scroll_first_to_last", BM_SqliteScroll, 3);
    add("mov_read_cells_first_to_last", BM_ReadCellsWhole, 3);
    Collect rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    benchmark::Shutdown();

    std::printf("\n%d movements, client \"%s\"\n", benchdata::kMovements, qPrintable(g_client));
    printRatio(rec, "open the register in whole-register mode", "mov_open_whole_register",
               "mov_sqlite_open_whole_register");
    printRatio(rec, "\"Filtra\" with a client and two years", "mov_filtra_client_dates", "mov_sqlite_client_dates");
    printRatio(rec, "\"Tutti\" on the repairs page", "mov_tutti_repairs", "mov_sqlite_repairs");
    printRatio(rec, "scroll the general grid from first to last row", "mov_scroll_first_to_last",
               "mov_sqlite_scroll_first_to_last");
    printRatio(rec, "read the grid's texts and colours of every row, unpainted", "mov_read_cells_first_to_last",
               "mov_sqlite_scroll_first_to_last");
    store::setDm(nullptr);
    return 0;
}
