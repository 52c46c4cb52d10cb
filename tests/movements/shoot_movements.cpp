// Grabs the movement register into PNG files of the folder given as the
// first argument: each list page with realistic movements (red, green and
// blue rows, appointments), the entry page with its appointment shown and
// the verification page of a movement.

#include "MovementFixture.h"

#include "RecordingMessages.h"
#include "movements/MovListPage.h"
#include "movements/TMOVForm.h"
#include "ui/Application.h"

#include <QDir>
#include <QPixmap>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Builds a register in one mode, optionally presses "Tutti", runs `prepare` and saves a grab of
// the window. It then backs out of the entry or verification page, if `prepare` left the window
// there, before chiudi, so no movement stays in edit for the next shot. Returns whether the PNG
// was saved.
bool shoot(const QString &file, TMOVForm::Mode mode, const std::function<void(TMOVForm &)> &prepare = {},
           bool all = true)
{
    TMOVForm window(nullptr, {mode});
    window.show();
    QApplication::processEvents();
    // Every movement of the page, as after "Tutti".
    if (all)
        window.modePage()->findChild<QPushButton *>(QStringLiteral("tuttiButton"))->click();
    if (prepare)
        prepare(window);
    // Lets the pages and rows that `prepare` changed repaint before the grab.
    QApplication::processEvents();
    const bool ok = window.grab().save(file);
    if (window.currentPage() == window.findChild<QWidget *>(QStringLiteral("entryPage")))
        window.annulla();
    if (window.currentPage() == window.findChild<QWidget *>(QStringLiteral("verificationPage")))
        window.annullaAe();
    window.chiudi();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    store::RecordingMessages messages;
    store::ScopedMessageService scope(&messages);
    MovementFixture fx;

    const QStringList shops{"BAR CENTRALE DI ROSSI MARIO", "TABACCHERIA N. 12 ESPOSITO ANNA",
                            "RISTORANTE DA GIGI S.R.L.", "FARMACIA SAN MARCO DOTT. GRECO",
                            "PIZZERIA IL VESUVIO S.N.C.", "FERRAMENTA BRUNO & FIGLI"};
    // Six more clients with ids 30 to 35; adding i * 7919 gives each a different VAT number.
    for (int i = 0; i < shops.size(); ++i)
        fx.addClient(30 + i, shops[i], RegistryFixture::piva(1000000000 + i * 7919));
    const QDate today = QDate::currentDate();
    // The date is taken once, so every shot uses the same today even if the run crosses midnight.
    TMOVForm::today = [today] { return today; };
    const int kinds[] = {MovementFixture::kIntervento, MovementFixture::kRiparazione, MovementFixture::kVendita};
    const char *const notes[] = {"Stampante inceppata, carta non avanza", "Verifica periodica biennale",
                                 "Installazione nuovo misuratore fiscale", "Chiusura giornaliera non stampata",
                                 "Cambio aliquote IVA e reparti"};
    // Movement i is dated today - (40 - i), so 1 is 39 days back and 40 is today. Its client is 30
    // + i mod 6 and its kind is kinds[i mod 3] (1: repair, 2: sale, 3: intervention). It is undone
    // when i is a multiple of 3 and to invoice and invoiced when i is a multiple of 5.
    for (int i = 1; i <= 40; ++i) {
        QVariantMap more{{"ID_ESERCIZIO", 30 + i % shops.size()},
                         {"ID_TECNICO", i % 2 ? MovementFixture::kRossi : MovementFixture::kBianchi},
                         {"Nota1", notes[i % 5]},
                         {"Accordi", i % 3 ? "CHIAMARE PRIMA DI PASSARE" : ""},
                         {"Rec_urgente", "333 1234567"},
                         {"Rapp1", i % 4 == 0 ? "SOSTITUITA TESTINA DI STAMPA" : ""},
                         {"Evasa_sn", i % 3 != 0},
                         {"Da_fatt_sn", i % 5 == 0},
                         {"Fatt_sn", i % 5 == 0},
                         {"ID_MS", MovementFixture::kModel},
                         {"MATRICOLA_MS", QStringLiteral("99MC%1").arg(10000 + i)}};
        // Ids 1, 5, ..., 37 get an appointment on today + i mod 7 at (9 + i mod 8):30; for id 37
        // that is today + 2 at 14:30.
        if (i % 4 == 1)
            more.insert({{"Appuntamento", true}, {"Data_app", today.addDays(i % 7)}, {"Ora_app", QTime(9 + i % 8, 30)}});
        fx.addMovement(i, kinds[i % 3], today.addDays(-(40 - i)), more);
    }
    // The measurement of movement 40 uses its client 30 + 40 mod 6 = 34, that client's VAT
    // piva(1000000000 + 4 * 7919) and the serial 99MC10040 that the loop gave movement 40.
    fx.addRow("misurazioni", {{"ID_MISURAZIONI", 1}, {"Id_mov", 40}, {"ID_ESERCIZIO", 30 + 40 % shops.size()},
                              {"ID_MS", MovementFixture::kModel}, {"ID_TECNICO", MovementFixture::kRossi},
                              {"MATRICOLA_MS", "99MC10040"}, {"TIPO_INTERVENTO", "5"}, {"ESITO", "0"},
                              {"DATA_INI", today}, {"DATA_FINE", today}, {"COMUNE", "ROMA"}, {"PROVINCIA", "RM"},
                              {"INDIRIZZO", "VIA APPIA NUOVA 12"}, {"CAP", "00100"},
                              {"PIVA", RegistryFixture::piva(1000000000 + 4 * 7919)}});
    fx.refreshAll();

    bool ok = true;
    // The general page filtered on the last three weeks, not yet done.
    ok = shoot(out + "/mov_general.png", TMOVForm::Mode::WholeRegister, [&](TMOVForm &w) {
        MovListPage *p = w.generalPage();
        p->findChild<QLineEdit *>(QStringLiteral("dataDal"))->setText(today.addDays(-21).toString("dd/MM/yyyy"));
        p->findChild<QLineEdit *>(QStringLiteral("dataAl"))->setText(today.toString("dd/MM/yyyy"));
        w.filtra(p);
    }, false) && ok;
    ok = shoot(out + "/mov_general_all.png", TMOVForm::Mode::WholeRegister) && ok;
    ok = shoot(out + "/mov_interventions.png", TMOVForm::Mode::Interventions) && ok;
    ok = shoot(out + "/mov_repairs.png", TMOVForm::Mode::Repairs) && ok;
    ok = shoot(out + "/mov_sales.png", TMOVForm::Mode::Sales) && ok;
    // The movement with the appointment, on the entry page.
    ok = shoot(out + "/mov_entry.png", TMOVForm::Mode::WholeRegister, [&](TMOVForm &w) {
        // Movement 37 is the last one with an appointment (37 mod 4 = 1).
        fx.dm().Tabmov->locate("Id", 37);
        w.modifica(w.generalPage());
    }) && ok;
    ok = shoot(out + "/mov_verification.png", TMOVForm::Mode::WholeRegister, [&](TMOVForm &w) {
        // Movement 40 is the one with the measurement row, so its verification page has data.
        fx.dm().Tabmov->locate("Id", 40);
        w.modificaAe();
    }) && ok;
    // Prints one summary line, and the exit code gives the same result.
    std::printf("%s\n", ok ? "saved" : "some pictures could not be saved");
    return ok ? 0 : 1;
}
