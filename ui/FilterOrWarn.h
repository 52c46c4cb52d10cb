#pragma once

#include <QString>

namespace store {
class Cursor;
}

// The one way a window puts a filter on a list: applied, or, when the
// cursor refuses it, the user told "Filtro incorretto." followed by
// `failureText` (the program's last filter text) and the list left
// unfiltered rather than on a half-applied filter.

namespace ui {

// An empty `expression` switches the filter off. True when `expression` is
// in force.
bool applyFilterOrWarn(store::Cursor &cursor, const QString &expression, const QString &failureText);
// The refusal alone, for a filter that could not even be built: the user
// told, the cursor's filter switched off.
void refuseFilter(store::Cursor &cursor, const QString &failureText);

} // namespace ui
