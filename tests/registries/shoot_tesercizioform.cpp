// Grabs the client register's three pages, filled with a few hundred
// clients, into PNG files of the folder given as the first argument.

#include "RegistryFixture.h"

#include "registries/TesercizioForm.h"
#include "RecordingMessages.h"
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

    const QStringList towns{"ANCONA", "BARI", "TORINO", "ROMA", "MILANO", "SAN VALENTINO IN ABRUZZO CITERIORE"};
    const QStringList provinces{"AN", "BA", "TO", "RM", "MI", "PE"};
    const QStringList kinds{"BAR", "TABACCHERIA", "RISTORANTE", "FERRAMENTA", "PANIFICIO", "MACELLERIA"};
    for (int i = 0; i < 300; ++i) {
        const int t = (i * 7) % towns.size();
        fx.addRow("esercizio",
                  {{"Id_esercizio", i + 1},
                   {"Ragione_sociale", QStringLiteral("%1 %2 DI ROSSI & C. SNC").arg(kinds[i % kinds.size()]).arg(i, 3, 10, QLatin1Char('0'))},
                   {"Piva", RegistryFixture::piva(1000 + i)}, {"Comune", towns[t]}, {"Provincia", provinces[t]},
                   {"Indirizzo", QStringLiteral("VIA GIUSEPPE GARIBALDI %1").arg(i + 1)}, {"Cap", "60100"},
                   {"Tel1", "071 555 12 34"}, {"Tel2", "071 555 43 21"}, {"Cell1", "333 123 45 67"},
                   {"Cell2", "347 765 43 21"}, {"Email1", "INFO@ESERCIZIO.IT"}, {"Email2", "AMMINISTRAZIONE@ESERCIZIO.IT"},
                   {"Fax1", "071 555 99 99"}, {"Fax2", ""},
                   {"Cognome_nome", "ROSSI MARIO E BIANCHI GIUSEPPINA MARIA DETTA LA SIGNORA DEL BANCONE"},
                   {"Commenti", "CLIENTE STORICO, PAGA A 30 GIORNI"}, {"Giorno_chiusura", "LUNEDI POMERIGGIO"},
                   {"CodiceDestinatario", i % 3 ? "M5UXCR1" : ""}, {"Pec", "esercizio.rossi@pec.it"},
                   {"Cf", i % 3 ? "" : "RSSMRA80A01H501U"}});
    }
    fx.addRow("ms", {{"Id_ms", 1}, {"Marchio_ms", "OLIVETTI"}, {"Denominazione_ms", "NETTUNA 300"}});
    fx.addRow("tecnici", {{"Id_tecnico", 1}, {"Cogn_nome", "VERDI LUCA"}});
    fx.addRow("tipi_contratti", {{"Id", 1}, {"Nome_contratto", "ASSISTENZA ANNUA"}});
    for (int m = 0; m < 6; ++m)
        fx.addRow("MOV", {{"Id", m + 1}, {"ID_ESERCIZIO", 1}, {"Id_tipomov", 1 + m % 3}, {"ID_MS", 1}, {"ID_TECNICO", 1},
                          {"MATRICOLA_MS", "AB1234567"}, {"TIPO_INTERVENTO", "5"}, {"Piva", RegistryFixture::piva(1000)},
                          {"COMUNE", "ANCONA"}, {"PROVINCIA", "AN"}, {"INDIRIZZO", "VIA GIUSEPPE GARIBALDI 1"},
                          {"CAP", "60100"}, {"Data", QDate(2024, 1 + m, 10)}, {"Appuntamento", m % 2 == 0},
                          {"Data_app", QDate(2024, 1 + m, 12)}, {"Evasa_sn", m < 4}});
    fx.addRow("ele_contratti", {{"ID", 1}, {"ID_CLIENTE", 1}, {"ID_CONTRATTO", 1}, {"VAL_DAL", QDate(2024, 1, 1)},
                                {"VAL_AL", QDate(2024, 12, 31)}, {"DURATA", "12 MESI"}, {"IMPORTO", 150.0}, {"IVA", 22.0},
                                {"STATO_PAG", "PAGATO"}, {"NOTE", "RINNOVO ANNUALE"}, {"Rinnovo_tacito", true},
                                {"Stato_fatt", "FATTURATO"}});
    fx.addRow("LINEE_CONTRATTI", {{"ID", 1}, {"ID_ELENCO", 1}, {"MATRICOLA", "AB1234567"},
                                  {"DESCRIZIONE", "MISURATORE FISCALE OLIVETTI NETTUNA 300 CON STAMPANTE TERMICA"}});
    fx.dm().Tabesercizio->refresh();

    TesercizioForm window;
    window.show();
    QApplication::processEvents();
    // The first client by name is the one with the history.
    fx.dm().Tabesercizio->locate("Id_esercizio", 1);
    QApplication::processEvents();
    bool ok = window.grab().save(out + "/tesercizio_list.png");
    window.modifica();
    QApplication::processEvents();
    ok = window.grab().save(out + "/tesercizio_edit.png") && ok;
    window.annulla();
    window.scheda();
    QApplication::processEvents();
    ok = window.grab().save(out + "/tesercizio_history.png") && ok;
    window.indietro();
    window.chiudi();
    return ok ? 0 : 1;
}
