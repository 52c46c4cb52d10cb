/*
 * Checks the article list printout end to end. Each test makes a fresh archive, writes a client, a
 * meter model and the articles straight into it through cursors of their own, and refreshes the
 * data module's cursors so the report reads them. It then renders the report to PDF and turns it
 * back into text with pdftotext. The text is split into pages on form feeds, and each page is
 * reduced to its non-blank lines with single spaces, so the checks compare whole printed lines.
 */
#include "../store/ArchiveFixture.h"

#include "UiTestMain.h"
#include "reports/TPrn_articoli.h"
#include "store/Cursor.h"
#include "store/Tdm.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace store;

// The article list, rendered to PDF and read back as text.
class TestPrnArticoli : public QObject
{
    Q_OBJECT

    struct Article
    {
        int qta;
        int model; // 0: none
        QString matricola, descrizione, barcode;
        int client; // -1: none
        // Printed as SI or NO at the end of an article's second line, under "Sotto contratto", as
        // the first test's rows show.
        bool assistenza;
    };

    // Writes one row through a cursor opened on the given folder and table, not through the data
    // module; each key of values is passed to fieldByName as a field name of that table.
    static void addRow(const QString &folder, const QString &table, const QVariantMap &values)
    {
        Cursor c;
        c.setFolder(folder);
        c.setTableName(table);
        c.open();
        c.append();
        for (auto it = values.begin(); it != values.end(); ++it)
            c.fieldByName(it.key())->setValue(it.value());
        c.post();
    }

    // A client, a meter model and the given articles, written straight into
    // the archive; the data module then reads them.
    static void makeArticles(Tdm &dm, const QString &folder, const QList<Article> &articles)
    {
        addRow(folder, "esercizio", {{"Id_esercizio", 1}, {"Ragione_sociale", "BAR SPORT DI ROSSI"}});
        addRow(folder, "ms", {{"Id_ms", 1}, {"Marchio_ms", "OLIVETTI"}, {"Denominazione_ms", "NETTUNA 200"}});
        // Ids start at 1 and follow the list order, so the third article given gets Id 3, which
        // filterUnderTheTitle locates.
        int id = 0;
        for (const Article &a : articles) {
            // Giacenza_sn is derived from client: an article with client -1 is marked in stock,
            // one with a client is not; Id_esercizio is written even when it is -1.
            QVariantMap row{{"Id", ++id}, {"Qta", a.qta}, {"Id_esercizio", a.client},
                            {"Assistenza_sn", a.assistenza}, {"Giacenza_sn", a.client < 0}};
            // A zero model or an empty text leaves that field out of the row instead of writing 0
            // or an empty string.
            if (a.model)
                row["Id_ms"] = a.model;
            if (!a.matricola.isEmpty())
                row["Matricola"] = a.matricola;
            if (!a.descrizione.isEmpty())
                row["Descrizione"] = a.descrizione;
            if (!a.barcode.isEmpty())
                row["Barcode"] = a.barcode;
            addRow(folder, "articoli", row);
        }
        // The rows were written behind the data module's back, so its three cursors are refreshed
        // before the report reads them.
        for (Cursor *c : {dm.Tab_ese2, dm.Tabms, dm.Tabarticoli})
            c->refresh();
    }

    static QStringList renderPages(TPrn_articoli &report, const QString &dir)
    {
        const QString pdf = dir + "/articoli.pdf";
        // A failed write gives no pages, so the callers' page-count checks fail.
        if (!report.writePdf(pdf))
            return {};
        // With CS_KEEP_PDF set, a copy goes to that folder, named after the test function and data
        // tag with spaces made underscores, e.g. articoli-filterUnderTheTitle-one_term.pdf.
        if (const QString keep = qEnvironmentVariable("CS_KEEP_PDF"); !keep.isEmpty())
            QFile::copy(pdf, keep + "/articoli-" + QString(QTest::currentTestFunction()) + "-"
                                 + QString(QTest::currentDataTag()).replace(' ', '_') + ".pdf");
        QProcess p;
        // -layout keeps each printed line's columns together, and "-" sends the text to standard
        // output, with pages separated by form feeds.
        p.start("pdftotext", {"-layout", pdf, "-"});
        p.waitForFinished(60000);
        QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QChar('\f'));
        // The blank piece after the last form feed is dropped, so the list size equals the page
        // count.
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }

    // The printed lines of a page, blanks between columns made single.
    static QStringList linesOf(const QString &page)
    {
        QStringList out;
        for (const QString &l : page.split('\n'))
            if (!l.trimmed().isEmpty())
                out << l.simplified();
        return out;
    }

private slots:
    void initTestCase()
    {
        // Without pdftotext no test here can read a page, so the whole test case is skipped.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh installs it");
    }

    // Title, the two rows of headings, and two rows an article aligned
    // under them, in the order of the descriptions.
    void headingsAndTwoRowsAnArticle()
    {
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        makeArticles(dm, fx.folder(),
                     {{1, 1, "MAT000001", "CASSA BAR", "", 1, true},
                      {12, 0, "", "ROTOLI CARTA TERMICA", "8001234567890", -1, false},
                      {1, 1, "MAT000002", "", "", -1, false}});
        TPrn_articoli report(dm);
        const QStringList pages = renderPages(report, fx.base());
        QCOMPARE(pages.size(), 1);
        const QStringList lines = linesOf(pages[0]);
        // At least nine lines: the title, two heading rows and two lines for each of the three
        // articles; on failure the page text is shown.
        QVERIFY2(lines.size() >= 9, qPrintable(pages[0]));
        QCOMPARE(lines[0], TPrn_articoli::titleText(report.printedAt()));
        QVERIFY(lines[0].startsWith("Elenco Articoli in data : " + QDate::currentDate().toString("dd/MM/yyyy")));
        // No filter: the headings follow the title at once.
        QCOMPARE(lines[1], QString("ms Descrizioni Ragione sociale cliente"));
        QCOMPARE(lines[2], QString("qta Matricola Barcode Sotto contratto"));
        // By description: the meter without one first.
        QCOMPARE(lines.mid(3, 6), (QStringList{"1 NETTUNA 200", "MAT000002 NO",
                                               "1 NETTUNA 200 CASSA BAR BAR SPORT DI ROSSI", "MAT000001 SI",
                                               "12 ROTOLI CARTA TERMICA", "8001234567890 NO"}));
        QCOMPARE(lines.size(), 9);
    }

    // The filter in force is printed under the title; a filter switched off
    // is not in force.
    void filterUnderTheTitle_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("rows");
        // Expected rows: only article 3 is in stock (set in the test), model 1 and client 1,
        // giving 1; two articles lack assistance, giving 2; with the filter off all 3 print; no
        // client has Id -100, giving 0.
        QTest::newRow("three terms") << "[giacenza_sn]='true' and [Id_ms]='1' and [Id_esercizio]='1'" << true << 1;
        QTest::newRow("one term") << "[Assistenza_sn]='false'" << true << 2;
        QTest::newRow("switched off") << "[Assistenza_sn]='false'" << false << 3;
        QTest::newRow("matching nothing: still printed") << "[Id_esercizio]='-100'" << true << 0;
    }
    void filterUnderTheTitle()
    {
        QFETCH(QString, filter);
        QFETCH(bool, on);
        QFETCH(int, rows);
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        makeArticles(dm, fx.folder(),
                     {{1, 1, "MAT000001", "", "", 1, true},
                      {1, 1, "MAT000002", "", "", -1, false},
                      {1, 1, "MAT000003", "", "", 1, false}});
        // The meter in stock and owned (an odd row, but a possible one).
        Cursor *articles = dm.Tabarticoli;
        // Id 3 exists because makeArticles numbers the articles from 1.
        QVERIFY(articles->locate("Id", 3));
        articles->edit();
        articles->fieldByName("Giacenza_sn")->setValue(true);
        articles->post();
        articles->setFilter(filter);
        // The filter text stays set in the "switched off" row, yet it must not be printed.
        articles->setFiltered(on);
        TPrn_articoli report(dm);
        const QStringList pages = renderPages(report, fx.base());
        QCOMPARE(pages.size(), 1);
        const QStringList lines = linesOf(pages[0]);
        QVERIFY(lines[0].startsWith("Elenco Articoli in data :"));
        const int headings = on ? 2 : 1;
        if (on)
            QCOMPARE(lines[1], filter);
        QCOMPARE(lines[headings], QString("ms Descrizioni Ragione sociale cliente"));
        QCOMPARE(lines[headings + 1], QString("qta Matricola Barcode Sotto contratto"));
        // Two printed lines an article: for "one term" that is 1 + 1 + 2 + 2 * 2 = 8 lines.
        QCOMPARE(lines.size(), headings + 2 + 2 * rows);
        // Some article's second line, matricola then SI or NO, appears exactly when at least one
        // article is printed.
        QCOMPARE(QRegularExpression("^MAT00000\\d (SI|NO)$", QRegularExpression::MultilineOption)
                     .globalMatch(lines.join('\n'))
                     .hasNext(),
                 rows > 0);
    }

    // A long list goes on to further pages, each article printed once.
    void longListOnSeveralPages()
    {
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        QList<Article> many;
        for (int i = 1; i <= 60; ++i)
            many.append({i, 0, "", QString("ARTICOLO %1").arg(i, 3, 10, QChar('0')), "", -1, i % 2 == 0});
        makeArticles(dm, fx.folder(), many);
        TPrn_articoli report(dm);
        const QStringList pages = renderPages(report, fx.base());
        QVERIFY2(pages.size() >= 2, qPrintable(QString::number(pages.size())));
        const QString all = pages.join('\n');
        for (int i = 1; i <= 60; ++i)
            QCOMPARE(all.count(QString("ARTICOLO %1").arg(i, 3, 10, QChar('0'))), 1);
        QCOMPARE(all.count(QRegularExpression("\\bSI\\b")), 30);
        QCOMPARE(all.count(QRegularExpression("\\bNO\\b")), 30);
        // The title once, on the first page.
        QCOMPARE(all.count("Elenco Articoli in data :"), 1);
        // Printing walked the rows; the current article is where it was.
        QCOMPARE(dm.Tabarticoli->recNo(), 0);
    }
};

CS_UI_TEST_MAIN(TestPrnArticoli)
#include "tst_prn_articoli.moc"
