#pragma once

#include "reports/Report.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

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
    // The invoice logo of the settings; null when none.
    QImage logo() const;
    // Who issues the document, from the settings' fiscal data: name, street,
    // town, partita IVA and codice fiscale (four lines); empty when the
    // settings hold none of them.
    QStringList issuerData() const;
    QString docMoney(const char *field) const;
    // "Imposta di bollo ... assolta in modo virtuale ..." when the document
    // owes it; empty otherwise.
    QString stampDutyText() const;

    store::Tdm &m_dm;
    mutable QByteArray m_logoBytes;
    mutable QImage m_logo;
};
