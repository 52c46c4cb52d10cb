#include "ArchiveFixture.h"
#include "UiTestMain.h"

#include "store/Cursor.h"
#include "store/DataSource.h"
#include "RecordingMessages.h"
#include "ui/DbGrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

using namespace store;

class TestGrid : public QObject
{
    Q_OBJECT

    std::unique_ptr<ArchiveFixture> m_fx;
    std::unique_ptr<Cursor> m_articles;
    std::unique_ptr<DataSource> m_source;
    std::unique_ptr<ui::DbGrid> m_grid;
    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;

    struct Article
    {
        int id;
        QString description;
        double price;
        QString expiry;
        bool assistance;
    };

    static QList<Article> articles()
    {
        return {{1, "BILANCIA", 1234.5, "31/12/2024", true},
                {2, "CASSA RT", 99.9, "", false},
                {3, "REGISTRATORE", 1000000, "01/03/2025", true},
                {4, "STAMPANTE", 0.004, "", false}};
    }

    void openGrid(bool readOnly = true)
    {
        m_articles = std::make_unique<Cursor>();
        m_articles->setFolder(m_fx->folder());
        m_articles->setTableName("articoli");
        m_articles->open();
        for (const Article &a : articles()) {
            m_articles->append();
            m_articles->fieldByName("Id")->setValue(a.id);
            m_articles->fieldByName("Descrizione")->setAsString(a.description);
            m_articles->fieldByName("Prezzo_vend")->setValue(a.price);
            m_articles->fieldByName("Scad_ass")->setAsString(a.expiry);
            m_articles->fieldByName("Assistenza_sn")->setValue(a.assistance);
            m_articles->post();
        }
        m_articles->fieldByName("Prezzo_vend")->setDisplayFormat("#,###,##0.00");
        m_articles->fieldByName("Prezzo_vend")->setEditFormat("0.00");
        m_articles->first();
        m_source = std::make_unique<DataSource>(m_articles.get());
        m_grid = std::make_unique<ui::DbGrid>();
        m_grid->setReadOnly(readOnly);
        m_grid->setDataSource(m_source.get());
        m_grid->addColumn("Descrizione", "Descrizione");
        m_grid->addColumn("Prezzo_vend", "Prezzo");
        m_grid->addColumn("Scad_ass", "Scadenza");
        m_grid->resize(500, 300);
        m_grid->show();
        m_grid->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_grid.get()));
    }

    QString cell(int row, int column) const
    {
        return m_grid->model()->index(row, column).data().toString();
    }

    QString stored(int id, const QString &field)
    {
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("articoli");
        c.open();
        return c.locate("Id", id) ? c.fieldByName(field)->asString() : QStringLiteral("<no row>");
    }

private slots:
    void init()
    {
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_messages.clear();
        m_fx = std::make_unique<ArchiveFixture>();
    }

    void cleanup()
    {
        m_grid.reset();
        m_source.reset();
        m_articles.reset();
        m_fx.reset();
        m_scope.reset();
    }

    void columnsShowDisplayFormats_data()
    {
        QTest::addColumn<int>("currentRow");
        QTest::newRow("first row current") << 0;
        QTest::newRow("last row current") << 3;
    }

    void columnsShowDisplayFormats()
    {
        QFETCH(int, currentRow);
        openGrid();
        m_articles->setRecNo(currentRow);
        QCOMPARE(m_grid->model()->columnCount(), 3);
        QCOMPARE(m_grid->model()->headerData(1, Qt::Horizontal).toString(), QString("Prezzo"));
        QCOMPARE(m_grid->model()->rowCount(), 4);
        // Current or not, every line reads the same.
        const QStringList prices{"1.234,50", "99,90", "1.000.000,00", "0,00"};
        const QStringList expiries{"31/12/2024", "", "01/03/2025", ""};
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(cell(row, 0), articles().at(row).description);
            QCOMPARE(cell(row, 1), prices.at(row));
            QCOMPARE(cell(row, 2), expiries.at(row));
        }
        QCOMPARE(m_articles->recNo(), currentRow); // reading lines moved nothing
    }

    // Yes/no fields read "Sì"/"No", never True/False; a number whose field
    // has no format of its own still shows its two decimals.
    void yesNoAndUnformattedNumbers()
    {
        openGrid();
        m_grid->addColumn("Assistenza_sn", "Assistenza");
        m_articles->fieldByName("Prezzo_vend")->setDisplayFormat(QString());
        const QStringList prices{"1.234,50", "99,90", "1.000.000,00", "0,00"};
        const QStringList assistance{"Sì", "No", "Sì", "No"};
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(cell(row, 1), prices.at(row));
            QCOMPARE(cell(row, 3), assistance.at(row));
        }
        // A line with nothing in the field shows nothing.
        m_articles->append();
        m_articles->fieldByName("Id")->setValue(5);
        m_articles->fieldByName("Descrizione")->setAsString("VUOTO");
        m_articles->post();
        const int row = m_articles->recNo();
        QCOMPARE(cell(row, 0), QString("VUOTO"));
        QCOMPARE(cell(row, 1), QString());
        QCOMPARE(cell(row, 3), QString());
    }

    void currentRowFollowsTheCursor()
    {
        openGrid();
        QCOMPARE(m_grid->currentIndex().row(), 0);
        m_articles->setRecNo(2);
        QCOMPARE(m_grid->currentIndex().row(), 2);
        QVERIFY(m_grid->selectionModel()->isRowSelected(2, QModelIndex()));
        m_articles->last();
        QCOMPARE(m_grid->currentIndex().row(), 3);
        m_articles->prior();
        QCOMPARE(m_grid->currentIndex().row(), 2);
    }

    void movingInTheGridMovesTheCursor()
    {
        openGrid();
        const QRect second = m_grid->visualRect(m_grid->model()->index(1, 0));
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(m_articles->recNo(), 1);
        QCOMPARE(m_articles->fieldByName("Descrizione")->asString(), QString("CASSA RT"));
        QTest::keyClick(m_grid.get(), Qt::Key_Down);
        QCOMPARE(m_articles->recNo(), 2);
        QTest::keyClick(m_grid.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(m_articles->recNo(), 3);
    }

    void titleClickReportsTheField()
    {
        openGrid();
        QSignalSpy spy(m_grid.get(), &ui::DbGrid::titleClicked);
        QHeaderView *header = m_grid->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toString(), QString("Prezzo_vend"));
    }

    void coloursChosenByTheWindow()
    {
        openGrid();
        // Lines by a value of the row, and one column of its own.
        m_grid->setRowBackground([](const ui::GridRow &cell) {
            if (cell.field == "Prezzo_vend")
                return QColor(Qt::lightGray);
            return cell.value("Assistenza_sn").toBool() ? QColor(Qt::yellow) : QColor();
        });
        m_grid->setRowForeground([](const ui::GridRow &cell) { return cell.row == 3 ? QColor(Qt::red) : QColor(); });
        m_articles->setRecNo(1);
        const QList<bool> yellow{true, false, true, false};
        for (int row = 0; row < 4; ++row) {
            for (int column : {0, 2}) {
                const QVariant bg = m_grid->model()->index(row, column).data(Qt::BackgroundRole);
                QCOMPARE(bg.isValid(), yellow.at(row));
                if (bg.isValid())
                    QCOMPARE(bg.value<QColor>(), QColor(Qt::yellow));
            }
            QCOMPARE(m_grid->model()->index(row, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::lightGray));
            for (int column = 0; column < 3; ++column) {
                const QVariant fg = m_grid->model()->index(row, column).data(Qt::ForegroundRole);
                QCOMPARE(fg.isValid() && fg.value<QColor>() == QColor(Qt::red), row == 3);
            }
        }
    }

    void editableInPlace()
    {
        openGrid(false);
        QModelIndex price = m_grid->model()->index(1, 1);
        m_grid->setCurrentIndex(price);
        QCOMPARE(m_articles->recNo(), 1);
        QTest::keyClick(m_grid.get(), Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QString("99,90")); // the edit format
        editor->selectAll();
        QTest::keyClicks(editor, "150,25");
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits an editor's text from its event queue.
        QCoreApplication::processEvents();
        QCOMPARE(m_articles->state(), Cursor::State::Edit);
        QCOMPARE(cell(1, 1), QString("150,25"));
        QCOMPARE(stored(2, "Prezzo_vend"), QString("99,9"));
        // Leaving the line posts it.
        QTest::keyClick(m_grid.get(), Qt::Key_Down);
        QCOMPARE(m_articles->state(), Cursor::State::Browse);
        QCOMPARE(m_articles->recNo(), 2);
        QCOMPARE(stored(2, "Prezzo_vend"), QString("150,25"));

        // A text the field refuses is reported and nothing is written.
        QCOMPARE(m_grid->currentIndex(), m_grid->model()->index(2, 1));
        QTest::keyClick(m_grid.get(), Qt::Key_F2);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "tanto");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(m_messages.entries().size(), 1);
        QCOMPARE(m_messages.entries().first().kind, QString("error"));
        QCOMPARE(cell(2, 1), QString("1.000.000,00"));
    }

    void readOnlyGridDoesNotEdit()
    {
        openGrid(true);
        QVERIFY(!(m_grid->model()->flags(m_grid->model()->index(0, 0)) & Qt::ItemIsEditable));
        QTest::keyClicks(m_grid.get(), "x");
        QCOMPARE(m_articles->state(), Cursor::State::Browse);
    }

    // Bulk work with the controls disabled moves the cursor over other rows;
    // the grid neither follows nor reads, then catches up on enabling.
    void disabledControlsFreezeTheGrid()
    {
        openGrid();
        m_grid->grab();
        const int read = m_grid->cursorModel()->rowsRead();
        m_articles->disableControls();
        for (m_articles->first(); !m_articles->eof(); m_articles->next()) {
            m_articles->edit();
            m_articles->fieldByName("Descrizione")->setAsString("X" + m_articles->fieldByName("Descrizione")->asString());
            m_articles->post();
        }
        m_articles->setRecNo(2);
        m_grid->grab();
        QCOMPARE(m_grid->currentIndex().row(), 0);
        QCOMPARE(cell(0, 0), QString("BILANCIA"));
        QCOMPARE(cell(1, 0), QString("CASSA RT"));
        QCOMPARE(m_grid->cursorModel()->rowsRead(), read);
        m_articles->enableControls();
        QCOMPARE(m_grid->currentIndex().row(), 2);
        QCOMPARE(cell(0, 0), QString("XBILANCIA"));
        QCOMPARE(cell(2, 0), QString("XREGISTRATORE"));
    }

    // A grid on a detail cursor shows the lines of the master's current row.
    void detailGridFollowsItsMaster()
    {
        Cursor mov;
        mov.setFolder(m_fx->folder());
        mov.setTableName("MOV");
        mov.open();
        DataSource movSource(&mov);
        Cursor lines;
        lines.setFolder(m_fx->folder());
        lines.setTableName("Mov_articoli");
        lines.setIndexName("mov_index");
        lines.setMasterSource(&movSource, "Id");
        lines.open();
        for (int id = 1; id <= 2; ++id) {
            mov.append();
            mov.fieldByName("Id")->setValue(id);
            mov.post();
            for (int n = 0; n < id * 2; ++n) {
                lines.append();
                lines.fieldByName("Id")->setValue(id * 10 + n);
                lines.fieldByName("Descrizione")->setAsString(QString("RIGA %1").arg(id * 10 + n));
                lines.post();
            }
        }
        DataSource lineSource(&lines);
        ui::DbGrid grid;
        grid.setDataSource(&lineSource);
        grid.addColumn("Descrizione", "Descrizione");
        grid.show();
        mov.first();
        QCOMPARE(grid.model()->rowCount(), 2);
        QCOMPARE(grid.model()->index(1, 0).data().toString(), QString("RIGA 11"));
        mov.next();
        QCOMPARE(grid.model()->rowCount(), 4);
        QCOMPARE(grid.model()->index(3, 0).data().toString(), QString("RIGA 23"));
    }

    void newRowsResetTheModel()
    {
        openGrid();
        m_articles->append();
        m_articles->fieldByName("Id")->setValue(9);
        m_articles->fieldByName("Descrizione")->setAsString("ALIMENTATORE");
        m_articles->post();
        QCOMPARE(m_grid->model()->rowCount(), 5);
        QCOMPARE(m_grid->currentIndex().row(), m_articles->recNo());
        QCOMPARE(cell(m_articles->recNo(), 0), QString("ALIMENTATORE"));
        m_articles->deleteRow();
        QCOMPARE(m_grid->model()->rowCount(), 4);
    }

    // A row found far away (a search) shows at the top of the grid; a step
    // to the next row only brings that row into view.
    void aRowFoundFarAwayShowsAtTheTop()
    {
        {
            SQLite::Database db((m_fx->folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            SQLite::Transaction tr(db);
            SQLite::Statement insert(db, "INSERT INTO ms (Id_ms, Marchio_ms, Denominazione_ms) VALUES (?, ?, 'M')");
            for (int i = 1; i <= 1000; ++i) {
                insert.bind(1, i);
                insert.bind(2, QStringLiteral("MARCHIO %1").arg(i, 4, 10, QLatin1Char('0')).toStdString());
                insert.exec();
                insert.reset();
            }
            tr.commit();
        }
        Cursor ms;
        ms.setFolder(m_fx->folder());
        ms.setTableName("ms");
        ms.setIndexName("indice1");
        ms.open();
        DataSource source(&ms);
        ui::DbGrid grid;
        grid.setDataSource(&source);
        grid.addColumn("Marchio_ms", "Marchio");
        grid.resize(400, 300);
        grid.show();
        grid.grab();
        QCOMPARE(grid.rowAt(0), 0);
        QVERIFY(ms.locate("Marchio_ms", "MARCHIO 0500"));
        grid.grab();
        QCOMPARE(grid.rowAt(0), 499);
        const int bottom = grid.rowAt(grid.viewport()->height() - 1);
        for (int row = 499; row <= bottom; ++row)
            ms.next();
        grid.grab();
        // one row past the bottom: the grid moves by that row only
        QCOMPARE(grid.currentIndex().row(), bottom + 1);
        QCOMPARE(grid.rowAt(grid.viewport()->height() - 1), bottom + 1);
        QVERIFY(grid.rowAt(0) > 499 && grid.rowAt(0) < 499 + 3);
    }

    // A grid over a large table reads only the lines it shows, wherever it
    // is scrolled, and never all of them up front.
    void largeTableReadsOnlyVisibleLines()
    {
        constexpr int kRows = 100000;
        {
            SQLite::Database db((m_fx->folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            SQLite::Transaction tr(db);
            SQLite::Statement insert(db, "INSERT INTO ms (Id_ms, Marchio_ms, Denominazione_ms) VALUES (?, ?, ?)");
            for (int i = 1; i <= kRows; ++i) {
                insert.bind(1, i);
                insert.bind(2, QStringLiteral("MARCHIO %1").arg(i, 6, 10, QLatin1Char('0')).toStdString());
                insert.bind(3, "MODELLO");
                insert.exec();
                insert.reset();
            }
            tr.commit();
        }
        Cursor ms;
        ms.setFolder(m_fx->folder());
        ms.setTableName("ms");
        ms.setIndexName("indice1");
        ms.open();
        DataSource source(&ms);
        ui::DbGrid grid;
        grid.setDataSource(&source);
        grid.addColumn("Marchio_ms", "Marchio");
        grid.addColumn("Denominazione_ms", "Modello");
        grid.resize(400, 300);
        grid.show();
        grid.grab(); // paints the visible lines
        const int visible = grid.rowAt(grid.viewport()->height() - 1) - grid.rowAt(0) + 1;
        QVERIFY(visible > 3);
        QCOMPARE(grid.model()->rowCount(), kRows);
        const int afterShow = grid.cursorModel()->rowsRead();
        QVERIFY2(afterShow > 0 && afterShow <= 2 * visible, qPrintable(QString::number(afterShow)));

        ms.last();
        grid.grab();
        QCOMPARE(grid.currentIndex().row(), kRows - 1);
        QCOMPARE(grid.rowAt(grid.viewport()->height() - 1), kRows - 1);
        QCOMPARE(grid.model()->index(kRows - 2, 0).data().toString(), QString("MARCHIO 099999"));
        const int afterLast = grid.cursorModel()->rowsRead();
        QVERIFY2(afterLast - afterShow <= 2 * visible, qPrintable(QString::number(afterLast)));

        grid.verticalScrollBar()->setValue(kRows / 2);
        grid.grab();
        const int top = grid.rowAt(0);
        QCOMPARE(grid.model()->index(top, 0).data().toString(),
                 QStringLiteral("MARCHIO %1").arg(top + 1, 6, 10, QLatin1Char('0')));
        QVERIFY2(grid.cursorModel()->rowsRead() - afterLast <= 2 * visible + 1,
                 qPrintable(QString::number(grid.cursorModel()->rowsRead())));
    }
};

CS_UI_TEST_MAIN(TestGrid)
#include "tst_grid.moc"
