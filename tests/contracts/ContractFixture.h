/*
 * Fills a registry fixture with the contracts data the printout tests read: two clients, one
 * machine model, a single settings row, two contract types, three machines and three contracts,
 * two of them tied to a machine by a contract line. All rows go in through addRow first, and the
 * data module's cursors are refreshed only at the end, so a caller sees every table already
 * filled.
 */
#pragma once

#include "RegistryFixture.h"

// Two clients with their machines, two contract types with their texts and
// three contracts, two of them with their machine:
//   1  BAR SPORT       ASSISTENZA    01/01/2026 6 MESI  -> 01/07/2026  MAT000001
//   2  TABACCHI ROSSI  MANUTENZIONE  15/03/2026 1 MESE  -> 15/04/2026  MAT000003
//   3  BAR SPORT       MANUTENZIONE  01/10/2026 12 MESI -> 01/10/2027  (no line)
// Amounts are 120 times the contract's number.
inline void fillContracts(RegistryFixture &fx)
{
    // Client 1 gets town, province and postcode; client 2 only a VAT number.
    fx.addClient(1, "BAR SPORT", RegistryFixture::piva(1111111111), "MILANO", "MI", "20121");
    fx.addClient(2, "TABACCHI ROSSI", RegistryFixture::piva(2222222222));
    fx.addRow("ms", {{"Id_ms", 1}, {"Marchio_ms", "OLIVETTI"}, {"Denominazione_ms", "NETTUNA 200"}});
    // The one settings row, with an assistance cost of its own.
    fx.emptyTable("impostazioni");
    fx.addRow("impostazioni", {{"Iva_default", 22.0}, {"Costo_ass", 80.0}});
    fx.addRow("tipi_contratti",
              {{"Id", 1}, {"Nome_contratto", "ASSISTENZA"},
               {"Descr_contratto", "<p>Contratto di <b>assistenza</b> annuale sul misuratore fiscale</p>"},
               {"Prest_incluse", "<p>Verificazione periodica</p>"},
               {"Prest_escluse", "<p>Carta termica e <i>materiali di consumo</i></p>"},
               {"Obblighi", "<p>Il cliente segnala i guasti entro tre giorni</p>"},
               {"Clausole", "<p>Foro competente: Milano</p>"}});
    // Type 2 has no texts, so contracts 2 and 3 print without type 1's description, services and
    // clauses.
    fx.addRow("tipi_contratti", {{"Id", 2}, {"Nome_contratto", "MANUTENZIONE"}});
    // Machines 1 and 2 belong to client 1 and machine 3 to client 2; MAT000002 appears on no
    // contract line.
    for (auto [id, client, serial] : {std::tuple{1, 1, "MAT000001"}, {2, 1, "MAT000002"}, {3, 2, "MAT000003"}})
        fx.addRow("articoli", {{"Id", id}, {"Id_esercizio", client}, {"Id_ms", 1}, {"Matricola", serial},
                               {"Indirizzo", "VIA ROMA 1"}, {"Assistenza_sn", false}, {"Giacenza_sn", false},
                               {"VF", false}});
    // Every contract is PAGATA. The end date is passed in already worked out and is not derived
    // here from the duration text.
    auto contract = [&fx](int id, int client, int type, QDate from, const char *duration, QDate to) {
        fx.addRow("ele_contratti", {{"ID", id}, {"ID_CLIENTE", client}, {"ID_CONTRATTO", type}, {"VAL_DAL", from},
                                    {"VAL_AL", to}, {"DURATA", duration}, {"IMPORTO", 120.0 * id},
                                    {"STATO_PAG", "PAGATA"}});
    };
    contract(1, 1, 1, QDate(2026, 1, 1), "6 MESI", QDate(2026, 7, 1));
    contract(2, 2, 2, QDate(2026, 3, 15), "1 MESE", QDate(2026, 4, 15));
    contract(3, 1, 2, QDate(2026, 10, 1), "12 MESI", QDate(2027, 10, 1));
    fx.addRow("LINEE_CONTRATTI", {{"ID", 1}, {"ID_ELENCO", 1}, {"MATRICOLA", "MAT000001"}, {"Id_ms", 1},
                                  {"DESCRIZIONE", "NETTUNA 200"}, {"Indirizzo", "VIA ROMA 1"}});
    fx.addRow("LINEE_CONTRATTI", {{"ID", 2}, {"ID_ELENCO", 2}, {"MATRICOLA", "MAT000003"}, {"Id_ms", 1},
                                  {"DESCRIZIONE", "NETTUNA 200"}, {"Indirizzo", "VIA PO 3"}});
    store::Tdm &dm = fx.dm();
    // Refreshed once every row is in, including the settings row replaced above.
    for (store::Cursor *c : {dm.Tabesercizio, dm.Tabms, dm.Tabimpostazioni, dm.Tabarticoli, dm.tab_tipicontratti,
                             dm.Tabcontratti, dm.Tablcontratti})
        c->refresh();
}
