#pragma once

#include <QString>

// The spare parts a movement used (its article lines) and the stock they
// come from: adding takes the quantity out of the part's stock, removing
// puts it back. Each change of the line and the stock is one transaction.

namespace movements {

// The parts in stock that the article page offers: in stock, no serial.
extern const QString kStockPartsFilter;

class MovementLines
{
public:
    explicit MovementLines(QString folder);

    // Adds `quantity` of stock part `articleId` to movement `movementId`:
    // onto its line of the same description, else a new line. Returns the
    // line's Id. Throws StoreError (nothing written) when a write fails or
    // the part is gone.
    int add(int movementId, int articleId, int quantity);

    // Takes `quantity` off line `lineId` back to the stock part of the
    // line's description; a line left at 0 is deleted. Returns the part's
    // Id. Refusal (nothing written) when no stock part has that description.
    int remove(int lineId, int quantity);

private:
    QString m_folder;
};

} // namespace movements
