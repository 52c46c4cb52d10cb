/*
 * Builds one fixed synthetic archive for the benchmarks. fillArchive opens an existing database
 * file and reads up to 2,000 places from its COMUNI table. It then inserts clients, articles and
 * movements, in that order, inside a single transaction. The word lists, pick and digits supply
 * the generated text, and every value is drawn from one mt19937 with a fixed seed, so the archive
 * stays the same only while every draw keeps its order. Clients must come first because each
 * movement copies its client's VAT number and place from the per-client vectors filled there.
 */
#pragma once

// The archive the benchmarks of the table engine and of the movement
// register share: 100,000 movements over four years, 5,000 clients and
// 20,000 articles, written with direct SQL into a copy of the template
// (the same archive in every run).

#include <QDate>
#include <QTime>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace benchdata {

// Movement ids run from 1 to this count, and each movement's date is spread over the four years by
// its id's share of this count.
constexpr int kMovements = 100000;
// Client ids run from 1 to this count. Articles and movements pick their owner with 1 + rng() %
// kClients, so every owner they name is a client written here.
constexpr int kClients = 5000;
constexpr int kArticles = 20000;
// Technician ids drawn for movements run from 1 to this count.
constexpr int kTechnicians = 20;

// These lists are candidates for the generated texts. pick chooses from any of them with equal
// odds, whatever its length.
inline const char *const kShopKinds[] = {"Bar", "Tabaccheria", "Ristorante", "Pizzeria", "Farmacia", "Ferramenta",
                                  "Alimentari", "Macelleria", "Panificio", "Edicola", "Gelateria", "Trattoria",
                                  "Autofficina", "Profumeria", "Merceria", "Ottica", "Cartoleria", "Enoteca",
                                  "Pasticceria", "Osteria", "Distributore", "Albergo", "Parrucchiera", "Lavanderia"};
inline const char *const kSurnames[] = {"Rossi", "Russo", "Ferrari", "Esposito", "Bianchi", "Romano", "Colombo",
                                 "Ricci", "Marino", "Greco", "Bruno", "Gallo", "Conti", "De Luca", "Mancini",
                                 "Costa", "Giordano", "Rizzo", "Lombardi", "Moretti", "Barbieri", "Fontana",
                                 "Santoro", "Mariani", "Rinaldi", "Caruso", "Ferrara", "Galli", "Martini",
                                 "Leone", "Longo", "Gentile", "Martinelli", "Vitale", "Lombardo", "Serra",
                                 "Coppola", "De Santis", "D'Angelo", "Marchetti", "Parisi", "Villa", "Conte"};
inline const char *const kNames[] = {"Mario", "Giuseppe", "Luigi", "Antonio", "Francesco", "Giovanni", "Anna",
                              "Maria", "Rosa", "Giulia", "Paolo", "Marco", "Lucia", "Franca", "Sergio"};
// The empty form leaves the name as shop kind and surname. "di" rebuilds it as a new shop kind,
// then "di", surname and first name. Any other form is appended after a space.
inline const char *const kForms[] = {"S.r.l.", "S.n.c.", "S.a.s.", "& C.", "di", "e Figli", ""};
inline const char *const kStreets[] = {"Via Roma", "Via Garibaldi", "Corso Italia", "Via Mazzini", "Piazza Duomo",
                                "Via Cavour", "Viale Europa", "Via Dante", "Via Verdi", "Via Marconi"};
inline const char *const kNotes[] = {"Sostituzione rotolo e verifica periodica", "Verifica fiscale biennale",
                              "Guasto al display, il cliente chiede intervento urgente",
                              "Installazione nuovo misuratore fiscale", "Chiusura giornaliera non stampata",
                              "Aggiornamento firmware e taratura", "Richiamo per manutenzione programmata",
                              "Cambio aliquote IVA e reparti", "Stampante inceppata, carta non avanza"};
inline const char *const kItems[] = {"Registratore di cassa", "Misuratore fiscale", "Bilancia elettronica",
                              "Stampante termica", "Rotolo carta termica", "Cassetto portadenaro",
                              "Lettore codici a barre", "Display cliente", "Tastiera programmabile",
                              "Alimentatore", "Scheda memoria fiscale", "Terminale POS"};

// Draws an index uniformly in 0..N-1. N comes from the array's type, so a list can grow without
// touching its callers.
template <size_t N>
inline const char *pick(std::mt19937 &rng, const char *const (&list)[N])
{
    return list[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

// Returns exactly `count` random decimal digits, keeping leading zeros, which is why VAT numbers,
// serials and barcodes are built as strings. A count of zero or less gives an empty string.
inline std::string digits(std::mt19937 &rng, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += char('0' + std::uniform_int_distribution<int>(0, 9)(rng));
    return s;
}

// One COMUNI row kept as text. Clients keep pointers into the vector of these, so that vector must
// not grow once the first client has been written.
struct Place
{
    std::string comune, provincia, cap;
};

// Fills the copied template with direct SQL in one transaction: the engine
// would post each row on its own, which is what (d) measures, not set-up.
inline void fillArchive(const std::string &file)
{
    // The file must already exist with the template's tables, since OPEN_READWRITE does not create
    // it.
    SQLite::Database db(file, SQLite::OPEN_READWRITE);
    std::mt19937 rng(20240101); // the same archive in every run

    std::vector<Place> places;
    {
        // Only places that have a CAP are taken, at most 2,000, in whatever order SQLite returns
        // them.
        SQLite::Statement st(db, "SELECT COMUNE, PROVINCIAI, CAP FROM COMUNI WHERE CAP IS NOT NULL LIMIT 2000");
        while (st.executeStep())
            places.push_back({st.getColumn(0).getString(), st.getColumn(1).getString(), st.getColumn(2).getString()});
    }
    // With an empty COMUNI table, place() would draw from the range 0..size-1 of an empty vector.
    // This single fallback place keeps that range valid.
    if (places.empty())
        places.push_back({"MILANO", "MI", "20100"});
    // Each call consumes one draw from rng, so adding or removing a call changes every value
    // generated after it.
    auto place = [&]() -> const Place & {
        return places[std::uniform_int_distribution<size_t>(0, places.size() - 1)(rng)];
    };

    // Everything below becomes visible at the commit at the end. An exception thrown before it
    // rolls the inserts back when tr is destroyed.
    SQLite::Transaction tr(db);
    // Indexed by client id, so slot 0 stays unused. The movement loop reads these back so that a
    // movement's VAT number and address match its client's row.
    std::vector<std::string> pivaOf(kClients + 1);
    std::vector<const Place *> placeOf(kClients + 1);
    {
        SQLite::Statement st(db, "INSERT INTO esercizio (Id_esercizio, Ragione_sociale, Piva, Comune, Provincia, "
                                 "Indirizzo, Cap, Tel1, Cognome_nome, Email1) VALUES (?,?,?,?,?,?,?,?,?,?)");
        for (int id = 1; id <= kClients; ++id) {
            const std::string surname = pick(rng, kSurnames);
            const std::string first = pick(rng, kNames);
            std::string rs = std::string(pick(rng, kShopKinds)) + " " + surname;
            const std::string form = pick(rng, kForms);
            if (form == "di")
                rs = std::string(pick(rng, kShopKinds)) + " di " + surname + " " + first;
            else if (!form.empty())
                rs += " " + form;
            const Place &p = place();
            pivaOf[id] = digits(rng, 11);
            placeOf[id] = &p;
            st.bind(1, id);
            // The company name is cut to its first 60 characters; a long "di" form (shop kind,
            // surname and first name) is what can exceed that.
            st.bind(2, rs.substr(0, 60));
            st.bind(3, pivaOf[id]);
            st.bind(4, p.comune);
            st.bind(5, p.provincia);
            // House numbers run from 1 to 120.
            st.bind(6, std::string(pick(rng, kStreets)) + " " + std::to_string(1 + rng() % 120));
            st.bind(7, p.cap);
            // A phone number shaped as a 0, two digits, a space and six digits.
            st.bind(8, "0" + digits(rng, 2) + " " + digits(rng, 6));
            st.bind(9, surname + " " + first);
            st.bind(10, "info" + std::to_string(id) + "@esempio.it");
            st.exec();
            // Resetting after exec lets the same prepared statement take the next row's bindings
            // without being prepared again.
            st.reset();
        }
    }
    {
        SQLite::Statement st(db, "INSERT INTO articoli (Id, Id_esercizio, Id_ms, Matricola, Descrizione, Barcode, "
                                 "Qta, Prezzo_acq, Prezzo_vend, Iva, Assistenza_sn, Scad_ass, Giacenza_sn) "
                                 "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int id = 1; id <= kArticles; ++id) {
            // rng() % 90000 gives 0..89999, divided by 100 and plus 5, so the cost lies between
            // 5.00 and 904.99. The selling price bound below is 1.4 times the cost.
            const double cost = 5 + (rng() % 90000) / 100.0;
            st.bind(1, id);
            st.bind(2, int(1 + rng() % kClients));
            st.bind(3, int(1 + rng() % 40));
            st.bind(4, "M" + digits(rng, 8));
            st.bind(5, std::string(pick(rng, kItems)) + " mod. " + std::to_string(100 + rng() % 900));
            st.bind(6, "80" + digits(rng, 11));
            st.bind(7, int(1 + rng() % 5));
            st.bind(8, cost);
            st.bind(9, cost * 1.4);
            st.bind(10, 22.0);
            st.bind(11, int(rng() % 2));
            // Assistance expiry dates fall within 999 days after 2024-01-01 and are written as ISO
            // text such as 2024-03-15.
            st.bind(12, QDate(2024, 1, 1).addDays(rng() % 1000).toString(Qt::ISODate).toStdString());
            st.bind(13, int(rng() % 2));
            st.exec();
            st.reset();
        }
    }
    {
        // Movements are entered about in date order over four years, a few
        // days late or early, so the date index and the row order differ.
        SQLite::Statement st(db, "INSERT INTO MOV (Id, Id_tipomov, ID_ESERCIZIO, ID_MS, ID_TECNICO, MATRICOLA_MS, "
                                 "TIPO_INTERVENTO, Piva, COMUNE, PROVINCIA, INDIRIZZO, CAP, Data, Ora, Nota1, "
                                 "Nota2, Evasa_sn, Da_fatt_sn, Fatt_sn, Imp_fatt, Appuntamento) "
                                 "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        const QDate start(2021, 1, 1);
        // There are 1460 days from the first day to the last of the four years, so day lies in
        // 0..1460.
        const int span = int(start.daysTo(QDate(2024, 12, 31)));
        for (int id = 1; id <= kMovements; ++id) {
            const int client = int(1 + rng() % kClients);
            // The base is the id's share of the span, plus a shift of -10..+10 days, clamped to
            // 0..span. For id 50,000 the base is 50,000 × 1460 / 100,000 = 730, so the day falls
            // between 720 and 740.
            const int day = std::clamp(int(qint64(id) * span / kMovements) + int(rng() % 21) - 10, 0, span);
            // Hours run from 8 to 18, minutes are any value, and seconds are always zero.
            const QTime time(8 + int(rng() % 11), int(rng() % 60), 0);
            // About one movement in three is billed. The billed flag also decides Fatt_sn and
            // Imp_fatt below.
            const bool billed = rng() % 3 == 0;
            st.bind(1, id);
            st.bind(2, int(1 + rng() % 3));
            st.bind(3, client);
            st.bind(4, int(1 + rng() % 40));
            st.bind(5, int(1 + rng() % kTechnicians));
            st.bind(6, digits(rng, 9));
            // The intervention type is one letter from A to E.
            st.bind(7, std::string(1, "ABCDE"[rng() % 5]));
            // Copied from the client's own row so that the movement's VAT number and place agree
            // with the esercizio table.
            st.bind(8, pivaOf[client]);
            st.bind(9, placeOf[client]->comune);
            st.bind(10, placeOf[client]->provincia);
            st.bind(11, std::string(pick(rng, kStreets)) + " " + std::to_string(1 + rng() % 120));
            st.bind(12, placeOf[client]->cap);
            st.bind(13, start.addDays(day).toString(Qt::ISODate).toStdString());
            st.bind(14, time.toString(QStringLiteral("HH:mm:ss")).toStdString());
            st.bind(15, pick(rng, kNotes));
            // About a quarter of movements get a second note. The rest bind NULL through the
            // one-argument bind.
            if (rng() % 4 == 0)
                st.bind(16, "Richiamare il cliente " + std::string(pick(rng, kNames)));
            else
                st.bind(16);
            // Evasa_sn is 1 unless rng() % 10 is zero, so about nine movements in ten are marked
            // done.
            st.bind(17, int(rng() % 10 != 0));
            st.bind(18, int(billed));
            // Only billed movements can be marked invoiced, about half of them.
            st.bind(19, int(billed && rng() % 2));
            // Billed movements get an amount of 30.00 to 329.99. The others get NULL.
            if (billed)
                st.bind(20, 30 + (rng() % 30000) / 100.0);
            else
                st.bind(20);
            // About one movement in five is an appointment.
            st.bind(21, int(rng() % 5 == 0));
            st.exec();
            st.reset();
        }
    }
    // All three tables are committed together, so a reader sees either none of the rows or all of
    // them.
    tr.commit();
}

} // namespace benchdata
