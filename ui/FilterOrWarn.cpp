#include "FilterOrWarn.h"

#include "store/Cursor.h"
#include "store/Log.h"
#include "store/Messages.h"
#include "store/StoreError.h"

namespace ui {

void refuseFilter(store::Cursor &cursor, const QString &failureText)
{
    store::MessageService::instance().warning(QStringLiteral("Filtro incorretto.") + failureText);
    try {
        cursor.setFiltered(false);
    } catch (const store::StoreError &off) {
        // The list shows whatever the cursor can; the message is given.
        qCWarning(lcUi) << "cannot switch the filter off:" << off.message();
    }
}

bool applyFilterOrWarn(store::Cursor &cursor, const QString &expression, const QString &failureText)
{
    try {
        if (expression.isEmpty())
            cursor.setFiltered(false);
        else
            cursor.applyFilter(expression);
        return true;
    } catch (const store::StoreError &e) {
        qCWarning(lcUi) << "filter refused:" << expression << e.message();
        refuseFilter(cursor, failureText);
        return false;
    }
}

} // namespace ui
