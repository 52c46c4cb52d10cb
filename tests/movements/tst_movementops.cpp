/*
 * Exercises the movement-register operations against a fresh fixture archive for each test: meter
 * stock, movement deletion, part lines, contract interventions and verification records. Each test
 * seeds rows through the fixture, calls one operation, and then reads the stored rows back to
 * check what was written, and on a refusal that nothing moved. A failure part-way is forced by
 * installing an SQLite trigger that aborts a chosen write, so the test can check that the whole
 * operation was undone. The data-driven tests pair each `_data` function with the test of the same
 * name through QFETCH.
 */
#include "MovementFixture.h"

#include "movements/ContractIntervention.h"
#include "movements/MeterStock.h"
#include "movements/MovementDeletion.h"
#include "movements/MovementLines.h"
#include "movements/OwnCursor.h"
#include "movements/VerificationRecords.h"
#include "store/Archive.h"
#include "store/StoreError.h"

#include <QtTest>
#include <SQLiteCpp/Database.h>

using namespace movements;

namespace {
// A fixed movement date, passed to every addMovement, so that no result depends on the clock.
const QDate kToday(2006, 3, 14);
} // namespace

// The operations of the movement register, run with no window: what each
// writes, what it refuses, and that a failure part-way leaves the archive
// as it was.
class TestMovementOps : public QObject
{
    Q_OBJECT

    std::unique_ptr<MovementFixture> m_fx;

    // Reads one field of the row whose key column equals id. The null checks in the tests rely on
    // a cleared field coming back as a null QVariant.
    QVariant stored(const char *table, const char *key, const QVariant &id, const char *field)
    {
        return m_fx->stored(QLatin1String(table), QLatin1String(key), id, QLatin1String(field));
    }
    // Shorthand for a field of the articoli row with the given Id.
    QVariant article(int id, const char *field) { return stored("articoli", "Id", id, field); }

    // The archive refuses a write from now on, as a full disk would.
    void refuse(const char *trigger)
    {
        // A separate SQLiteCpp connection on the archive file, so the trigger is stored in the
        // database itself and also fires for the connections the code under test opens. The
        // trigger stays in the file after this connection closes at the end of the scope.
        SQLite::Database db(store::Archive::filePath(m_fx->folder()).toStdString(), SQLite::OPEN_READWRITE);
        db.exec(trigger);
    }

    // Counts rows through the register's own cursor. The default empty filter counts the whole
    // table, which the `count("MOV") == 1` check depends on.
    int count(const char *table, const QString &filter = {})
    {
        return openOwnCursor(m_fx->folder(), QLatin1String(table), filter)->recordCount();
    }

    // A meter in stock, with or without an address of its own.
    void addStockMeter(int id, const char *serial, const QVariantMap &more = {})
    {
        // The defaults make the row a stock meter of the fixture model with no Id_esercizio, so it
        // belongs to no client.
        QVariantMap values{{"Id", id}, {"Matricola", serial}, {"Giacenza_sn", true}, {"Id_ms", MovementFixture::kModel}};
        // QVariantMap::insert replaces an existing key, so entries in `more` override the defaults
        // above.
        for (auto it = more.begin(); it != more.end(); ++it)
            values.insert(it.key(), it.value());
        m_fx->addRow("articoli", values);
    }

private slots:
    // QtTest runs init before every test function and before every data row, so each row starts
    // from a fresh archive.
    void init() { m_fx = std::make_unique<MovementFixture>(); }
    // Dropping the fixture here keeps rows and triggers from one test out of the next.
    void cleanup() { m_fx.reset(); }

    // --- the meter a movement took ---------------------------------------------

    void takenMeter_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("client");
        QTest::addColumn<int>("found"); // 0: none
        QTest::newRow("exact serial") << "SN1" << int(MovementFixture::kBeta) << 40;
        // The prefix "72MU12345" matches meters 41 (in stock), 43 (kBeta's park) and 42 (kAlfa's
        // park), and only 42 is expected for kAlfa.
        QTest::newRow("cut serial, the client's park") << "72MU12345" << int(MovementFixture::kAlfa) << 42;
        // None of the matching meters is in kNoVat's park, so the lookup finds nothing even though
        // the prefix exists.
        QTest::newRow("cut serial, another client's") << "72MU12345" << int(MovementFixture::kNoVat) << 0;
        // "SN" matches only meter 40, which is in kAlfa's park.
        QTest::newRow("any beginning in the client's park") << "SN" << int(MovementFixture::kAlfa) << 40;
        QTest::newRow("the same beginning, another client") << "SN" << int(MovementFixture::kBeta) << 0;
        // An empty serial must find nothing, even though every serial begins with it.
        QTest::newRow("no serial") << "" << int(MovementFixture::kAlfa) << 0;
    }
    void takenMeter()
    {
        QFETCH(QString, serial);
        QFETCH(int, client);
        QFETCH(int, found);
        m_fx->addRow("articoli", {{"Id", 40}, {"Matricola", "SN1"}, {"Id_esercizio", MovementFixture::kAlfa}});
        // Same beginning: one in stock, one of another client, one of the client.
        addStockMeter(41, "72MU12345AAA");
        m_fx->addRow("articoli", {{"Id", 43}, {"Matricola", "72MU12345ZZZ"}, {"Id_esercizio", MovementFixture::kBeta},
                                  {"Giacenza_sn", false}});
        m_fx->addRow("articoli", {{"Id", 42}, {"Matricola", "72MU1234567890"}, {"Id_esercizio", MovementFixture::kAlfa},
                                  {"Giacenza_sn", false}});
        // takenMeter returns an empty optional when no meter fits. value_or(0) maps that case onto
        // the 0 used in the found column.
        const std::optional<int> id = MeterStock(m_fx->folder()).takenMeter(serial, client);
        QCOMPARE(id.value_or(0), found);
    }

    void giveBack_data()
    {
        QTest::addColumn<bool>("clearAddress");
        QTest::newRow("a cancelled entry clears the address") << true;
        QTest::newRow("a deleted sale keeps it") << false;
    }
    void giveBack()
    {
        QFETCH(bool, clearAddress);
        m_fx->addRow("articoli", {{"Id", 40}, {"Matricola", "SN1"}, {"Id_esercizio", MovementFixture::kAlfa},
                                  {"Giacenza_sn", false}, {"Piva", "01234567890"}, {"Comune", "ROMA"}});
        // giveBack returns true when the serial is found. The meter then loses its client and goes
        // back to stock, and Piva and Comune are cleared only when clearAddress is true.
        QVERIFY(MeterStock(m_fx->folder()).giveBack("SN1", MovementFixture::kAlfa, clearAddress));
        QVERIFY(article(40, "Id_esercizio").isNull());
        QCOMPARE(article(40, "Giacenza_sn").toBool(), true);
        QCOMPARE(article(40, "Piva").isNull(), clearAddress);
        QCOMPARE(article(40, "Comune").isNull(), clearAddress);
    }

    void givingBackAMeterNotInTheArticles()
    {
        m_fx->addRow("articoli", {{"Id", 40}, {"Matricola", "SN1"}, {"Id_esercizio", MovementFixture::kAlfa}});
        // A serial absent from articoli gives false, and meter 40, which has a different serial,
        // keeps its client.
        QVERIFY(!MeterStock(m_fx->folder()).giveBack("SN9", MovementFixture::kAlfa, true));
        QCOMPARE(article(40, "Id_esercizio").toInt(), int(MovementFixture::kAlfa));
        // The message names the serial the movement holds.
        QVERIFY(MeterStock::notInArticles("SN9").contains("\"SN9\""));
    }

    // --- a sale takes a stock meter --------------------------------------------

    void takeFromStock()
    {
        addStockMeter(60, "ABCDEFGHI123", {{"Indirizzo", "VIA DEL MAGAZZINO 1"}});
        // The empty braces mean no meter is held yet, so nothing has to be given back first.
        const MovementMeter meter = MeterStock(m_fx->folder()).takeFromStock(60, MovementFixture::kAlfa, {});
        // The stored serial "ABCDEFGHI123" comes back as its first nine characters. The other
        // serials in these tests are already nine long or are cut the same way.
        QCOMPARE(meter.serial, QStringLiteral("ABCDEFGHI"));
        QCOMPARE(meter.modelId.toInt(), int(MovementFixture::kModel));
        QVERIFY(meter.fromStock);
        // The meter's own address first, the client's where it has none.
        QCOMPARE(meter.indirizzo.toString(), QStringLiteral("VIA DEL MAGAZZINO 1"));
        // The meter has no Comune, Provincia, Cap or Piva of its own, so these come from the kAlfa
        // client row the fixture provides.
        QCOMPARE(meter.comune.toString(), QStringLiteral("ROMA"));
        QCOMPARE(meter.provincia.toString(), QStringLiteral("RM"));
        QCOMPARE(meter.cap.toString(), QStringLiteral("00100"));
        QCOMPARE(meter.piva.toString(), MovementFixture::piva(1234567890));
        // Into the client's park at once.
        QCOMPARE(article(60, "Giacenza_sn").toBool(), false);
        QCOMPARE(article(60, "Id_esercizio").toInt(), int(MovementFixture::kAlfa));
    }

    void aSecondStockMeterGivesTheFirstBack()
    {
        addStockMeter(60, "FIRST0001");
        addStockMeter(61, "SECOND001");
        MeterStock stock(m_fx->folder());
        const MovementMeter first = stock.takeFromStock(60, MovementFixture::kAlfa, {});
        // The first take's meter is passed as the one held, as serial, client and whether it came
        // from stock. Taking 61 must therefore return 60 to stock.
        const MovementMeter second =
            stock.takeFromStock(61, MovementFixture::kAlfa, {first.serial, MovementFixture::kAlfa, true});
        QCOMPARE(second.serial, QStringLiteral("SECOND001"));
        QCOMPARE(article(60, "Giacenza_sn").toBool(), true);
        QVERIFY(article(60, "Id_esercizio").isNull());
        QCOMPARE(article(61, "Giacenza_sn").toBool(), false);
    }

    void aStockMeterNeedsAClient_data()
    {
        QTest::addColumn<QVariant>("client");
        QTest::newRow("none") << QVariant();
        // A null client and an id with no client row must both be refused in the same way.
        QTest::newRow("not in the register") << QVariant(999);
    }
    void aStockMeterNeedsAClient()
    {
        QFETCH(QVariant, client);
        addStockMeter(60, "ABCDEFGHI");
        m_fx->addRow("articoli", {{"Id", 40}, {"Matricola", "SN1"}, {"Id_esercizio", MovementFixture::kAlfa},
                                  {"Giacenza_sn", false}});
        try {
            // The held meter SN1 came from stock, so a successful take would return it. The
            // refusal must stop that return as well.
            MeterStock(m_fx->folder()).takeFromStock(60, client, {"SN1", MovementFixture::kAlfa, true});
            QFAIL("a meter went to no client");
        } catch (const Refusal &e) {
            // The message comes from noClient with the chosen meter's serial, quoted.
            QCOMPARE(e.message(), MeterStock::noClient("ABCDEFGHI"));
            QVERIFY(e.message().contains("\"ABCDEFGHI\""));
        }
        // Nothing moved: neither the chosen meter nor the one held.
        QCOMPARE(article(60, "Giacenza_sn").toBool(), true);
        QVERIFY(article(60, "Id_esercizio").isNull());
        QCOMPARE(article(40, "Giacenza_sn").toBool(), false);
    }

    void aFailedTakeGivesNothingBack()
    {
        addStockMeter(60, "FIRST0001");
        addStockMeter(61, "SECOND001");
        MeterStock stock(m_fx->folder());
        stock.takeFromStock(60, MovementFixture::kAlfa, {});
        // The trigger aborts only updates of row 61. Giving 60 back would succeed on its own, so
        // the checks below show that the give-back and the take are undone together.
        refuse("CREATE TRIGGER refuse BEFORE UPDATE ON articoli WHEN old.Id=61 "
               "BEGIN SELECT RAISE(ABORT, 'disco pieno'); END");
        QVERIFY_THROWS_EXCEPTION(store::StoreError,
                                 stock.takeFromStock(61, MovementFixture::kAlfa, {"FIRST0001", MovementFixture::kAlfa, true}));
        // The first meter's return went with the failed take.
        QCOMPARE(article(60, "Giacenza_sn").toBool(), false);
        QCOMPARE(article(60, "Id_esercizio").toInt(), int(MovementFixture::kAlfa));
        QCOMPARE(article(61, "Giacenza_sn").toBool(), true);
    }

    void aMissingStockMeterIsAnError()
    {
        // A stock id with no articoli row is an archive error (StoreError), not a Refusal with a
        // message for the user.
        QVERIFY_THROWS_EXCEPTION(store::StoreError,
                                 MeterStock(m_fx->folder()).takeFromStock(77, MovementFixture::kAlfa, {}));
    }

    // --- any other kind names a meter of the client's park ----------------------

    void chooseClientArticle_data()
    {
        QTest::addColumn<bool>("heldFromStock");
        QTest::newRow("the held stock meter goes back") << true;
        QTest::newRow("a park meter held stays") << false;
    }
    void chooseClientArticle()
    {
        QFETCH(bool, heldFromStock);
        m_fx->addRow("articoli", {{"Id", 40}, {"Matricola", "HELD00001"}, {"Id_esercizio", MovementFixture::kAlfa},
                                  {"Giacenza_sn", false}});
        m_fx->addRow("articoli", {{"Id", 50}, {"Matricola", "PARK000012345"}, {"Id_esercizio", MovementFixture::kAlfa},
                                  {"Id_ms", MovementFixture::kModel}, {"Giacenza_sn", false}, {"Piva", "01234567890"},
                                  {"Indirizzo", "VIA ROMA 1"}, {"Comune", "ROMA"}, {"Provincia", "RM"}, {"Cap", "00100"}});
        // The chosen park meter supplies serial, model and address. The held meter goes back to
        // stock only when it came from stock.
        const MovementMeter meter = MeterStock(m_fx->folder())
                                        .chooseClientArticle(50, {"HELD00001", MovementFixture::kAlfa, heldFromStock});
        // "PARK000012345" is cut to its first nine characters, as in takeFromStock.
        QCOMPARE(meter.serial, QStringLiteral("PARK00001"));
        QCOMPARE(meter.modelId.toInt(), int(MovementFixture::kModel));
        QVERIFY(!meter.fromStock);
        QCOMPARE(meter.piva.toString(), QStringLiteral("01234567890"));
        QCOMPARE(meter.indirizzo.toString(), QStringLiteral("VIA ROMA 1"));
        QCOMPARE(meter.cap.toString(), QStringLiteral("00100"));
        QCOMPARE(article(40, "Giacenza_sn").toBool(), heldFromStock);
        // A park meter that was held keeps its client; only a stock meter is returned.
        QCOMPARE(article(40, "Id_esercizio").isNull(), heldFromStock);
        // The chosen meter stays where it is.
        QCOMPARE(article(50, "Id_esercizio").toInt(), int(MovementFixture::kAlfa));
    }

    // --- deleting a movement ----------------------------------------------------

    void deletingAMovement_data()
    {
        QTest::addColumn<bool>("fromStock");
        QTest::newRow("a sale from stock") << true;
        QTest::newRow("a meter of the park") << false;
    }
    void deletingAMovement()
    {
        QFETCH(bool, fromStock);
        m_fx->addRow("articoli", {{"Id", 40}, {"Matricola", "SN1"}, {"Id_esercizio", MovementFixture::kAlfa},
                                  {"Giacenza_sn", false}, {"Piva", "01234567890"}});
        // Only movement 1 names a meter, and whether that meter is given back on deletion follows
        // Dal_magazzino_sn.
        m_fx->addMovement(1, MovementFixture::kVendita, kToday, {{"MATRICOLA_MS", "SN1"}, {"Dal_magazzino_sn", fromStock}});
        m_fx->addMovement(2, MovementFixture::kVendita, kToday);
        // Each movement gets its own record (71 or 72) and line (81 or 82), so the test can check
        // that deleting movement 1 leaves every row of movement 2.
        for (int mov : {1, 2}) {
            m_fx->addRow("misurazioni", {{"ID_MISURAZIONI", 70 + mov}, {"Id_mov", mov}, {"ID_ESERCIZIO", MovementFixture::kAlfa},
                                         {"ID_MS", MovementFixture::kModel}, {"ID_TECNICO", MovementFixture::kRossi}});
            m_fx->addRow("Mov_articoli", {{"Id", 80 + mov}, {"Id_mov", mov}, {"Descrizione", "ROTOLO"}, {"Qta", 3}});
        }
        MovementDeletion(m_fx->folder()).remove(1);
        QVERIFY(!m_fx->exists("MOV", "Id", 1));
        QVERIFY(!m_fx->exists("misurazioni", "ID_MISURAZIONI", 71));
        QVERIFY(!m_fx->exists("Mov_articoli", "Id", 81));
        // The other movement keeps everything.
        QVERIFY(m_fx->exists("MOV", "Id", 2));
        QVERIFY(m_fx->exists("misurazioni", "ID_MISURAZIONI", 72));
        QVERIFY(m_fx->exists("Mov_articoli", "Id", 82));
        // The meter goes back to stock only for a sale from stock. In the other row it stays in
        // kAlfa's park.
        QCOMPARE(article(40, "Giacenza_sn").toBool(), fromStock);
        QCOMPARE(article(40, "Id_esercizio").isNull(), fromStock);
        // The address stays on a deleted sale's meter.
        QCOMPARE(article(40, "Piva").toString(), QStringLiteral("01234567890"));
    }

    void aFailedDeleteKeepsEverything()
    {
        m_fx->addRow("articoli", {{"Id", 40}, {"Matricola", "SN1"}, {"Id_esercizio", MovementFixture::kAlfa},
                                  {"Giacenza_sn", false}});
        m_fx->addMovement(1, MovementFixture::kVendita, kToday, {{"MATRICOLA_MS", "SN1"}, {"Dal_magazzino_sn", true}});
        m_fx->addRow("misurazioni", {{"ID_MISURAZIONI", 70}, {"Id_mov", 1}, {"ID_ESERCIZIO", MovementFixture::kAlfa},
                                     {"ID_MS", MovementFixture::kModel}, {"ID_TECNICO", MovementFixture::kRossi}});
        m_fx->addRow("Mov_articoli", {{"Id", 80}, {"Id_mov", 1}, {"Descrizione", "ROTOLO"}, {"Qta", 3}});
        // The meter's return fails after the records and lines are gone.
        refuse("CREATE TRIGGER refuse BEFORE UPDATE ON articoli BEGIN SELECT RAISE(ABORT, 'disco pieno'); END");
        QVERIFY_THROWS_EXCEPTION(store::StoreError, MovementDeletion(m_fx->folder()).remove(1));
        QVERIFY(m_fx->exists("MOV", "Id", 1));
        QVERIFY(m_fx->exists("misurazioni", "ID_MISURAZIONI", 70));
        QVERIFY(m_fx->exists("Mov_articoli", "Id", 80));
        QCOMPARE(article(40, "Giacenza_sn").toBool(), false);
    }

    void deletingAMovementThatIsGone()
    {
        m_fx->addMovement(2, MovementFixture::kVendita, kToday);
        // Deleting an id with no MOV row throws StoreError and leaves the one movement that
        // exists.
        QVERIFY_THROWS_EXCEPTION(store::StoreError, MovementDeletion(m_fx->folder()).remove(1));
        QCOMPARE(count("MOV"), 1);
    }

    // --- the parts a movement used ----------------------------------------------

    void addingParts()
    {
        m_fx->addRow("articoli", {{"Id", 50}, {"Descrizione", "ROTOLO CARTA"}, {"Barcode", "8001"}, {"Qta", 10},
                                  {"Prezzo_vend", 1.5}, {"Iva", 20}, {"Giacenza_sn", true}, {"Matricola", ""}});
        m_fx->addRow("articoli", {{"Id", 52}, {"Descrizione", "TESTINA"}, {"Qta", 2}, {"Giacenza_sn", true},
                                  {"Matricola", ""}});
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        m_fx->addMovement(2, MovementFixture::kIntervento, kToday);
        // Another movement's line of the same part is not this one's.
        m_fx->addRow("Mov_articoli", {{"Id", 90}, {"Id_mov", 2}, {"Descrizione", "ROTOLO CARTA"}, {"Qta", 5}});
        MovementLines lines(m_fx->folder());
        const int first = lines.add(1, 50, 1);
        // A second add of the same part to the same movement returns the same line and adds to its
        // quantity: 1 + 3 = 4. The stock drops to 10 − 4 = 6.
        QCOMPARE(lines.add(1, 50, 3), first);
        // A different part gets a line of its own, and its stock drops from 2 to 1.
        const int other = lines.add(1, 52, 1);
        // New line ids must not reuse id 90 or each other.
        QVERIFY(first != other && first != 90 && other != 90);
        QCOMPARE(stored("Mov_articoli", "Id", first, "Qta").toInt(), 4);
        QCOMPARE(stored("Mov_articoli", "Id", first, "Id_mov").toInt(), 1);
        // The line copies Barcode and Prezzo_vend from the article it was taken from.
        QCOMPARE(stored("Mov_articoli", "Id", first, "Barcode").toString(), QStringLiteral("8001"));
        QCOMPARE(stored("Mov_articoli", "Id", first, "Prezzo_vend").toDouble(), 1.5);
        QCOMPARE(stored("Mov_articoli", "Id", 90, "Qta").toInt(), 5);
        QCOMPARE(article(50, "Qta").toInt(), 6);
        QCOMPARE(article(52, "Qta").toInt(), 1);
        // Two lines for movement 1: the merged line of part 50 and the line of part 52.
        QCOMPARE(count("Mov_articoli", equals("Id_mov", 1)), 2);
    }

    void removingParts_data()
    {
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("lineLeft"); // -1: the line is deleted
        QTest::addColumn<int>("stock");
        // The line holds 3 and the stock holds 7. Taking back 1 leaves 3 − 1 = 2 on the line and
        // gives 7 + 1 = 8 in stock.
        QTest::newRow("part of the line") << 1 << 2 << 8;
        // Taking back all 3 deletes the line and gives 7 + 3 = 10.
        QTest::newRow("the whole line") << 3 << -1 << 10;
        // Taking back 5 leaves 3 − 5 = −2 on the line and gives 7 + 5 = 12. The −2 differs from
        // the −1 marker, so the line is expected to remain.
        QTest::newRow("more than the line") << 5 << -2 << 12;
    }
    void removingParts()
    {
        QFETCH(int, quantity);
        QFETCH(int, lineLeft);
        QFETCH(int, stock);
        // Not stock, though of the same description: never touched.
        m_fx->addRow("articoli", {{"Id", 49}, {"Descrizione", "ROTOLO CARTA"}, {"Qta", 7}, {"Giacenza_sn", false},
                                  {"Matricola", ""}});
        m_fx->addRow("articoli", {{"Id", 50}, {"Descrizione", "ROTOLO CARTA"}, {"Qta", 7}, {"Giacenza_sn", true},
                                  {"Matricola", ""}});
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        m_fx->addRow("Mov_articoli", {{"Id", 80}, {"Id_mov", 1}, {"Descrizione", "ROTOLO CARTA"}, {"Qta", 3}});
        // The line is matched to a stock article by its description. Article 49 shares that
        // description but has Giacenza_sn false, so it must stay at 7.
        MovementLines(m_fx->folder()).remove(80, quantity);
        if (lineLeft == -1)
            QVERIFY(!m_fx->exists("Mov_articoli", "Id", 80));
        else
            QCOMPARE(stored("Mov_articoli", "Id", 80, "Qta").toInt(), lineLeft);
        QCOMPARE(article(50, "Qta").toInt(), stock);
        QCOMPARE(article(49, "Qta").toInt(), 7);
    }

    void aPartNotInStockIsNotTakenBack()
    {
        // Same description, but with a serial: not a part of the stock page.
        m_fx->addRow("articoli", {{"Id", 50}, {"Descrizione", "ROTOLO CARTA"}, {"Qta", 7}, {"Giacenza_sn", true},
                                  {"Matricola", "SN5"}});
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        m_fx->addRow("Mov_articoli", {{"Id", 80}, {"Id_mov", 1}, {"Descrizione", "ROTOLO CARTA"}, {"Qta", 3}});
        try {
            // The only article with this description has a serial. The removal is refused, and
            // neither the line nor that article's Qta changes.
            MovementLines(m_fx->folder()).remove(80, 1);
            QFAIL("a line went back to no stock");
        } catch (const Refusal &e) {
            QCOMPARE(e.message(), QStringLiteral("Articolo non trovato in magazzino"));
        }
        QCOMPARE(stored("Mov_articoli", "Id", 80, "Qta").toInt(), 3);
        QCOMPARE(article(50, "Qta").toInt(), 7);
    }

    void aFailedLineLeavesTheStock()
    {
        m_fx->addRow("articoli", {{"Id", 50}, {"Descrizione", "ROTOLO CARTA"}, {"Qta", 10}, {"Giacenza_sn", true},
                                  {"Matricola", ""}});
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        // Every insert into Mov_articoli now aborts. The stock decrement from the add must be
        // undone with it, leaving Qta at 10 and no lines.
        refuse("CREATE TRIGGER refuse BEFORE INSERT ON Mov_articoli BEGIN SELECT RAISE(ABORT, 'disco pieno'); END");
        QVERIFY_THROWS_EXCEPTION(store::StoreError, MovementLines(m_fx->folder()).add(1, 50, 2));
        QCOMPARE(article(50, "Qta").toInt(), 10);
        QCOMPARE(count("Mov_articoli"), 0);
    }

    // --- an intervention fixed from a contract -------------------------------

    void contractIntervention_data()
    {
        QTest::addColumn<int>("contract");
        QTest::addColumn<int>("line");
        QTest::addColumn<QStringList>("fields");
        // The expected lists are compared in order, so the meter fields must come out in exactly
        // this sequence.
        const QStringList meter{"ID_MS", "MATRICOLA_MS", "INDIRIZZO", "CAP", "COMUNE", "PROVINCIA", "Piva"};
        QTest::newRow("contract and line") << 31 << 32 << QStringList{"ID_ESERCIZIO"} + meter;
        QTest::newRow("a contract without lines") << 31 << 0 << QStringList{"ID_ESERCIZIO"};
        QTest::newRow("a line alone") << 0 << 32 << meter;
        // Ids with no rows give an empty list rather than an error.
        QTest::newRow("ids not in the archive") << 41 << 42 << QStringList();
    }
    void contractIntervention()
    {
        QFETCH(int, contract);
        QFETCH(int, line);
        QFETCH(QStringList, fields);
        m_fx->addRow("ele_contratti", {{"ID", 31}, {"ID_CLIENTE", MovementFixture::kBeta}});
        m_fx->addRow("LINEE_CONTRATTI", {{"ID", 32}, {"ID_ELENCO", 31}, {"MATRICOLA", "99MC01234"},
                                         {"Id_ms", MovementFixture::kModel}, {"Indirizzo", "VIA PO 3"},
                                         {"Cap", "20121"}, {"Comune", "MILANO"}, {"PROVINCIA", "MI"},
                                         {"Piva", "02345678901"}});
        QStringList names;
        QVariantMap values;
        // contractInterventionFields yields name/value pairs in order. The names are collected in
        // a list for the order check and in a map for the value checks.
        for (const auto &[name, value] : contractInterventionFields(m_fx->folder(), contract, line)) {
            names << name;
            values.insert(name, value);
        }
        QCOMPARE(names, fields);
        if (contract == 31)
            QCOMPARE(values.value("ID_ESERCIZIO").toInt(), int(MovementFixture::kBeta));
        if (line == 32) {
            QCOMPARE(values.value("MATRICOLA_MS").toString(), QStringLiteral("99MC01234"));
            QCOMPARE(values.value("ID_MS").toInt(), int(MovementFixture::kModel));
            QCOMPARE(values.value("COMUNE").toString(), QStringLiteral("MILANO"));
            QCOMPARE(values.value("Piva").toString(), QStringLiteral("02345678901"));
        }
    }

    // --- verification records ---------------------------------------------------

    void quarterOf_data()
    {
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QVariant>("quarter");
        // Each quarter is returned as a digit string. Both ends of a quarter are checked, such as
        // 31 March → "1" and 1 April → "2".
        QTest::newRow("1 January") << QDate(2006, 1, 1) << QVariant(QStringLiteral("1"));
        QTest::newRow("31 March") << QDate(2006, 3, 31) << QVariant(QStringLiteral("1"));
        QTest::newRow("1 April") << QDate(2006, 4, 1) << QVariant(QStringLiteral("2"));
        QTest::newRow("30 September") << QDate(2006, 9, 30) << QVariant(QStringLiteral("3"));
        QTest::newRow("31 December") << QDate(2006, 12, 31) << QVariant(QStringLiteral("4"));
        // An invalid date gives a null QVariant, not an empty string.
        QTest::newRow("no date") << QDate() << QVariant();
    }
    void quarterOf()
    {
        QFETCH(QDate, end);
        QFETCH(QVariant, quarter);
        QCOMPARE(VerificationRecords::quarterOf(end), quarter);
    }

    void newRecord_data()
    {
        QTest::addColumn<int>("client");
        QTest::addColumn<int>("technician");
        QTest::addColumn<bool>("signs");
        QTest::newRow("qualified technician") << int(MovementFixture::kAlfa) << int(MovementFixture::kRossi) << true;
        // A technician who is not qualified leaves ID_TECNICO out of the fields.
        QTest::newRow("technician not qualified") << int(MovementFixture::kAlfa) << int(MovementFixture::kBianchi) << false;
        // A client with no register row still gets a record, just without an address or a name.
        QTest::newRow("client not in the register") << 999 << int(MovementFixture::kRossi) << true;
    }
    void newRecord()
    {
        QFETCH(int, client);
        QFETCH(int, technician);
        QFETCH(bool, signs);
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday,
                          {{"ID_ESERCIZIO", client}, {"ID_TECNICO", technician}, {"MATRICOLA_MS", "SN1"},
                           {"ID_MS", MovementFixture::kModel}});
        // This record hangs off movement 9 and not movement 1. The expected new id 71 therefore
        // follows the existing 70 across the whole table, not within the movement.
        m_fx->addRow("misurazioni", {{"ID_MISURAZIONI", 70}, {"Id_mov", 9}, {"ID_ESERCIZIO", MovementFixture::kAlfa},
                                     {"ID_MS", MovementFixture::kModel}, {"ID_TECNICO", MovementFixture::kRossi}});
        const int before = count("misurazioni");
        const RecordStart start = VerificationRecords(m_fx->folder()).newRecord(1);
        QStringList names;
        QVariantMap values;
        for (const auto &[name, value] : start.fields) {
            names << name;
            values.insert(name, value);
        }
        const bool known = client == MovementFixture::kAlfa;
        // The expected order: address fields appear only for a known client, PIVA always appears
        // (empty when the client is unknown), and ID_TECNICO appears only when the technician
        // signs.
        QStringList order{"ID_MISURAZIONI", "ID_ESERCIZIO"};
        if (known)
            order << QStringList{"INDIRIZZO", "CAP", "COMUNE", "PROVINCIA"};
        order << QStringList{"PIVA", "MATRICOLA_MS", "ID_MS"};
        if (signs)
            order << "ID_TECNICO";
        order << "Id_mov";
        QCOMPARE(names, order);
        QCOMPARE(values.value("ID_MISURAZIONI").toInt(), 71);
        QCOMPARE(values.value("ID_ESERCIZIO").toInt(), client);
        QCOMPARE(values.value("MATRICOLA_MS").toString(), QStringLiteral("SN1"));
        QCOMPARE(values.value("ID_MS").toInt(), int(MovementFixture::kModel));
        QCOMPARE(values.value("Id_mov").toInt(), 1);
        // The client name comes from the client row. With no row it is an empty QString.
        QCOMPARE(start.clientName, known ? QStringLiteral("ALFA SRL") : QString());
        QCOMPARE(values.value("PIVA").toString(), known ? MovementFixture::piva(1234567890) : QString());
        if (known)
            QCOMPARE(values.value("COMUNE").toString(), QStringLiteral("ROMA"));
        if (signs)
            QCOMPARE(values.value("ID_TECNICO").toInt(), technician);
        // Only read: the record is written by its page's "OK".
        QCOMPARE(count("misurazioni"), before);
    }

    void recordsOfAMovementThatIsGone()
    {
        // With no movement and no record, both newRecord and remove throw StoreError.
        QVERIFY_THROWS_EXCEPTION(store::StoreError, VerificationRecords(m_fx->folder()).newRecord(1));
        QVERIFY_THROWS_EXCEPTION(store::StoreError, VerificationRecords(m_fx->folder()).remove(70));
    }

    void removingARecord()
    {
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        for (int id : {70, 71})
            m_fx->addRow("misurazioni", {{"ID_MISURAZIONI", id}, {"Id_mov", 1}, {"ID_ESERCIZIO", MovementFixture::kAlfa},
                                         {"ID_MS", MovementFixture::kModel}, {"ID_TECNICO", MovementFixture::kRossi}});
        // Removal deletes only the record with that id. The other record of the same movement
        // stays.
        VerificationRecords(m_fx->folder()).remove(70);
        QVERIFY(!m_fx->exists("misurazioni", "ID_MISURAZIONI", 70));
        QVERIFY(m_fx->exists("misurazioni", "ID_MISURAZIONI", 71));
    }
};

// Creates a QCoreApplication and runs every private slot, so the tests need no display.
QTEST_GUILESS_MAIN(TestMovementOps)
#include "tst_movementops.moc"
