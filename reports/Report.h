#pragma once

#include "Band.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QWidget;

namespace store { class Cursor; }

// A banded printout on A4 portrait pages: title, page header and footer,
// detail bands iterating a cursor (and a sub-detail iterating its detail
// cursor), and a closing band printed once after the last detail. The
// pages are laid out first, so every page knows how many there are, then
// painted on a PDF writer or a printer.

namespace reports {

class Report
{
public:
    Report();
    virtual ~Report();

    void setMargins(qreal leftMm, qreal topMm, qreal rightMm, qreal bottomMm);
    qreal contentWidth() const; // mm between the left and right margins

    Band title, pageHeader, pageFooter, summary;
    // Printed after each detail row and its sub-details (its printIf may
    // look at the detail row).
    Band afterDetail;
    void setDetail(store::Cursor *cursor, Band band);
    void setSubDetail(store::Cursor *cursor, Band band);
    // Detail bands over rows that are not a cursor's (a list worked out in
    // memory): `select` is called with each row's 0-based position before
    // its band prints. In place of a detail cursor.
    void setDetailRows(int count, std::function<void(int)> select, Band band);

    // Runs the cursors and places every band; returns the number of pages.
    // The cursors are put back on the rows they were on.
    int layout();
    int pageCount() const;
    // Paints the laid-out pages (laying them out first when needed); false
    // when the device would not be painted on.
    bool paint(QPagedPaintDevice *device);
    // Writes the pages as a PDF file in place of whatever is at `path`. On
    // failure the file there is left as it was and `error` gets an Italian
    // text for the user.
    bool writePdf(const QString &path, QString *error = nullptr);
    // The print preview, from which the user prints or saves a PDF.
    int preview(QWidget *parent = nullptr);

private:
    struct Placed;
    struct Page;
    void place(const Band &band, std::vector<Page> &pages, qreal &y, bool deferred);
    void newPage(std::vector<Page> &pages, qreal &y) const;
    void runDetail(std::vector<Page> &pages, qreal &y);

    qreal m_left = 10, m_top = 10, m_right = 10, m_bottom = 10;
    store::Cursor *m_detailCursor = nullptr, *m_subCursor = nullptr;
    Band m_detail, m_sub;
    int m_rowCount = -1; // detail rows without a cursor; -1: none
    std::function<void(int)> m_selectRow;
    std::vector<Page> m_pages;
    bool m_laidOut = false;
};

} // namespace reports
