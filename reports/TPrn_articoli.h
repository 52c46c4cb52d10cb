#pragma once

#include "Report.h"

#include <QDateTime>

namespace store { class Tdm; }

// The article list: every article the data module's articles show, in their
// order and under their filter, two framed rows each, with the filter's
// text under the title so the reader knows what the list leaves out.

class TPrn_articoli : public reports::Report
{
public:
    explicit TPrn_articoli(store::Tdm &dm);

    // The moment the title names, taken when the printout is made.
    const QDateTime &printedAt() const { return m_printedAt; }
    static QString titleText(const QDateTime &at);

private:
    void buildTitle();
    void buildDetail();

    store::Tdm &m_dm;
    QDateTime m_printedAt;
};
