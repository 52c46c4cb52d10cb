#pragma once

#include <QList>
#include <QString>

// Creates a new year archive from an earlier one: the registries, the
// settings, the machine park and stock, the contracts still running into the
// new year and the movements still open come over with their ids; documents,
// closed movements and verification records stay in their year. The new year
// folder appears only once it is complete, so a failure leaves the data
// folder as it was. Used by the year chooser and by the command line.

namespace store {

struct CarriedTable {
    QString table;
    qint64 rows = 0;
};

class YearCarryOver
{
public:
    // `dirBase` is the data folder as the program builds paths from it
    // (years are dirBase + "2027", the template dirBase + "vuoto", or the
    // package's when the program is installed and the folder has none).
    YearCarryOver(QString dirBase, int fromYear, int toYear);

    // Builds the new year; throws StoreError (an Italian message) when the
    // new year exists already, the earlier year or the template is missing,
    // or any read or write fails. The rows each carried table received, in
    // the archive's table order.
    QList<CarriedTable> run();

    QString sourceFolder() const;
    QString targetFolder() const;

private:
    QString m_dirBase;
    int m_fromYear;
    int m_toYear;
};

} // namespace store
