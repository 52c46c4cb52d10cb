#pragma once

#include <QList>
#include <QString>

namespace store {
class DataSource;
class Tdm;
}

// The ready-made texts a document is filled in with: seven small tables of
// descriptions, kept in eight list windows that differ only in the words
// they use and in a few switches. This table is that whole difference; one
// window class (TextListForm) reads its row.

namespace documents {

enum class TextList {
    DicitureTipiche,  // typical texts, chosen for a document line
    DicitureTip2,     // typical texts, chosen for a movement's invoicing text
    StringaFinale,
    TrasportoAmezzo,
    AspettoEsteriore,
    CausaleTrasporto,
    Vettore,
    VarieAnnotazioni,
};

// Where "seleziona" writes the chosen text.
enum class TextTarget {
    None,         // no "seleziona": the list is only kept here
    DocumentLine, // the line being edited: Id into Id_articolo, the text into Linea
    InvoiceText,  // the movement's Da_fatt1..Da_fatt4, as the evasion window says
};

struct TextListKind
{
    struct ListButtons
    {
        QString nuovo, modifica, elimina, seleziona, chiudi; // seleziona empty: no such button
    };
    struct EditButtons
    {
        QString ok, annulla;
    };

    TextList list;
    const char *windowName; // the window's given name, by which it is found while open
    QString caption;
    store::DataSource *store::Tdm::*source;
    QString menuItem; // in the document window's "Impostazioni" > "tabelle"; empty: opened elsewhere
    ListButtons listButtons;
    EditButtons editButtons;
    bool upperCase;
    QString emptyText;  // "OK" with no description
    QString closeGuard; // any other way of closing; empty: closing is free
    bool editableGrid;  // texts corrected in place in the list
    bool focusOnEdit;   // "nuovo" and "modifica" put the cursor in the description
    TextTarget target;
};

const TextListKind &textListKind(TextList list);
// Every list, in the order of the table.
QList<TextList> allTextLists();
// The lists of the document window's "tabelle" menu, in its order.
QList<TextList> documentMenuTextLists();

} // namespace documents
