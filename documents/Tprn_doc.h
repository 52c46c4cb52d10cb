#pragma once

#include "reports/Report.h"

namespace store { class Tdm; }

// The printed document (invoice, transport document...): the current row of
// the data module's documents with its lines, VAT summary, totals and
// transport block, on as many A4 pages as the lines need.

class Tprn_doc : public reports::Report
{
public:
    explicit Tprn_doc(store::Tdm &dm);

    // Pages the lines would take at 25 lines on the page with the closing
    // block and 46 on a page of lines alone (the register shows it before
    // printing).
    static int expectedPages(int lines);

private:
    void buildHeader();
    void buildLines();
    void buildClosing();
    void buildFooter();
    QString docText(const char *field) const;
    QString docMoney(const char *field) const;

    store::Tdm &m_dm;
};
