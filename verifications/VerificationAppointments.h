#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

namespace store {
class Tdm;
}

// Appointments for verifications: one movement of the kind "VERIFICA
// PERIODICA" per meter, with the appointment's day, so it shows among the
// appointments of that day in the main window. The movements go in through
// the data module's movement cursor, so its record rules number them and
// set their flags as for any movement; all of them in one transaction.

namespace verifications {

struct AppointmentRequest
{
    int articleId = 0;
    QDate date;
    QTime time;           // may be null
    int technicianId = 0; // 0: none yet
    QDate due;            // written in the movement's report line
};

class VerificationAppointments
{
public:
    static const QString kKindName; // "VERIFICA PERIODICA"

    explicit VerificationAppointments(store::Tdm &dm);

    // The ids of the movements made, in the order of the requests. Refuses
    // (StoreError, nothing written) a request without a day or for an
    // article that is not a meter of a client's park.
    QList<int> make(const QList<AppointmentRequest> &requests);

private:
    int kindId(); // the kind's id, the kind made when the year has none

    store::Tdm &m_dm;
};

} // namespace verifications
