#include "VerificationTables.h"

namespace paradox {

namespace {

Field integer(const char *name, bool required = false)
{
    return {QString::fromLatin1(name), FieldType::Long, 4, required};
}
Field text(const char *name, int size) { return {QString::fromLatin1(name), FieldType::Alpha, size, false}; }
Field date(const char *name) { return {QString::fromLatin1(name), FieldType::Date, 4, false}; }
Field boolean(const char *name) { return {QString::fromLatin1(name), FieldType::Logical, 1, false}; }

TableLayout table(const char *name, FieldList fields)
{
    TableLayout layout;
    layout.name = QString::fromLatin1(name);
    layout.fields = std::move(fields);
    return layout;
}

} // namespace

QList<TableLayout> verificationTables()
{
    return {
        table("misurazioni.db",
              {integer("ID_MISURAZIONI", true), integer("ID_ESERCIZIO", true), integer("ID_MS", true),
               integer("ID_TECNICO", true), text("MATRICOLA_MS", 9), text("TIPO_INTERVENTO", 1),
               date("DATA_INI"), date("DATA_FINE"), text("ESITO", 1), boolean("SCARICO_SN"),
               text("TRIMESTRE", 1), text("COMUNE", 40), text("PROVINCIA", 2), text("INDIRIZZO", 35),
               text("CAP", 5)}),
        table("esercizio.DB",
              {integer("Id_esercizio"), text("Ragione_sociale", 60), text("Piva", 11), text("Comune", 40),
               text("Provincia", 2), text("Indirizzo", 35), text("Cap", 5)}),
        table("tecnici.DB",
              {integer("Id_tecnico"), text("Cf", 16), text("Cognome", 26), text("Nome", 25),
               text("Cogn_nome", 52), text("Sesso", 1), date("Data_nascita"), text("Comune_nascita", 40),
               text("Prov_nascita", 2), text("Id_nu_sigillo", 4), text("Responsabile", 1),
               text("Titolo_studio", 1), date("Data_inizio"), date("Data_fine"), integer("Id_sogg")}),
        table("ms.DB",
              {integer("Id_ms"), text("Marchio_ms", 40), text("Denominazione_ms", 40), text("Logotipo_ms", 2)}),
        table("Comuni.db", {text("COMUNE", 30), text("PROVINCIAI", 2), text("CODICEFISC", 4), text("CAP", 5)}),
        table("soggetto_obbligato.DB",
              {integer("Id_sogg_obbl"), text("Man", 30), text("Piva", 11), integer("Id_Lsogg"),
               text("PG_denominazione", 60), text("PG_comune_fiscale", 40), text("PG_prov_fiscale", 2),
               text("PF_cognome", 26), text("PF_nome", 25), text("PF_sesso", 1), date("Pf_data_nascita"),
               text("Pf_comune_nascita", 40), text("Pf_prov_nascita", 2), text("PG_PF", 1), text("Att", 30)}),
        table("Lsoggetto_obbligato.DB",
              {integer("Id_Lsogg"), integer("Id_sogg"), text("Tipo_abilitazione", 1), text("Id_al_sigillo", 30),
               text("Tipo_provv", 20), date("Data_provv")}),
    };
}

TableLayout verificationTable(const QString &name)
{
    for (const TableLayout &layout : verificationTables()) {
        if (layout.name.compare(name, Qt::CaseInsensitive) == 0)
            return layout;
    }
    return {};
}

} // namespace paradox
