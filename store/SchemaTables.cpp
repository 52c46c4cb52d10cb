#include "store/ColumnNames.h"
#include "store/Schema.h"

// The tables of a year archive. Fields are listed in the order the data module
// declares them; lookup and calculated fields are not columns and live with
// the data module. A string field declared without a size is 20 characters.

namespace store {

namespace {

using FT = FieldType;
namespace col = columns;

FieldDef I(const char *name) { return {QString::fromLatin1(name), FT::Integer, 0, false}; }
FieldDef F(const char *name) { return {QString::fromLatin1(name), FT::Float, 0, false}; }
FieldDef B(const char *name) { return {QString::fromLatin1(name), FT::Boolean, 0, false}; }
FieldDef D(const char *name) { return {QString::fromLatin1(name), FT::Date, 0, false}; }
FieldDef T(const char *name) { return {QString::fromLatin1(name), FT::Time, 0, false}; }
FieldDef S(const char *name, int size = 20) { return {QString::fromLatin1(name), FT::String, size, false}; }
FieldDef M(const char *name) { return {QString::fromLatin1(name), FT::FormattedMemo, 0, false}; }
FieldDef G(const char *name) { return {QString::fromLatin1(name), FT::Graphic, 0, false}; }

FieldDef required(FieldDef f)
{
    f.required = true;
    return f;
}

// `prefix`1 .. `prefix`N`suffix`, all of one shape: Nota1 … Nota4, Iva1_ … Iva4_.
QList<FieldDef> numbered(FieldDef shape, int count, const char *suffix = "")
{
    QList<FieldDef> out;
    for (int i = 1; i <= count; ++i) {
        FieldDef f = shape;
        f.name = shape.name + QString::number(i) + QString::fromLatin1(suffix);
        out << f;
    }
    return out;
}

IndexDef ix(const char *name, std::initializer_list<const char *> fields)
{
    IndexDef d;
    d.name = QString::fromLatin1(name);
    for (const char *f : fields)
        d.fields << QString::fromLatin1(f);
    return d;
}

// Flattens a mix of single fields and numbered runs into one declared list.
struct Fields {
    QList<FieldDef> list;
    Fields(std::initializer_list<QList<FieldDef>> parts)
    {
        for (const auto &p : parts)
            list << p;
    }
};
QList<FieldDef> one(FieldDef f) { return {f}; }

TableDef table(const char *name, const char *identifier, QList<FieldDef> fields,
               QList<IndexDef> indexes = {})
{
    TableDef t;
    t.name = QString::fromLatin1(name);
    t.identifier = QString::fromLatin1(identifier);
    t.fields = std::move(fields);
    t.indexes = std::move(indexes);
    return t;
}

TableDef textList(const char *name, int size)
{
    return table(name, "Id", {I("Id"), S("Descrizione", size)}, {ix("descr_index", {"Descrizione"})});
}

QList<TableDef> buildTables()
{
    QList<TableDef> t;

    // The Fe_ fields are the centre's own data as the electronic invoice
    // names it as seller, the nature of a 0% line that names none, the
    // counter of the files written (the progressive of their names), and the
    // stamp duty: the amount outside VAT above which it is due, what it
    // costs, and whether the client is charged for it on a line of its own.
    t << table("impostazioni", "",
               {F("Iva_default"), F("Costo_ass"), G("Logo_ca"), G("Logo_fatt"), M("Dicitura_ca"),
                S("Fe_denominazione", 80), S("Fe_cognome", 60), S("Fe_nome", 60), S("Fe_piva", 11),
                S("Fe_codice_fiscale", 16), S("Fe_indirizzo", 60), S("Fe_numero_civico", 8), S("Fe_cap", 5),
                S("Fe_comune", 60), S("Fe_provincia", 2), S("Fe_regime_fiscale", 4), S("Fe_iban", 34),
                S("Fe_natura_default", 4), I("Fe_progressivo"), F("Fe_bollo_soglia"), F("Fe_bollo_importo"),
                B("Fe_bollo_addebito"), S("Fe_bollo_natura", 4)});

    {
        QList<FieldDef> f{I("Id"), S("Descrizione", 100), I("N_rate")};
        for (int i = 1; i <= 12; ++i) {
            const QByteArray n = QByteArray::number(i);
            f << F(("Rata" + n).constData()) << D(("Data" + n).constData())
              << F(("Ng" + n).constData());
        }
        t << table("tipi_pagamento", "Id", f);
    }

    t << table("tipo_doc", "Id",
               {I("Id"), S("Descrizione", 25), S("Tipomov", 1),
                B("F_sconto"), B("F_totale_imp_riga"), B("F_a10_1"), B("F_a10_2"),
                B("F_cod_articolo"), B("F_imp_unitario"), B("F_prezzo"), B("F_totale_riga"),
                B("P_tot_imposta"), B("P_tot_imponibile"), B("P_tot_documento"),
                B("Fascia_bassa"), B("Stampa_pag"), B("Stampa_prezziivati"), B("Default"),
                // the kind of electronic document the type stands for (TD01
                // invoice, TD04 credit note, ...); empty: not an invoice
                S("Tipo_fe", 4),
                // the series the type's numbers carry ("1/A"), so two types
                // of one electronic kind never share a number in a year
                S("Serie", 10)});

    // COMUNE holds 40 characters, as every municipality field of the other
    // tables does: six municipality names are longer than 30.
    t << table("COMUNI", "",
               {S("COMUNE", 40), S("PROVINCIAI", 2), S("CODICEFISC", 4), S("CAP", 5)},
               {ix("comune_index", {"COMUNE"})});

    t << table(col::esercizio::table, col::esercizio::id,
               {I(col::esercizio::id), S("Ragione_sociale", 60), S("Piva", 11), S("Comune", 40),
                S("Provincia", 2), S("Indirizzo", 35), S("Cap", 5),
                S("Tel1", 50), S("Tel2", 50), S("Cell1", 50), S("Cell2", 50),
                S("Cognome_nome", 80), S("Email1", 80), S("Email2", 80),
                S("Fax1", 50), S("Fax2", 50), S("Commenti", 80), S("Giorno_chiusura", 20),
                S("Dati_xfatt1", 120), S("Dati_xfatt2", 120), S("Altra_dest", 120),
                // where the exchange system delivers the client's electronic
                // invoices, and the tax code of a client without a P.IVA
                S("CodiceDestinatario", 7), S("Pec", 100), S("Cf", 16)},
               {ix("rs_index", {"Ragione_sociale"}), ix("piva_index", {"Piva"}),
                ix("comune_index", {"Comune"}), ix("prov_index", {"Provincia"})});

    t << table("fornitori", "Id_fornitore",
               {I("Id_fornitore"), S("Ragione_sociale", 60), S("Piva", 11), S("Comune", 40),
                S("Provincia", 2), S("Indirizzo", 35), S("Cap", 5),
                S("Tel1", 50), S("Tel2", 50), S("Cell1", 50), S("Cell2", 50),
                S("Cognome_nome", 80), S("Email1", 80), S("Email2", 80),
                S("Fax1", 50), S("Fax2", 50), S("Commenti", 80)},
               {ix("rs_index", {"Ragione_sociale"})});

    // indice1 orders the registry window by brand, then model.
    // N_approvazione and Data_approvazione: the model's approval (the
    // decree that admits it as a fiscal meter or telematic register).
    t << table("ms", "Id_ms",
               {I("Id_ms"), S("Marchio_ms", 40), S("Denominazione_ms", 40), S("Logotipo_ms", 2),
                S("N_approvazione", 30), D("Data_approvazione")},
               {ix("indice1", {"Marchio_ms", "Denominazione_ms"})});

    t << table("soggetto_obbligato", "Id_sogg_obbl",
               {I("Id_sogg_obbl"), S("Man", 30), S("Piva", 11), I("Id_Lsogg"),
                S("PG_denominazione", 60), S("PG_comune_fiscale", 40), S("PG_prov_fiscale", 2),
                S("PF_cognome", 26), S("PF_nome", 25), S("PF_sesso", 1), D("Pf_data_nascita"),
                S("Pf_comune_nascita", 40), S("Pf_prov_nascita", 2), S("PG_PF", 1), S("Att", 30)});

    t << table("Lsoggetto_obbligato", "Id_Lsogg",
               {I("Id_Lsogg"), I("Id_sogg"), S("Tipo_abilitazione", 1), S("Id_al_sigillo", 30),
                S("Tipo_provv", 20), D("Data_provv")},
               {ix("id_sogg_index", {"Id_sogg"})});

    // indice1 orders the registry window by surname, then first name.
    t << table("tecnici", "Id_tecnico",
               {I("Id_tecnico"), S("Cf", 16), S("Cognome", 26), S("Nome", 25), S("Sesso", 1),
                S("Comune_nascita", 40), S("Prov_nascita", 2), S("Id_nu_sigillo", 4),
                S("Responsabile", 1), S("Titolo_studio", 1), S("Cogn_nome", 52),
                S("Cogn_no_sigillo", 85), D("Data_inizio"), D("Data_fine"), D("Data_nascita"),
                I("Id_sogg"), B("Vf_sn")},
               {ix("indice1", {"Cognome", "Nome"})});

    t << table("tipo_mov", "Id",
               {I("Id"), S("Descrizione", 70), B("Readonly"), B("Vf")});

    t << table("MOV", "Id",
               Fields{one(I("Id")), one(I("Id_tipomov")), one(I("ID_MISURAZIONI")),
                      one(I(col::mov::clientId)), one(I("ID_MS")), one(I("ID_TECNICO")),
                      one(S("MATRICOLA_MS", 9)), one(S("TIPO_INTERVENTO", 1)), one(D("DATA_INI")),
                      one(D("DATA_FINE")), one(S("ESITO", 1)), one(B("SCARICO_SN")),
                      one(S("TRIMESTRE", 1)), one(S("Piva", 11)), one(S("COMUNE", 40)),
                      one(S("PROVINCIA", 2)), one(S("INDIRIZZO", 35)), one(S("CAP", 5)),
                      one(D("Data")), numbered(S("Nota", 80), 4), one(S("Rec_urgente", 50)),
                      one(S("Accordi", 80)), one(B("Appuntamento")), one(D("Data_app")),
                      one(B("Evasa_sn")), numbered(S("Rapp", 80), 4), one(T("Ora")),
                      one(T("Ora_app")), one(B("Dal_magazzino_sn")), one(B("Da_fatt_sn")),
                      one(B("Fatt_sn")), one(S("Parlato_con", 30)), one(S("Segnalazione", 70)),
                      one(B("Rinnovo_sn")), numbered(S("Da_fatt", 50), 4), one(F("Imp_fatt")),
                      one(F("Iva_fatt")), one(B("Gia_fatt_sn")), one(B("Rip_art_fatt")),
                      // the client's own reference of the order (its purchase
                      // order number), carried into the electronic invoice
                      one(S("Rif_ordine", 20))}
                   .list,
               {ix("data_ora_index", {"Data", "Ora"}), ix("data_app_index", {"Data_app"}),
                ix("id_esercizio_index", {col::mov::clientId})});

    t << table("Mov_articoli", "Id",
               {I("Id"), I("Id_esercizio"), I("Id_ms"), I("Id_mov"), S("Matricola", 30),
                S("Descrizione", 80), S("Barcode", 25), I("Qta"), F("Prezzo_acq"),
                F("Prezzo_vend"), F("Iva"), B("Assistenza_sn"), D("Scad_ass"), B("VF"),
                F("Prezzo_ass"), B("Giacenza_sn"), F("Giac_ini")},
               {ix("mov_index", {"Id_mov"})});

    t << table(col::articoli::table, col::articoli::id,
               {I(col::articoli::id), I(col::articoli::clientId), I(col::articoli::modelId), S(col::articoli::serial, 30), S("Descrizione", 80),
                S("Barcode", 25), I("Qta"), F("Prezzo_acq"), F("Prezzo_vend"), F("Iva"),
                B("Assistenza_sn"), D("Scad_ass"), B("VF"), F("Prezzo_ass"), I("Id_mov"),
                B("Giacenza_sn"), F("Giac_ini"), S("Piva", 11), S("Indirizzo", 35), S("Cap", 5),
                S("Comune", 40), S("Provincia", 2), I("N_azzeramenti"), I("Id_fornitore"),
                // A meter's periodic verification: its kind ("MF" misuratore
                // fiscale, "RT" registratore telematico), the day it was put
                // in service, and for an RT converted from an older meter
                // that meter's serial number.
                S("Tipo_misuratore", 2), D("Data_attivazione"), S("Matricola_origine", 30)},
               {ix("descrizione", {"Descrizione"}), ix("id_esercizio_index", {col::articoli::clientId})});

    t << table(col::misurazioni::table, "ID_MISURAZIONI",
               {required(I("ID_MISURAZIONI")), I("Id_mov"), required(I(col::misurazioni::clientId)),
                required(I("ID_MS")), required(I("ID_TECNICO")), S("MATRICOLA_MS", 9),
                S("TIPO_INTERVENTO", 1), D("DATA_INI"), D("DATA_FINE"), S("ESITO", 1),
                B("SCARICO_SN"), S("TRIMESTRE", 1), S("COMUNE", 40), S("PROVINCIA", 2),
                S("INDIRIZZO", 35), S("CAP", 5), S("PIVA", 11)},
               {ix("idmov_index", {"Id_mov"}), ix("data_fine", {"DATA_FINE"})});

    t << table("doc", "Id",
               Fields{one(I("Id")), one(I(col::doc::clientId)), one(I("Id_tipodoc")),
                      one(I("Numero_doc")), one(D("Data_doc")), one(S("Piva", 16)),
                      one(S("Tipopagamento", 45)), one(S("Altra_dest", 60)),
                      one(F("Importo_docE")), one(F("Iva_docE")), one(F("Totale_docE")),
                      one(S("PagataSNP", 1)), one(S("Dicitura_spese_acc", 35)),
                      one(F("Spese_accE")), one(F("AccontoE")), one(D("Data_acconto")),
                      one(D("Data_saldo")), one(S("Provincia", 2)), one(S("Indirizzo", 35)),
                      one(S("Comune", 40)), one(S("Cap", 5)), numbered(F("Iva"), 4),
                      numbered(F("Iva"), 4, "_"), numbered(F("Imp"), 4),
                      one(S("Stringa_finale", 120)), one(S("Trasporto_amezzo", 120)),
                      one(S("Aspetto_esteriore_beni", 120)), one(S("Causale_trasporto", 120)),
                      one(S("Varie_annotazioni", 120)), one(S("Vettore", 120)),
                      one(D("Data_trasporto")), one(T("Ora_trasporto")), one(D("Data_partenza")),
                      one(T("Ora_partenza")), one(S("Peso", 10)), one(S("N_colli", 10)),
                      one(I("Id_mov"))}
                   .list,
               {ix("id_tipodoc_numero_doc", {"Id_tipodoc", "Numero_doc"})});

    t << table("linee_doc", "Id",
               {I("Id"), I("Id_doc"), I("Id_articolo"), S("Linea", 50), S("UM", 2),
                F("Quantita"), F("PrezzoE"), F("Prezzo_ivatoE"), F("ScontoP"), F("ImportoE"),
                F("Timporto_rigaE"), I("Iva_riga"), F("Totale_rigaE"), S("ScaricaSN", 1),
                S("ScaricaSN_conf", 1), B("Flag_sel_altri_doc"), F("Tot_iva"),
                S("Tipo_calcolo", 16), B("Xtotale"), I("Interlinea"),
                // why a 0% line bears no VAT (N1 ... N7 with their sub-codes)
                S("Natura", 4)},
               {ix("doc_index", {"Id_doc"})});

    t << table("tipi_contratti", "Id",
               {I("Id"), S("Nome_contratto", 30), M("Descr_contratto"), M("Prest_incluse"),
                M("Prest_escluse"), M("Clausole"), M("Obblighi")});

    t << table(col::ele_contratti::table, col::ele_contratti::id,
               {I(col::ele_contratti::id), I(col::ele_contratti::clientId), I(col::ele_contratti::typeId), D("VAL_DAL"), D(col::ele_contratti::validTo),
                S("DURATA", 30), F("IMPORTO"), S("STATO_PAG", 30), S("NOTE", 150), F("IVA"),
                B("Rinnovo_tacito"), S("Stato_fatt", 30)},
               {ix("val_al", {"VAL_AL"}), ix("id_cliente_index", {col::ele_contratti::clientId})});

    t << table(col::linee_contratti::table, col::linee_contratti::id,
               {I(col::linee_contratti::id), I(col::linee_contratti::contractId), S("CODICE", 35), S("DESCRIZIONE", 150),
                S("MATRICOLA", 9), S("Comune", 40), S("Piva", 11), S("Cap", 5),
                S("Indirizzo", 35), S("PROVINCIA", 2), I("Id_ms")},
               {ix("id_elenco_index", {"ID_ELENCO"})});

    t << textList("stringa_finale", 120) << textList("trasporto_mezzo", 120)
      << textList("aspetto_esteriore", 120) << textList("causale_trasporto", 120)
      << textList("varie_annotazioni", 120) << textList("vettore", 120)
      << textList("diciture_tipiche", 50);

    // The electronic invoice files written, one row a file. A row is stored
    // before its file is (Stato "P"), so a run cut short finds either the
    // whole file in place or none, and knows which documents it wrote; "S"
    // marks a document's current file, "R" one it was written to before.
    // Cartella is the folder as the user chose it: a path has no fixed length.
    // Esito_sdi is where the file stands with the exchange system, as its
    // receipts say ("inviata" until one is read).
    t << table("file_fe", "Id",
               {I("Id"), I("Id_doc"), S("Nome_file", 40), S("Progressivo", 5), S("Cartella", 4096), D("Data"),
                T("Ora"), S("Stato", 1), S("Esito_sdi", 250)},
               {ix("id_doc_index", {"Id_doc"})});

    // The receipts of the exchange system read back for the files written,
    // one row a receipt file: its kind (RC delivered, NS rejected, MC not
    // delivered and left in the buyer's area, NE outcome of a public
    // administration, DT terms elapsed, AT transmitted but not deliverable),
    // the outcome (EC01/EC02 for NE), the rejection's codes and words one
    // "code - words" a line, and when the exchange system says it happened.
    t << table("ricevute_fe", "Id",
               {I("Id"), I("Id_file"), I("Id_doc"), S("Nome_file", 60), S("File_fattura", 40), S("Tipo", 2),
                S("Esito", 4), M("Errori"), S("Identificativo_sdi", 12), D("Data"), T("Ora")},
               {ix("id_doc_index", {"Id_doc"})});

    // The life of a meter, one row an event: the states of a telematic
    // register as the Revenue Agency knows them (CENSITO, ATTIVATO, IN
    // SERVIZIO, FUORI SERVIZIO with its reason code such as 608, DISATTIVATO,
    // DISMESSO) and what makes a verification due before its time (SIGILLO
    // MANCANTE, AZZERAMENTO CONTATORI), recorded on the intervention Id_mov.
    // Rows follow the article, so a meter sold to another client keeps them.
    t << table("eventi_misuratore", "Id",
               {I("Id"), I("Id_articolo"), S("Evento", 25), S("Codice", 4), D("Data"), T("Ora"),
                I("Id_tecnico"), S("Nota", 80), I("Id_mov")},
               {ix("id_articolo_index", {"Id_articolo", "Data", "Ora"})});

    // The card terminals (POS) linked to a telematic register, with the day
    // each link was made.
    t << table("pos_rt", "Id",
               {I("Id"), I("Id_articolo"), S("Matricola_pos", 30), S("Descrizione", 80), D("Data_collegamento")},
               {ix("id_articolo_index", {"Id_articolo"})});

    return t;
}

} // namespace

const QList<TableDef> &archiveTables()
{
    static const QList<TableDef> tables = buildTables();
    return tables;
}

} // namespace store
