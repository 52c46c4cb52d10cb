/*
 * Maps each text list to one constant row of settings: its window name, caption, data source as a
 * member of the data module, menu item, button words, messages and switches. textListKind finds a
 * list's row by linear search over the table. allTextLists gives the lists in table order, and
 * documentMenuTextLists gives the menu's own fixed order. TextListForm reads a row through a
 * reference, which stays valid because the table has static storage.
 */
#include "TextLists.h"

#include "store/Tdm.h"

namespace documents {

namespace {

using store::Tdm;
constexpr bool Upper = true, AsTyped = false;
constexpr bool EditInPlace = true, ReadOnly = false;
constexpr bool FocusText = true, KeepFocus = false;

// The words are the windows' own, as users know them, odd capitals and
// blanks included.
const TextListKind kTextLists[] = {
    {TextList::DicitureTipiche, "Tdiciture_tipicheform", QStringLiteral("diciture tipiche nei documenti:"),
     &Tdm::dsdiciture, QString(),
     {QStringLiteral("nuovo"), QStringLiteral("modifica"), QStringLiteral("elimina"), QStringLiteral("seleziona"),
      QStringLiteral("chiudi")},
     {QStringLiteral("OK"), QStringLiteral("Annulla")}, Upper, QStringLiteral("inserire la descrizione"),
     QStringLiteral("per uscire usare i tasti seleziona o chiudi"), EditInPlace, FocusText, TextTarget::DocumentLine},

    {TextList::DicitureTip2, "Tdiciture_tip2form", QStringLiteral("diciture_tip2form"), &Tdm::dsdiciture, QString(),
     {QStringLiteral("nuovo"), QStringLiteral("modifica"), QStringLiteral("elimina"), QStringLiteral("seleziona"),
      QStringLiteral("chiudi")},
     {QStringLiteral("ok"), QStringLiteral("annulla")}, AsTyped, QStringLiteral("inserire una descrizione"),
     QStringLiteral("per uscire usare i tasti chiudi o seleziona"), EditInPlace, FocusText, TextTarget::InvoiceText},

    {TextList::StringaFinale, "Tstringa_finaleform", QStringLiteral("stringa_finaleform"), &Tdm::dsstringa_finale,
     QStringLiteral("stringa finale"),
     {QStringLiteral("nuovo"), QStringLiteral("modifica"), QStringLiteral("elimina"), QString(),
      QStringLiteral("chiudi")},
     {QStringLiteral("ok"), QStringLiteral("annulla")}, Upper, QStringLiteral("inserire la descrizione"),
     QStringLiteral("per uscire usare il tasto chiudi"), ReadOnly, FocusText, TextTarget::None},

    {TextList::TrasportoAmezzo, "Ttrasporto_amezzoForm", QStringLiteral("trasporto_amezzoForm"), &Tdm::dstrasporto,
     QStringLiteral("trasporto a mezzo"),
     {QStringLiteral("nuovo"), QStringLiteral("modifica"), QStringLiteral("elimina"), QString(),
      QStringLiteral("chiudi")},
     {QStringLiteral("ok"), QStringLiteral("annulla")}, Upper, QStringLiteral("inserire la descrizione"),
     QStringLiteral("per uscire usare il tasto chiudi"), ReadOnly, FocusText, TextTarget::None},

    {TextList::AspettoEsteriore, "Taspetto_esterioreform", QStringLiteral("Aspetto esteriore dei beni:"),
     &Tdm::dsaspetto, QStringLiteral("aspetto esteriore beni"),
     {QStringLiteral("nuovo"), QStringLiteral("modifica"), QStringLiteral("elimina"), QString(),
      QStringLiteral("chiudi")},
     {QStringLiteral("ok"), QStringLiteral("annulla")}, Upper, QStringLiteral("inserire la descrizione"),
     QStringLiteral("usare il tasto chiudi per uscire dalla finestra"), ReadOnly, FocusText, TextTarget::None},

    {TextList::CausaleTrasporto, "Tcausale_trasportoForm", QStringLiteral("Causale trasporto:"), &Tdm::dscausale,
     QStringLiteral("causale trasporto"),
     {QStringLiteral("nuovo"), QStringLiteral("modifica"), QStringLiteral("elimina"), QString(),
      QStringLiteral("chiudi")},
     {QStringLiteral("ok"), QStringLiteral("annulla")}, AsTyped, QStringLiteral("inserire una descrizione"),
     QString(), ReadOnly, KeepFocus, TextTarget::None},

    {TextList::Vettore, "Tvettoreform", QStringLiteral("vettoreform"), &Tdm::dsvettore, QStringLiteral("vettore"),
     {QStringLiteral("Nuovo"), QStringLiteral("Modifica"), QStringLiteral("elimina"), QString(),
      QStringLiteral("chiudi")},
     {QStringLiteral("OK"), QStringLiteral("Annulla")}, Upper, QStringLiteral("inserire la descrizione"),
     QStringLiteral("per uscire usare il tasto chiudi"), ReadOnly, FocusText, TextTarget::None},

    {TextList::VarieAnnotazioni, "Tvarieannotazioniform", QStringLiteral("Varie e annotazioni:"),
     &Tdm::dsvarie_ann, QStringLiteral("varie annotazioni"),
     {QStringLiteral("nuovo"), QStringLiteral("modifica"), QStringLiteral("elimina"), QString(),
      QStringLiteral("chiudi")},
     {QStringLiteral("OK"), QStringLiteral("Annulla")}, Upper, QStringLiteral("inserire una descrizione"),
     QStringLiteral(" usare il tasto chiudi per uscire"), ReadOnly, FocusText, TextTarget::None},
};

} // namespace

// Every enumerator has a row among the eight, so the search always returns; an enumerator added
// without a row would reach Q_UNREACHABLE, which is undefined behaviour in a release build.
const TextListKind &textListKind(TextList list)
{
    for (const TextListKind &kind : kTextLists)
        if (kind.list == list)
            return kind;
    Q_UNREACHABLE();
}

// Eight entries, from DicitureTipiche to VarieAnnotazioni, in the order the table lists them.
QList<TextList> allTextLists()
{
    QList<TextList> lists;
    for (const TextListKind &kind : kTextLists)
        lists << kind.list;
    return lists;
}

// These six are exactly the rows with a non-empty menuItem; the two diciture lists share
// dsdiciture and are opened through their own functions instead.
QList<TextList> documentMenuTextLists()
{
    // The menu's order, which is not the table's.
    return {TextList::StringaFinale, TextList::TrasportoAmezzo, TextList::AspettoEsteriore,
            TextList::CausaleTrasporto, TextList::VarieAnnotazioni, TextList::Vettore};
}

} // namespace documents
