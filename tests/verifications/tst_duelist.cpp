// The due list on real archives: what each fact of a meter's history does to
// its due date, the meter's life as its operations keep it, appointments,
// and the CSV and letters made from the list.

#include "DueFixture.h"
#include "RecordingMessages.h"

#include "store/Archive.h"
#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/YearCarryOver.h"
#include "verifications/DueExport.h"
#include "verifications/DueList.h"
#include "verifications/MeterLife.h"
#include "verifications/ReminderLetters.h"
#include "verifications/VerificationAppointments.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace verifications;

namespace {

// Parses the tests' dd/MM/yyyy dates; text that is not a date gives an invalid QDate.
QDate d(const char *text)
{
    return QDate::fromString(QLatin1String(text), QStringLiteral("dd/MM/yyyy"));
}

// Loads a fresh DueList for one year folder and returns its meters; meters that cannot be dated
// are not in the result and are only counted, through `undated`, when a pointer is given.
QList<DueMeter> loaded(const QString &folder, int *undated = nullptr)
{
    DueList list(folder);
    list.load();
    if (undated)
        *undated = list.undatedCount();
    return list.meters();
}

// The due date of the article in the list; a null date when it is not there.
QDate dueOf(const QList<DueMeter> &meters, int article)
{
    // A linear scan by article id; a meter left out as undated or retired also gives the null
    // date.
    for (const DueMeter &m : meters)
        if (m.articleId == article)
            return m.due;
    return {};
}

// Returns a pointer into the list passed in, or null when the article is absent; it is valid only
// while that list lives.
const DueMeter *find(const QList<DueMeter> &meters, int article)
{
    for (const DueMeter &m : meters)
        if (m.articleId == article)
            return &m;
    return nullptr;
}

// The text of each page of a PDF, through pdftotext.
QStringList pdfPages(const QString &pdf)
{
    QProcess p;
    // -layout keeps the columns of each line, and "-" sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {QStringLiteral("pdftotext did not finish")};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends every page with a form feed, so the split leaves an empty last piece:
    // "A\fB\f" gives A, B and an empty tail, which is dropped here so two pages count as two.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace

class TestDueList : public QObject
{
    Q_OBJECT

private slots:
    // A meter with no verification counts from its activation (its own
    // date, else a register's ATTIVATO state, else its installation record);
    // one with none of them cannot be dated and is left out.
    void meterWithNoVerificationYet()
    {
        DueFixture fx;
        const int client = fx.client("BAR SPORT");
        const int model = fx.model("OLIVETTI", "FORM 200");
        const int tech = fx.technician("ROSSI", "MARIO");
        // Own date 31/01/2024 with a register's two-year period: due 31/01/2026.
        const int own = fx.meter(client, model, "RT0000001", "RT", d("31/01/2024"));
        const int byState = fx.meter(client, model, "RT0000002", "RT", QDate());
        // CENSITO does not date the meter; the ATTIVATO of 10/02/2025 does, giving 28/02/2027.
        fx.event(byState, "CENSITO", d("02/02/2025"));
        fx.event(byState, "ATTIVATO", d("10/02/2025"));
        // An empty kind is stored as NULL and treated as a fiscal meter, so the installation of
        // 29/02/2024 gives 28/02/2025.
        const int byRecord = fx.meter(client, model, "MF0000003", "", QDate());
        fx.record(client, model, tech, "MF0000003", "1", "0", d("29/02/2024"));
        // No date, no ATTIVATO and no record: this meter is counted as undated and left out.
        const int nothing = fx.meter(client, model, "MF0000004", "MF", QDate());
        int undated = 0;
        const QList<DueMeter> list = loaded(fx.folder(), &undated);
        QCOMPARE(dueOf(list, own), d("31/01/2026"));
        QCOMPARE(dueOf(list, byState), d("28/02/2027"));
        QCOMPARE(dueOf(list, byRecord), d("28/02/2025"));
        QCOMPARE(dueOf(list, nothing), QDate());
        QCOMPARE(undated, 1);
        QCOMPARE(list.size(), 3);
        // In due-date order.
        QCOMPARE(list.first().articleId, byRecord);
        QCOMPARE(list.last().articleId, byState);
    }

    // Only a positive periodic verification (or installation) restarts the
    // period, from the day it was done; a negative one, a transfer, another
    // meter's record or another model's leave it where it was.
    void whichRecordsCount_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("sameModel");
        QTest::addColumn<QDate>("due");
        // Activation 05/03/2024 of a fiscal meter gives 31/03/2025.
        const QDate fromActivation = d("31/03/2025");
        // The record of 12/09/2024 plus one year gives 30/09/2025.
        const QDate fromRecord = d("30/09/2025");
        QTest::newRow("periodic, positive, late") << "5" << "0" << "AB1234567" << true << fromRecord;
        QTest::newRow("periodic, negative") << "5" << "1" << "AB1234567" << true << fromActivation;
        QTest::newRow("installation, positive") << "1" << "0" << "AB1234567" << true << fromRecord;
        QTest::newRow("transfer") << "4" << "0" << "AB1234567" << true << fromActivation;
        // Spaces and lower case in the record's serial still match AB1234567.
        QTest::newRow("serial typed in small letters") << "5" << "0" << " ab1234567 " << true << fromRecord;
        QTest::newRow("another serial") << "5" << "0" << "AB1234568" << true << fromActivation;
        QTest::newRow("another model") << "5" << "0" << "AB1234567" << false << fromActivation;
        // Dismissal and defiscalisation retire the meter, so it leaves the list.
        QTest::newRow("dismissal") << "2" << "0" << "AB1234567" << true << QDate();
        QTest::newRow("defiscalisation") << "3" << "0" << "AB1234567" << true << QDate();
    }
    void whichRecordsCount()
    {
        QFETCH(QString, type);
        QFETCH(QString, outcome);
        QFETCH(QString, serial);
        QFETCH(bool, sameModel);
        QFETCH(QDate, due);
        DueFixture fx;
        const int client = fx.client("TABACCHI CENTRALE");
        const int model = fx.model("RCH", "ONDA");
        const int other = fx.model("RCH", "GLOBE");
        const int tech = fx.technician("BIANCHI", "LUCA");
        const int meter = fx.meter(client, model, "AB1234567", "MF", d("05/03/2024"));
        // With sameModel false the record names the second model, so only the serial matches.
        fx.record(client, sameModel ? model : other, tech, serial, type, outcome, d("12/09/2024"));
        QCOMPARE(dueOf(loaded(fx.folder()), meter), due);
    }

    // A meter's serial longer than a verification record holds meets its
    // records by the part they keep.
    void longSerialMeetsItsRecords()
    {
        DueFixture fx;
        const int client = fx.client("PANIFICIO");
        const int model = fx.model("EPSON", "FP-81 II RT");
        const int tech = fx.technician("VERDI", "ANNA");
        const int meter = fx.meter(client, model, "99MEY012345", "RT", d("01/01/2023"));
        // The record holds the first nine characters of the eleven-character serial; the
        // verification of 15/05/2025 plus two years gives 31/05/2027.
        fx.record(client, model, tech, "99MEY0123", "5", "0", d("15/05/2025"));
        const QList<DueMeter> list = loaded(fx.folder());
        QCOMPARE(dueOf(list, meter), d("31/05/2027"));
        // The technician of the counting record is shown as surname then name.
        QCOMPARE(find(list, meter)->technician, QString("VERDI ANNA"));
    }

    // Sold to another client, the meter keeps its verifications and events:
    // its due date stays, the list names the new owner.
    void soldMeterKeepsItsHistory()
    {
        DueFixture fx;
        const int seller = fx.client("BAR VECCHIO");
        const int buyer = fx.client("BAR NUOVO", "TIVOLI", "0774 111222");
        const int model = fx.model("OLIVETTI", "NETTUNA 7000");
        const int tech = fx.technician("NERI", "PAOLO");
        const int meter = fx.meter(seller, model, "RT0000777", "RT", d("01/06/2023"));
        fx.record(seller, model, tech, "RT0000777", "5", "0", d("20/06/2025"));
        fx.event(meter, "ATTIVATO", d("01/06/2023"));
        // The verification of 20/06/2025 comes after the missing seal of 10/06/2025, so the
        // trigger is already cleared and the due date is 30/06/2027.
        fx.event(meter, "SIGILLO MANCANTE", d("10/06/2025"));
        QCOMPARE(dueOf(loaded(fx.folder()), meter), d("30/06/2027"));
        // Only the article's owner changes; the record still names the seller.
        fx.setOwner(meter, buyer);
        const QList<DueMeter> list = loaded(fx.folder());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().due, d("30/06/2027"));
        QCOMPARE(list.first().client, QString("BAR NUOVO"));
        // The meter has no municipality of its own, so the list takes the new owner's.
        QCOMPARE(list.first().meterMunicipality, QString("TIVOLI"));
        QCOMPARE(list.first().lastVerification, d("20/06/2025"));
        // Both events stay on the article after the sale.
        QCOMPARE(MeterLife(fx.folder()).events(meter).size(), 2);
    }

    // A register whose life ended (DISMESSO, DISATTIVATO) is never due; one
    // out of service for a while still is; a new installation after a
    // dismissal record brings a meter back.
    void retiredRegisterNeverDue_data()
    {
        QTest::addColumn<QStringList>("states"); // in order, a day apart
        QTest::addColumn<bool>("due");
        QTest::newRow("dismissed") << QStringList{"ATTIVATO", "IN SERVIZIO", "DISMESSO"} << false;
        QTest::newRow("deactivated") << QStringList{"ATTIVATO", "DISATTIVATO"} << false;
        // Out of service is a pause, not an end, so the meter stays due.
        QTest::newRow("out of service, 608") << QStringList{"ATTIVATO", "FUORI SERVIZIO"} << true;
        // A later IN SERVIZIO after DISATTIVATO brings the meter back into the list.
        QTest::newRow("back in service") << QStringList{"ATTIVATO", "DISATTIVATO", "IN SERVIZIO"} << true;
    }
    void retiredRegisterNeverDue()
    {
        QFETCH(QStringList, states);
        QFETCH(bool, due);
        DueFixture fx;
        const int client = fx.client("OTTICA LUCE");
        const int model = fx.model("CUSTOM", "K3");
        const int meter = fx.meter(client, model, "RT0000900", "RT", d("01/04/2024"));
        // States start on the activation day and follow one day apart.
        QDate day = d("01/04/2024");
        for (const QString &s : states) {
            // Only the out-of-service state carries a code.
            fx.event(meter, s, day, s == "FUORI SERVIZIO" ? "608" : QString());
            day = day.addDays(1);
        }
        int undated = 0;
        // When due, activation 01/04/2024 plus two years gives 30/04/2026; a retired meter is
        // absent from the list and counted as undated.
        QCOMPARE(dueOf(loaded(fx.folder(), &undated), meter), due ? d("30/04/2026") : QDate());
        QCOMPARE(undated, due ? 0 : 1);
    }
    void reinstalledAfterDismissal()
    {
        DueFixture fx;
        const int client = fx.client("EDICOLA");
        const int model = fx.model("CUSTOM", "KUBE");
        const int tech = fx.technician("GIALLI", "ETTORE");
        const int meter = fx.meter(client, model, "MF0000321", "MF", d("01/01/2022"));
        // A positive dismissal record retires the meter.
        fx.record(client, model, tech, "MF0000321", "2", "0", d("10/03/2024"));
        QCOMPARE(dueOf(loaded(fx.folder()), meter), QDate());
        // A later installation record brings it back and restarts one year: 15/07/2025 gives
        // 31/07/2026.
        fx.record(client, model, tech, "MF0000321", "1", "0", d("15/07/2025"));
        QCOMPARE(dueOf(loaded(fx.folder()), meter), d("31/07/2026"));
    }

    // A seal found missing or counters reset on an intervention make the
    // meter due on that day; the next verification clears it.
    void earlyTrigger()
    {
        DueFixture fx;
        const int client = fx.client("PIZZERIA");
        const int model = fx.model("RCH", "PRINT F");
        const int tech = fx.technician("BLU", "MARCO");
        const int meter = fx.meter(client, model, "MF0000555", "MF", d("15/01/2024"));
        // Verification 20/01/2025 plus one year gives 31/01/2026.
        fx.record(client, model, tech, "MF0000555", "5", "0", d("20/01/2025"));
        QCOMPARE(dueOf(loaded(fx.folder()), meter), d("31/01/2026"));
        MeterLife life(fx.folder());
        MeterEvent reset;
        reset.event = "AZZERAMENTO CONTATORI";
        reset.date = d("03/07/2025");
        reset.note = "azzeramento dopo guasto della memoria";
        // The reset goes in through MeterLife, as the program's operations add it, not straight
        // into the table.
        life.addEvent(meter, reset);
        // The meter is due on the reset day itself, months before its periodic date.
        QCOMPARE(dueOf(loaded(fx.folder()), meter), d("03/07/2025"));
        // A verification after the reset clears it: 08/07/2025 gives 31/07/2026.
        fx.record(client, model, tech, "MF0000555", "5", "0", d("08/07/2025"));
        QCOMPARE(dueOf(loaded(fx.folder()), meter), d("31/07/2026"));
    }

    // The records stay in the year they were made in: the list of 2026 finds
    // a verification of 2024 in the archive of that year.
    void recordsOfEarlierYears()
    {
        DueFixture fx(2026);
        fx.addYear(2024);
        fx.addYear(2025);
        const int client = fx.client("FARMACIA");
        const int model = fx.model("DITRON", "ZIP");
        const int tech = fx.technician("ROSA", "ELENA");
        const int meter = fx.meter(client, model, "RT0001000", "RT", d("10/02/2022"));
        // The positive verification sits in the 2024 archive; the negative one of 2025 does not
        // count, so the due date is 11/10/2024 plus two years: 31/10/2026.
        fx.record(client, model, tech, "RT0001000", "5", "0", d("11/10/2024"), 2024);
        fx.record(client, model, tech, "RT0001000", "5", "1", d("11/11/2025"), 2025);
        // The 2026 list sees the 2024 and 2025 folders as earlier years.
        QCOMPARE(DueList::earlierYearFolders(fx.folder()).size(), 2);
        QCOMPARE(dueOf(loaded(fx.folder()), meter), d("31/10/2026"));
    }

    // A new year takes the meters with their events and terminals; the
    // records stay behind and are still read from the year before.
    void newYearCarriesTheMetersLife()
    {
        DueFixture fx(2025);
        const int client = fx.client("BAR DEL PORTO");
        const int model = fx.model("CUSTOM", "Q3X");
        const int tech = fx.technician("MARINI", "ALDO");
        const int meter = fx.meter(client, model, "RT0005000", "RT", d("03/02/2023"));
        fx.event(meter, "ATTIVATO", d("03/02/2023"));
        fx.record(client, model, tech, "RT0005000", "5", "0", d("14/01/2025"));
        MeterLife(fx.folder(2025)).linkPos(meter, {0, "POS1", "POS", d("04/02/2023")});
        // An empty archive copied from the template is placed in the vuoto folder before the
        // carry-over runs.
        QDir().mkpath(fx.base() + "vuoto");
        QVERIFY(QFile::copy(CS_TEMPLATE_DB, fx.base() + "vuoto/archivio.db"));
        // Carries 2025 into 2026; the record of 14/01/2025 stays in the 2025 archive.
        store::YearCarryOver(fx.base(), 2025, 2026).run();
        QCOMPARE(MeterLife(fx.folder(2026)).events(meter).size(), 1);
        QCOMPARE(MeterLife(fx.folder(2026)).posLinks(meter).size(), 1);
        // The 2026 list still finds that record: 14/01/2025 plus two years gives 31/01/2027.
        QCOMPARE(dueOf(loaded(fx.folder(2026)), meter), d("31/01/2027"));
    }

    // The filters of the window and the counts of the coming months.
    void filtersAndMonthCounts()
    {
        DueFixture fx;
        const int a = fx.client("ALIMENTARI ROSSI", "ROMA");
        const int b = fx.client("BAR BIANCHI", "FROSINONE");
        const int model = fx.model("OLIVETTI", "FORM 100");
        const int t1 = fx.technician("UNO", "TECNICO");
        const int t2 = fx.technician("DUE", "TECNICO");
        const int m1 = fx.meter(a, model, "S1", "MF", d("10/01/2025")); // 31/01/2026
        const int m2 = fx.meter(a, model, "S2", "RT", d("10/01/2024")); // 31/01/2026
        const int m3 = fx.meter(b, model, "S3", "RT", d("05/03/2024")); // 31/03/2026
        // The only meter with a municipality of its own, ANAGNI, while its owner's seat is
        // FROSINONE.
        const int m4 = fx.meter(b, model, "S4", "MF", d("05/12/2024"), "ANAGNI"); // 31/12/2025
        // Installation records on the activation days tie m1 to t1 and m3 to t2 without moving
        // their due dates.
        fx.record(a, model, t1, "S1", "1", "0", d("10/01/2025"));
        fx.record(b, model, t2, "S3", "1", "0", d("05/03/2024"));
        DueList list(fx.folder());
        list.load();
        // Sorted, so the comparison does not depend on the order select() returns.
        auto ids = [&list](const DueFilter &f) {
            QList<int> out;
            for (const DueMeter &m : list.select(f))
                out << m.articleId;
            std::sort(out.begin(), out.end());
            return out;
        };
        DueFilter january;
        january.from = d("01/01/2026");
        january.to = d("31/01/2026");
        // m4 falls due on 31/12/2025, before the window, so it is out.
        QCOMPARE(ids(january), (QList<int>{m1, m2}));
        DueFilter late = january;
        // overdueToo adds meters that were already due before `from`.
        late.overdueToo = true;
        QCOMPARE(ids(late), (QList<int>{m1, m2, m4}));
        DueFilter year;
        year.from = d("01/12/2025");
        year.to = d("31/12/2026");
        QCOMPARE(ids(year), (QList<int>{m1, m2, m3, m4}));
        DueFilter f = year;
        f.kindCode = "RT";
        QCOMPARE(ids(f), (QList<int>{m2, m3}));
        f = year;
        f.clientId = b;
        QCOMPARE(ids(f), (QList<int>{m3, m4}));
        f = year;
        f.technicianId = t2;
        // m2 and m4 have no record, so they have no technician to match.
        QCOMPARE(ids(f), (QList<int>{m3}));
        f = year;
        // The municipality is matched without regard to case.
        f.municipality = "anagni";
        QCOMPARE(ids(f), (QList<int>{m4}));
        f = year;
        f.municipality = "FROSINONE"; // the meter of b in Anagni stands there, not at b's seat
        QCOMPARE(ids(f), (QList<int>{m3}));

        // Twelve months from the month of 15/12/2025, each given as its first day with a count:
        // December 2025 has m4, January 2026 has m1 and m2, February none, March m3.
        const auto counts = list.monthCounts(d("15/12/2025"), 12);
        QCOMPARE(counts.size(), 12);
        QCOMPARE(counts.at(0), qMakePair(d("01/12/2025"), 1));
        QCOMPARE(counts.at(1), qMakePair(d("01/01/2026"), 2));
        QCOMPARE(counts.at(2).second, 0);
        QCOMPARE(counts.at(3), qMakePair(d("01/03/2026"), 1));
        // Any day of a month counts that whole month.
        QCOMPARE(list.countInMonth(d("20/01/2026")), 2);
        QCOMPARE(list.countInMonth(d("20/01/2027")), 0);
        const DueMeter *shown = find(list.meters(), m1);
        QVERIFY(shown);
        // Tel1 and Cell1 from the fixture's defaults, joined with a dash.
        QCOMPARE(shown->phones, QString("06 1234567 - 333 1234567"));
        QCOMPARE(shown->address, QString("VIA ROMA 1"));
        // A meter is overdue only from the day after its due date.
        QVERIFY(shown->overdue(d("01/02/2026")));
        QVERIFY(!shown->overdue(d("31/01/2026")));
    }

    // An archive of the version before the verification data gains its
    // tables and columns on opening, with its rows as they were.
    void olderArchiveGainsTheVerificationData()
    {
        DueFixture fx;
        const int client = fx.client("BAR ANTICO");
        const int model = fx.model("SAREMA", "X1");
        fx.meter(client, model, "OLD000001", "", QDate());
        {
            // Dropping the new tables and columns and setting user_version 3 makes the file look
            // like an older archive; the block closes this connection before the list opens the
            // file.
            auto db = fx.db();
            db->exec("DROP TABLE eventi_misuratore");
            db->exec("DROP TABLE pos_rt");
            db->exec("ALTER TABLE articoli DROP COLUMN Tipo_misuratore");
            db->exec("ALTER TABLE articoli DROP COLUMN Data_attivazione");
            db->exec("ALTER TABLE articoli DROP COLUMN Matricola_origine");
            db->exec("ALTER TABLE ms DROP COLUMN N_approvazione");
            db->exec("ALTER TABLE ms DROP COLUMN Data_approvazione");
            db->exec("PRAGMA user_version=3");
        }
        int undated = 0;
        // With no kind column and no date column, the one meter cannot be dated.
        QCOMPARE(loaded(fx.folder(), &undated).size(), 0);
        QCOMPARE(undated, 1);
        MeterLife life(fx.folder());
        // Article 1 is the only meter; a fiscal meter from 01/02/2025 gives 28/02/2026.
        life.setMeterData(1, "MF", d("01/02/2025"), QString());
        QCOMPARE(dueOf(loaded(fx.folder()), 1), d("28/02/2026"));
        auto db = fx.db();
        // Opening raised the version to the current one.
        QCOMPARE(db->execAndGet("PRAGMA user_version").getInt(), store::kSchemaVersion);
        QCOMPARE(db->execAndGet("SELECT count(*) FROM sqlite_master WHERE name IN ('eventi_misuratore', 'pos_rt')")
                     .getInt(),
                 2);
    }

    // What the meter's operations refuse, and what they keep.
    void meterLifeRules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<QString>("refusal"); // empty: kept
        QTest::newRow("a state of a register") << "RT" << "IN SERVIZIO" << "" << true << "";
        QTest::newRow("out of service with its code") << "RT" << "FUORI SERVIZIO" << "608" << true << "";
        QTest::newRow("out of service without a code") << "RT" << "FUORI SERVIZIO" << "" << true
                                                       << "indicare il codice del motivo";
        QTest::newRow("without a date") << "RT" << "ATTIVATO" << "" << false << "Indicare la data";
        QTest::newRow("a state of a fiscal meter") << "MF" << "ATTIVATO" << "" << true
                                                   << "sono quelli di un registratore telematico";
        QTest::newRow("a trigger on a fiscal meter") << "MF" << "SIGILLO MANCANTE" << "" << true << "";
        QTest::newRow("an unknown event") << "RT" << "ROTTO" << "" << true << "Evento sconosciuto";
    }
    void meterLifeRules()
    {
        QFETCH(QString, kind);
        QFETCH(QString, event);
        QFETCH(QString, code);
        QFETCH(bool, dated);
        QFETCH(QString, refusal);
        DueFixture fx;
        // Each row starts from a meter with no activation and no events.
        const int meter = fx.meter(fx.client("NEGOZIO"), fx.model("RCH", "MYCASH"), "RT0002000", kind, QDate());
        MeterLife life(fx.folder());
        MeterEvent e;
        e.event = event;
        e.code = code;
        e.date = dated ? d("02/03/2026") : QDate();
        // The time must survive the round trip.
        e.time = QTime(10, 30);
        QString refused;
        // A refusal comes as a StoreError, and its message is checked against the row's text.
        try {
            life.addEvent(meter, e);
        } catch (const store::StoreError &error) {
            refused = error.message();
        }
        if (refusal.isEmpty()) {
            QCOMPARE(refused, QString());
            const QList<MeterEvent> kept = life.events(meter);
            QCOMPARE(kept.size(), 1);
            QCOMPARE(kept.first().event, event);
            QCOMPARE(kept.first().code, code);
            QCOMPARE(kept.first().time, QTime(10, 30));
        } else {
            QVERIFY2(refused.contains(refusal), qPrintable(refused));
            // A refused event leaves nothing written.
            QCOMPARE(life.events(meter).size(), 0);
        }
    }
    void nothingAfterDismissalAndPosLinks()
    {
        DueFixture fx;
        const int client = fx.client("BOUTIQUE");
        const int model = fx.model("EPSON", "FP-90III RT");
        const int rt = fx.meter(client, model, "99MEX000001", "RT", d("01/09/2025"));
        const int mf = fx.meter(client, model, "MF0000001", "MF", d("01/09/2025"));
        MeterLife life(fx.folder());
        PosLink pos;
        // Given in lower case, kept in upper case.
        pos.serial = "pax-a920-1";
        pos.description = "POS BANCA";
        pos.linked = d("05/09/2025");
        life.linkPos(rt, pos);
        // Linking the same terminal again is refused, and so is linking one to a fiscal meter.
        QVERIFY_THROWS_EXCEPTION(store::StoreError, life.linkPos(rt, pos));     // already linked
        QVERIFY_THROWS_EXCEPTION(store::StoreError, life.linkPos(mf, pos));     // not a register
        const QList<PosLink> links = life.posLinks(rt);
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first().serial, QString("PAX-A920-1"));
        QCOMPARE(links.first().linked, d("05/09/2025"));
        life.unlinkPos(links.first().id);
        QCOMPARE(life.posLinks(rt).size(), 0);

        // An origin serial on a fiscal meter is refused.
        QVERIFY_THROWS_EXCEPTION(store::StoreError, life.setMeterData(mf, "MF", QDate(), "OLD123"));
        life.setMeterData(rt, "RT", d("01/09/2025"), "mf0000999");
        // The origin serial is uppercased; the approval comes from the model row, APP-1 for the
        // first model.
        QCOMPARE(life.meter(rt).originSerial, QString("MF0000999"));
        QCOMPARE(life.meter(rt).approval, QString("APP-1"));

        MeterEvent out;
        out.event = "DISMESSO";
        out.date = d("01/10/2025");
        life.addEvent(rt, out);
        MeterEvent again;
        again.event = "IN SERVIZIO";
        again.date = d("02/10/2025");
        // After DISMESSO no further event is taken, so only the dismissal stays and the meter is
        // not due.
        QVERIFY_THROWS_EXCEPTION(store::StoreError, life.addEvent(rt, again));
        QCOMPARE(life.events(rt).size(), 1);
        QCOMPARE(dueOf(loaded(fx.folder()), rt), QDate());
    }

    // Appointments go in as movements of their kind, with the day that the
    // main window's appointments list filters on; a bad request leaves
    // nothing behind.
    void appointments()
    {
        DueFixture fx;
        const int client = fx.client("GELATERIA");
        const int model = fx.model("RCH", "SWING");
        const int tech = fx.technician("ARANCIO", "SARA");
        const int m1 = fx.meter(client, model, "RT0003001", "RT", d("01/05/2024"));
        const int m2 = fx.meter(client, model, "RT0003002", "RT", d("01/05/2024"));
        // Messages the store raises are recorded instead of shown, for as long as `scoped` lives.
        store::RecordingMessages messages;
        store::ScopedMessageService scoped(&messages);
        store::Tdm tdm;
        QVERIFY(tdm.openArchive(fx.folder()));
        // The global data module points at this local Tdm and is reset at the end of the test,
        // before tdm is destroyed.
        store::setDm(&tdm);
        VerificationAppointments appointments(tdm);
        // Article 999 does not exist, so the whole batch is refused.
        QList<AppointmentRequest> bad{{m1, d("12/05/2026"), QTime(9, 0), tech, d("31/05/2026")},
                                      {999, d("12/05/2026"), QTime(9, 0), tech, d("31/05/2026")}};
        QVERIFY_THROWS_EXCEPTION(store::StoreError, appointments.make(bad));
        // Nothing of the refused batch is left: no movement and not even the movement kind.
        QCOMPARE(fx.db()->execAndGet("SELECT count(*) FROM MOV").getInt(), 0);
        QCOMPARE(fx.db()->execAndGet("SELECT count(*) FROM tipo_mov WHERE Descrizione='VERIFICA PERIODICA'").getInt(), 0);

        const QList<int> made = appointments.make({{m1, d("12/05/2026"), QTime(9, 0), tech, d("31/05/2026")},
                                                   {m2, d("12/05/2026"), QTime(10, 0), 0, d("31/05/2026")}});
        QCOMPARE(made.size(), 2);
        QVERIFY(made.at(0) != made.at(1));
        store::Cursor &mov = *tdm.Tabmov;
        // Data_app is filtered with the dd/MM/yyyy text of the day.
        mov.applyFilter("([Data_app]='12/05/2026')");
        QCOMPARE(mov.recordCount(), 2);
        mov.first();
        QCOMPARE(mov.fieldByName("tipo_mov")->asString(), VerificationAppointments::kKindName);
        QCOMPARE(mov.fieldByName("ID_ESERCIZIO")->asInteger(), client);
        QCOMPARE(mov.fieldByName("MATRICOLA_MS")->asString(), QString("RT0003001"));
        QVERIFY(mov.fieldByName("Appuntamento")->asBoolean());
        QVERIFY(!mov.fieldByName("Evasa_sn")->asBoolean());
        QCOMPARE(mov.fieldByName("ID_TECNICO")->asInteger(), tech);
        // The due date of the request is written into the note.
        QVERIFY(mov.fieldByName("Nota1")->asString().contains("31/05/2026"));
        // A second batch uses the same kind.
        appointments.make({{m1, d("13/05/2026"), QTime(), 0, QDate()}});
        // The kind made by the first batch is reused, not added again.
        QCOMPARE(fx.db()->execAndGet("SELECT count(*) FROM tipo_mov WHERE Descrizione='VERIFICA PERIODICA'").getInt(), 1);
        store::setDm(nullptr);
    }

    // The CSV as Python's csv module reads it: semicolons, the byte-order
    // mark, accents, quotes and separators inside a field, Italian dates.
    void csvReadBackByPython()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // Without python3 the test fails rather than being skipped.
        QVERIFY2(!python.isEmpty(), "python3 is missing: scripts/install-deps.sh installs it");
        DueFixture fx;
        // Quotes, a semicolon and accents in one field test the CSV quoting.
        const int client = fx.client("CAFFÈ \"DA NINÌ\"; S.R.L.", "FORLÌ", "0543 998877", "PIAZZA DELL'UNITÀ 3");
        const int model = fx.model("OLIVETTI", "FORM 200 PLUS");
        const int tech = fx.technician("D'AMICO", "NICOLÒ");
        // A register from 29/02/2024 falls due 28/02/2026, the first row in due order.
        fx.meter(client, model, "RT0004000", "RT", d("29/02/2024"));
        fx.meter(client, model, "MF0004001", "MF", d("10/10/2024"));
        // A fiscal meter verified on 15/10/2025 falls due 31/10/2026, the second row.
        fx.record(client, model, tech, "MF0004001", "5", "0", d("15/10/2025"));
        const QList<DueMeter> list = loaded(fx.folder());
        QCOMPARE(list.size(), 2);
        const QString csv = fx.base() + "scadenze.csv";
        QString error;
        QVERIFY2(DueExport::writeCsv(list, csv, &error), qPrintable(error));
        QFile raw(csv);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(raw.readAll().startsWith("\xEF\xBB\xBF"));

        // utf-8-sig drops the byte-order mark, and newline='' lets the csv module read quoted
        // fields as written.
        const char *script = "import csv, json, sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                             "    rows = list(csv.reader(f, delimiter=';'))\n"
                             "print(json.dumps(rows))\n";
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), csv});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
        // A title row and one row per meter.
        QCOMPARE(rows.size(), 3);
        QStringList titles;
        for (const auto &v : rows.at(0).toArray())
            titles << v.toString();
        QCOMPARE(titles, DueExport::titles());
        // Cells are looked up by title, so only titles() fixes the column order.
        auto cell = [&rows, &titles](int row, const char *title) {
            return rows.at(row).toArray().at(int(titles.indexOf(QLatin1String(title)))).toString();
        };
        QCOMPARE(cell(1, "Scadenza"), QString("28/02/2026"));
        QCOMPARE(cell(1, "Cliente"), QString("CAFFÈ \"DA NINÌ\"; S.R.L."));
        QCOMPARE(cell(1, "Comune"), QString("FORLÌ"));
        QCOMPARE(cell(1, "Indirizzo"), QString("PIAZZA DELL'UNITÀ 3"));
        QCOMPARE(cell(1, "Tipo"), QString("Registratore telematico"));
        QCOMPARE(cell(1, "Attivazione"), QString("29/02/2024"));
        QCOMPARE(cell(2, "Scadenza"), QString("31/10/2026"));
        QCOMPARE(cell(2, "Ultima verifica"), QString("15/10/2025"));
        QCOMPARE(cell(2, "Tecnico"), QString("D'AMICO NICOLÒ"));
        QCOMPARE(cell(2, "Matricola"), QString("MF0004001"));
    }

    // One letter per client with all of its meters, under the centre's
    // heading, in one PDF.
    void lettersGroupedPerClient()
    {
        DueFixture fx;
        fx.exec("UPDATE impostazioni SET Fe_denominazione = 'CENTRO ASSISTENZA FISCALE SRL', Fe_comune = 'ROMA', "
                "Fe_indirizzo = 'VIA DEI MILLE', Fe_numero_civico = '12', Fe_cap = '00185', Fe_piva = ?",
                {"01234567897"});
        // An UPDATE changes nothing on an empty settings table, so one row is inserted in that
        // case.
        if (fx.db()->execAndGet("SELECT count(*) FROM impostazioni").getInt() == 0)
            fx.exec("INSERT INTO impostazioni (Fe_denominazione, Fe_comune) VALUES (?, 'ROMA')",
                    {"CENTRO ASSISTENZA FISCALE SRL"});
        {
            // The centre's logo, as the settings window stores it.
            QImage logo(120, 60, QImage::Format_RGB32);
            logo.fill(Qt::darkBlue);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            logo.save(&buffer, "PNG");
            auto db = fx.db();
            SQLite::Statement q(*db, "UPDATE impostazioni SET Logo_fatt = ?");
            // The PNG bytes are bound as a blob.
            q.bind(1, png.constData(), int(png.size()));
            q.exec();
        }
        const int zeta = fx.client("ZETA BAR");
        const int alfa = fx.client("ALFA MARKET");
        const int model = fx.model("RCH", "ONDA");
        // All five meters fall due on 31/03/2026: the registers two years after March 2024, the
        // fiscal meters one year after March 2025.
        fx.meter(zeta, model, "ZZ0000001", "RT", d("10/03/2024"));
        fx.meter(alfa, model, "AA0000001", "RT", d("20/03/2024"));
        fx.meter(zeta, model, "ZZ0000002", "MF", d("01/03/2025"));
        fx.meter(alfa, model, "AA0000002", "MF", d("05/03/2025"));
        fx.meter(alfa, model, "AA0000003", "MF", d("06/03/2025"));
        // Letters come in client-name order: ALFA MARKET first, though ZETA BAR was added first.
        const QList<ClientLetter> letters = ReminderLetters::group(loaded(fx.folder()));
        QCOMPARE(letters.size(), 2);
        QCOMPARE(letters.at(0).client, QString("ALFA MARKET"));
        QCOMPARE(letters.at(0).meters.size(), 3);
        QCOMPARE(letters.at(1).client, QString("ZETA BAR"));
        QCOMPARE(letters.at(1).meters.size(), 2);

        const QString pdf = fx.base() + "lettere.pdf";
        // The letter date follows the centre's municipality, as in ROMA, 02/03/2026.
        ReminderLetters writer(ReminderLetters::headingOf(fx.folder()), d("02/03/2026"));
        QString error;
        // writePdf returns the number of pages it wrote, one per letter here.
        QCOMPARE(writer.writePdf(letters, pdf, &error), 2);
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages.at(0).contains("ALFA MARKET"));
        QVERIFY(pages.at(0).contains("CENTRO ASSISTENZA FISCALE SRL"));
        QVERIFY(pages.at(0).contains("ROMA, 02/03/2026"));
        for (const char *serial : {"AA0000001", "AA0000002", "AA0000003"})
            QVERIFY2(pages.at(0).contains(serial), serial);
        QVERIFY(!pages.at(0).contains("ZZ000000"));
        QVERIFY(pages.at(1).contains("ZETA BAR"));
        QVERIFY(pages.at(1).contains("ZZ0000001") && pages.at(1).contains("ZZ0000002"));
        QVERIFY(!pages.at(1).contains("AA000000"));
        QVERIFY(pages.at(1).contains("31/03/2026"));
        QVERIFY(pages.at(1).contains("Registratore telematico"));
        // The logo heads every letter: one picture a page.
        QProcess images;
        images.start("pdfimages", {"-list", pdf});
        QVERIFY(images.waitForFinished(30000));
        const QStringList listed = QString::fromUtf8(images.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // pdfimages -list prints two title lines before the pictures.
        QCOMPARE(listed.size() - 2, 2); // two title lines, then a line per picture
    }

    // A client with more meters than one page holds: the letter goes on
    // over a second page, the next client still starts on a page of its own.
    void longLetterGoesOn()
    {
        DueFixture fx;
        const int big = fx.client("GRANDE DISTRIBUZIONE");
        const int small = fx.client("PICCOLO NEGOZIO");
        const int model = fx.model("RCH", "ONDA");
        for (int i = 0; i < 40; ++i)
            fx.meter(big, model, QString("GD%1").arg(i, 7, 10, QChar('0')), "MF", d("01/04/2025"));
        fx.meter(small, model, "PN0000001", "MF", d("01/04/2025"));
        const QList<ClientLetter> letters = ReminderLetters::group(loaded(fx.folder()));
        const QString pdf = fx.base() + "lettere.pdf";
        // An empty heading is enough here.
        ReminderLetters writer(store::CentreHeading{}, d("02/03/2026"));
        // Three pages: two for the big client and one for the small one.
        QCOMPARE(writer.writePdf(letters, pdf), 3);
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 3);
        // The continuing page repeats the client name with (segue).
        QVERIFY(pages.at(1).contains("GRANDE DISTRIBUZIONE (segue)"));
        QVERIFY(pages.at(1).contains("GD0000039"));
        QVERIFY(pages.at(2).contains("PICCOLO NEGOZIO") && !pages.at(2).contains("GD00000"));
    }
};

QTEST_MAIN(TestDueList)
#include "tst_duelist.moc"
