#pragma once

#include "store/VerificationReads.h"
#include "verifications/DueList.h"

#include <QDate>
#include <QList>
#include <QString>

// Reminder letters to the owners of meters falling due: one letter per
// client listing all of its meters, under the centre's heading and logo,
// the whole batch as one PDF file. A client with more meters than a page
// holds goes on over a second page of the same letter.

namespace verifications {

struct ClientLetter
{
    int clientId = 0;
    QString client, address, cap, municipality, province;
    QList<DueMeter> meters; // in due-date order
};

class ReminderLetters
{
public:
    // The meters grouped by client, clients in name order.
    static QList<ClientLetter> group(const QList<DueMeter> &meters);

    explicit ReminderLetters(store::CentreHeading centre, QDate letterDate = QDate::currentDate());
    // The centre's heading as the year archive in `yearFolder` gives it.
    static store::CentreHeading headingOf(const QString &yearFolder);

    // Writes the letters in place of whatever is at `path`; the pages
    // written, or -1 with an Italian `error`.
    int writePdf(const QList<ClientLetter> &letters, const QString &path, QString *error = nullptr) const;

private:
    store::CentreHeading m_centre;
    QDate m_date;
};

} // namespace verifications
