#pragma once

#include "reports/Report.h"

#include <QMap>
#include <memory>

namespace store {
class Cursor;
class Tdm;
}

// One assistance contract on a page: the centre's contract logo, the
// client, the validity and the covered machine in pale-blue boxes, then the
// texts of the contract type as they were formatted, and the signatures.
// Every value is taken from the current rows of the data module's contract
// types, clients, contracts and contract lines as the caller leaves them.
class Tprn_contratto : public reports::Report
{
public:
    explicit Tprn_contratto(store::Tdm &dm);

    // The pale blue behind the heading texts.
    static const QColor kBoxColour;

private:
    void buildTitle();
    void buildTexts();
    void buildSignatures();

    store::Tdm &m_dm;
};

// Every contract the data module's contracts show, in their order (by end
// date) and under the filter the contracts window set, with its machine.
class Tprn_elecontratti : public reports::Report
{
public:
    static const QString kReportTitle;

    explicit Tprn_elecontratti(store::Tdm &dm);

private:
    void buildTitle();
    void buildDetail();

    store::Tdm &m_dm;
    // The line of the contract being printed (empty without one).
    std::shared_ptr<QMap<QString, QString>> m_lines;
};

namespace contracts {
// A field of a cursor's current row as shown, or nothing when the cursor
// has no row (a contract without its machine prints empty article fields).
QString shown(store::Cursor *cursor, const char *field);
}

namespace contracts {
// Hands the contract printout to the contract-types window's "stampa
// contratto di esempio" (the registries cannot build on the contracts).
void installSamplePrint();
}
