/*
 * Gives grid columns readable titles and code lists, chosen by field name. Titles come from one
 * static table, built on first use and keyed by lower-cased field names, so a lookup ignores the
 * name's case. A name not in the table is turned into words instead. Code lists are picked by a
 * fixed chain of name comparisons: most come from CodeLists, one is written here, and any other
 * field gets none.
 */
#include "GridColumns.h"

#include "CodeLists.h"

#include <QHash>

namespace ui::GridColumns {

namespace {

// Field names (lower case) and their titles. The same field of several
// tables, and the lookup and calculated fields that windows add, read the
// same everywhere.
const QHash<QString, QString> &titles()
{
    // Built once, on the first call, by the lambda that is invoked at once. C++ runs this static
    // initialisation exactly once even with several threads, and every later call returns the same
    // table.
    static const QHash<QString, QString> book = [] {
        QHash<QString, QString> t;
        // Files each alias under the same title. Keys must be written in lower case: title()
        // lower-cases the field name before the lookup, so a key with a capital could never match.
        // QHash::insert replaces, so a name given twice keeps the last title.
        auto add = [&t](std::initializer_list<const char *> names, const QString &title) {
            for (const char *n : names)
                t.insert(QString::fromLatin1(n), title);
        };
        // people and places
        add({"ragione_sociale", "ragionesociale", "rag_sociale", "r_ditta"}, QStringLiteral("Ragione sociale"));
        add({"rs_forn"}, QStringLiteral("Fornitore"));
        add({"piva"}, QStringLiteral("P.IVA"));
        add({"cf"}, QStringLiteral("Codice fiscale"));
        add({"comune"}, QStringLiteral("Comune"));
        add({"provincia", "provinciai"}, QStringLiteral("Provincia"));
        add({"indirizzo"}, QStringLiteral("Indirizzo"));
        add({"cap"}, QStringLiteral("CAP"));
        add({"codicefisc"}, QStringLiteral("Codice catastale"));
        add({"cogn_nome"}, QStringLiteral("Cognome e nome"));
        add({"cogn_no_idnumsig", "cogn_no_sigillo", "tecnico", "sigillo_tecnico"}, QStringLiteral("Tecnico"));
        add({"al_sigillo", "id_al_sigillo"}, QStringLiteral("Id alfanumerico del sigillo"));
        add({"id_nu_sigillo"}, QStringLiteral("Id numerico del sigillo"));
        add({"sesso"}, QStringLiteral("Sesso"));
        add({"data_nascita"}, QStringLiteral("Data di nascita"));
        add({"comune_nascita"}, QStringLiteral("Comune di nascita"));
        add({"prov_nascita"}, QStringLiteral("Provincia di nascita"));
        add({"responsabile"}, QStringLiteral("Responsabile"));
        add({"titolo_studio"}, QStringLiteral("Titolo di studio"));
        add({"tipo_abilitazione"}, QStringLiteral("Tipo abilitazione"));
        add({"data_inizio", "data_ini"}, QStringLiteral("Data inizio"));
        add({"data_fine"}, QStringLiteral("Data fine"));
        // meters and articles
        add({"matricola", "matricola_ms"}, QStringLiteral("Matricola"));
        add({"ms", "tipomisuratore", "misuratore", "denom_ms", "denominazione_ms"}, QStringLiteral("Misuratore"));
        add({"marchio_ms"}, QStringLiteral("Marchio"));
        add({"logotipo_ms"}, QStringLiteral("Logotipo"));
        add({"descrizione"}, QStringLiteral("Descrizione"));
        add({"barcode"}, QStringLiteral("Codice a barre"));
        add({"qta", "quantita"}, QStringLiteral("Quantità"));
        add({"prezzo_acq"}, QStringLiteral("Prezzo acquisto"));
        add({"prezzo_vend"}, QStringLiteral("Prezzo vendita"));
        add({"iva", "iva_riga"}, QStringLiteral("IVA %"));
        add({"giacenza_sn"}, QStringLiteral("In giacenza"));
        add({"n_azzeramenti"}, QStringLiteral("Azzeramenti"));
        add({"id_articolo"}, QStringLiteral("Codice"));
        // movements and verification records
        add({"tipo_mov", "tipomov"}, QStringLiteral("Tipo movimento"));
        add({"data"}, QStringLiteral("Data"));
        add({"ora"}, QStringLiteral("Ora"));
        // short enough for the narrow columns beside "Appuntamento"
        add({"data_app"}, QStringLiteral("Data app."));
        add({"ora_app"}, QStringLiteral("Ora app."));
        add({"accordi"}, QStringLiteral("Accordi"));
        add({"appuntamento"}, QStringLiteral("Appuntamento"));
        add({"evasa_sn"}, QStringLiteral("Evasa"));
        add({"tipo_intervento", "tipo_int"}, QStringLiteral("Tipo intervento"));
        add({"esito"}, QStringLiteral("Esito"));
        add({"trimestre"}, QStringLiteral("Trimestre"));
        add({"id_esercizio"}, QStringLiteral("Cod. cliente"));
        add({"id_ms"}, QStringLiteral("Cod. misuratore"));
        add({"id_tecnico"}, QStringLiteral("Cod. tecnico"));
        add({"id_misurazioni"}, QStringLiteral("Numero"));
        // contracts
        add({"tipo_contratto", "tipocontratto", "nome_contratto"}, QStringLiteral("Tipo contratto"));
        add({"val_dal"}, QStringLiteral("Valido dal"));
        add({"val_al"}, QStringLiteral("Valido al"));
        add({"durata"}, QStringLiteral("Durata"));
        add({"stato_pag"}, QStringLiteral("Pagamento"));
        add({"stato_fatt"}, QStringLiteral("Fatturazione"));
        add({"rinnovo_tacito"}, QStringLiteral("Rinnovo tacito"));
        add({"importo"}, QStringLiteral("Importo"));
        add({"note"}, QStringLiteral("Note"));
        // documents
        add({"numero_doc"}, QStringLiteral("Numero"));
        add({"data_doc"}, QStringLiteral("Data"));
        add({"descr_tipodoc"}, QStringLiteral("Tipo documento"));
        add({"importo_doce"}, QStringLiteral("Imponibile"));
        add({"iva_doce"}, QStringLiteral("IVA"));
        add({"totale_doce"}, QStringLiteral("Totale"));
        add({"linea"}, QStringLiteral("Descrizione"));
        add({"um"}, QStringLiteral("U.M."));
        add({"prezzoe"}, QStringLiteral("Prezzo"));
        add({"scontop"}, QStringLiteral("Sconto %"));
        add({"importoe"}, QStringLiteral("Importo"));
        add({"totale_rigae"}, QStringLiteral("Totale"));
        add({"natura"}, QStringLiteral("Natura"));
        add({"tipo_fe"}, QStringLiteral("Fatt. elettr."));
        add({"n_rate"}, QStringLiteral("Rate"));
        return t;
    }();
    return book;
}

} // namespace

QString title(const QString &fieldName)
{
    // value() returns an empty QString for a missing key, and that is how an unknown field is told
    // apart here; no title in the table is empty.
    const QString known = titles().value(fieldName.toLower());
    if (!known.isEmpty())
        return known;
    // An unknown field still reads as words: "Data_consegna" -> "Data consegna",
    // "DATA_CONSEGNA" -> "Data consegna".
    QString words = fieldName;
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    // simplified() trims the ends and folds runs of spaces, so "__id__cliente", after the replace
    // "  id  cliente", becomes "id cliente".
    words = words.simplified();
    // Only an all-capitals name is lowered. A mixed one such as "codice_Iva" keeps its inner
    // capitals and becomes "Codice Iva". A name with no letters, like "123", equals its upper case
    // and stays as it is.
    if (words == words.toUpper())
        words = words.toLower();
    // A name made only of underscores simplifies to an empty string, which is returned empty
    // rather than indexed.
    if (!words.isEmpty())
        words[0] = words.at(0).toUpper();
    return words;
}

QStringList codes(const QString &fieldName)
{
    // Lower-casing makes every comparison below ignore case; the first match returns at once.
    const QString name = fieldName.toLower();
    if (name == QLatin1String("esito"))
        return CodeLists::verificationOutcomes();
    if (name == QLatin1String("tipo_intervento"))
        return CodeLists::verificationKinds();
    // The only list written here rather than taken from CodeLists: 0 and 1 as No and Sì.
    if (name == QLatin1String("responsabile"))
        return {QStringLiteral("0=No"), QStringLiteral("1=Sì")};
    if (name == QLatin1String("titolo_studio"))
        return CodeLists::schoolQualifications();
    if (name == QLatin1String("tipo_abilitazione"))
        return CodeLists::qualificationKinds();
    // An empty field name also ends here.
    return {};
}

} // namespace ui::GridColumns
