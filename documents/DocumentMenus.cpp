/*
 * Adds the document windows' settings items to a caller's menu and connects each to the window it
 * opens. Every action is named by actionName, so later code can find an item by object name.
 * addDocumentRegisterSettings adds two register items; addTextListMenu adds a "tabelle" submenu
 * with one item per text list. Each connection uses `parent` as its context, so the items stop
 * acting once that widget is gone.
 */
#include "DocumentMenus.h"

#include "TextListForm.h"
#include "TextLists.h"
#include "Ttipo_pagForm.h"
#include "Ttipodocform.h"

#include <QMenu>

namespace documents {

namespace {
// Object names as the menu editor makes them: the text without blanks, and 1.
QString actionName(const QString &text)
{
    // Blanks are removed and "1" is appended: "tipi documento" becomes "tipidocumento1".
    return QString(text).remove(QLatin1Char(' ')) + QLatin1Char('1');
}

QAction *addItem(QMenu *menu, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(actionName(text));
    return action;
}
} // namespace

void addDocumentRegisterSettings(QMenu *impostazioni, QWidget *parent)
{
    QObject::connect(addItem(impostazioni, QStringLiteral("tipi documento")), &QAction::triggered, parent,
                     [parent] { showTtipodocform(parent); });
    QObject::connect(addItem(impostazioni, QStringLiteral("tipi di pagamento")), &QAction::triggered, parent,
                     [parent] { showTtipo_pagForm(parent); });
}

QMenu *addTextListMenu(QMenu *impostazioni, QWidget *parent, std::function<void()> listClosed)
{
    QMenu *tabelle = impostazioni->addMenu(QStringLiteral("tabelle"));
    tabelle->setObjectName(QStringLiteral("tabelle1"));
    // `list` is copied into each lambda, so every item opens its own list and not the loop's last
    // one.
    for (TextList list : documentMenuTextLists()) {
        QAction *item = addItem(tabelle, textListKind(list).menuItem);
        QObject::connect(item, &QAction::triggered, parent, [parent, list, listClosed] {
            showTextList(list, parent);
            // An empty std::function is allowed and is simply skipped.
            if (listClosed)
                listClosed();
        });
    }
    return tabelle;
}

} // namespace documents
