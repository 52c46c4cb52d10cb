#pragma once

#include <QString>

// Deleting a movement: its verification records, its article lines, the
// return to stock of the meter a sale took from there, and the movement
// itself, in one transaction: a failure leaves every one of them as it was.

namespace movements {

class MovementDeletion
{
public:
    explicit MovementDeletion(QString folder);

    // Deletes movement `movementId` and what belongs to it. A meter taken
    // from stock goes back with the address it had; one no longer among
    // the articles is passed over. Throws StoreError (nothing written) when
    // the movement is not in the archive or a write fails.
    void remove(int movementId);

private:
    QString m_folder;
};

} // namespace movements
