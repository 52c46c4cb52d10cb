// Grabs the technicians window, the obligated subject window and the
// qualification entry, filled with a dozen technicians (some ended, some
// qualified), into PNG files of the folder given as the first argument.

#include "RegistryFixture.h"

#include "RecordingMessages.h"
#include "registries/Tlsogg_form.h"
#include "registries/Tsoggettoform.h"
#include "registries/TtecnicoForm.h"
#include "ui/Application.h"

#include <QDir>
#include <QPixmap>

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    store::RecordingMessages messages;
    store::ScopedMessageService scope(&messages);
    RegistryFixture fx;

    fx.addRow("soggetto_obbligato", {{"Id_sogg_obbl", 1}, {"Piva", RegistryFixture::piva(1234567890)}, {"PG_PF", "0"},
                                     {"PG_denominazione", "LABORATORIO REGISTRATORI DI CASSA ADRIATICO SRL"},
                                     {"PG_comune_fiscale", "SAN VALENTINO IN ABRUZZO CITERIORE"},
                                     {"PG_prov_fiscale", "PE"}});
    const QStringList seals{"AB123456", "CD654321", "EF000111"};
    for (int q = 0; q < seals.size(); ++q)
        fx.addRow("Lsoggetto_obbligato", {{"Id_Lsogg", q + 1}, {"Id_sogg", 1}, {"Tipo_abilitazione", QString::number(q + 1)},
                                          {"Id_al_sigillo", seals[q]}});
    const QStringList surnames{"ROSSI", "BIANCHI", "VERDI", "DELL'ACQUA BELLAVISTA", "ESPOSITO", "ROMANO",
                               "COLOMBO", "RICCI", "MARINO", "GRECO", "BRUNO", "GALLO"};
    const QStringList names{"MARIO", "GIUSEPPE", "LUCA", "MARIA GIOVANNA", "ANNA", "PAOLO",
                            "FRANCESCA", "ANDREA", "ELENA", "MARCO", "SARA", "GIORGIO"};
    const QDate today = QDate::currentDate();
    for (int i = 0; i < surnames.size(); ++i) {
        const bool qualified = i % 3 != 2;
        QVariantMap row{{"Id_tecnico", i + 1}, {"Cf", "RSSMRA80A01H501U"}, {"Cognome", surnames[i]}, {"Nome", names[i]},
                        {"Cogn_nome", surnames[i] + " " + names[i]}, {"Sesso", i % 2 ? "F" : "M"},
                        {"Comune_nascita", i == 3 ? "SAN VALENTINO IN ABRUZZO CITERIORE" : "ANCONA"},
                        {"Prov_nascita", i == 3 ? "PE" : "AN"}, {"Data_nascita", QDate(1960 + i, 1 + i, 10)},
                        {"Vf_sn", qualified}};
        if (qualified)
            row.insert({{"Id_nu_sigillo", QString::number(1000 + i)}, {"Responsabile", i == 0 ? "1" : "0"},
                        {"Titolo_studio", QString::number(i % 5)}, {"Data_inizio", QDate(2015, 1, 1)},
                        {"Id_sogg", 1 + i % 3}});
        if (i % 4 == 1)
            row.insert("Data_fine", today.addDays(-10));
        fx.addRow("tecnici", row);
    }
    fx.dm().Tabsoggetto->refresh();
    fx.dm().TabLsogg->refresh();
    fx.dm().Tabtecnico->refresh();

    bool ok = true;
    {
        TtecnicoForm window;
        window.show();
        QApplication::processEvents();
        ok = window.grab().save(out + "/tecnici_list.png") && ok;
        window.modifica();
        QApplication::processEvents();
        ok = window.grab().save(out + "/tecnici_edit.png") && ok;
        window.annulla();
        window.chiudi();
    }
    {
        Tsoggettoform window;
        window.show();
        QApplication::processEvents();
        ok = window.grab().save(out + "/soggetto_view.png") && ok;
        window.modifica();
        QApplication::processEvents();
        ok = window.grab().save(out + "/soggetto_edit.png") && ok;
        window.annulla();
        window.chiudi();
    }
    {
        fx.dm().TabLsogg->edit();
        Tlsogg_form entry;
        entry.show();
        QApplication::processEvents();
        ok = entry.grab().save(out + "/abilitazione.png") && ok;
        entry.annulla();
    }
    return ok ? 0 : 1;
}
