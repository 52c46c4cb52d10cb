#pragma once

#include <QString>
#include <QStringList>

// What a grid column shows for a field, written once for every window: the
// title a user reads (never the field's own name) and, for fields that hold
// codes, the words each code stands for. A window may still give its own
// title or code list; a grid falls back on these.

namespace ui::GridColumns {

// The title for a field: a known one, else the name made readable (no "_",
// capital first letter).
QString title(const QString &fieldName);

// "code=label" items of a field whose values are codes the same everywhere
// (a verification's outcome and kind, a technician's qualification, ...);
// empty for other fields.
QStringList codes(const QString &fieldName);

} // namespace ui::GridColumns
