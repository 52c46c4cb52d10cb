// Speed and memory of the banded printout layer: a list of detail bands over
// a cursor rendered to PDF, beside the same texts drawn straight from an
// SQLite query with QPainter in the same run. Run at 1,000 and 10,000 rows:
// time and memory must grow in proportion to the rows.
//
//   reports_bench                       the timings, then pages per second
//   reports_bench --rss <folder> <rows> (internal) renders once and prints the
//                                       peak resident set of that process

#include "reports/Report.h"
#include "store/Archive.h"
#include "store/Cursor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cstdio>

namespace {

QString g_base;    // folder holding one year folder per size
QString g_pdfDir;  // where the PDFs are written
int g_pages[2] = {0, 0};

QString folderFor(int rows)
{
    return g_base + QStringLiteral("/rows%1/").arg(rows);
}

void makeArchive(int rows)
{
    const QString folder = folderFor(rows);
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(CS_TEMPLATE_DB), folder + QStringLiteral("archivio.db"));
    QFile::setPermissions(folder + QStringLiteral("archivio.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    SQLite::Database db((folder + QStringLiteral("archivio.db")).toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tr(db);
    SQLite::Statement ins(db, "INSERT INTO articoli (Id, Descrizione, Matricola, Qta, Prezzo_vend, Iva) VALUES (?,?,?,?,?,?)");
    for (int i = 1; i <= rows; ++i) {
        ins.bind(1, i);
        ins.bind(2, QStringLiteral("ARTICOLO DI PROVA NUMERO %1").arg(i, 6, 10, QLatin1Char('0')).toStdString());
        ins.bind(3, QStringLiteral("MT%1").arg(i * 7919 % 1000000, 7, 10, QLatin1Char('0')).toStdString());
        ins.bind(4, i % 17 + 1);
        ins.bind(5, (i % 5000) / 10.0 + 0.5);
        ins.bind(6, 22.0);
        ins.exec();
        ins.reset();
    }
    tr.commit();
}

// The list as a printout describes it.
struct ArticleList : reports::Report
{
    store::Cursor cursor;
    explicit ArticleList(const QString &folder)
    {
        cursor.setFolder(folder);
        cursor.setTableName(QStringLiteral("articoli"));
        cursor.setIndexFieldNames(QStringLiteral("Descrizione"));
        cursor.open();
        setMargins(10, 10, 10, 10);
        const QFont f = reports::arial(8);
        pageHeader.setHeight(12);
        pageHeader.label({0, 0, 100, 6}, QStringLiteral("ELENCO ARTICOLI"), reports::arial(12, true));
        pageHeader.rule({0, 10, 190, 0});
        reports::Band line(4.5);
        auto text = [this](const char *name) { return [this, name] { return cursor.fieldByName(QLatin1String(name))->asString(); }; };
        line.text({0, 0, 15, 4.5}, text("Id"), f);
        line.text({16, 0, 90, 4.5}, text("Descrizione"), f);
        line.text({107, 0, 30, 4.5}, text("Matricola"), f);
        line.text({138, 0, 15, 4.5}, text("Qta"), f, Qt::AlignRight | Qt::AlignVCenter);
        line.text({154, 0, 36, 4.5}, [this] { return cursor.fieldByName(QStringLiteral("Prezzo_vend"))->displayText(); }, f,
                  Qt::AlignRight | Qt::AlignVCenter);
        cursor.fieldByName(QStringLiteral("Prezzo_vend"))->setDisplayFormat(QStringLiteral("#,###,##0.00"));
        setDetail(&cursor, std::move(line));
        pageFooter.setHeight(8);
        pageFooter.pageText({150, 1, 40, 6}, [](const reports::PageInfo &p) { return QStringLiteral("Pagina: %1").arg(p.page); }, f,
                            Qt::AlignRight | Qt::AlignVCenter);
    }
};

int renderReport(int rows)
{
    ArticleList report(folderFor(rows));
    const QString pdf = g_pdfDir + QStringLiteral("/report%1.pdf").arg(rows);
    report.writePdf(pdf);
    return report.pageCount();
}

// The same page: header, 4.5 mm lines from an ordered query, footer, drawn
// without the band layer.
int renderDirect(int rows)
{
    SQLite::Database db((folderFor(rows) + QStringLiteral("archivio.db")).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT Id, Descrizione, Matricola, Qta, Prezzo_vend FROM articoli ORDER BY Descrizione, rowid");
    QPdfWriter writer(g_pdfDir + QStringLiteral("/direct%1.pdf").arg(rows));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    QPainter p(&writer);
    const qreal mm = writer.logicalDpiX() / 25.4;
    const QFont f = reports::arial(8), title = reports::arial(12, true);
    int page = 1;
    qreal y = 22;
    auto header = [&] {
        p.setFont(title);
        p.drawText(QRectF(10 * mm, 10 * mm, 100 * mm, 6 * mm), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ELENCO ARTICOLI"));
        p.drawLine(QPointF(10 * mm, 20 * mm), QPointF(200 * mm, 20 * mm));
        p.setFont(f);
    };
    auto footer = [&] {
        p.drawText(QRectF(160 * mm, 280 * mm, 40 * mm, 6 * mm), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Pagina: %1").arg(page));
    };
    header();
    while (q.executeStep()) {
        if (y + 4.5 > 279) {
            footer();
            writer.newPage();
            ++page;
            y = 22;
            header();
        }
        const QString price = QLocale(QLocale::Italian).toString(q.getColumn(4).getDouble(), 'f', 2);
        p.drawText(QRectF(10 * mm, y * mm, 15 * mm, 4.5 * mm), Qt::AlignLeft | Qt::AlignVCenter, QString::number(q.getColumn(0).getInt()));
        p.drawText(QRectF(26 * mm, y * mm, 90 * mm, 4.5 * mm), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(q.getColumn(1).getText()));
        p.drawText(QRectF(117 * mm, y * mm, 30 * mm, 4.5 * mm), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(q.getColumn(2).getText()));
        p.drawText(QRectF(148 * mm, y * mm, 15 * mm, 4.5 * mm), Qt::AlignRight | Qt::AlignVCenter, QString::number(q.getColumn(3).getInt()));
        p.drawText(QRectF(164 * mm, y * mm, 36 * mm, 4.5 * mm), Qt::AlignRight | Qt::AlignVCenter, price);
        y += 4.5;
    }
    footer();
    return page;
}

void BM_Report(benchmark::State &state)
{
    const int rows = int(state.range(0));
    int pages = 0;
    for (auto _ : state)
        pages = renderReport(rows);
    g_pages[rows == 1000 ? 0 : 1] = pages;
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Direct(benchmark::State &state)
{
    const int rows = int(state.range(0));
    int pages = 0;
    for (auto _ : state)
        pages = renderDirect(rows);
    state.counters["pages"] = pages;
}

BENCHMARK(BM_Report)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Direct)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Collect : benchmark::ConsoleReporter
{
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

long peakKb(const QString &exe, int rows)
{
    QProcess child;
    child.start(exe, {QStringLiteral("--rss"), g_base, QString::number(rows)});
    child.waitForFinished(600000);
    return child.readAllStandardOutput().trimmed().toLong();
}

long vmHwmKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--rss") {
        g_base = QString::fromLocal8Bit(argv[2]);
        QTemporaryDir out;
        g_pdfDir = out.path();
        const long before = vmHwmKb();
        renderReport(QByteArray(argv[3]).toInt());
        std::printf("%ld\n", vmHwmKb() - before);
        return 0;
    }
    QTemporaryDir dir, out;
    g_base = dir.path();
    g_pdfDir = out.path();
    makeArchive(1000);
    makeArchive(10000);

    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double r1 = reporter.ms["BM_Report/1000/iterations:3"], r10 = reporter.ms["BM_Report/10000/iterations:3"];
    const double d1 = reporter.ms["BM_Direct/1000/iterations:3"], d10 = reporter.ms["BM_Direct/10000/iterations:3"];
    std::printf("\nreport 1,000 rows: %d pages in %.1f ms (%.1f pages/s); direct QPainter %.1f ms, ratio %.2fx\n", g_pages[0], r1,
                g_pages[0] / (r1 / 1000.0), d1, r1 / d1);
    std::printf("report 10,000 rows: %d pages in %.1f ms (%.1f pages/s); direct QPainter %.1f ms, ratio %.2fx\n", g_pages[1], r10,
                g_pages[1] / (r10 / 1000.0), d10, r10 / d10);
    std::printf("time 10,000 / 1,000 rows: %.2fx (linear would be 10x)\n", r10 / r1);
    const long m1 = peakKb(QCoreApplication::applicationFilePath(), 1000);
    const long m10 = peakKb(QCoreApplication::applicationFilePath(), 10000);
    std::printf("peak memory growth while rendering: 1,000 rows %ld kB, 10,000 rows %ld kB (%.2fx)\n", m1, m10,
                m1 > 0 ? double(m10) / double(m1) : 0.0);
    return 0;
}
