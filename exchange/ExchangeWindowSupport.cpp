/*
 * Helpers for the exchange windows: they split the data module's Tabtecnico folder into a base and
 * a four-character year, give the last year a spinner offers, and fill a read-only grid from a
 * verification-program table.
 */
#include "ExchangeWindowSupport.h"

#include "store/Cursor.h"
#include "ui/GridColumns.h"
#include "store/DataModule.h"
#include "store/Tdm.h"

#include <QDate>
#include <QHeaderView>
#include <QTableWidget>

namespace exchange {

WorkingYear workingYearOfDm()
{
    QString folder = store::dm()->Tabtecnico->folder();
    // Trailing separators go first, so "C:/ditta/2023/" becomes "C:/ditta/2023", which splits into
    // "C:/ditta/" and "2023"; the last four characters are taken as the year.
    while (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    return {folder.chopped(4), folder.right(4)};
}

int lastYear()
{
    // One past the year of the machine's clock.
    return QDate::currentDate().year() + 1;
}

void fillGrid(QTableWidget *grid, const paradox::TableLayout &layout, const QList<paradox::Record> &records)
{
    grid->clear();
    grid->setWordWrap(false);
    grid->setColumnCount(int(layout.fields.size()));
    QStringList titles;
    // The verification program's fields, titled as the program's own grids
    // title the same fields.
    for (const paradox::Field &f : layout.fields)
        titles << ui::GridColumns::title(f.name);
    grid->setHorizontalHeaderLabels(titles);
    grid->setRowCount(int(records.size()));
    for (int r = 0; r < records.size(); ++r) {
        const paradox::Record &record = records.at(r);
        // Cells beyond the end of a short record, or fields the layout does not list, stay empty.
        for (int c = 0; c < record.size() && c < layout.fields.size(); ++c) {
            const QVariant &v = record.at(c);
            QString text;
            // Dates print as dd/MM/yyyy and booleans as "Sì" or "No"; any other value uses
            // QVariant::toString.
            if (v.typeId() == QMetaType::QDate)
                text = v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
            else if (v.typeId() == QMetaType::Bool)
                text = v.toBool() ? QStringLiteral("Sì") : QStringLiteral("No");
            else
                text = v.toString();
            auto *item = new QTableWidgetItem(text);
            // Only the editable flag is cleared, so cells can still be selected.
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid->setItem(r, c, item);
        }
    }
    // The widths follow the first rows: a year of records is long.
    grid->horizontalHeader()->setResizeContentsPrecision(50);
    grid->resizeColumnsToContents();
}

} // namespace exchange
