// The "Scadenze verifiche" window and the meter's verification window,
// driven through their widgets as the user opens them from the main window
// and the articles window; what they did is read back from the archive.

#include "DueFixture.h"
#include "MainWindowHere.h"
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "shell/Globals.h"
#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/Field.h"
#include "store/Tdm.h"
#include "reports/Report.h"
#include "verifications/TscadenzeForm.h"
#include "verifications/TdatimisuratoreForm.h"
#include "ui/DbGrid.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using WindowDriver::child;
using WindowDriver::click;

namespace {

// Builds the last day of the month that d falls in. In listFromTheMainWindow it gives the due date
// expected for NOW000001: the meter activated exactly a year ago shows as due at the end of the
// current month.
QDate endOfMonth(const QDate &d)
{
    return QDate(d.year(), d.month(), d.daysInMonth());
}

// Counts the pages of a PDF from pdftotext's text on standard output ("-"). pdftotext ends each
// page with a form feed, so "A\fB\f" splits into "A", "B", "" and the empty tail is dropped,
// giving 2. If pdftotext fails or prints nothing, the single empty piece is also dropped and the
// count is 0.
int pdfPageCount(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // Waits at most 30 seconds. Whatever has been written by then is what gets counted.
    p.waitForFinished(30000);
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return int(pages.size());
}

} // namespace

// Each slot runs against a fresh archive that init builds and cleanup tears down, so no test sees
// rows another test added.
class TestScadenzeForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<DueFixture> m_fx;
    // Set as the global data module in init. The windows under test read the archive through it.
    std::unique_ptr<store::Tdm> m_dm;
    // Collects warnings and information boxes instead of showing them. Tests read the texts back
    // and queue answers to questions.
    store::RecordingMessages m_messages;
    // Routes messages to m_messages only while alive. cleanup resets it first, so no message
    // reaches a recorder whose test is ending.
    std::unique_ptr<store::ScopedMessageService> m_scope;
    // Archive ids of the four meters made in init, named after when each falls due relative to
    // today.
    int m_late = 0, m_now = 0, m_next = 0, m_later = 0;
    int m_bar = 0, m_shop = 0;
    // Path handed back by the chooseFile hook in place of a file dialog. It is cleared in each
    // init, so a test that never sets it gets an empty path.
    QString m_chosenFile;

private slots:
    void init()
    {
        // Fixture archive for year 2026, the same year string that dayViewCount sets as the
        // working year.
        m_fx = std::make_unique<DueFixture>(2026);
        const QDate today = QDate::currentDate();
        m_bar = m_fx->client("BAR DELLA STAZIONE", "ROMA", "06 5550001");
        m_shop = m_fx->client("ALIMENTARI DA GINO", "LATINA", "0773 555002");
        const int other = m_fx->client("FERRAMENTA", "RIETI");
        const int model = m_fx->model("OLIVETTI", "FORM 200");
        m_fx->technician("ROSSI", "MARIO");
        // Dates are relative to today so expectations hold on any run. The expected rows imply an
        // MF meter falls due a year after activation and an RT meter two years after. So
        // LATE00001, activated 13 months ago, is overdue by a month. NOW000001 falls due this
        // month, NEXT00001 next month and LATER0001 in five months.
        m_late = m_fx->meter(m_bar, model, "LATE00001", "MF", today.addMonths(-13));
        m_now = m_fx->meter(m_shop, model, "NOW000001", "MF", today.addYears(-1));
        m_next = m_fx->meter(m_bar, model, "NEXT00001", "RT", today.addMonths(1).addYears(-2));
        m_later = m_fx->meter(other, model, "LATER0001", "RT", today.addMonths(5).addYears(-2));
        m_dm = std::make_unique<store::Tdm>();
        // The archive must open before it becomes the global data module. A failed open ends init
        // here.
        QVERIFY(m_dm->openArchive(m_fx->folder()));
        store::setDm(m_dm.get());
        m_scope = std::make_unique<store::ScopedMessageService>(&m_messages);
        m_chosenFile.clear();
        // Replaces the save-file dialog with a lambda that returns m_chosenFile, so the export and
        // letter actions run without user input.
        TscadenzeForm::chooseFile = [this](QWidget *, const QString &, const QString &) { return m_chosenFile; };
    }
    void cleanup()
    {
        // Reverse of init's order. The global data module is cleared before the Tdm is destroyed
        // so no dangling pointer remains, and the fixture's folder goes last.
        m_scope.reset();
        store::setDm(nullptr);
        m_dm.reset();
        m_fx.reset();
    }

    // F9 on the main window opens the list of this month, the overdue ones
    // in red at the top; the filters and the month buttons change the rows;
    // the counts of the coming twelve months stand beside it.
    void listFromTheMainWindow()
    {
        MainWindowHere main;
        QStringList seen;
        bool ran = false;
        // Registers a callback run when the modal window of that class is shown. A failing
        // QCOMPARE inside only returns from the lambda, which is why ran is checked afterwards.
        ModalAction::whenShown(
            [&](QWidget *w) {
                ran = true;
                auto *grid = child<QTableView>(w, "grid");
                // By default the list holds the overdue LATE00001 and this month's NOW000001.
                // NEXT00001 and LATER0001 fall outside the month.
                QCOMPARE(grid->model()->rowCount(), 2);
                QCOMPARE(grid->model()->index(0, 7).data().toString(), QString("LATE00001"));
                QCOMPARE(grid->model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
                QCOMPARE(grid->model()->index(1, 7).data().toString(), QString("NOW000001"));
                QVERIFY(!grid->model()->index(1, 0).data(Qt::ForegroundRole).isValid());
                QCOMPARE(grid->model()->index(1, 0).data().toString(),
                         endOfMonth(QDate::currentDate()).toString("dd/MM/yyyy"));
                // The phone column joins the client's phone and a second number with " - ".
                QCOMPARE(grid->model()->index(1, 4).data().toString(), QString("0773 555002 - 333 1234567"));

                // Unchecking the overdue filter and searching again leaves only NOW000001.
                child<QCheckBox>(w, "scaduteCheck")->setChecked(false);
                click(w, "cercaButton");
                QCOMPARE(grid->model()->rowCount(), 1);

                click(w, "meseSuccessivoButton");
                QCOMPARE(grid->model()->rowCount(), 1);
                QCOMPARE(grid->model()->index(0, 7).data().toString(), QString("NEXT00001"));
                // Moving to the next month starts the range on its first day, and only NEXT00001
                // falls in it.
                QCOMPARE(child<QDateEdit>(w, "daData")->date().day(), 1);

                // A range over the next six months, registers only, one client.
                child<QDateEdit>(w, "daData")->setDate(QDate::currentDate());
                child<QDateEdit>(w, "aData")->setDate(QDate::currentDate().addMonths(6));
                auto *kind = child<QComboBox>(w, "tipoCombo");
                kind->setCurrentIndex(kind->findText("Registratore telematico"));
                click(w, "cercaButton");
                // Both RT meters (NEXT00001 and LATER0001) fall within six months; the MF ones are
                // filtered out by kind.
                QCOMPARE(grid->model()->rowCount(), 2);
                auto *client = child<QComboBox>(w, "clienteCombo");
                client->setCurrentIndex(client->findText("BAR DELLA STAZIONE"));
                click(w, "cercaButton");
                QCOMPARE(grid->model()->rowCount(), 1);
                QCOMPARE(grid->model()->index(0, 7).data().toString(), QString("NEXT00001"));
                // Index 0 clears the client filter. The town filter then keeps only LATER0001,
                // whose client is in RIETI.
                client->setCurrentIndex(0);
                child<QComboBox>(w, "comuneCombo")->setCurrentText("RIETI");
                click(w, "cercaButton");
                QCOMPARE(grid->model()->rowCount(), 1);
                QCOMPARE(grid->model()->index(0, 7).data().toString(), QString("LATER0001"));

                auto *counts = child<QTableWidget>(w, "conteggiGrid");
                QCOMPARE(counts->rowCount(), 12);
                // The monthly counts are copied out and compared after the window closes.
                // Expected: 1 this month, 1 next month, 1 in month five; overdue meters are not
                // counted in row 0.
                for (int i = 0; i < 12; ++i)
                    seen << counts->item(i, 1)->text();
                // A double click on a month shows that month.
                child<QComboBox>(w, "comuneCombo")->setCurrentText(QString());
                kind->setCurrentIndex(0);
                // Emits the signal directly to stand for a double click on month five. Town and
                // kind filters were cleared first, so only the month restricts the rows, and
                // LATER0001 is the one meter then.
                emit counts->cellDoubleClicked(5, 0);
                QCOMPARE(grid->model()->rowCount(), 1);
                QCOMPARE(grid->model()->index(0, 7).data().toString(), QString("LATER0001"));
                click(w, "chiudiButton");
            },
            "TscadenzeForm");
        // F9 on the calendar opens the window modally. keyClick returns only after the callback
        // has closed it.
        QTest::keyClick(main.form()->findChild<QCalendarWidget *>("calendar"), Qt::Key_F9);
        QVERIFY(ran);
        // No registered callback is left waiting for a window that never opened.
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(seen, (QStringList{"1", "1", "0", "0", "0", "1", "0", "0", "0", "0", "0", "0"}));
        // The global form pointer is expected to be reset once the window closes.
        QVERIFY(!scadenzeForm);
    }

    // From the rows chosen: the CSV, the letters, the printout and the
    // appointments, which then show in the main window's day view.
    void actionsOnChosenRows()
    {
        MainWindowHere main;
        const QDate day = QDate::currentDate().addDays(3);
        const QString csv = m_fx->base() + "scelte.csv", pdf = m_fx->base() + "lettere.pdf";
        int printedPages = 0;
        QString printed;
        // Stands in for the print preview. It writes the report to a PDF and keeps its page count
        // and its text; -layout keeps each line's columns together for the contains checks below.
        TscadenzeForm::showPrintout = [&](reports::Report &report, QWidget *) {
            const QString file = m_fx->base() + "elenco.pdf";
            QVERIFY(report.writePdf(file));
            printedPages = report.pageCount();
            QProcess p;
            p.start("pdftotext", {"-layout", file, "-"});
            p.waitForFinished(30000);
            printed = QString::fromUtf8(p.readAllStandardOutput());
        };
        ModalAction::whenShown(
            [&](QWidget *w) {
                auto *grid = child<QTableView>(w, "grid");
                QCOMPARE(grid->model()->rowCount(), 2);
                // Nothing chosen: each action says so and does nothing.
                m_chosenFile = csv;
                click(w, "esportaButton");
                QCOMPARE(m_messages.textsOf("warning").value(0), TscadenzeForm::kNoneChosen);
                QVERIFY(!QFile::exists(csv));

                grid->selectAll();
                click(w, "esportaButton");
                QFile f(csv);
                QVERIFY(f.open(QIODevice::ReadOnly));
                // Three lines, one more than the two exported rows.
                QCOMPARE(f.readAll().count('\n'), 3);

                m_chosenFile = pdf;
                click(w, "lettereButton");
                // The letters PDF has two pages for the two chosen meters.
                QCOMPARE(pdfPageCount(pdf), 2);

                click(w, "stampaButton");
                child<QDateEdit>(w, "dataAppEdit")->setDate(day);
                // Queues a yes for the confirmation the appointments action asks before adding
                // them.
                m_messages.answer(true);
                click(w, "appuntamentiButton");
                click(w, "chiudiButton");
            },
            "TscadenzeForm");
        main.action("Scadenzeverifiche1")->trigger();
        QCOMPARE(ModalAction::pending(), 0);
        // One printed page holding both meters, and a summary that counts the overdue one, which
        // is marked with (*).
        QCOMPARE(printedPages, 1);
        QVERIFY(printed.contains("LATE00001") && printed.contains("NOW000001"));
        QVERIFY(printed.contains("Misuratori: 2, di cui scaduti (*): 1"));
        // On failure every recorded message text is printed to help find the cause.
        QVERIFY2(m_messages.textsOf("information").contains(
                     QString("Fissati 2 appuntamenti per il %1.").arg(day.toString("dd/MM/yyyy"))),
                 qPrintable(m_messages.texts().join(" | ")));

        // Showing the appointments on the chosen day lists the two made from the chosen rows. The
        // current movement row carries the periodic-verification type.
        main.form()->setChosenDate(day);
        click(main.form(), "mostraAppuntamenti");
        auto *appointments = main.form()->findChild<ui::DbGrid *>("gridAppuntamenti");
        QVERIFY(appointments);
        QCOMPARE(appointments->model()->rowCount(), 2);
        QCOMPARE(m_dm->Tabmov->fieldByName("tipo_mov")->asString(), QString("VERIFICA PERIODICA"));
    }

    // The day view says how many meters fall due in the chosen day's month.
    void dayViewCount()
    {
        MainWindowHere main;
        // The day view needs the base folder and working year set before showYear loads the count.
        main.form()->DirBase = m_fx->base();
        shell::workingYear() = "2026";
        main.form()->setChosenDate(QDate::currentDate());
        main.form()->showYear("2026");
        auto *label = main.form()->findChild<QLabel *>("labelScadenze");
        QVERIFY(label);
        // This month counts only NOW000001. Next month counts NEXT00001, and the month after
        // counts none.
        QCOMPARE(label->text(), QString("Verifiche in scadenza nel mese: 1"));
        click(main.form(), "nextMonthButton");
        QCOMPARE(label->text(), QString("Verifiche in scadenza nel mese: 1"));
        click(main.form(), "nextMonthButton");
        QCOMPARE(label->text(), QString("Verifiche in scadenza nel mese: 0"));
        // A meter added through the program's own connection to the year.
        store::Cursor articles;
        articles.setFolder(m_fx->folder());
        articles.setTableName("articoli");
        articles.open();
        articles.append();
        articles.fieldByName("Id")->setValue(50);
        articles.fieldByName("Id_esercizio")->setValue(m_shop);
        articles.fieldByName("Id_ms")->setValue(1);
        articles.fieldByName("Matricola")->setValue(QString("EXTRA0001"));
        articles.fieldByName("Tipo_misuratore")->setValue(QString("RT"));
        articles.fieldByName("Data_attivazione")->setValue(QDate::currentDate().addMonths(2).addYears(-2));
        articles.post();
        click(main.form(), "prevMonthButton");
        // Moving back and forward again makes the label recount with the new row.
        click(main.form(), "nextMonthButton");
        QCOMPARE(label->text(), QString("Verifiche in scadenza nel mese: 1"));
        // The working year is a global shared across tests, so it is cleared here.
        shell::workingYear().clear();
    }

    // The meter's own data, entered from the articles window on the meter
    // chosen there: kind, activation, a state with its reason code and a POS.
    void meterWindowFromTheArticles()
    {
        MainWindowHere main;
        bool ran = false;
        ModalAction::whenShown(
            [&](QWidget *articles) {
                // The articles window is made current on NOW000001 before the verification button
                // is clicked. The meter window opens on the article chosen there.
                QVERIFY(m_dm->Tabarticoli->locate("Id", m_now));
                // Registered inside the outer callback, so it waits for the meter window the next
                // click opens.
                ModalAction::whenShown(
                    [&](QWidget *w) {
                        ran = true;
                        QVERIFY(child<QLabel>(w, "misuratoreLabel")->text().contains("NOW000001"));
                        QCOMPARE(child<QLabel>(w, "approvazioneLabel")->text(),
                                 QString("Approvazione del modello: n. APP-1 del 20/05/2019"));
                        // The POS group stays disabled while the meter is MF. It is enabled once
                        // RT is saved.
                        QVERIFY(!child<QWidget>(w, "posGroup")->isEnabled());
                        auto *kind = child<QComboBox>(w, "tipoCombo");
                        kind->setCurrentIndex(kind->findData("RT"));
                        auto *activation = child<QLineEdit>(w, "attivazioneEdit");
                        // An impossible date is refused with a warning, and the save is tried
                        // again with a valid one.
                        activation->setText("31/02/2024");
                        click(w, "salvaButton");
                        QVERIFY(m_messages.textsOf("warning").last().contains("non è una data"));
                        activation->setText("15/03/2024");
                        click(w, "salvaButton");
                        QVERIFY(child<QWidget>(w, "posGroup")->isEnabled());

                        auto *event = child<QComboBox>(w, "eventoCombo");
                        // An out-of-service event enables the reason code. Adding the event
                        // without a code is refused with a warning.
                        event->setCurrentText("FUORI SERVIZIO");
                        QVERIFY(child<QComboBox>(w, "codiceCombo")->isEnabled());
                        click(w, "aggiungiEventoButton");
                        QVERIFY(m_messages.textsOf("warning").last().contains("codice del motivo"));
                        child<QComboBox>(w, "codiceCombo")->setCurrentText("608");
                        child<QDateEdit>(w, "dataEventoEdit")->setDate(QDate(2025, 11, 3));
                        child<QLineEdit>(w, "notaEdit")->setText("fermo per chiusura stagionale");
                        auto *tech = child<QComboBox>(w, "tecnicoEventoCombo");
                        tech->setCurrentIndex(tech->findText("ROSSI MARIO"));
                        click(w, "aggiungiEventoButton");
                        auto *events = child<QTableWidget>(w, "eventiGrid");
                        QCOMPARE(events->rowCount(), 1);
                        QCOMPARE(events->item(0, 2)->text(), QString("FUORI SERVIZIO"));
                        QCOMPARE(events->item(0, 3)->text(), QString("608"));
                        QCOMPARE(events->item(0, 4)->text(), QString("ROSSI MARIO"));

                        // Entered in lower case. The archive check expects it stored as POS-7788.
                        child<QLineEdit>(w, "posMatricolaEdit")->setText("pos-7788");
                        child<QLineEdit>(w, "posDescrizioneEdit")->setText("POS INGENICO");
                        child<QDateEdit>(w, "posDataEdit")->setDate(QDate(2025, 4, 1));
                        click(w, "collegaPosButton");
                        QCOMPARE(child<QTableWidget>(w, "posGrid")->rowCount(), 1);
                        QCOMPARE(child<QTableWidget>(w, "posGrid")->item(0, 2)->text(), QString("01/04/2025"));
                        click(w, "chiudiButton");
                    },
                    "TdatimisuratoreForm");
                click(articles, "datiVerificaButton");
                click(articles, "chiudiButton");
            },
            "TarticoliForm");
        main.action("ToolButton4")->trigger();
        QVERIFY(ran);
        QCOMPARE(ModalAction::pending(), 0);
        // The form's global pointer is expected to be cleared after the window closes.
        QVERIFY(!datimisuratoreForm);
        auto db = m_fx->db();
        // The saved data is read straight from the SQLite file. Dates entered as dd/MM/yyyy are
        // stored as yyyy-MM-dd.
        SQLite::Statement meter(*db, "SELECT Tipo_misuratore, Data_attivazione FROM articoli WHERE Id = ?");
        meter.bind(1, m_now);
        QVERIFY(meter.executeStep());
        QCOMPARE(meter.getColumn(0).getString(), std::string("RT"));
        QCOMPARE(meter.getColumn(1).getString(), std::string("2024-03-15"));
        // The event row stores technician id 1, the only technician made in init.
        QCOMPARE(db->execAndGet("SELECT Evento || '/' || Codice || '/' || Data || '/' || Id_tecnico || '/' || Nota "
                                "FROM eventi_misuratore")
                     .getString(),
                 std::string("FUORI SERVIZIO/608/2025-11-03/1/fermo per chiusura stagionale"));
        QCOMPARE(db->execAndGet("SELECT Matricola_pos || '/' || Data_collegamento FROM pos_rt").getString(),
                 std::string("POS-7788/2025-04-01"));
    }

    // The model's approval is entered in the meter models' window.
    void approvalInTheModelsWindow()
    {
        MainWindowHere main;
        bool ran = false;
        ModalAction::whenShown(
            [&](QWidget *w) {
                ran = true;
                // The model made by the fixture is made current before editing, so the approval is
                // written to it.
                QVERIFY(m_dm->Tabms->locate("Id_ms", 1));
                click(w, "modificaButton");
                WindowDriver::type(w, "approvazione", "DM 123/2020");
                WindowDriver::type(w, "dataApprovazione", "12/06/2020");
                click(w, "okButton");
                click(w, "chiudiButton");
            },
            "TmisuratoriForm");
        main.action("Misuratori1")->trigger();
        QVERIFY(ran);
        // The date typed as 12/06/2020 is stored as 2020-06-12 next to the approval number.
        QCOMPARE(m_fx->db()->execAndGet("SELECT N_approvazione || ' ' || Data_approvazione FROM ms WHERE Id_ms = 1")
                     .getString(),
                 std::string("DM 123/2020 2020-06-12"));
    }
};

CS_UI_TEST_MAIN(TestScadenzeForm)
#include "tst_scadenzeform.moc"
