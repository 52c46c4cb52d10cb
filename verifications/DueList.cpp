#include "verifications/DueList.h"

#include "store/Archive.h"
#include "store/EngineText.h"
#include "store/StoreError.h"
#include "store/VerificationReads.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <SQLiteCpp/Exception.h>
#include <algorithm>

namespace verifications {

namespace {

using Key = QPair<int, QString>; // model, serial key

// The later facts of two summaries of one meter from different years.
void merge(store::VerificationSummary &into, const store::VerificationSummary &from)
{
    if (from.lastPositive > into.lastPositive) {
        into.lastPositive = from.lastPositive;
        into.lastTechnician = from.lastTechnician;
    }
    if (from.lastRetirement > into.lastRetirement)
        into.lastRetirement = from.lastRetirement;
    if (from.firstInstallation.isValid()
        && (!into.firstInstallation.isValid() || from.firstInstallation < into.firstInstallation))
        into.firstInstallation = from.firstInstallation;
}

QString joined(std::initializer_list<QString> parts)
{
    QStringList kept;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(QLatin1String(" - "));
}

} // namespace

QString italianDate(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

DueList::DueList(QString yearFolder)
    : m_folder(std::move(yearFolder))
{
}

QStringList DueList::earlierYearFolders(const QString &yearFolder)
{
    QString folder = QDir::fromNativeSeparators(yearFolder);
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QFileInfo info(folder);
    const QString name = info.fileName();
    bool isYear = name.size() == 4;
    const int year = name.toInt(&isYear);
    if (!isYear || name.size() != 4)
        return {};
    // The years are DirBase + year: DirBase may end in a partial name
    // ("C:/dati/anno"), so the earlier years share the folder's prefix.
    const QString prefix = folder.left(folder.size() - 4);
    QStringList out;
    const QDir parent = info.dir();
    for (const QString &entry : parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString candidate = parent.filePath(entry);
        if (!candidate.startsWith(prefix) || candidate.size() != folder.size())
            continue;
        bool ok = false;
        const int other = candidate.right(4).toInt(&ok);
        if (ok && other < year && QFileInfo::exists(store::Archive::filePath(candidate)))
            out << candidate;
    }
    return out;
}

void DueList::load()
{
    try {
        loadFacts();
    } catch (const SQLite::Exception &e) {
        throw store::StoreError(QStringLiteral("Impossibile leggere le scadenze delle verifiche: %1")
                                    .arg(store::italianEngineText(QString::fromUtf8(e.what()))));
    }
}

void DueList::loadFacts()
{
    auto archive = store::Archive::open(m_folder);
    const QList<store::ParkMeter> park = store::VerificationReads::parkMeters(*archive);
    QHash<Key, store::VerificationSummary> records;
    auto take = [&records](const QList<store::VerificationSummary> &list) {
        for (const store::VerificationSummary &s : list) {
            const Key key(s.modelId, s.serialKey);
            auto it = records.find(key);
            if (it == records.end())
                records.insert(key, s);
            else
                merge(*it, s);
        }
    };
    for (const QString &earlier : earlierYearFolders(m_folder))
        take(store::VerificationReads::verificationSummaries(store::Archive::filePath(earlier)));
    take(store::VerificationReads::verificationSummaries(*archive));

    QHash<int, store::MeterEventSummary> events;
    for (const store::MeterEventSummary &e : store::VerificationReads::meterEventSummaries(*archive))
        events.insert(e.articleId, e);
    m_technicians = store::VerificationReads::technicianNames(*archive);
    QHash<int, QString> technicianName;
    for (const auto &t : m_technicians)
        technicianName.insert(t.first, t.second);

    m_meters.clear();
    m_undated = 0;
    for (const store::ParkMeter &p : park) {
        DueMeter m;
        m.articleId = p.articleId;
        m.clientId = p.clientId;
        m.modelId = p.modelId;
        m.kind = kindFromCode(p.kindCode);
        m.client = p.client;
        m.address = p.address;
        m.cap = p.cap;
        m.municipality = p.municipality;
        m.province = p.province;
        m.phones = joined({p.tel1, p.tel2, p.cell1, p.cell2});
        m.email = p.email;
        m.meterMunicipality = p.meterMunicipality.trimmed().isEmpty() ? p.municipality : p.meterMunicipality;
        m.brand = p.brand;
        m.model = p.model;
        m.serial = p.serial;

        MeterFacts facts;
        facts.kind = m.kind;
        const store::VerificationSummary record =
            records.value(Key(p.modelId, store::VerificationReads::serialKey(p.serial)));
        const store::MeterEventSummary event = events.value(p.articleId);
        // The activation: as recorded on the meter, else the register's
        // ATTIVATO state, else its first installation record.
        facts.activation = p.activation.isValid() ? p.activation
                           : event.activated.isValid() ? event.activated
                                                       : record.firstInstallation;
        facts.lastVerification = record.lastPositive;
        facts.earlyTrigger = event.lastTrigger;
        // Out of use: a register whose last state takes it out of service
        // for good, or a dismissal or defiscalisation record later than the
        // last verification (a new installation after it brings it back).
        const bool stateRetired =
            event.lastState == QLatin1String("DISMESSO") || event.lastState == QLatin1String("DISATTIVATO");
        const bool recordRetired = record.lastRetirement.isValid() && record.lastRetirement >= record.lastPositive;
        facts.retired = stateRetired || recordRetired;
        m.activation = facts.activation;
        m.lastVerification = facts.lastVerification;
        m.earlyTrigger = facts.earlyTrigger;
        m.due = dueDate(facts);
        m.lastState = event.lastState;
        m.technicianId = record.lastTechnician;
        m.technician = technicianName.value(record.lastTechnician);
        if (!m.due.isValid()) {
            ++m_undated;
            continue;
        }
        m_meters << m;
    }
    std::stable_sort(m_meters.begin(), m_meters.end(), [](const DueMeter &a, const DueMeter &b) {
        if (a.due != b.due)
            return a.due < b.due;
        const int byClient = QString::localeAwareCompare(a.client, b.client);
        if (byClient != 0)
            return byClient < 0;
        return a.serial < b.serial;
    });
}

QList<DueMeter> DueList::select(const DueFilter &f) const
{
    QList<DueMeter> out;
    for (const DueMeter &m : m_meters) {
        if (f.to.isValid() && m.due > f.to)
            continue;
        if (f.from.isValid() && m.due < f.from && !f.overdueToo)
            continue;
        if (!f.municipality.trimmed().isEmpty()
            && m.meterMunicipality.trimmed().compare(f.municipality.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        if (f.technicianId != 0 && m.technicianId != f.technicianId)
            continue;
        if (f.clientId != 0 && m.clientId != f.clientId)
            continue;
        if (!f.kindCode.isEmpty() && kindCode(m.kind) != f.kindCode)
            continue;
        out << m;
    }
    return out;
}

QList<QPair<QDate, int>> DueList::monthCounts(const QDate &first, int months) const
{
    QList<QPair<QDate, int>> out;
    const QDate start(first.year(), first.month(), 1);
    for (int i = 0; i < months; ++i)
        out << qMakePair(start.addMonths(i), 0);
    for (const DueMeter &m : m_meters) {
        const int index = (m.due.year() - start.year()) * 12 + m.due.month() - start.month();
        if (index >= 0 && index < months)
            ++out[index].second;
    }
    return out;
}

int DueList::countInMonth(const QDate &day) const
{
    return monthCounts(day, 1).value(0).second;
}

} // namespace verifications
