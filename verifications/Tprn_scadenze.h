#pragma once

#include "reports/Report.h"
#include "verifications/DueList.h"

#include <QList>

// The printout of the due list: one line per meter with its owner, address
// and telephones, the overdue ones marked, under the period's title.

class Tprn_scadenze : public reports::Report
{
public:
    Tprn_scadenze(QList<verifications::DueMeter> meters, const QDate &from, const QDate &to,
                  QDate today = QDate::currentDate());

private:
    QList<verifications::DueMeter> m_meters;
    int m_row = 0;
};
