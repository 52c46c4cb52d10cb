#pragma once

#include <QDate>
#include <QString>

// When a meter's periodic verification ("verificazione periodica") falls
// due. No widget and no archive: the facts come in, the date goes out.

namespace verifications {

enum class MeterKind {
    FiscalMeter,       // misuratore fiscale: every year
    TelematicRegister, // registratore telematico: every two years
};

// "MF" and "RT" as articoli.Tipo_misuratore holds them; anything else (an
// empty kind in a park made before the kind was recorded) is a fiscal meter,
// the kind every older meter is.
MeterKind kindFromCode(const QString &code);
QString kindCode(MeterKind kind);
QString kindName(MeterKind kind); // "Misuratore fiscale", "Registratore telematico"
int periodYears(MeterKind kind);

struct MeterFacts
{
    MeterKind kind = MeterKind::FiscalMeter;
    QDate activation;       // put in service
    QDate lastVerification; // last positive verification (or installation)
    QDate earlyTrigger;     // last seal found missing or fiscal counters reset
    bool retired = false;   // dismissed, deactivated or defiscalised
};

// The day by which the meter must be verified; a null date when it never is
// (retired) or cannot be told (neither activation nor verification known).
//
// The period (one year for a fiscal meter, two for a telematic register)
// starts on the later of the activation and the last positive verification,
// whatever day that verification was done: a late one starts the new period
// from its own day, not from the day it was due. The period runs out on the
// same day of the same month one or two years on, and the meter is due by
// the end of that month. So the due date is always the last day of the start
// month, one or two years later; the day of the month the period started on
// plays no part:
//   31/01/2024, RT  -> 31/01/2026
//   29/02/2024, RT  -> 28/02/2026 (February of a common year)
//   29/02/2024, MF  -> 28/02/2025
//   28/02/2027, MF  -> 29/02/2028 (February of a leap year)
//   01/03/2024, RT  -> 31/03/2026 (not the end of February: the period runs
//                      out on 01/03/2026, a day of March)
//   31/12/2024, MF  -> 31/12/2025
// A missing seal or a reset of the fiscal counters found after the last
// verification makes the meter due at once: on the day it was found, when
// that comes before the ordinary date.
QDate dueDate(const MeterFacts &facts);

} // namespace verifications
