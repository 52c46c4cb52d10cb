#pragma once

#include <QDate>
#include <QList>
#include <QString>

// Named reads of what the periodic verification of the meters needs: the
// meters of the machine park with their owners and models, a summary of the
// verification records of each meter, the events of each meter's life and
// the centre's heading for its letters. The due dates themselves are worked
// out outside the store; these only gather the facts in few statements.

namespace store {

class Archive;

// A meter of a client's park: an article with an owner, a meter model and a
// serial number.
struct ParkMeter
{
    int articleId = 0;
    int clientId = 0;
    int modelId = 0;
    QString serial;
    QString kindCode; // "MF", "RT" or empty (not stated)
    QDate activation;
    QString originSerial;
    QString meterMunicipality; // where the meter stands, when the article says
    QString client, address, cap, municipality, province;
    QString tel1, tel2, cell1, cell2, email;
    QString brand, model, approval;
    QDate approvalDate;
};

// What the verification records of one meter (model and serial) say.
struct VerificationSummary
{
    int modelId = 0;
    QString serialKey; // as serialKey() gives it
    QDate lastPositive;     // last positive verification or installation
    int lastTechnician = 0; // who did it
    QDate lastRetirement;   // last dismissal or defiscalisation
    QDate firstInstallation;
};

// The events of one article's life that decide its due date.
struct MeterEventSummary
{
    int articleId = 0;
    QString lastState; // the latest RT state, upper case
    QDate lastStateDate;
    QDate activated;    // the latest ATTIVATO
    QDate lastTrigger;  // the latest SIGILLO MANCANTE or AZZERAMENTO CONTATORI
    int lastTriggerTechnician = 0;
};

struct CentreHeading
{
    QString name, address, cap, municipality, province, piva;
    QByteArray logo; // picture bytes, empty for none
};

namespace VerificationReads {

// The serial as verification records hold it: trimmed, upper case, cut to
// the size of misurazioni.MATRICOLA_MS, so that an article's longer serial
// meets the records made for it.
QString serialKey(const QString &serial);

QList<ParkMeter> parkMeters(Archive &archive);
QList<VerificationSummary> verificationSummaries(Archive &archive);
// The same from the archive file of an earlier year, opened read-only for
// the read alone: the records stay in the year they were made in. An
// archive that cannot be read gives nothing (and is logged).
QList<VerificationSummary> verificationSummaries(const QString &archiveFile);
QList<MeterEventSummary> meterEventSummaries(Archive &archive);
CentreHeading centreHeading(Archive &archive);
// Technicians as "Cognome Nome" by id, in name order.
QList<QPair<int, QString>> technicianNames(Archive &archive);

} // namespace VerificationReads
} // namespace store
