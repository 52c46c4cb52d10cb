#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The durations a contract runs for, and the end date each gives.

namespace contracts {

// In the order the duration list offers them.
const QStringList &durations();

// The end date of a contract starting on `start` and running `duration`:
// the months (or years) are added with the day kept. A day the end month
// lacks (a start on the 29th, 30th or 31st) ends the contract on that
// month's last day rather than on no date at all. An invalid start or a
// duration not in the list gives an invalid date.
QDate endDate(const QDate &start, const QString &duration);

} // namespace contracts
