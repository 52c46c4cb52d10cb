/*
 * Lists the contract durations and computes a contract's end date from its start and duration.
 */
#include "ContractDates.h"

namespace contracts {

const QStringList &durations()
{
    static const QStringList list{QStringLiteral("1 MESE"),  QStringLiteral("2 MESI"),  QStringLiteral("3 MESI"),
                                  QStringLiteral("6 MESI"),  QStringLiteral("12 MESI"), QStringLiteral("24 MESI")};
    return list;
}

QDate endDate(const QDate &start, const QString &duration)
{
    if (!start.isValid())
        return {};
    int year = start.year();
    int month = start.month();
    const int index = durations().indexOf(duration);
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 3: {
        // Indices 0 to 3 add 1, 2, 3 or 6 months, so month reaches at most 18 and one wrap is
        // enough: a 15 November start with 3 MESI gives month 14, so February of the next year.
        static const int months[] = {1, 2, 3, 6};
        month += months[index];
        if (month > 12) {
            month -= 12;
            year += 1;
        }
        break;
    }
    case 4:
        year += 1;
        break;
    case 5:
        year += 2;
        break;
    default:
        return {};
    }
    const int lastDay = QDate(year, month, 1).daysInMonth();
    return QDate(year, month, qMin(start.day(), lastDay));
}

} // namespace contracts
