#include "verifications/DueDate.h"

namespace verifications {

MeterKind kindFromCode(const QString &code)
{
    return code.trimmed().compare(QLatin1String("RT"), Qt::CaseInsensitive) == 0 ? MeterKind::TelematicRegister
                                                                                 : MeterKind::FiscalMeter;
}

QString kindCode(MeterKind kind)
{
    return kind == MeterKind::TelematicRegister ? QStringLiteral("RT") : QStringLiteral("MF");
}

QString kindName(MeterKind kind)
{
    return kind == MeterKind::TelematicRegister ? QStringLiteral("Registratore telematico")
                                                : QStringLiteral("Misuratore fiscale");
}

int periodYears(MeterKind kind)
{
    return kind == MeterKind::TelematicRegister ? 2 : 1;
}

QDate dueDate(const MeterFacts &facts)
{
    if (facts.retired)
        return {};
    QDate start = facts.activation;
    if (facts.lastVerification.isValid() && (!start.isValid() || facts.lastVerification > start))
        start = facts.lastVerification;
    if (!start.isValid())
        return {};
    const QDate firstOfMonth(start.year() + periodYears(facts.kind), start.month(), 1);
    QDate due(firstOfMonth.year(), firstOfMonth.month(), firstOfMonth.daysInMonth());
    if (facts.earlyTrigger.isValid() && facts.earlyTrigger > start && facts.earlyTrigger < due)
        due = facts.earlyTrigger;
    return due;
}

} // namespace verifications
