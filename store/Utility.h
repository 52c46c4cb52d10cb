#pragma once

#include <QString>

// The shared routines of the program's Utility unit: the next identifier of
// a table, the emptying of a table, the partita IVA check and where the
// program's INI file is.

namespace store {

class Cursor;

namespace Utility {

// One more than the identifier of the last row in primary-key order (through
// a second cursor on the same table, filtered by `filter` when given); 1 for
// an empty table and when the last value is null or negative. A failed read
// is tried once more; a second failure propagates.
int nextId(const Cursor &cursor, const QString &fieldName, const QString &filter = QString());

// Deletes every row of the cursor's table through a second cursor; the
// given cursor keeps showing the rows it had read until it is refreshed.
void emptyTable(const Cursor &cursor);

// True when the text is a partita IVA: exactly eleven digits whose last is
// the check digit of the first ten, and not all zeros. Never raises; every
// failure is false.
bool PartitaIvaValida(const QString &text);

// The program file the INI file beside it follows: the running executable
// unless a test points it elsewhere (an empty path puts it back).
QString programPath();
void setProgramPath(const QString &path);
// The INI file of the program (program file name with ".INI"), where the
// data folder and the folders last chosen are kept: beside the program, or
// in the user's configuration folder when it is installed (InstallPaths.h).
QString programIniPath();

} // namespace Utility
} // namespace store
