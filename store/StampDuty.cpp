/*
 * Decides which 0% line natures count towards the stamp duty threshold, and reads the stamp
 * settings from the archive's settings row. Any value the row leaves empty keeps the struct's
 * default.
 */
#include "store/StampDuty.h"

#include "store/Cursor.h"
#include "store/EInvoiceReads.h"
#include "store/Query.h"
#include "store/Values.h"

namespace store {

const QString kStampDutyLine = QStringLiteral("BOLLO");
const QString kStampDutyWords = QStringLiteral("Imposta di bollo");

bool countsForStampDuty(const QString &nature)
{
    // The nature is trimmed and made upper case first, so " n2.1 " matches the N2 prefix.
    const QString n = nature.trimmed().toUpper();
    // These exclusions come first because the N3 prefix test below would otherwise accept them.
    // N5, N6.x, N7 and an empty nature all return false.
    if (n == QLatin1String("N3.1") || n == QLatin1String("N3.2") || n == QLatin1String("N3.3"))
        return false;
    return n == QLatin1String("N1") || n.startsWith(QLatin1String("N2")) || n.startsWith(QLatin1String("N3")) ||
           n == QLatin1String("N4");
}

bool StampDutySettings::dueOn(qint64 baseCents) const
{
    // After centsOf converts the threshold, a base equal to the threshold is not due, only a base
    // above it. An amount of 0 turns the stamp off.
    return amount > 0 && baseCents > centsOf(threshold);
}

StampDutySettings stampDutySettingsOf(Cursor &settings)
{
    StampDutySettings s;
    // A closed cursor or a missing row returns all the defaults.
    if (!settings.isOpen() || settings.eof())
        return s;
    auto f = [&settings](const char *name) { return settings.fieldByName(QLatin1String(name)); };
    // Only a null value keeps the default. A stored 0 is read as 0.
    if (!f("Fe_bollo_soglia")->isNull())
        s.threshold = f("Fe_bollo_soglia")->asFloat();
    if (!f("Fe_bollo_importo")->isNull())
        s.amount = f("Fe_bollo_importo")->asFloat();
    s.charged = f("Fe_bollo_addebito")->asBoolean();
    const QString nature = f("Fe_bollo_natura")->asString().trimmed().toUpper();
    // An empty nature keeps N1.
    if (!nature.isEmpty())
        s.nature = nature;
    s.defaultNature = f("Fe_natura_default")->asString().trimmed().toUpper();
    return s;
}

StampDutySettings readStampDutySettings(const QString &folder)
{
    Query settings;
    openSettingsRow(settings, folder);
    return stampDutySettingsOf(settings);
}

} // namespace store
