/*
 * Refuses, by throwing store::StoreError, to go on while store::dm() is null.
 */
#include "OnOpenYear.h"

#include "store/DataModule.h"
#include "store/StoreError.h"

namespace ui {

void requireOpenYear()
{
    if (!store::dm())
        throw store::StoreError(QStringLiteral("Archivio non aperto"));
}

} // namespace ui
