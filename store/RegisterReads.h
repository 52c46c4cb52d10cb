#pragma once

#include <QString>
#include <QVariant>

#include <memory>

// Named reads of the registers for the features: each is one of the
// program's local SQL texts, written here so that the features name what
// they read and a second engine changes this folder only. A read that
// returns a query hands it over closed, with its values bound, so that the
// caller can add calculated fields before opening it.

namespace store {

class Query;

namespace reads {

// The client's movements by date.
std::unique_ptr<Query> movementsOfClient(const QString &folder, const QVariant &clientId);
// The client's contracts by expiry.
std::unique_ptr<Query> contractsOfClient(const QString &folder, const QVariant &clientId);
// The lines (the machine) of one contract.
std::unique_ptr<Query> linesOfContract(const QString &folder, const QVariant &contractId);
// One contract, one client, one contract type by id: no row when there is
// none with that id.
std::unique_ptr<Query> contractById(const QString &folder, const QVariant &contractId);
std::unique_ptr<Query> clientById(const QString &folder, const QVariant &clientId);
std::unique_ptr<Query> contractTypeById(const QString &folder, const QVariant &typeId);
// The centre's settings (one row in every archive).
std::unique_ptr<Query> settings(const QString &folder);
// The payment terms by description.
std::unique_ptr<Query> paymentTermsByDescription(const QString &folder);

// Whether any row of `table` has `field` equal to `value`, over the whole
// table whatever filter a shared cursor on it has. `table` and `field` are
// the schema's names, never a user's text; the value is bound.
bool anyRowWhere(const QString &folder, const QString &table, const QString &field, const QVariant &value);

} // namespace reads
} // namespace store
