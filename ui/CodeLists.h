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

// A technician's school qualification (tecnici.Titolo_studio).
inline QStringList schoolQualifications()
{
    return {QStringLiteral("0=Nessun Titolo"), QStringLiteral("1=Licenza Elementare"),
            QStringLiteral("2=Licenza Media Inferiore"), QStringLiteral("3=Licenza Media Superiore"),
            QStringLiteral("4=Laurea")};
}

// A verification record's kind of intervention (TIPO_INTERVENTO).
inline QStringList verificationKinds()
{
    return {QStringLiteral("1=Nuova Istallazione"), QStringLiteral("2=Dismissione"),
            QStringLiteral("3=Defiscalizzazione"), QStringLiteral("4=Cessione"),
            QStringLiteral("5=Verifica Annuale")};
}

// A verification record's outcome (ESITO).
inline QStringList verificationOutcomes()
{
    return {QStringLiteral("0=Esito Positivo"), QStringLiteral("1=Esito Negativo")};
}

} // namespace ui::CodeLists
