/*
 * Drives the data module's record rules through its real cursors on a fresh copy of the template
 * archive, and records every message the rules send. The cases cover new-row identifiers and
 * defaults, document line and VAT totals, lookups filled in when a field changes, and the derived
 * fields of technicians, movements and documents. Each test builds its own Env, so every case
 * starts from the template with a new Tdm. Rows that must not go through the module are written or
 * counted by standalone cursors on the same folder. A seeded table of random documents checks the
 * VAT summaries against the exchange tolerance.
 */
#include "ArchiveFixture.h"

#include "RecordingMessages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/Values.h"
#include "store/Utility.h"
#include "store/codfis.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace store;

using Values = QList<QPair<QString, QVariant>>;

namespace {

// A line of the random documents below.
struct RandomLine
{
    // One line: unit price, quantity, percent discount and the VAT rate as a whole percent.
    double price, quantity, discount;
    int rate;
};
// Builds twelve documents of 10 to 79 lines from a fixed seed. The data function and the test body
// can each call it and get the same lists, as long as the draws stay in this order.
QList<QList<RandomLine>> randomDocuments()
{
    QRandomGenerator random(20261216);
    const int rateChoices[] = {22, 10, 5, 4, 0};
    QList<QList<RandomLine>> documents;
    for (int d = 0; d < 12; ++d) {
        // at most four rates, so the slots hold every one
        QList<int> rates;
        // One to four distinct rates out of the five choices, so the loop that rejects repeats
        // always ends.
        const int rateCount = 1 + int(random.bounded(4));
        while (rates.size() < rateCount) {
            const int r = rateChoices[random.bounded(5)];
            if (!rates.contains(r))
                rates << r;
        }
        QList<RandomLine> lines;
        const int count = 10 + int(random.bounded(70));
        for (int i = 0; i < count; ++i) {
            RandomLine l;
            // cents mostly, a third decimal now and then
            l.price = random.bounded(100) < 85 ? random.bounded(1, 50000) / 100.0 : random.bounded(1, 500000) / 1000.0;
            // Repeated entries weight the draw toward quantity 1 and toward no discount.
            const double quantities[] = {1, 1, 1, 2, 3, 5, 10, 0.5, 1.5, 12};
            l.quantity = quantities[random.bounded(10)];
            const double discounts[] = {0, 0, 0, 0, 5, 10, 12.5, 33};
            l.discount = discounts[random.bounded(8)];
            // Every line takes one of its document's rates, so no document uses more than four.
            l.rate = rates[random.bounded(int(rates.size()))];
            lines << l;
        }
        documents << lines;
    }
    return documents;
}
} // namespace

// The record rules of the data module, through its real cursors on a fresh
// copy of the template archive, with the messages recorded.
class TestRules : public QObject
{
    Q_OBJECT

    struct Env
    {
        // Built in declaration order: the archive copy, then the recorder, which the scope hands
        // to the message service before the module opens the archive. opened records whether
        // opening worked, and every test checks it first.
        ArchiveFixture fx;
        RecordingMessages messages;
        ScopedMessageService scope{&messages};
        Tdm dm;
        bool opened = dm.openArchive(fx.folder());
    };

    // Rows written around the rules, through a cursor of their own.
    static void plainAdd(const QString &folder, const QString &table, const Values &values)
    {
        Cursor c;
        c.setFolder(folder);
        c.setTableName(table);
        c.open();
        c.append();
        for (const auto &[name, value] : values)
            c.fieldByName(name)->setValue(value);
        c.post();
    }

    // Counts what is stored in the table, read through a fresh cursor.
    static int plainCount(const QString &folder, const QString &table)
    {
        Cursor c;
        c.setFolder(folder);
        c.setTableName(table);
        c.open();
        return c.recordCount();
    }

    // Sets the fields in list order without posting, so each change runs its field rules on the
    // row being edited.
    static void set(Cursor *c, const Values &values)
    {
        for (const auto &[name, value] : values)
            c->fieldByName(name)->setValue(value);
    }

    // Append, set and post in one go, so both the insert rules and the post rules run.
    static void add(Cursor *c, const Values &values)
    {
        c->append();
        set(c, values);
        c->post();
    }

    // Booleans read back as "True" or "False".
    static QString text(Cursor *c, const char *name) { return c->fieldByName(QLatin1String(name))->asString(); }
    static double amount(Cursor *c, const QString &name) { return c->fieldByName(name)->asFloat(); }

    // A stored document of type 1 with its lines cursor on it.
    static void newDocument(Env &e)
    {
        e.dm.Tabdoc->append();
        e.dm.Tabdoc->fieldByName("Id_tipodoc")->setValue(1);
    }

    // Each posted line makes the current document's totals change, and the tests read those totals
    // right after. counts goes to Xtotale, which decides whether the line adds to the totals. A
    // null rate leaves Iva_riga empty.
    static void addLine(Env &e, double price, double quantity, const QVariant &rate, bool counts = true,
                        double discount = 0)
    {
        add(e.dm.Tablinee_doc, {{"PrezzoE", price},
                                {"Quantita", quantity},
                                {"ScontoP", discount},
                                {"Iva_riga", rate},
                                {"Xtotale", counts}});
    }

private slots:
    // ---- identifiers and defaults of new rows -----------------------------

    void identifierOnInsert_data()
    {
        // Each row names a module cursor, its table and the id field that append fills in.
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("idField");
        const QList<std::array<const char *, 3>> rows{
            {"Tabesercizio", "esercizio", "Id_esercizio"},  {"Tabtecnico", "tecnici", "Id_tecnico"},
            {"Tabsoggetto", "soggetto_obbligato", "Id_sogg_obbl"},
            {"Tabms", "ms", "Id_ms"},                       {"TabFornitori", "fornitori", "Id_fornitore"},
            {"TabLsogg", "Lsoggetto_obbligato", "Id_Lsogg"},
            {"Tabmisurazioni", "misurazioni", "ID_MISURAZIONI"},
            {"Tabmov", "MOV", "Id"},                        {"Tabdoc", "doc", "Id"},
            {"Tabtipodoc2", "tipo_doc", "Id"},              {"Tabstringa_finale", "stringa_finale", "Id"},
            {"Tabtrasporto", "trasporto_mezzo", "Id"},      {"Tabaspetto", "aspetto_esteriore", "Id"},
            {"Tabcausale", "causale_trasporto", "Id"},      {"Tabvarie_ann", "varie_annotazioni", "Id"},
            {"Tabvettore", "vettore", "Id"},                {"Tabdiciture", "diciture_tipiche", "Id"}};
        for (const auto &r : rows)
            QTest::newRow(r[0]) << r[0] << r[1] << r[2];
    }

    void identifierOnInsert()
    {
        QFETCH(QString, cursor);
        QFETCH(QString, table);
        QFETCH(QString, idField);
        Env e;
        QVERIFY(e.opened);
        Cursor *c = e.dm.cursor(cursor);
        if (table == "tipo_doc") {
            // a new year ships its document types: this case wants none
            Utility::emptyTable(*c);
            c->refresh();
        }
        c->append();
        QCOMPARE(c->fieldByName(idField)->asInteger(), 1); // first row of an empty table
        // Cancel leaves the table as it was before the append.
        c->cancel();
        // gaps are never filled: after 1, 2 and 7 comes 8
        for (int id : {1, 2, 7})
            if (!(cursor == "Tabdoc" && id == 1)) // a new document is stored at once
                plainAdd(e.fx.folder(), table,
                         table == "misurazioni" ? Values{{idField, id}, {"ID_ESERCIZIO", 1}, {"ID_MS", 1}, {"ID_TECNICO", 1}}
                                                : Values{{idField, id}});
        // Refreshed so the cursor sees the rows written outside it: the highest id is 7, and the
        // next is 8.
        c->refresh();
        c->append();
        QCOMPARE(c->fieldByName(idField)->asInteger(), 8);
        c->cancel();
    }

    void identifierBeforePost_data()
    {
        // These cursors leave Id null on append and number the row only when it is posted, one
        // past the rows the template already holds.
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<int>("expected");
        QTest::newRow("Tabarticoli") << "Tabarticoli" << 1;
        QTest::newRow("Tabtipomov") << "Tabtipomov" << 4; // after the three built-in kinds
        QTest::newRow("Tab_tipodoc") << "Tab_tipodoc" << 4; // after the three types a year starts with
        QTest::newRow("Tablinee_doc") << "Tablinee_doc" << 1;
    }

    void identifierBeforePost()
    {
        QFETCH(QString, cursor);
        QFETCH(int, expected);
        Env e;
        QVERIFY(e.opened);
        Cursor *c = e.dm.cursor(cursor);
        c->append();
        QVERIFY(c->fieldByName("Id")->isNull());
        c->post();
        QCOMPARE(c->fieldByName("Id")->asInteger(), expected);
    }

    // Three flags are False as soon as the row is appended. Da_fatt_sn and Fatt_sn are set at
    // post, and Evasa_sn keeps the value given before the post.
    void movementFlags()
    {
        Env e;
        QVERIFY(e.opened);
        Cursor *mov = e.dm.Tabmov;
        mov->append();
        for (const char *name : {"Appuntamento", "Gia_fatt_sn", "Rip_art_fatt"})
            QCOMPARE(text(mov, name), QString("False"));
        QVERIFY(mov->fieldByName("Evasa_sn")->isNull()); // set only before post
        mov->fieldByName("Evasa_sn")->setValue(true);
        mov->post();
        QCOMPARE(text(mov, "Evasa_sn"), QString("True")); // a value is never overwritten
        QCOMPARE(text(mov, "Da_fatt_sn"), QString("False"));
        QCOMPARE(text(mov, "Fatt_sn"), QString("False"));
    }

    void articleAndContractDefaults_data()
    {
        // The VAT default comes from the settings table. The template's own row gives 22, and no
        // row or an empty Iva_default gives an empty text. A default of 20.0 shows as "20".
        QTest::addColumn<bool>("templateRow");
        QTest::addColumn<bool>("settingsRow");
        QTest::addColumn<QVariant>("vatDefault");
        QTest::addColumn<QString>("expectedVat");
        QTest::newRow("the template's row") << true << false << QVariant() << "22";
        QTest::newRow("no settings row") << false << false << QVariant() << "";
        QTest::newRow("empty default") << false << true << QVariant() << "";
        QTest::newRow("default 20") << false << true << QVariant(20.0) << "20";
    }

    void articleAndContractDefaults()
    {
        QFETCH(bool, templateRow);
        QFETCH(bool, settingsRow);
        QFETCH(QVariant, vatDefault);
        QFETCH(QString, expectedVat);
        Env e;
        QVERIFY(e.opened);
        if (!templateRow) {
            // The template's settings rows are deleted through a cursor of their own; the module's
            // settings cursor is then refreshed so it no longer sees them.
            Cursor settings;
            settings.setFolder(e.fx.folder());
            settings.setTableName("impostazioni");
            settings.open();
            settings.deleteAllRows();
            settings.close();
            e.dm.Tabimpostazioni->refresh();
        }
        if (settingsRow) {
            // Costo_ass is given as well; only Iva_default is checked.
            plainAdd(e.fx.folder(), "impostazioni", {{"Iva_default", vatDefault}, {"Costo_ass", 1.0}});
            e.dm.Tabimpostazioni->refresh();
        }
        Cursor *art = e.dm.Tabarticoli;
        art->append();
        for (const char *name : {"Assistenza_sn", "Giacenza_sn", "VF"})
            QCOMPARE(text(art, name), QString("False"));
        QCOMPARE(art->fieldByName("Id_esercizio")->asInteger(), -1);
        QVERIFY(art->fieldByName("Id")->isNull()); // numbered when posted
        QCOMPARE(text(art, "Iva"), expectedVat);
        art->cancel();
        // A new contract takes the same default into its IVA field.
        e.dm.Tabcontratti->append();
        QCOMPARE(text(e.dm.Tabcontratti, "IVA"), expectedVat);
        e.dm.Tabcontratti->cancel();
    }

    // After two posts the subject cursor stands on the second subject, id 2, so a new
    // qualification takes Id_sogg 2 along with its own first id.
    void qualificationOfTheCurrentSubject()
    {
        Env e;
        QVERIFY(e.opened);
        add(e.dm.Tabsoggetto, {{"Man", "PRIMO"}});
        add(e.dm.Tabsoggetto, {{"Man", "SECONDO"}});
        QCOMPARE(e.dm.Tabsoggetto->fieldByName("Id_sogg_obbl")->asInteger(), 2);
        e.dm.TabLsogg->append();
        QCOMPARE(e.dm.TabLsogg->fieldByName("Id_Lsogg")->asInteger(), 1);
        QCOMPARE(e.dm.TabLsogg->fieldByName("Id_sogg")->asInteger(), 2);
    }

    // The three blocks differ only in the state of the movement cursor when the record is
    // appended: insert, then edit, then browse.
    void verificationRecordJoinsItsMovement()
    {
        Env e;
        QVERIFY(e.opened);
        // a movement being entered takes the new record
        e.dm.Tabmov->append();
        e.dm.Tabmisurazioni->append();
        QCOMPARE(e.dm.Tabmisurazioni->fieldByName("ID_MISURAZIONI")->asInteger(), 1);
        QCOMPARE(e.dm.Tabmov->fieldByName("ID_MISURAZIONI")->asInteger(), 1);
        set(e.dm.Tabmisurazioni, {{"ID_ESERCIZIO", 1}, {"ID_MS", 1}, {"ID_TECNICO", 1}});
        // The record is posted before the movement that holds its id.
        e.dm.Tabmisurazioni->post();
        e.dm.Tabmov->post();
        // a movement that already has one keeps it
        e.dm.Tabmov->edit();
        e.dm.Tabmisurazioni->append();
        QCOMPARE(e.dm.Tabmisurazioni->fieldByName("ID_MISURAZIONI")->asInteger(), 2);
        QCOMPARE(e.dm.Tabmov->fieldByName("ID_MISURAZIONI")->asInteger(), 1);
        e.dm.Tabmisurazioni->cancel();
        e.dm.Tabmov->cancel();
        // a movement only browsed is left alone, without an error
        add(e.dm.Tabmov, {{"Nota1", "SENZA VERIFICA"}});
        e.dm.Tabmisurazioni->append();
        QCOMPARE(e.dm.Tabmov->state(), Cursor::State::Browse);
        QVERIFY(e.dm.Tabmov->fieldByName("ID_MISURAZIONI")->isNull());
    }

    // Append writes the document to the table at once (one stored row) and leaves the cursor in
    // Edit rather than Insert, with id 1 and PagataSNP "N".
    void documentStoredWhenCreated()
    {
        Env e;
        QVERIFY(e.opened);
        e.dm.Tabdoc->append();
        QCOMPARE(e.dm.Tabdoc->state(), Cursor::State::Edit);
        QCOMPARE(e.dm.Tabdoc->fieldByName("Id")->asInteger(), 1);
        QCOMPARE(text(e.dm.Tabdoc, "PagataSNP"), QString("N"));
        QCOMPARE(plainCount(e.fx.folder(), "doc"), 1);
    }

    // ---- document lines and totals ---------------------------------------

    void lineTotal_data()
    {
        // Totale_rigaE is price × quantity less the percent discount, to the cent. ImportoE is
        // that total divided by the quantity. Halves round away from zero, so -2.675 gives -2.68.
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("discount");
        QTest::addColumn<bool>("counts");
        QTest::addColumn<double>("unit");
        QTest::addColumn<double>("total");
        // halves of a cent go up, on the amount as the user sees it
        QTest::newRow("1.005") << 1.005 << 1.0 << 0.0 << true << 1.01 << 1.01;
        QTest::newRow("2.675") << 2.675 << 1.0 << 0.0 << true << 2.68 << 2.68;
        QTest::newRow("0.125") << 0.125 << 1.0 << 0.0 << true << 0.13 << 0.13;
        QTest::newRow("negative half") << -2.675 << 1.0 << 0.0 << true << -2.68 << -2.68;
        // 0.335 × 3 = 1.005, which rounds to 1.01, so the unit amount is 1.01 / 3 and not 0.34.
        QTest::newRow("three at 0.335") << 0.335 << 3.0 << 0.0 << true << 1.01 / 3 << 1.01;
        // 19.99 × 3 = 59.97; less 10% that is 53.973, which rounds to 53.97.
        QTest::newRow("discount 10%") << 19.99 << 3.0 << 10.0 << true << 53.97 / 3 << 53.97;
        // 9.99 × 0.5 = 4.995, which rounds to 5.00; the unit is 5.00 / 0.5 = 10.
        QTest::newRow("half quantity") << 9.99 << 0.5 << 0.0 << true << 10.0 << 5.0;
        // a line outside the total keeps what it has
        QTest::newRow("descriptive") << 19.99 << 3.0 << 10.0 << false << 5.0 << 7.0;
    }

    void lineTotal()
    {
        QFETCH(double, price);
        QFETCH(double, quantity);
        QFETCH(double, discount);
        QFETCH(bool, counts);
        QFETCH(double, unit);
        QFETCH(double, total);
        Env e;
        QVERIFY(e.opened);
        newDocument(e);
        Cursor *line = e.dm.Tablinee_doc;
        line->append();
        set(line, {{"PrezzoE", price}, {"Quantita", quantity}, {"ScontoP", discount}, {"Xtotale", counts},
                   {"ImportoE", 5.0}, {"Totale_rigaE", 7.0}, {"Iva_riga", 22}});
        line->post();
        QCOMPARE(amount(line, "ImportoE"), unit);
        QCOMPARE(amount(line, "Totale_rigaE"), total);
    }

    void zeroQuantityRefused_data()
    {
        QTest::addColumn<QVariant>("quantity");
        QTest::addColumn<bool>("newLine");
        QTest::newRow("new line, zero") << QVariant(0.0) << true;
        QTest::newRow("new line, missing") << QVariant() << true;
        QTest::newRow("edited line, zero") << QVariant(0.0) << false;
    }

    // A counted line whose quantity is zero or null is refused at post with a StoreError naming
    // the quantity, whether it is new or an edit of the stored line. The cursor keeps its state,
    // nothing is written, and the document total stays at 12.2, that is 10 at 22%.
    void zeroQuantityRefused()
    {
        QFETCH(QVariant, quantity);
        QFETCH(bool, newLine);
        Env e;
        QVERIFY(e.opened);
        newDocument(e);
        addLine(e, 10, 1, 22);
        Cursor *line = e.dm.Tablinee_doc;
        if (newLine)
            line->append();
        else
            line->edit();
        set(line, {{"PrezzoE", 10.0}, {"Quantita", quantity}, {"Iva_riga", 22}, {"Xtotale", true}});
        try {
            line->post();
            QFAIL("a line counting in the total was posted without a quantity");
        } catch (const StoreError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("quantità")), qPrintable(error.message()));
        }
        QCOMPARE(line->state(), newLine ? Cursor::State::Insert : Cursor::State::Edit);
        QCOMPARE(plainCount(e.fx.folder(), "linee_doc"), 1);
        QCOMPARE(amount(e.dm.Tabdoc, "Totale_docE"), 12.2); // the document is as before
        {
            // Read through a fresh cursor: the stored line still has quantity 1 after the refused
            // edit.
            Cursor stored;
            stored.setFolder(e.fx.folder());
            stored.setTableName("linee_doc");
            stored.open();
            QCOMPARE(amount(&stored, "Quantita"), 1.0);
        }
        // corrected, it goes through
        line->fieldByName("Quantita")->setValue(2.0);
        line->post();
        // A new line of 2 × 10 at 22% adds 24.4 to the 12.2 already there, giving 36.6. The edited
        // line alone now holds quantity 2, so the total is 24.4.
        QCOMPARE(amount(e.dm.Tabdoc, "Totale_docE"), newLine ? 36.6 : 24.4);
        // a descriptive line needs no quantity
        addLine(e, 0, 0, QVariant(), false);
        // A line outside the total, with no quantity and no rate, is stored: three rows after an
        // insert, two after an edit.
        QCOMPARE(plainCount(e.fx.folder(), "linee_doc"), newLine ? 3 : 2);
    }

    void vatSlots()
    {
        Env e;
        QVERIFY(e.opened);
        newDocument(e);
        const QList<QPair<int, double>> lines{{20, 100}, {10, 50}, {20, 10}, {4, 25}, {0, 30}, {22, 10}};
        for (const auto &[rate, price] : lines)
            addLine(e, price, 1, rate);
        Cursor *doc = e.dm.Tabdoc;
        // Rates take the four slots in the order they first appear: 20, 10, 4, 0. Taxables are
        // 110, 50, 25 and 30, and the taxes are 22, 5, 1 and 0.
        const QList<double> rates{20, 10, 4, 0}, taxes{22, 5, 1, 0}, taxables{110, 50, 25, 30};
        for (int k = 0; k < 4; ++k) {
            const QString n = QString::number(k + 1);
            QCOMPARE(amount(doc, "Iva" + n + "_"), rates[k]);
            QCOMPARE(amount(doc, "Iva" + n), taxes[k]);
            QCOMPARE(amount(doc, "Imp" + n), taxables[k]);
        }
        // the line at 22 counts in the totals, in no slot
        QCOMPARE(amount(doc, "Importo_docE"), 225.0);
        QCOMPARE(amount(doc, "Iva_docE"), 30.2);
        QCOMPARE(amount(doc, "Totale_docE"), 255.2);
        // stored, left in edit state, the posted line still current
        QCOMPARE(doc->state(), Cursor::State::Edit);
        QCOMPARE(e.dm.Tablinee_doc->fieldByName("Iva_riga")->asInteger(), 22);
        // After the post and the recompute the lines cursor is not left with its controls
        // disabled.
        QCOMPARE(e.dm.Tablinee_doc->controlsDisabled(), false);
        Cursor stored;
        stored.setFolder(e.fx.folder());
        stored.setTableName("doc");
        stored.open();
        QCOMPARE(amount(&stored, "Totale_docE"), 255.2);
        // Iva4_ holds the rate 0 here, not the -1 of an unused slot.
        QCOMPARE(amount(&stored, "Iva4_"), 0.0);
    }

    void descriptiveLinesOnly()
    {
        Env e;
        QVERIFY(e.opened);
        newDocument(e);
        addLine(e, 100, 1, 20, false);
        addLine(e, 50, 2, 10, false);
        Cursor *doc = e.dm.Tabdoc;
        for (const char *name : {"Totale_docE", "Importo_docE", "Iva_docE"})
            QCOMPARE(amount(doc, name), 0.0);
        // the rates still take their slots; only counted lines add to them
        QCOMPARE(amount(doc, "Iva1_"), 20.0);
        QCOMPARE(amount(doc, "Iva2_"), 10.0);
        for (int k = 1; k <= 4; ++k) {
            QCOMPARE(amount(doc, QStringLiteral("Iva%1").arg(k)), 0.0);
            QCOMPARE(amount(doc, QStringLiteral("Imp%1").arg(k)), 0.0);
        }
        // A slot no rate has taken holds -1.
        QCOMPARE(amount(doc, "Iva3_"), -1.0);
        QCOMPARE(amount(doc, "Iva4_"), -1.0);
    }

    // Lines with no rate and outside the total claim no slot, so all four rates stay at -1.
    void descriptiveLinesWithoutRates()
    {
        Env e;
        QVERIFY(e.opened);
        newDocument(e);
        addLine(e, 0, 0, QVariant(), false);
        addLine(e, 0, 0, QVariant(), false);
        for (int k = 1; k <= 4; ++k)
            QCOMPARE(amount(e.dm.Tabdoc, QStringLiteral("Iva%1_").arg(k)), -1.0);
        QCOMPARE(amount(e.dm.Tabdoc, "Totale_docE"), 0.0);
    }

    void centsOfTaxAndSums()
    {
        Env e;
        QVERIFY(e.opened);
        newDocument(e);
        addLine(e, 0.25, 1, 22); // tax 0.055 becomes 0.06
        QCOMPARE(amount(e.dm.Tabdoc, "Iva_docE"), 0.06);
        QCOMPARE(amount(e.dm.Tabdoc, "Iva1"), 0.06);
        // sums of cents carry no binary remainder into the stored totals
        addLine(e, 0.1, 1, 0);
        addLine(e, 0.2, 1, 0);
        // Exact equality is meant. In doubles 0.1 + 0.2 is not 0.3, so the stored sums have to be
        // taken to the cent: 0.25 + 0.1 + 0.2 = 0.55 taxable, plus 0.06 of tax gives 0.61.
        QVERIFY(e.dm.Tabdoc->fieldByName("Imp2")->asFloat() == 0.3);
        QVERIFY(e.dm.Tabdoc->fieldByName("Importo_docE")->asFloat() == 0.55);
        QVERIFY(e.dm.Tabdoc->fieldByName("Totale_docE")->asFloat() == 0.61);
    }

    // The VAT of each rate is its taxable total × rate, to the cent, halves
    // away from zero; the lines' own taxes are never rounded into it.
    void vatOnTheTaxableTotal_data()
    {
        QTest::addColumn<QList<double>>("prices"); // one line each, quantity 1
        QTest::addColumn<QList<int>>("rates");
        QTest::addColumn<double>("taxable");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("total");
        // per line: 0,2354 -> 0,24, ten times 2,40
        QTest::newRow("ten rolls of 1,07 at 22%") << QList<double>(10, 1.07) << QList<int>(10, 22) << 10.70 << 2.35
                                                  << 13.05;
        // per line: 0,005 -> 0,01, ten times 0,10
        QTest::newRow("ten screws of 0,05 at 10%") << QList<double>(10, 0.05) << QList<int>(10, 10) << 0.50 << 0.05
                                                   << 0.55;
        // The credit mirrors the first case with every sign reversed.
        QTest::newRow("a credit of ten rolls") << QList<double>(10, -1.07) << QList<int>(10, 22) << -10.70 << -2.35
                                               << -13.05;
        // 0,05 at 10% is 0,005: the half goes up (per line: 0,00 + 0,00)
        QTest::newRow("a half cent of tax") << QList<double>{0.02, 0.03} << QList<int>{10, 10} << 0.05 << 0.01 << 0.06;
        // the fifth rate has no slot, but its tax is on its total too:
        // 3 × 0,33 at 22% = 0,2178 -> 0,22 (per line 3 × 0,07 = 0,21)
        QTest::newRow("a fifth rate")
            << QList<double>{100, 100, 100, 100, 0.33, 0.33, 0.33} << QList<int>{4, 5, 10, 0, 22, 22, 22} << 400.99
            << 19.22 << 420.21;
    }
    void vatOnTheTaxableTotal()
    {
        QFETCH(QList<double>, prices);
        QFETCH(QList<int>, rates);
        QFETCH(double, taxable);
        QFETCH(double, tax);
        QFETCH(double, total);
        Env e;
        QVERIFY(e.opened);
        newDocument(e);
        for (int i = 0; i < prices.size(); ++i)
            addLine(e, prices[i], 1, rates[i]);
        Cursor *doc = e.dm.Tabdoc;
        // exact: what is stored is the cent itself, no binary remainder
        QVERIFY2(amount(doc, "Importo_docE") == taxable, qPrintable(text(doc, "Importo_docE")));
        QVERIFY2(amount(doc, "Iva_docE") == tax, qPrintable(text(doc, "Iva_docE")));
        QVERIFY2(amount(doc, "Totale_docE") == total, qPrintable(text(doc, "Totale_docE")));
        // With one distinct rate, the first slot holds the whole taxable and tax, and the second
        // slot stays -1.
        if (QSet<int>(rates.begin(), rates.end()).size() == 1) {
            QCOMPARE(amount(doc, "Iva1_"), double(rates.first()));
            QVERIFY(amount(doc, "Imp1") == taxable);
            QVERIFY(amount(doc, "Iva1") == tax);
            QCOMPARE(amount(doc, "Iva2_"), -1.0);
        } else {
            // the slots hold the first four rates, each taxed on its own total
            QCOMPARE(amount(doc, "Iva1"), 4.0);
            QCOMPARE(amount(doc, "Iva2"), 5.0);
            QCOMPARE(amount(doc, "Iva3"), 10.0);
            QCOMPARE(amount(doc, "Iva4"), 0.0);
        }
    }

    // Documents of many lines at several rates from random prices (a fixed
    // seed, so a failure can be replayed): every VAT summary meets the check
    // the exchange system makes on it, |tax − taxable × rate / 100| ≤ 0,01,
    // and the totals are the sums of the summaries.
    void randomDocumentsMeetTheExchangeCheck_data()
    {
        QTest::addColumn<int>("document");
        // Rows are named by document number and line count. The test body regenerates the table
        // from the seed and picks its document by index.
        const auto documents = randomDocuments();
        for (int d = 0; d < documents.size(); ++d)
            QTest::newRow(qPrintable(QStringLiteral("document %1, %2 lines").arg(d + 1).arg(documents[d].size())))
                << d;
    }
    void randomDocumentsMeetTheExchangeCheck()
    {
        QFETCH(int, document);
        const QList<RandomLine> lines = randomDocuments().at(document);
        Env e;
        QVERIFY(e.opened);
        newDocument(e);
        for (const RandomLine &l : lines)
            addLine(e, l.price, l.quantity, l.rate, true, l.discount);
        Cursor *doc = e.dm.Tabdoc;
        // the stored line totals, summed by rate in whole cents
        QMap<int, qint64> byRate;
        Cursor stored;
        stored.setFolder(e.fx.folder());
        stored.setTableName("linee_doc");
        stored.open();
        // Whole cents, so the comparison with each slot's taxable carries no binary remainder.
        for (stored.first(); !stored.eof(); stored.next())
            byRate[stored.fieldByName("Iva_riga")->asInteger()] +=
                qRound64(stored.fieldByName("Totale_rigaE")->asFloat() * 100);
        qint64 taxableSum = 0, taxSum = 0;
        int usedSlots = 0;
        for (int k = 1; k <= 4; ++k) {
            const double rate = amount(doc, QStringLiteral("Iva%1_").arg(k));
            // A negative rate marks an unused slot.
            if (rate < 0)
                continue;
            ++usedSlots;
            const double taxable = amount(doc, QStringLiteral("Imp%1").arg(k));
            const double tax = amount(doc, QStringLiteral("Iva%1").arg(k));
            // Each slot's taxable must equal the sum of the line totals at its rate.
            QCOMPARE(qRound64(taxable * 100), byRate.value(int(rate)));
            const double expected = taxable * rate / 100;
            // The 1e-9 absorbs the binary error of taxable × rate / 100 right at the tolerance.
            QVERIFY2(std::fabs(tax - expected) <= 0.01 + 1e-9,
                     qPrintable(QStringLiteral("rate %1: tax %2 on %3").arg(rate).arg(tax).arg(taxable)));
            // and to the cent: no summary is a cent off when it need not be
            QVERIFY2(std::fabs(tax - expected) <= 0.005 + 1e-9,
                     qPrintable(QStringLiteral("rate %1: tax %2 on %3").arg(rate).arg(tax).arg(taxable)));
            taxableSum += qRound64(taxable * 100);
            taxSum += qRound64(tax * 100);
        }
        // Every rate used has a slot, since these documents never hold more than four rates.
        QCOMPARE(usedSlots, int(byRate.size()));
        QCOMPARE(qRound64(amount(doc, "Importo_docE") * 100), taxableSum);
        QCOMPARE(qRound64(amount(doc, "Iva_docE") * 100), taxSum);
        QCOMPARE(qRound64(amount(doc, "Totale_docE") * 100), taxableSum + taxSum);
    }

    // The table above would catch the fault: with each line's tax rounded
    // and added up, some of its summaries miss the exchange system's check.
    void theRandomTableCatchesPerLineRounding()
    {
        int summaries = 0, missed = 0;
        for (const QList<RandomLine> &lines : randomDocuments()) {
            QMap<int, QPair<qint64, qint64>> byRate; // taxable, per-line taxes, in cents
            for (const RandomLine &l : lines) {
                const double gross = l.price * l.quantity;
                // The line total in cents, from the gross less its percent discount, as the line
                // rule takes it.
                const qint64 total = centsOf(gross - l.discount * gross / 100);
                byRate[l.rate].first += total;
                // Each line's tax is turned into cents on its own and then added up, the per-line
                // way the document rule does not use.
                byRate[l.rate].second += centsOf(l.rate * (total / 100.0) / 100);
            }
            for (auto it = byRate.cbegin(); it != byRate.cend(); ++it) {
                ++summaries;
                // Compared at a hundredth of a cent: tax cents × 100 against taxable cents × rate.
                // A gap over 100 is more than one cent off.
                if (std::llabs(it.value().second * 100 - it.value().first * it.key()) > 100)
                    ++missed;
            }
        }
        qInfo("per-line rounding misses the exchange check in %d of %d summaries", missed, summaries);
        // Fails if the seeded table holds no summary that per-line rounding gets wrong, because
        // such a table could not catch it.
        QVERIFY(missed > 0);
    }

    // Opening an archive changes no stored document: one saved with the
    // lines' taxes added up keeps its amounts until it is saved again.
    void storedDocumentsAreNotRewritten()
    {
        SQLITE_FILE_ONLY();
        Env e;
        QVERIFY(e.opened);
        newDocument(e);
        for (int i = 0; i < 10; ++i)
            addLine(e, 1.07, 1, 22);
        // The document leaves edit before the file is changed outside the module.
        e.dm.Tabdoc->checkBrowseMode();
        {
            SQLite::Database db((e.fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            // Writes the per-line result, ten line taxes of 0.24, straight into the file.
            db.exec("UPDATE doc SET Iva1=2.4, Iva_docE=2.4, Totale_docE=13.1");
        }
        // A second module opens the same folder; reading the documents must not recompute their
        // totals.
        Tdm again;
        QVERIFY(again.openArchive(e.fx.folder()));
        for (again.Tabdoc->first(); !again.Tabdoc->eof(); again.Tabdoc->next())
            QCOMPARE(amount(again.Tabdoc, "Iva_docE"), 2.4);
        // Closed before the file is read with SQLite, which still finds the written values.
        again.closeArchive();
        SQLite::Database db((e.fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(db.execAndGet("SELECT Iva1 || '/' || Iva_docE || '/' || Totale_docE FROM doc").getString(),
                 std::string("2.4/2.4/13.1"));
        // saving it computes it again
        QVERIFY(again.openArchive(e.fx.folder()));
        again.Tabdoc->first();
        again.Tabdoc->edit();
        // Only an explicit recompute before the post brings back 2.35 of tax and 13.05 in total.
        again.recomputeDocumentTotals();
        again.Tabdoc->post();
        QCOMPARE(amount(again.Tabdoc, "Iva_docE"), 2.35);
        QCOMPARE(amount(again.Tabdoc, "Totale_docE"), 13.05);
    }

    void emptyRateCountsAsZero()
    {
        Env e;
        QVERIFY(e.opened);
        newDocument(e);
        addLine(e, 5, 1, QVariant()); // takes no slot of its own ...
        QCOMPARE(amount(e.dm.Tabdoc, "Iva1_"), -1.0);
        QCOMPARE(amount(e.dm.Tabdoc, "Importo_docE"), 5.0);
        addLine(e, 10, 1, 0); // ... but adds to the slot of rate 0 once there is one
        QCOMPARE(amount(e.dm.Tabdoc, "Iva1_"), 0.0);
        // The rate-0 slot now holds both the 10 at 0 and the 5 with no rate, 15 in all.
        QCOMPARE(amount(e.dm.Tabdoc, "Imp1"), 15.0);
        QCOMPARE(amount(e.dm.Tabdoc, "Iva_docE"), 0.0);
        QCOMPARE(amount(e.dm.Tabdoc, "Totale_docE"), 15.0);
    }

    void totalsAfterDeletingLines()
    {
        Env e;
        QVERIFY(e.opened);
        newDocument(e);
        addLine(e, 100, 1, 20);
        addLine(e, 10, 1, 10);
        // 100 at 20% plus 10 at 10% gives 120 + 11 = 131.
        QCOMPARE(amount(e.dm.Tabdoc, "Totale_docE"), 131.0);
        e.dm.Tablinee_doc->deleteRow(); // the line at 10%, still current
        // Recomputed after each delete: the 10% rate has no line left, so its slot falls back to
        // -1.
        e.dm.recomputeDocumentTotals();
        QCOMPARE(amount(e.dm.Tabdoc, "Totale_docE"), 120.0);
        QCOMPARE(amount(e.dm.Tabdoc, "Iva2_"), -1.0);
        // The line at 20% is current now, so this delete leaves the document with no lines.
        e.dm.Tablinee_doc->deleteRow();
        e.dm.recomputeDocumentTotals();
        QCOMPARE(amount(e.dm.Tabdoc, "Totale_docE"), 0.0);
        QCOMPARE(amount(e.dm.Tabdoc, "Iva1_"), -1.0);
        // The document stays in edit through both recomputes.
        QCOMPARE(e.dm.Tabdoc->state(), Cursor::State::Edit);
    }

    // A line posted while the document cursor is empty is stored on its own, and no document is
    // created for it.
    void lineWithoutDocumentMakesNone()
    {
        Env e;
        QVERIFY(e.opened);
        addLine(e, 10, 1, 22);
        QCOMPARE(plainCount(e.fx.folder(), "linee_doc"), 1);
        QCOMPARE(plainCount(e.fx.folder(), "doc"), 0);
        QVERIFY(e.dm.Tabdoc->isEmpty());
    }

    void municipalitiesWrittenThrough()
    {
        SQLITE_FILE_ONLY();
        Env e;
        QVERIFY(e.opened);
        const QString file = e.fx.folder() + "archivio.db";
        // Reads the archive file alone, as a copy of it would hold it.
        auto inFile = [&](const char *sql) {
            // A new connection on each call, so every read sees the file as it stands at that
            // moment.
            SQLite::Database db(("file:" + file + "?immutable=1").toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_URI);
            SQLite::Statement st(db, sql);
            st.executeStep();
            return st.getColumn(0).getInt();
        };
        add(e.dm.Tabtipomov, {{"Descrizione", "CONTROLLO"}});
        QCOMPARE(inFile("select count(*) from tipo_mov where Descrizione = 'CONTROLLO'"), 0); // still in the log
        // A municipality reaches the file itself shortly after its post, not
        // by a checkpoint on every post (an import posts thousands).
        add(e.dm.Tabcomuni, {{"COMUNE", "NUOVO COMUNE"}, {"PROVINCIAI", "ZZ"}});
        QCOMPARE(inFile("select count(*) from COMUNI where COMUNE = 'NUOVO COMUNE'"), 0);
        // The post of a municipality only schedules a checkpoint; the retry below waits up to ten
        // seconds for it.
        QVERIFY(e.dm.Tabcomuni->archive()->checkpointPending());
        QTRY_COMPARE_WITH_TIMEOUT(inFile("select count(*) from COMUNI where COMUNE = 'NUOVO COMUNE'"), 1, 10000);
        // The same checkpoint also carries the earlier tipo_mov row into the file.
        QCOMPARE(inFile("select count(*) from tipo_mov where Descrizione = 'CONTROLLO'"), 1);
        QVERIFY(!e.dm.Tabcomuni->archive()->checkpointPending());
    }

    // ---- field changes ----------------------------------------------------

    void vatNumberChecked_data()
    {
        // window names the editor expected to get the focus after the warning; an empty window
        // means no message at all. A cleared Piva is accepted for a client and refused for a
        // supplier.
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("window");
        QTest::newRow("client valid") << "Tabesercizio" << "00743110157" << "";
        QTest::newRow("client wrong") << "Tabesercizio" << "00743110158" << "TesercizioForm";
        // a private client has no partita IVA
        QTest::newRow("client cleared") << "Tabesercizio" << "" << "";
        QTest::newRow("client all zeros") << "Tabesercizio" << "00000000000" << "TesercizioForm";
        QTest::newRow("supplier cleared") << "TabFornitori" << "" << "TfornitoriForm";
        QTest::newRow("supplier valid") << "TabFornitori" << "01114601006" << "";
        QTest::newRow("supplier short") << "TabFornitori" << "0111460100" << "TfornitoriForm";
        QTest::newRow("subject valid") << "Tabsoggetto" << "12345678903" << "";
        QTest::newRow("subject letters") << "Tabsoggetto" << "1234567890A" << "Tsoggettoform";
    }

    void vatNumberChecked()
    {
        QFETCH(QString, cursor);
        QFETCH(QString, value);
        QFETCH(QString, window);
        Env e;
        QVERIFY(e.opened);
        Cursor *c = e.dm.cursor(cursor);
        c->append();
        // Cleared after the append, so only the messages of the Piva change are compared.
        e.messages.clear();
        c->fieldByName("Piva")->setValue(value);
        QList<QPair<QString, QString>> expected;
        // A refused value gives exactly two entries: the warning, then a focus request on that
        // window's Piva editor.
        if (!window.isEmpty())
            expected = {{"warning", "Errore P. Iva"}, {"focus", window + ".Piva"}};
        QList<QPair<QString, QString>> seen;
        for (const auto &entry : e.messages.entries())
            seen.append({entry.kind, entry.text});
        QCOMPARE(seen, expected);
        c->post(); // the value stays and the row is stored
        QCOMPARE(text(c, "Piva"), value);
    }

    // Focusing the editor of a window that is not there fails inside the
    // rule: the warning is given, the value stays, and the failure is logged.
    void failedFocusIsLogged()
    {
        struct NoWindows : RecordingMessages
        {
            // Throws on every focus request, as a window that is not open would.
            void focusEditor(const QString &windowClass, const QString &) override
            {
                throw StoreError(windowClass + QStringLiteral(" non aperta"));
            }
        };
        ArchiveFixture fx;
        NoWindows messages;
        ScopedMessageService scope(&messages);
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        dm.Tabesercizio->append();
        // The rule logs the thrown error as a warning and goes on. ignoreMessage expects the
        // warning and keeps it out of the test output.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^record rule step failed, going on: TesercizioForm non aperta$"));
        dm.Tabesercizio->fieldByName("Piva")->setValue("00743110158");
        QCOMPARE(messages.texts(), QStringList{"Errore P. Iva"});
        dm.Tabesercizio->post();
        QCOMPARE(text(dm.Tabesercizio, "Piva"), QString("00743110158"));
    }

    void municipalityOfClientOrSupplier_data()
    {
        // A known municipality fills Provincia and Cap. The lookup is case-sensitive, so "Roma" is
        // not found. Every case with an empty province, a cleared field included, expects the
        // municipality error message.
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QString>("municipality");
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("cap");
        QTest::newRow("client found") << "Tabesercizio" << "ROMA" << "RM" << "00118";
        QTest::newRow("client unknown") << "Tabesercizio" << "ATLANTIDE" << "" << "";
        QTest::newRow("client cleared") << "Tabesercizio" << "" << "" << "";
        QTest::newRow("client wrong case") << "Tabesercizio" << "Roma" << "" << "";
        QTest::newRow("supplier found") << "TabFornitori" << "TORINO" << "TO" << "10121";
        QTest::newRow("supplier unknown") << "TabFornitori" << "ATLANTIDE" << "" << "";
        // a foreign state: province EE, and no CAP left over from MILANO
        QTest::newRow("supplier abroad") << "TabFornitori" << "SVIZZERA" << "EE" << "";
    }

    void municipalityOfClientOrSupplier()
    {
        QFETCH(QString, cursor);
        QFETCH(QString, municipality);
        QFETCH(QString, province);
        QFETCH(QString, cap);
        Env e;
        QVERIFY(e.opened);
        Cursor *c = e.dm.cursor(cursor);
        c->append();
        // MILANO first, so each case shows what gets overwritten or cleared.
        c->fieldByName("Comune")->setValue("MILANO");
        QCOMPARE(text(c, "Provincia"), QString("MI"));
        e.messages.clear();
        c->fieldByName("Comune")->setValue(municipality);
        QCOMPARE(text(c, "Provincia"), province);
        QCOMPARE(text(c, "Cap"), cap);
        QCOMPARE(e.messages.texts(), province.isEmpty() ? QStringList{"Errore Sul Comune inserito"} : QStringList());
    }

    void provincesOfTheSubject()
    {
        Env e;
        QVERIFY(e.opened);
        Cursor *s = e.dm.Tabsoggetto;
        // Each of the subject's two municipality fields fills its own province field.
        s->append();
        set(s, {{"PG_comune_fiscale", "TORINO"}, {"Pf_comune_nascita", "MILANO"}});
        QCOMPARE(text(s, "PG_prov_fiscale"), QString("TO"));
        QCOMPARE(text(s, "Pf_prov_nascita"), QString("MI"));
        // an unknown municipality changes nothing and says nothing
        e.messages.clear();
        set(s, {{"PG_comune_fiscale", "ATLANTIDE"}, {"Pf_comune_nascita", "ATLANTIDE"}});
        QCOMPARE(text(s, "PG_prov_fiscale"), QString("TO"));
        QCOMPARE(text(s, "Pf_prov_nascita"), QString("MI"));
        QVERIFY(e.messages.entries().isEmpty());
    }

    void subjectEditors_data()
    {
        // PG_PF decides which editors of the subject window are locked and which are opened. Empty
        // locks them all. 0 opens the company editors and locks the person's, and 1 does the
        // reverse. Any other value sends nothing.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("locked");
        QTest::addColumn<QStringList>("opened");
        const QStringList company{"PG_denominazione", "PG_comune_fiscale"};
        const QStringList person{"PF_cognome", "PF_nome", "Pf_comune_nascita", "Pf_data_nascita", "PF_sesso"};
        QTest::newRow("none") << "" << company + QStringList{"PG_prov_fiscale"} + person << QStringList();
        QTest::newRow("legal person") << "0"
                                      << QStringList{"PF_cognome", "PF_nome", "Pf_comune_nascita", "Pf_prov_nascita",
                                                     "Pf_data_nascita", "PF_sesso"}
                                      << company;
        QTest::newRow("natural person") << "1" << company + QStringList{"PG_prov_fiscale"} << person;
        QTest::newRow("other value") << "2" << QStringList() << QStringList();
    }

    void subjectEditors()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, locked);
        QFETCH(QStringList, opened);
        Env e;
        QVERIFY(e.opened);
        e.dm.Tabsoggetto->append();
        e.messages.clear();
        e.dm.Tabsoggetto->fieldByName("PG_PF")->setValue(kind);
        QStringList seenLocked, seenOpened;
        for (const auto &entry : e.messages.entries()) {
            QVERIFY(entry.text.startsWith("Tsoggettoform."));
            (entry.kind == "lock" ? seenLocked : seenOpened) << entry.text.mid(14);
        }
        // Sorted on both sides, since the order of the messages is not checked.
        seenLocked.sort();
        seenOpened.sort();
        locked.sort();
        opened.sort();
        QCOMPARE(seenLocked, locked);
        QCOMPARE(seenOpened, opened);
    }

    void technicianDerivation_data()
    {
        // Cf is derived as the fields are set. Only an upper-case M counts as male, so a small m
        // or an empty sex gives the female code. A failed derivation leaves Cf empty, and the
        // calculator's lastError holds the reason. No message is sent either way.
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("sex");
        QTest::addColumn<QString>("birthPlace");
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("cf");
        QTest::addColumn<QString>("failure");
        const QDate d(1980, 1, 1);
        QTest::newRow("man") << "ROSSI" << "M" << "ROMA" << d << "RM" << "RSSMRA80A01H501U" << "";
        QTest::newRow("small m is a woman") << "ROSSI" << "m" << "ROMA" << d << "RM" << "RSSMRA80A41H501Y" << "";
        QTest::newRow("no sex is a woman") << "ROSSI" << "" << "ROMA" << d << "RM" << "RSSMRA80A41H501Y" << "";
        QTest::newRow("born abroad") << "ROSSI" << "M" << "GERMANIA" << d << "EE" << "RSSMRA80A01Z112F" << "";
        QTest::newRow("hyphenated surname") << "DE-LUCA" << "M" << "ROMA" << d << "RM" << "DLCMRA80A01H501F" << "";
        // a failed computation leaves Cf empty, never its error code
        QTest::newRow("surname without vowels") << "BRT" << "M" << "ROMA" << d << "RM" << "" << "4";
        QTest::newRow("unknown birth place") << "ROSSI" << "M" << "ATLANTIDE" << d << "" << ""
                                             << Tcodfis::kErrorMunicipality;
        QTest::newRow("no birth date") << "ROSSI" << "M" << "ROMA" << QDate() << "RM" << "" << Tcodfis::kErrorDate;
    }

    void technicianDerivation()
    {
        QFETCH(QString, surname);
        QFETCH(QString, sex);
        QFETCH(QString, birthPlace);
        QFETCH(QDate, birth);
        QFETCH(QString, province);
        QFETCH(QString, cf);
        QFETCH(QString, failure);
        Env e;
        QVERIFY(e.opened);
        Cursor *t = e.dm.Tabtecnico;
        // an earlier technician born in Milan: nothing of his may carry over
        add(t, {{"Cognome", "BIANCHI"}, {"Nome", "ANNA"}, {"Sesso", "F"}, {"Comune_nascita", "MILANO"},
                {"Data_nascita", QDate(1970, 5, 5)}});
        QCOMPARE(text(t, "Cf"), QString("BNCNNA70E45F205N"));
        e.messages.clear();
        t->append();
        set(t, {{"Cognome", surname}, {"Nome", "MARIO"}, {"Sesso", sex}, {"Comune_nascita", birthPlace},
                {"Id_nu_sigillo", "12"}, {"Data_nascita", birth.isValid() ? QVariant(birth) : QVariant()}});
        // Cogn_nome joins surname and name; Cogn_no_sigillo adds the seal number Id_nu_sigillo.
        QCOMPARE(text(t, "Cogn_nome"), surname + " MARIO");
        QCOMPARE(text(t, "Cogn_no_sigillo"), surname + " MARIO 12");
        QCOMPARE(text(t, "Prov_nascita"), province);
        QCOMPARE(text(t, "Cf"), cf);
        // lastError is empty whenever the code was derived.
        QCOMPARE(e.dm.codfis1()->lastError(), failure);
        QVERIFY(e.messages.entries().isEmpty());
    }

    // In edit, a new name derives Cf and Cogn_nome again. A one-letter surname makes the
    // derivation fail with error "3", and Cf is emptied.
    void technicianCodeFollowsItsData()
    {
        Env e;
        QVERIFY(e.opened);
        Cursor *t = e.dm.Tabtecnico;
        add(t, {{"Cognome", "ROSSI"}, {"Nome", "MARIO"}, {"Sesso", "M"}, {"Comune_nascita", "ROMA"},
                {"Data_nascita", QDate(1980, 1, 1)}});
        QCOMPARE(text(t, "Cf"), QString("RSSMRA80A01H501U"));
        t->edit();
        t->fieldByName("Nome")->setValue("LUCA");
        QCOMPARE(text(t, "Cf"), QString("RSSLCU80A01H501K"));
        QCOMPARE(text(t, "Cogn_nome"), QString("ROSSI LUCA"));
        t->fieldByName("Cognome")->setValue("R");
        QVERIFY(text(t, "Cf").isEmpty());
        QCOMPARE(e.dm.codfis1()->lastError(), QString("3"));
    }

    // A typed Cf draws no message while the calculator holds a code. Once its code is emptied, a
    // typed code brings a warning and a focus on the Cf editor, and an empty Cf brings only the
    // focus.
    void typedCodeWhileTheCalculatorIsInvalid()
    {
        Env e;
        QVERIFY(e.opened);
        Cursor *t = e.dm.Tabtecnico;
        t->append();
        e.messages.clear();
        t->fieldByName("Cf")->setValue("RSSMRA80A01H501U"); // calculator valid: nothing to say
        QVERIFY(e.messages.entries().isEmpty());
        e.dm.codfis1()->setCodfis(QString()); // as a derivation cut short leaves it
        t->fieldByName("Cf")->setValue("RSSMRA80A01H501U");
        QCOMPARE(e.messages.texts(), QStringList({"Errore codice Fiscale", "TtecnicoForm.Cf"}));
        e.messages.clear();
        t->fieldByName("Cf")->setValue(QString());
        QCOMPARE(e.messages.texts(), QStringList({"TtecnicoForm.Cf"}));
    }

    // The module starts with a calculator of its own, holding the sample code. setCodfis1 hands it
    // another one: while that one exists the derivations write to it and leave the module's own
    // untouched.
    void calculatorHandedOver()
    {
        Env e;
        QVERIFY(e.opened);
        Tcodfis *own = e.dm.codfis1();
        QVERIFY(own);
        QCOMPARE(own->codfis(), Tcodfis::sampleCode());
        QVERIFY(own->Valido());
        Cursor *t = e.dm.Tabtecnico;
        {
            std::unique_ptr<Tcodfis> mainWindows(Tcodfis::createShared());
            e.dm.setCodfis1(mainWindows.get());
            QCOMPARE(e.dm.codfis1(), mainWindows.get());
            add(t, {{"Cognome", "ROSSI"}, {"Nome", "MARIO"}, {"Sesso", "M"}, {"Comune_nascita", "ROMA"},
                    {"Data_nascita", QDate(1980, 1, 1)}});
            QCOMPARE(mainWindows->codfis(), QString("RSSMRA80A01H501U"));
            QCOMPARE(own->codfis(), Tcodfis::sampleCode()); // untouched
        }
        // once the handed-over one is gone the module's own serves again
        QCOMPARE(e.dm.codfis1(), own);
        t->edit();
        t->fieldByName("Nome")->setValue("LUCA");
        QCOMPARE(own->codfis(), QString("RSSLCU80A01H501K"));
    }

    void quarterFromEndDate_data()
    {
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("quarter");
        QTest::newRow("31/03") << QDate(2006, 3, 31) << "1";
        QTest::newRow("01/04") << QDate(2006, 4, 1) << "2";
        QTest::newRow("30/09") << QDate(2006, 9, 30) << "3";
        QTest::newRow("31/12") << QDate(2006, 12, 31) << "4";
        QTest::newRow("cleared") << QDate() << "";
    }

    void quarterFromEndDate()
    {
        QFETCH(QDate, end);
        QFETCH(QString, quarter);
        Env e;
        QVERIFY(e.opened);
        Cursor *m = e.dm.Tabmisurazioni;
        m->append();
        // August gives quarter 3 first, so each case shows a change.
        m->fieldByName("DATA_FINE")->setValue(QDate(2006, 8, 1));
        QCOMPARE(text(m, "TRIMESTRE"), QString("3"));
        m->fieldByName("DATA_FINE")->setValue(end.isValid() ? QVariant(end) : QVariant());
        QCOMPARE(text(m, "TRIMESTRE"), quarter);
    }

    void movementShowsModelAndTechnician()
    {
        Env e;
        QVERIFY(e.opened);
        add(e.dm.Tabms, {{"Marchio_ms", "OLIVETTI"}, {"Denominazione_ms", "NETTUNA 200"}, {"Logotipo_ms", "OL"}});
        add(e.dm.Tabsoggetto, {{"Man", "LAB"}});
        // The qualification takes Id_sogg 1 from the subject just posted, and ROSSI belongs to
        // subject 1.
        add(e.dm.TabLsogg, {{"Id_al_sigillo", "ABCDEFGHIJK"}});
        add(e.dm.Tabtecnico, {{"Cognome", "ROSSI"}, {"Nome", "MARIO"}, {"Id_nu_sigillo", "12"}, {"Id_sogg", 1}});
        add(e.dm.Tabtecnico, {{"Cognome", "VERDI"}, {"Nome", "LUCA"}, {"Id_nu_sigillo", "34"}});
        QCOMPARE(e.dm.Tabtecnico->fieldByName("Id_tecnico")->asInteger(), 2);

        Cursor *mov = e.dm.Tabmov;
        mov->append();
        QVERIFY(text(mov, "marchio_ms").isEmpty()); // fields not set stay empty
        // Setting ID_MS copies the model's brand, name and logo into the movement.
        mov->fieldByName("ID_MS")->setValue(1);
        QCOMPARE(text(mov, "marchio_ms"), QString("OLIVETTI"));
        QCOMPARE(text(mov, "denom_ms"), QString("NETTUNA 200"));
        QCOMPARE(text(mov, "logotipo_ms"), QString("OL"));
        // choosing the technician shows the alphanumeric seal identifier ...
        mov->fieldByName("ID_TECNICO")->setValue(1);
        QCOMPARE(e.dm.Tabtecnico->fieldByName("Id_tecnico")->asInteger(), 1); // the search moved it
        QCOMPARE(text(mov, "cogn_no_idnumsig"), QString("ROSSI MARIO 12"));
        // The first eight characters of the qualification's ABCDEFGHIJK.
        QCOMPARE(text(mov, "id_al_num"), QString("ABCDEFGH"));
        // ... until the next recalculation puts the numeric one back
        mov->fieldByName("Nota1")->setValue("CHIAMATA");
        QCOMPARE(text(mov, "id_al_num"), QString("12"));
        QCOMPARE(text(mov, "cogn_no_idnumsig"), QString("ROSSI MARIO 12"));
        mov->post();
        QCOMPARE(text(mov, "id_al_num"), QString("12"));
        // a row read from the table computes its fields too
        mov->edit();
        mov->fieldByName("ID_TECNICO")->setValue(2);
        mov->post();
        // After the post and the refresh the row is read from the table, and its calculated fields
        // come from VERDI.
        mov->refresh();
        QCOMPARE(text(mov, "cogn_no_idnumsig"), QString("VERDI LUCA 34"));
        QCOMPARE(text(mov, "id_al_num"), QString("34"));
        // an unknown technician or model leaves the fields empty
        add(mov, {{"ID_TECNICO", 99}, {"ID_MS", 99}});
        QVERIFY(text(mov, "cogn_no_idnumsig").isEmpty());
        QVERIFY(text(mov, "marchio_ms").isEmpty());
    }

    // Recalculating the movement while the technician cursor is inserting leaves that cursor
    // alone. The movement's technician text comes out empty, and the row being entered stays
    // unposted. After its post the refreshed movement shows ROSSI again.
    void movementLeavesAnEditedTechnicianAlone()
    {
        Env e;
        QVERIFY(e.opened);
        add(e.dm.Tabtecnico, {{"Cognome", "ROSSI"}, {"Nome", "MARIO"}, {"Id_nu_sigillo", "12"}});
        add(e.dm.Tabmov, {{"ID_TECNICO", 1}});
        QCOMPARE(text(e.dm.Tabmov, "cogn_no_idnumsig"), QString("ROSSI MARIO 12"));
        // a technician being entered in a window opened over the movement
        e.dm.Tabtecnico->append();
        e.dm.Tabtecnico->fieldByName("Cognome")->setValue("VERDI");
        e.dm.Tabmov->refresh(); // the movement is read again and recalculated
        QVERIFY(text(e.dm.Tabmov, "cogn_no_idnumsig").isEmpty());
        QCOMPARE(e.dm.Tabtecnico->state(), Cursor::State::Insert);
        QCOMPARE(text(e.dm.Tabtecnico, "Cognome"), QString("VERDI"));
        QCOMPARE(plainCount(e.fx.folder(), "tecnici"), 1);
        e.dm.Tabtecnico->post();
        e.dm.Tabmov->refresh();
        QCOMPARE(text(e.dm.Tabmov, "cogn_no_idnumsig"), QString("ROSSI MARIO 12"));
    }

    void documentNumbers()
    {
        Env e;
        QVERIFY(e.opened);
        int id = 1;
        for (int number : {1, 2, 7})
            plainAdd(e.fx.folder(), "doc", {{"Id", id++}, {"Id_tipodoc", 1}, {"Numero_doc", number}});
        plainAdd(e.fx.folder(), "doc", {{"Id", id++}, {"Id_tipodoc", 2}, {"Numero_doc", 50}});
        Cursor *doc = e.dm.Tabdoc;
        doc->refresh();
        doc->append();
        doc->fieldByName("Id_tipodoc")->setValue(1);
        // Numero_doc is the highest number of the chosen type plus one: 7 gives 8. Tabdoc2 is
        // filtered to that type.
        QCOMPARE(doc->fieldByName("Numero_doc")->asInteger(), 8);
        QCOMPARE(e.dm.Tabdoc2->filter(), QString("[Id_tipodoc]='1'"));
        QVERIFY(e.dm.Tabdoc2->filtered());
        doc->fieldByName("Id_tipodoc")->setValue(2);
        // Type 2's highest number is 50, so 51; type 3 has none, so 1.
        QCOMPARE(doc->fieldByName("Numero_doc")->asInteger(), 51);
        doc->fieldByName("Id_tipodoc")->setValue(3); // a type with no document yet
        QCOMPARE(doc->fieldByName("Numero_doc")->asInteger(), 1);
        doc->post();
        // choosing its type again renumbers a stored document, past its own number
        QVERIFY(doc->locate("Id", 3));
        // The document with id 3 was seeded with number 7, the highest of type 1, so choosing type
        // 1 again gives it 8.
        QCOMPARE(doc->fieldByName("Numero_doc")->asInteger(), 7);
        doc->edit();
        doc->fieldByName("Id_tipodoc")->setValue(1);
        QCOMPARE(doc->fieldByName("Numero_doc")->asInteger(), 8);
    }

    void documentTakesTheClientsAddress()
    {
        Env e;
        QVERIFY(e.opened);
        add(e.dm.Tabesercizio, {{"Ragione_sociale", "BAR SPORT"}, {"Piva", "00743110157"}, {"Indirizzo", "VIA ROMA 1"},
                                {"Comune", "TORINO"}});
        e.dm.tabese3->refresh();
        Cursor *doc = e.dm.Tabdoc;
        doc->append();
        // Setting Id_cliente copies the client's Piva, address and municipality, with that
        // municipality's province and CAP. tabese3 is refreshed after clients are added, so the
        // lookup sees them.
        doc->fieldByName("Id_cliente")->setValue(1);
        QCOMPARE(text(doc, "Piva"), QString("00743110157"));
        QCOMPARE(text(doc, "Indirizzo"), QString("VIA ROMA 1"));
        QCOMPARE(text(doc, "Comune"), QString("TORINO"));
        QCOMPARE(text(doc, "Provincia"), QString("TO"));
        QCOMPARE(text(doc, "Cap"), QString("10121"));
        doc->fieldByName("Id_cliente")->setValue(42); // unknown: the copy stays
        QCOMPARE(text(doc, "Indirizzo"), QString("VIA ROMA 1"));
        // A private client, with no partita IVA: the document carries its
        // codice fiscale; a business with both its partita IVA.
        add(e.dm.Tabesercizio, {{"Ragione_sociale", "ROSSI MARIO"}, {"Cf", "RSSMRA80A01H501U"},
                                {"Indirizzo", "VIA PO 2"}, {"Comune", "TORINO"}});
        add(e.dm.Tabesercizio, {{"Ragione_sociale", "BAR ROSSI"}, {"Piva", "01114601006"},
                                {"Cf", "RSSMRA80A01H501U"}, {"Comune", "TORINO"}});
        e.dm.tabese3->refresh();
        // Client 2 has only a Cf, which goes into the document's Piva field; client 3 has both and
        // gives its Piva.
        doc->fieldByName("Id_cliente")->setValue(2);
        QCOMPARE(text(doc, "Piva"), QString("RSSMRA80A01H501U"));
        QCOMPARE(text(doc, "Indirizzo"), QString("VIA PO 2"));
        doc->fieldByName("Id_cliente")->setValue(3);
        QCOMPARE(text(doc, "Piva"), QString("01114601006"));
    }
};

QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
