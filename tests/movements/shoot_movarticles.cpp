// Grabs into PNG files of the folder given as the first argument: the meter
// chooser (both pages), the article page, the evasion window's three pages,
// and writes the three printouts as PDF files there (pdftoppm makes their
// pictures).

#include "MovementFixture.h"

#include "ModalAction.h"
#include "RecordingMessages.h"
#include "movements/MovListPage.h"
#include "movements/MovPrintouts.h"
#include "movements/TMOVForm.h"
#include "movements/TSel_arteseForm.h"
#include "movements/TsegnaevasaForm.h"
#include "ui/Application.h"

#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    // Every output is written as out + "/" + name, so the folder must already exist; with no
    // argument the current directory is used.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    store::RecordingMessages messages;
    // For the rest of main, messages go to the recorder instead of being shown.
    store::ScopedMessageService scope(&messages);
    MovementFixture fx;
    const QDate day(2006, 3, 14);
    // Two stock parts with prices and VAT 20, and two meters of the fixture's model: id 3 belongs
    // to kAlfa and is out of stock, while id 4 is in stock with a 12-character serial.
    fx.addRow("articoli", {{"Id", 1}, {"Descrizione", "ROTOLO CARTA TERMICA 57MM"}, {"Barcode", "8001234567890"},
                           {"Qta", 120}, {"Prezzo_acq", 0.4}, {"Prezzo_vend", 0.9}, {"Iva", 20}, {"Giacenza_sn", true},
                           {"Matricola", ""}});
    fx.addRow("articoli", {{"Id", 2}, {"Descrizione", "TESTINA TERMICA"}, {"Barcode", "8009876543210"}, {"Qta", 4},
                           {"Prezzo_acq", 25}, {"Prezzo_vend", 45}, {"Iva", 20}, {"Giacenza_sn", true},
                           {"Matricola", ""}});
    fx.addRow("articoli", {{"Id", 3}, {"Matricola", "AB1234567"}, {"Id_ms", MovementFixture::kModel},
                           {"Id_esercizio", MovementFixture::kAlfa}, {"Giacenza_sn", false}});
    fx.addRow("articoli", {{"Id", 4}, {"Matricola", "ZZ0000001XYZ"}, {"Id_ms", MovementFixture::kModel},
                           {"Giacenza_sn", true}, {"Qta", 1}});
    // Movement 1 is a done intervention for kAlfa with an appointment the next day, a technician,
    // report lines and meter AB1234567. That serial is on the contract line added below, so the
    // evasion window has a contract to show.
    fx.addMovement(1, MovementFixture::kIntervento, day,
                   {{"Appuntamento", true}, {"Data_app", day.addDays(1)}, {"Ora_app", QTime(10, 30)},
                    {"ID_TECNICO", MovementFixture::kRossi}, {"Segnalazione", "NON STAMPA LO SCONTRINO"},
                    {"Accordi", "CHIAMARE PRIMA"}, {"Parlato_con", "SIG. ROSSI"}, {"Rec_urgente", "333 1234567"},
                    {"MATRICOLA_MS", "AB1234567"}, {"ID_MS", MovementFixture::kModel}, {"Evasa_sn", true},
                    {"Rapp1", "SOSTITUITA TESTINA TERMICA"}, {"Rapp2", "PROVE DI STAMPA ESEGUITE"},
                    {"INDIRIZZO", "VIA ROMA 1"}, {"COMUNE", "ROMA"}, {"Nota1", "CITOFONO 3"}});
    // Movement 2 is a sale on the following day for the default client kAlfa; its chooser opens on
    // the stock page.
    fx.addMovement(2, MovementFixture::kVendita, day.addDays(1), {{"Segnalazione", "CONSEGNA MISURATORE"}});
    // Movement 3 is a repair two days later for kBeta.
    fx.addMovement(3, MovementFixture::kRiparazione, day.addDays(2), {{"ID_ESERCIZIO", MovementFixture::kBeta},
                                                                     {"Segnalazione", "DISPLAY SPENTO"}});
    // Two article lines of movement 1, for the article page and the list grabs.
    fx.addRow("Mov_articoli", {{"Id", 1}, {"Id_mov", 1}, {"Descrizione", "TESTINA TERMICA"}, {"Barcode", "8009876543210"},
                               {"Qta", 1}, {"Prezzo_vend", 45}, {"Iva", 20}});
    fx.addRow("Mov_articoli", {{"Id", 2}, {"Id_mov", 1}, {"Descrizione", "ROTOLO CARTA TERMICA 57MM"}, {"Qta", 10},
                               {"Prezzo_vend", 0.9}, {"Iva", 20}});
    fx.addRow("ele_contratti", {{"ID", 7}, {"ID_CLIENTE", MovementFixture::kAlfa}, {"VAL_DAL", QDate(2006, 1, 1)},
                                {"VAL_AL", QDate(2006, 12, 31)}});
    fx.addRow("LINEE_CONTRATTI", {{"ID", 1}, {"ID_ELENCO", 7}, {"MATRICOLA", "AB1234567"}, {"DESCRIZIONE", "NETTUNA 200"}});
    // The rows above were written straight into the archive, so the open cursors are refreshed
    // before the window is built.
    fx.refreshAll();

    bool ok = true;
    // Processes pending events first so that layout and painting are done before the grab. `&& ok`
    // comes after the save, so every later grab still runs after one failure.
    auto grab = [&](QWidget *w, const QString &name) {
        QApplication::processEvents();
        ok = w->grab().save(out + "/" + name + ".png") && ok;
    };
    TMOVForm window;
    window.show();
    QApplication::processEvents();
    // Lists every movement of the general page before any row is located.
    window.generalPage()->findChild<QPushButton *>("tuttiButton")->click();

    // Movement 2 (a sale) opens the chooser on its stock page and movement 1 on its client page;
    // each gets a file named after the page shown.
    for (int kind : {MovementFixture::kIntervento, MovementFixture::kVendita}) {
        fx.dm().Tabmov->locate("Id", kind == MovementFixture::kVendita ? 2 : 1);
        window.modifica(window.generalPage());
        // The handler is registered before the click that opens the modal; reject closes the
        // chooser without a choice, and annulla then leaves the entry page.
        ModalAction::whenShown([&](QWidget *m) {
            grab(m, kind == MovementFixture::kVendita ? "chooser-stock" : "chooser-client");
            static_cast<QDialog *>(m)->reject();
        }, "TSel_arteseForm");
        window.findChild<QPushButton *>("selezionaArticoloButton")->click();
        window.annulla();
    }
    // The article page of movement 1 is grabbed, then conferma returns to the list, which now
    // shows the movement's lines.
    fx.dm().Tabmov->locate("Id", 1);
    window.generalPage()->findChild<QPushButton *>("inserisciModificaButton")->click();
    grab(&window, "article-page");
    window.conferma();
    grab(&window, "list-with-lines");

    // Grabs each of the evasion window's three tabs, then rejects the window so nothing is saved.
    ModalAction::whenShown([&](QWidget *m) {
        auto *tabs = m->findChild<QTabWidget *>("pages");
        for (int i = 0; i < 3; ++i) {
            tabs->setCurrentIndex(i);
            grab(m, QStringLiteral("evasion-%1").arg(i + 1));
        }
        static_cast<QDialog *>(m)->reject();
    }, "TsegnaevasaForm");
    window.generalPage()->findChild<QPushButton *>("segnaEvasaButton")->click();

    // A date filter of 1 March 2006 takes in all three movements, which are dated 14 to 16 March
    // 2006.
    movements::TPrn_elencomov list(fx.dm(), QStringLiteral("([data]>='01/03/2006')"));
    ok = list.writePdf(out + "/elenco.pdf") && ok;
    movements::TPrn_appuntamenti apps(fx.dm(), QStringLiteral("([data]>='01/03/2006')"));
    ok = apps.writePdf(out + "/appuntamenti.pdf") && ok;
    // The work sheet prints the data module's current movement, so movement 1 is located again
    // before it is built.
    fx.dm().Tabmov->locate("Id", 1);
    movements::TPrn_fogliolavoro sheet(fx.dm());
    ok = sheet.writePdf(out + "/foglio.pdf") && ok;
    window.chiudi();
    // Exit code 1 when any PNG or PDF failed to be written.
    return ok ? 0 : 1;
}
