#pragma once

#include "verifications/DueDate.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

// The meters of a year's machine park with the day each must be verified
// by: gathered from the year archive (meters, owners, models, events) and
// from the verification records of that year and of every earlier year
// kept beside it, since a record stays in the year it was made in. Shared
// by the "Scadenze verifiche" window, the command line and the main
// window's day view.

namespace verifications {

struct DueMeter
{
    int articleId = 0;
    int clientId = 0;
    int modelId = 0;
    MeterKind kind = MeterKind::FiscalMeter;
    QString client, address, cap, municipality, province, phones, email;
    QString meterMunicipality; // where the meter stands: its own, else the owner's
    QString brand, model, serial;
    QDate activation, lastVerification, earlyTrigger, due;
    int technicianId = 0; // who verified it last
    QString technician;
    QString lastState; // the latest RT state, if any

    bool overdue(const QDate &today) const { return due.isValid() && due < today; }
};

struct DueFilter
{
    QDate from, to;           // due dates within, both included
    bool overdueToo = false;  // also those due before `from`
    QString municipality;     // exact, case-insensitive; empty: any
    int technicianId = 0;     // 0: any
    int clientId = 0;         // 0: any
    QString kindCode;         // "MF", "RT"; empty: any
};

class DueList
{
public:
    // `yearFolder` is the year archive's folder (DirBase + year); earlier
    // years are the folders beside it named by an earlier four-digit year.
    explicit DueList(QString yearFolder);

    // Reads the archives; throws StoreError when the year cannot be read.
    void load();

    // Every meter that will fall due, in due-date order (then client, serial).
    const QList<DueMeter> &meters() const { return m_meters; }
    // Meters in the park that are never due (retired) or cannot be told.
    int undatedCount() const { return m_undated; }

    QList<DueMeter> select(const DueFilter &filter) const;
    // How many fall due in each of `months` months from the month of `first`.
    QList<QPair<QDate, int>> monthCounts(const QDate &first, int months = 12) const;
    int countInMonth(const QDate &day) const;

    // Technicians by id with their names, for the filters.
    const QList<QPair<int, QString>> &technicians() const { return m_technicians; }

    // Folders of the earlier years read beside `yearFolder`, oldest first.
    static QStringList earlierYearFolders(const QString &yearFolder);

private:
    void loadFacts();

    QString m_folder;
    QList<DueMeter> m_meters;
    QList<QPair<int, QString>> m_technicians;
    int m_undated = 0;
};

// "dd/MM/yyyy", empty for a null date.
QString italianDate(const QDate &date);

} // namespace verifications
