#pragma once

#include <QStringList>

// The "code=label" lists that more than one window shows for the same kind
// of field, written once so that the windows cannot drift apart.

namespace ui::CodeLists {

inline QStringList sex()
{
    return {QStringLiteral("M=Maschio"), QStringLiteral("F=Femmina")};
}

inline QStringList qualificationKinds()
{
    return {QStringLiteral("1=Fabbricante abilitato"), QStringLiteral("2=Laboratorio di Fabbricante abilitato"),
            QStringLiteral("3=Laboratorio Autonomo")};
}

} // namespace ui::CodeLists
