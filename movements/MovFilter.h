#pragma once

#include <QString>
#include <functional>
#include <optional>

// The filter texts of the movement register: what "Filtra" builds from a
// filter panel, the start filter of each opening mode and the kind filter
// of "Tutti". Kept apart from the window so that every text can be checked
// letter by letter.

namespace movements {

// What a filter panel shows, as the user sees it.
struct FilterPanelValues
{
    // The texts the four date boxes show; the empty mask counts as empty.
    QString dataFrom, dataTo, appFrom, appTo;
    QString client, technician, kind; // names typed or chosen
    enum Evasion { All, Done, NotDone } evasion = All;
};

// Finds the identifier of a name (client, technician or kind); nothing when
// no row carries exactly that name.
using NameLookup = std::function<std::optional<QString>(const QString &name)>;

// The text an empty date box shows.
inline const QString kEmptyDateMask = QStringLiteral("  /  /    ");
bool dateBoxFilled(const QString &shown);

// The "Filtra" expression. A name that matches no row adds a part no
// movement can satisfy, so the list shows nothing rather than the
// movements of a row the user did not name.
QString buildFilter(const FilterPanelValues &values, const NameLookup &client, const NameLookup &technician,
                    const NameLookup &kind);

// Today's new movements and today's appointments, of every kind or, with
// `kindId`, of that kind only.
QString startFilter(const QString &today, const QString &kindId = QString());
// Every movement of a kind ("Tutti" on a kind page).
QString kindFilter(const QString &kindId);

} // namespace movements
