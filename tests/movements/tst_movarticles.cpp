/*
 * Qt Test cases for the meter chooser (TSel_arteseForm) opened from the entry page, and for the
 * article page of the register's list pages. Each test gets a fresh fixture and recorder with
 * today pinned, and runs inside inRegister, which leaves the entry page with annulla or the
 * article page with conferma before closing. choose puts movement 1 in edit and hands the chooser
 * modal to the test. Results are checked through the fixture's stored and through direct SQLite
 * queries on the archive file, so they show what was committed. Success cases also require that no
 * message was recorded.
 */
#include "MovementFixture.h"
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "movements/MovListPage.h"
#include "movements/TMOVForm.h"
#include "movements/TSel_arteseForm.h"
#include "store/Archive.h"
#include "ui/DbGrid.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <SQLiteCpp/Database.h>

using namespace store;
using namespace WindowDriver;

namespace {
const QDate kToday(2006, 3, 14);
// kPart is a stock part; kOther is an article that is not in stock, which in stockCases has the
// same description as kPart.
constexpr int kPart = 50, kOther = 51;
} // namespace

// The meter chooser of the entry page and the article page of the list
// pages: stock moves with every command, each command in one transaction.
class TestMovArticles : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<MovementFixture> m_fx;

    void inRegister(const std::function<void(TMOVForm *)> &action)
    {
        // After `action`, leaving the entry page uses annulla and leaving the article page uses
        // conferma, so the register closes from its list.
        runWindow<TMOVForm>([] { return showTMOVForm(); },
                            [&](TMOVForm *w) {
                                action(w);
                                if (w->currentPage() == w->findChild<QWidget *>("entryPage"))
                                    w->annulla();
                                if (w->currentPage() == w->articlePage())
                                    w->conferma();
                                w->chiudi();
                            });
    }

    QVariant stored(const char *table, int id, const char *field)
    {
        return m_fx->stored(QLatin1String(table), "Id", id, QLatin1String(field));
    }

    // Counts the movement's rows in Mov_articoli by opening the archive file with SQLite directly,
    // past every cursor; 0 when the movement has none.
    int linesOf(int movement)
    {
        SQLite::Database db(m_fx->dm().Tabmov->archive()->path().toStdString());
        SQLite::Statement q(db, "select count(*) from Mov_articoli where Id_mov=?");
        q.bind(1, movement);
        q.executeStep();
        return q.getColumn(0).getInt();
    }

    // Runs the chooser from the entry page of movement 1 in edit state;
    // `inside` sees the chooser.
    void choose(TMOVForm *w, const std::function<void(TSel_arteseForm *)> &inside)
    {
        // Movement 1 must be current before modifica, which puts that record in edit on the entry
        // page.
        QVERIFY(m_fx->dm().Tabmov->locate("Id", 1));
        w->modifica(w->generalPage());
        bool ran = false;
        ModalAction::whenShown(
            [&](QWidget *modal) {
                ran = true;
                auto *c = qobject_cast<TSel_arteseForm *>(modal);
                inside(c);
                if (c->isVisible())
                    c->reject();
            },
            "TSel_arteseForm");
        click(w->findChild<QWidget *>("entryPage"), "selezionaArticoloButton");
        // When the chooser never appeared, the failure message lists the recorded information and
        // error texts, which show what the register showed instead.
        QVERIFY2(ran, qPrintable(m_messages.textsOf("information").join("|") + "#" + m_messages.textsOf("error").join("|")));
    }

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<MovementFixture>();
        TMOVForm::today = [] { return kToday; };
    }
    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
    }

    // The stock cases: each step is a quantity typed and a button; then the
    // line of the part (absent: 0 lines) and the part's stock.
    // "aggiungi merce in magazzino" opens the articles window over every
    // article, and what was added there is in the stock grid on return.
    void addingGoodsFromTheArticlePage()
    {
        // Only kPart has Giacenza_sn true, so the stock grid starts with one row.
        m_fx->addRow("articoli", {{"Id", kPart}, {"Descrizione", "ROTOLO CARTA"}, {"Qta", 10}, {"Giacenza_sn", true},
                                  {"Matricola", ""}});
        m_fx->addRow("articoli", {{"Id", kOther}, {"Descrizione", "NETTUNA 300"}, {"Qta", 1}, {"Giacenza_sn", false},
                                  {"Matricola", "SN7"}});
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        m_fx->refreshAll();
        int inTheWindow = -1;
        int before = -1, after = -1;
        inRegister([&](TMOVForm *w) {
            QVERIFY(m_fx->dm().Tabmov->locate("Id", 1));
            click(w->generalPage(), "inserisciModificaButton");
            auto *stockGrid = child<ui::DbGrid>(w->articlePage(), "stockGrid");
            before = stockGrid->model()->rowCount();
            ModalAction::whenShown(
                [&](QWidget *articles) {
                    // The articles window sees both articles, in stock or not, before part 77 is
                    // added.
                    inTheWindow = m_fx->dm().Tabarticoli->recordCount();
                    // stored as the articles window stores a new spare part
                    m_fx->addRow("articoli", {{"Id", 77}, {"Descrizione", "TESTINA TERMICA"}, {"Qta", 2},
                                              {"Giacenza_sn", true}, {"Matricola", ""}});
                    QVERIFY(ModalAction::clickButton(articles, "chiudiButton"));
                },
                "TarticoliForm");
            // When the articles window closes, the stock grid is reloaded, so the part written
            // inside the window appears: 1 row before, 2 after.
            click(w->articlePage(), "aggiungiMerceButton");
            after = stockGrid->model()->rowCount();
        });
        QCOMPARE(before, 1);
        QCOMPARE(inTheWindow, 2);
        QCOMPARE(after, 2);
    }

    void stockCases_data()
    {
        QTest::addColumn<QStringList>("steps"); // "A:<qty>" or "R:<qty>"
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("lineQta");
        QTest::addColumn<int>("stock");
        // Stock starts at 10 and ends at 10 minus the line's quantity. Two adds make a line of 2
        // and stock 8; removing 2 deletes the line and stock is back to 10. Removing 3 from a line
        // of 1 gives -2 and stock 12; "abc" counts as 1, giving stock 9; 4 gives 6.
        QTest::newRow("Aggiungi twice") << QStringList{"A:1", "A:1"} << 1 << 2 << 8;
        QTest::newRow("then Rimuovi 2 deletes") << QStringList{"A:1", "A:1", "R:2"} << 0 << 0 << 10;
        QTest::newRow("Rimuovi more than the line") << QStringList{"A:1", "R:3"} << 1 << -2 << 12;
        QTest::newRow("abc adds one") << QStringList{"A:abc"} << 1 << 1 << 9;
        QTest::newRow("quantity 4") << QStringList{"A:4"} << 1 << 4 << 6;
    }
    void stockCases()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, lineCount);
        QFETCH(int, lineQta);
        QFETCH(int, stock);
        m_fx->addRow("articoli", {{"Id", kPart}, {"Descrizione", "ROTOLO CARTA"}, {"Barcode", "8001"}, {"Qta", 10},
                                  {"Prezzo_vend", 1.5}, {"Iva", 20}, {"Giacenza_sn", true}, {"Matricola", ""}});
        // Not stock: never shown, never touched.
        m_fx->addRow("articoli", {{"Id", kOther}, {"Descrizione", "ROTOLO CARTA"}, {"Qta", 7}, {"Giacenza_sn", false},
                                  {"Matricola", ""}});
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        m_fx->refreshAll();
        // The data module's own articles cursor, left on kOther, is used to check that the page
        // never filters or moves it.
        Cursor *shared = m_fx->dm().Tabarticoli;
        QVERIFY(shared->locate("Id", kOther));
        inRegister([&](TMOVForm *w) {
            QVERIFY(m_fx->dm().Tabmov->locate("Id", 1));
            click(w->generalPage(), "inserisciModificaButton");
            QCOMPARE(w->currentPage(), w->articlePage());
            // The page lists the one part in stock from a cursor of its own.
            QCOMPARE(w->stockParts()->recordCount(), 1);
            QVERIFY(!shared->filtered());
            QCOMPARE(shared->recordCount(), 2);
            auto *box = child<QLineEdit>(w->articlePage(), "quantita");
            // The quantity box starts at 1.
            QCOMPARE(box->text(), QStringLiteral("1"));
            for (const QString &step : steps) {
                // mid(2) strips the "A:" or "R:" prefix and types the rest, which can be
                // non-numeric.
                box->setText(step.mid(2));
                click(w->articlePage(), step.startsWith('A') ? "aggiungiButton" : "rimuoviButton");
            }
            auto *lines = child<ui::DbGrid>(w->articlePage(), "movLinesGrid");
            QCOMPARE(lines->model()->rowCount(), lineCount);
            if (lineCount) {
                // the selling price on its very light blue, the rest plain
                const QAbstractItemModel *m = lines->model();
                // Column 3 is the selling price, the only column with a background colour; column
                // 0 has none.
                QCOMPARE(m->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Prezzo vendita"));
                QCOMPARE(m->index(0, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(0xF0, 0xFA, 0xFF));
                QVERIFY(!m->index(0, 0).data(Qt::BackgroundRole).isValid());
            }
            click(w->articlePage(), "confermaButton");
            QCOMPARE(w->currentPage(), static_cast<QWidget *>(w->generalPage()));
            // The data module's articles neither filtered nor moved.
            QVERIFY(!shared->filtered());
            QCOMPARE(shared->fieldByName("Id")->asInteger(), kOther);
        });
        QCOMPARE(linesOf(1), lineCount);
        if (lineCount) {
            SQLite::Database db(m_fx->dm().Tabmov->archive()->path().toStdString());
            // Quantity, description, barcode and price of the committed line, copied from the
            // part.
            SQLite::Statement q(db, "select Qta, Descrizione, Barcode, Prezzo_vend, Iva from Mov_articoli where Id_mov=1");
            QVERIFY(q.executeStep());
            QCOMPARE(q.getColumn(0).getInt(), lineQta);
            QCOMPARE(QString::fromStdString(q.getColumn(1).getString()), QStringLiteral("ROTOLO CARTA"));
            QCOMPARE(QString::fromStdString(q.getColumn(2).getString()), QStringLiteral("8001"));
            QCOMPARE(q.getColumn(3).getDouble(), 1.5);
        }
        QCOMPARE(stored("articoli", kPart, "Qta").toInt(), stock);
        // The non-stock article keeps its 7 whatever the steps were.
        QCOMPARE(stored("articoli", kOther, "Qta").toInt(), 7);
        // No information or error message may be recorded; if one is, the failure shows its text.
        QVERIFY2(m_messages.entries().isEmpty(), qPrintable(m_messages.textsOf("information").join("|") + "#" + m_messages.textsOf("error").join("|")));
    }

    // The page's refusals.
    void refusals_data()
    {
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<bool>("withStock");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        // Cases: a movement without a client is refused as soon as the article page opens, with no
        // button pressed; "Aggiungi" with nothing in stock is refused; "Rimuovi" with no line on
        // the movement is refused.
        QTest::newRow("no client") << false << true << "" << "Il movimento associato è senza esercizio selezionato. Andare in modifica movimento";
        QTest::newRow("empty stock") << true << false << "aggiungiButton" << "nulla da aggiungere";
        QTest::newRow("no line to remove") << true << true << "rimuoviButton" << "Articolo non trovato in magazzino";
    }
    void refusals()
    {
        QFETCH(bool, withClient);
        QFETCH(bool, withStock);
        QFETCH(QString, button);
        QFETCH(QString, message);
        if (withStock)
            m_fx->addRow("articoli", {{"Id", kPart}, {"Descrizione", "ROTOLO CARTA"}, {"Qta", 10},
                                      {"Giacenza_sn", true}, {"Matricola", ""}});
        // A null ID_ESERCIZIO overrides the fixture's default client kAlfa.
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday, {{"ID_ESERCIZIO", withClient ? QVariant(MovementFixture::kAlfa) : QVariant()}});
        m_fx->refreshAll();
        inRegister([&](TMOVForm *w) {
            click(w->generalPage(), "inserisciModificaButton");
            if (!button.isEmpty())
                click(w->articlePage(), qPrintable(button));
        });
        // Exactly one information message, and nothing else moved: the stock stays at 10 and the
        // movement has no lines.
        QCOMPARE(m_messages.textsOf("information"), QStringList{message});
        if (withStock)
            QCOMPARE(stored("articoli", kPart, "Qta").toInt(), 10);
        QCOMPARE(linesOf(1), 0);
    }

    // A movement whose client is not in the register cannot take a stock
    // meter: the message, and nothing moves (the meter stays in stock, the
    // movement keeps no serial).
    void aStockMeterNeedsTheMovementsClient()
    {
        // A stock meter with no model or client.
        m_fx->addRow("articoli", {{"Id", 60}, {"Matricola", "ABCDEFGHI"}, {"Giacenza_sn", true}});
        m_fx->addMovement(1, MovementFixture::kVendita, kToday);
        m_fx->refreshAll();
        bool stayedOpen = false;
        inRegister([&](TMOVForm *w) {
            choose(w, [&](TSel_arteseForm *c) {
                QVERIFY(w->stockMeters()->locate("Matricola", "ABCDEFGHI"));
                // the movement now names a client the register lacks
                m_fx->dm().Tabmov->fieldByName("ID_ESERCIZIO")->setValue(999);
                click(c, "stockPageOk");
                stayedOpen = c->isVisible();
            });
            Cursor *mov = m_fx->dm().Tabmov;
            // The serial is still null, and Dal_magazzino_sn is null or false.
            QVERIFY(mov->fieldByName("MATRICOLA_MS")->isNull());
            QVERIFY(mov->fieldByName("Dal_magazzino_sn")->isNull() || !mov->fieldByName("Dal_magazzino_sn")->asBoolean());
        });
        QVERIFY(stayedOpen);
        QCOMPARE(m_messages.texts(), QStringList{"Il movimento non ha un esercizio registrato: il misuratore con matricola "
                                                 "\"ABCDEFGHI\" resta in magazzino. Scegliere prima l'esercizio del "
                                                 "movimento."});
        // The meter is still in stock and has no client.
        QCOMPARE(stored("articoli", 60, "Giacenza_sn").toBool(), true);
        QVERIFY(stored("articoli", 60, "Id_esercizio").isNull());
    }

    // A sale: a stock meter's 12-character serial is cut to 9, the empty
    // address fields come from the client, the meter leaves stock at once;
    // a second choice gives the first back.
    void saleTakesAStockMeter()
    {
        m_fx->addRow("articoli", {{"Id", 60}, {"Matricola", "ABCDEFGHI123"}, {"Id_ms", MovementFixture::kModel},
                                  {"Giacenza_sn", true}, {"Indirizzo", "VIA DEL MAGAZZINO 1"}});
        m_fx->addRow("articoli", {{"Id", 61}, {"Matricola", "ZZ0000001"}, {"Giacenza_sn", true}});
        m_fx->addMovement(1, MovementFixture::kVendita, kToday);
        m_fx->refreshAll();
        inRegister([&](TMOVForm *w) {
            Cursor *mov = m_fx->dm().Tabmov;
            choose(w, [&](TSel_arteseForm *c) {
                QCOMPARE(c->chooserPage(), TSel_arteseForm::StockPage);
                // Both stock meters are listed, with brand and model name joined from the ms table
                // through Id_ms.
                QCOMPARE(w->stockMeters()->recordCount(), 2);
                QVERIFY(w->stockMeters()->locate("Matricola", "ABCDEFGHI123"));
                QCOMPARE(w->stockMeters()->fieldByName("denom_ms")->asString(), QStringLiteral("NETTUNA 200"));
                QCOMPARE(w->stockMeters()->fieldByName("marchio_ms")->asString(), QStringLiteral("OLIVETTI"));
                click(c, "stockPageOk");
                QVERIFY(!c->isVisible());
            });
            // The 12-character serial ABCDEFGHI123 is cut to its first 9 characters, ABCDEFGHI.
            QCOMPARE(mov->fieldByName("MATRICOLA_MS")->asString(), QStringLiteral("ABCDEFGHI"));
            QCOMPARE(mov->fieldByName("ID_MS")->asInteger(), MovementFixture::kModel);
            QVERIFY(mov->fieldByName("Dal_magazzino_sn")->asBoolean());
            // The address comes from the meter's article row; town, province and postcode, which
            // that row lacks, come from client kAlfa (ROMA, RM, 00100).
            QCOMPARE(mov->fieldByName("INDIRIZZO")->asString(), QStringLiteral("VIA DEL MAGAZZINO 1"));
            QCOMPARE(mov->fieldByName("COMUNE")->asString(), QStringLiteral("ROMA"));
            QCOMPARE(mov->fieldByName("PROVINCIA")->asString(), QStringLiteral("RM"));
            QCOMPARE(mov->fieldByName("CAP")->asString(), QStringLiteral("00100"));
            QVERIFY(!mov->fieldByName("Piva")->asString().isEmpty());
            // Posted at once, before the movement is saved.
            QCOMPARE(stored("articoli", 60, "Giacenza_sn").toBool(), false);
            // A meter taken from stock is given to the movement's client.
            QCOMPARE(stored("articoli", 60, "Id_esercizio").toInt(), MovementFixture::kAlfa);

            // Another meter: the first goes back to stock.
            bool ran = false;
            ModalAction::whenShown(
                [&](QWidget *modal) {
                    ran = true;
                    auto *c = qobject_cast<TSel_arteseForm *>(modal);
                    // Meter 60 is still out of stock when the chooser opens again, so only 61 is
                    // listed; 60 goes back to stock only once 61 is chosen.
                    QCOMPARE(w->stockMeters()->recordCount(), 1);
                    QVERIFY(w->stockMeters()->locate("Matricola", "ZZ0000001"));
                    click(c, "stockPageOk");
                },
                "TSel_arteseForm");
            click(w->findChild<QWidget *>("entryPage"), "selezionaArticoloButton");
            QVERIFY(ran);
            QCOMPARE(mov->fieldByName("MATRICOLA_MS")->asString(), QStringLiteral("ZZ0000001"));
            QCOMPARE(stored("articoli", 60, "Giacenza_sn").toBool(), true);
            QVERIFY(stored("articoli", 60, "Id_esercizio").isNull());
            QCOMPARE(stored("articoli", 61, "Giacenza_sn").toBool(), false);
            QVERIFY(w->ok());
        });
        // After the register has closed, the archive's movement 1 holds the second serial.
        QCOMPARE(stored("MOV", 1, "MATRICOLA_MS").toString(), QStringLiteral("ZZ0000001"));
        QVERIFY2(m_messages.entries().isEmpty(), qPrintable(m_messages.textsOf("information").join("|") + "#" + m_messages.textsOf("error").join("|")));
    }

    // An intervention whose client has no articles: the empty client page,
    // whose "OK" does nothing.
    void interventionWithoutArticles_data()
    {
        QTest::addColumn<int>("kind");
        // Both kinds open the chooser on the client page.
        QTest::newRow("intervento") << int(MovementFixture::kIntervento);
        QTest::newRow("riparazione") << int(MovementFixture::kRiparazione);
    }
    void interventionWithoutArticles()
    {
        QFETCH(int, kind);
        // The only meter belongs to kBeta, not to the movement's client kAlfa, so the client page
        // lists nothing and "OK" leaves the serial "OLD" unchanged.
        m_fx->addRow("articoli", {{"Id", 60}, {"Matricola", "OF-BETA"}, {"Id_esercizio", MovementFixture::kBeta},
                                  {"Giacenza_sn", false}});
        m_fx->addMovement(1, kind, kToday, {{"MATRICOLA_MS", "OLD"}});
        m_fx->refreshAll();
        inRegister([&](TMOVForm *w) {
            choose(w, [&](TSel_arteseForm *c) {
                QCOMPARE(c->chooserPage(), TSel_arteseForm::ClientPage);
                QCOMPARE(w->clientArticles()->recordCount(), 0);
                click(c, "clientPageOk");
                QVERIFY(c->isVisible());
            });
            QCOMPARE(m_fx->dm().Tabmov->fieldByName("MATRICOLA_MS")->asString(), QStringLiteral("OLD"));
        });
    }

    // The client's own meter: copied with its address; not from stock.
    void clientMeterChosen()
    {
        // A meter of kAlfa outside stock, with its own address, town and postcode.
        m_fx->addRow("articoli", {{"Id", 60}, {"Matricola", "CLIENT0001XYZ"}, {"Id_esercizio", MovementFixture::kAlfa},
                                  {"Id_ms", MovementFixture::kModel}, {"Giacenza_sn", false},
                                  {"Indirizzo", "VIA VERDI 2"}, {"Comune", "TIVOLI"}, {"Cap", "00019"}});
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        m_fx->refreshAll();
        inRegister([&](TMOVForm *w) {
            choose(w, [&](TSel_arteseForm *c) {
                QCOMPARE(w->clientArticles()->recordCount(), 1);
                QCOMPARE(w->clientArticles()->fieldByName("ms")->asString(), QStringLiteral("NETTUNA 200"));
                click(c, "clientPageOk");
                QVERIFY(!c->isVisible());
            });
            Cursor *mov = m_fx->dm().Tabmov;
            // The 13-character serial CLIENT0001XYZ is cut to its first 9 characters, CLIENT000.
            QCOMPARE(mov->fieldByName("MATRICOLA_MS")->asString(), QStringLiteral("CLIENT000"));
            QCOMPARE(mov->fieldByName("COMUNE")->asString(), QStringLiteral("TIVOLI"));
            QCOMPARE(mov->fieldByName("INDIRIZZO")->asString(), QStringLiteral("VIA VERDI 2"));
            QVERIFY(!mov->fieldByName("Dal_magazzino_sn")->asBoolean());
        });
        // The meter's owner is unchanged, unlike a stock meter, which is handed to the movement's
        // client.
        QCOMPARE(stored("articoli", 60, "Id_esercizio").toInt(), MovementFixture::kAlfa);
    }
};

CS_UI_TEST_MAIN(TestMovArticles)
#include "tst_movarticles.moc"
