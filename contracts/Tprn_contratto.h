#pragma once

#include "reports/Report.h"

#include <QMap>
#include <QVariant>
#include <memory>

namespace store {
class Cursor;
class Query;
class Tdm;
}

// One assistance contract on a page: the centre's contract logo, the
// client, the validity and the covered machine in pale-blue boxes, then the
// texts of the contract type as they were formatted, and the signatures.
// It reads its own rows of the year in `folder` by id, and leaves every
// cursor of the data module where it was.
class Tprn_contratto : public reports::Report
{
public:
    // What one page shows, by id: a contract, the client and the contract
    // type whose data head it, and the contract's machine. An id without a
    // row (or none at all) prints its fields empty.
    struct Subject
    {
        QVariant contract, client, type;
    };

    // A contract with its own client and type.
    Tprn_contratto(const QString &folder, int contractId);
    Tprn_contratto(const QString &folder, const Subject &subject);
    ~Tprn_contratto() override;

    // The pale blue behind the heading texts.
    static const QColor kBoxColour;

private:
    void openRows(const QString &folder, const Subject &subject);
    void buildTitle();
    void buildTexts();
    void buildSignatures();

    std::unique_ptr<store::Query> m_settings, m_type, m_client, m_contract, m_line;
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
// contratto di esempio" (the registries cannot build on the contracts): the
// type the window shows, with the contract and the client the data module
// stands on.
void installSamplePrint();
}
