#pragma once

#include "paradox/Table.h"

#include <QString>

class QTableWidget;
class QProgressBar;
class QLabel;

// What the two exchange windows share: the working year read off the data
// module, the grids of the verification program's tables, and the bar and
// line that follow the work.

namespace exchange {

struct WorkingYear
{
    QString dirBase, year;
};
// The year folder the data module has open is DirBase followed by the year.
WorkingYear workingYearOfDm();

// Fills a read-only grid with every field of a table's records.
void fillGrid(QTableWidget *grid, const paradox::TableLayout &layout, const QList<paradox::Record> &records);

// The first year the verification program ran, and the last a spinner
// offers: the next one, for a hand-over made in the first days of January.
constexpr int kFirstYear = 2004;
int lastYear();

} // namespace exchange
