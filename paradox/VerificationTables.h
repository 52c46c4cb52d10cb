#pragma once

#include "TableLayout.h"

#include <QList>

// The tables the verification program keeps in its folders, as the
// exchange module must empty, write and read them.
namespace paradox {

// misurazioni.db, esercizio.DB, tecnici.DB, ms.DB, Comuni.db,
// soggetto_obbligato.DB, Lsoggetto_obbligato.DB; unkeyed, code page 1252.
QList<TableLayout> verificationTables();
// One of them by file name, letter case ignored; empty layout if unknown.
TableLayout verificationTable(const QString &name);

} // namespace paradox
