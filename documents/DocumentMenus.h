#pragma once

#include <functional>

class QMenu;
class QWidget;

// The menu items through which the document windows open the registers of
// this folder; the document register and the document window add them to
// their own "Impostazioni" menu.

namespace documents {

// "tipi documento" and "tipi di pagamento", for the document register.
void addDocumentRegisterSettings(QMenu *impostazioni, QWidget *parent);

// The submenu "tabelle" with the six text lists of a document's closing
// part; `listClosed` runs after each list closes, so that the window offers
// the texts as they are now. Returns the submenu.
QMenu *addTextListMenu(QMenu *impostazioni, QWidget *parent, std::function<void()> listClosed);

} // namespace documents
