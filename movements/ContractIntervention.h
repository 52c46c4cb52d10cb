#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// An intervention fixed from a contract starts with the contract's client
// and the meter of the contract's line, with the line's address: what the
// contracts window asks for by ids, read here on cursors of its own.

namespace movements {

// The movement's fields and their values, in the order to write them; a
// contract or line id of 0, or one not in the archive, gives none of its
// fields.
QList<QPair<QString, QVariant>> contractInterventionFields(const QString &folder, int contractId, int lineId);

} // namespace movements
