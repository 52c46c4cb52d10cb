#include "MovementDeletion.h"

#include "MeterStock.h"
#include "OwnCursor.h"
#include "store/Archive.h"
#include "store/Field.h"

namespace movements {

MovementDeletion::MovementDeletion(QString folder)
    : m_folder(std::move(folder))
{
}

void MovementDeletion::remove(int movementId)
{
    auto movement = openOwnCursor(m_folder, QStringLiteral("MOV"), equals("Id", movementId));
    if (movement->isEmpty())
        throw store::StoreError(QStringLiteral("Il movimento %1 non è più nell'archivio.").arg(movementId));
    store::Transaction transaction(movement->archive());
    openOwnCursor(m_folder, QStringLiteral("misurazioni"), equals("Id_mov", movementId))->deleteAllRows();
    openOwnCursor(m_folder, QStringLiteral("Mov_articoli"), equals("Id_mov", movementId))->deleteAllRows();
    const store::Field *stock = movement->fieldByName(QStringLiteral("Dal_magazzino_sn"));
    if (!stock->isNull() && stock->asBoolean())
        MeterStock(m_folder).giveBack(movement->fieldByName(QStringLiteral("MATRICOLA_MS"))->asString(),
                                      movement->fieldByName(QStringLiteral("ID_ESERCIZIO"))->value(), false);
    movement->deleteRow();
    transaction.commit();
}

} // namespace movements
