#include "DocumentTypes.h"

#include "store/Cursor.h"

namespace documents {

void setDefaultDocumentType(store::Cursor &types)
{
    if (!types.isOpen() || types.isEmpty())
        return;
    // A type being typed in is stored first, as moving off it would.
    types.checkBrowseMode();
    const int chosen = types.recNo();
    const QString flag = QStringLiteral("Default");
    // The grid is told once, at the end, not at every step of the walk.
    struct Suspended
    {
        store::Cursor &c;
        explicit Suspended(store::Cursor &cursor) : c(cursor) { c.disableControls(); }
        ~Suspended() { c.enableControls(); }
    } suspended(types);
    for (types.first(); !types.eof(); types.next()) {
        types.edit();
        types.fieldByName(flag)->setValue(false);
        types.post();
    }
    types.setRecNo(chosen);
    types.edit();
    types.fieldByName(flag)->setValue(true);
    types.post();
}

} // namespace documents
