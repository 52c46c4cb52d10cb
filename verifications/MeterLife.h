#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>

// A meter's own data for its periodic verification, and the events of its
// life: kind, activation and former serial; the states of a telematic
// register and the findings that make a verification due early; the card
// terminals linked to it. Each change is an operation of its own: it checks
// what it is given, opens its cursors on the year archive and is one
// transaction. The meter window calls it; so do the tests.

namespace verifications {

struct MeterData
{
    int articleId = 0;
    QString serial, client, brand, model;
    QString kindCode; // "MF", "RT" or empty
    QDate activation;
    QString originSerial;
    QString approval;
    QDate approvalDate;
};

struct MeterEvent
{
    int id = 0;
    QString event;
    QString code; // reason code of FUORI SERVIZIO (e.g. 608)
    QDate date;
    QTime time;
    int technicianId = 0;
    QString technician;
    QString note;
    int movementId = 0; // the intervention it was recorded on
};

struct PosLink
{
    int id = 0;
    QString serial;
    QString description;
    QDate linked;
};

class MeterLife
{
public:
    // The states of a telematic register, in the order of its life.
    static const QStringList &states();
    // What makes a verification due before its time.
    static const QStringList &earlyTriggers();
    // The reason codes a register gives when it goes out of service; 608 is
    // a stop of more than twelve days. Others may be typed.
    static const QStringList &outOfServiceCodes();

    explicit MeterLife(QString yearFolder);

    // Throws StoreError when the article does not exist or has no serial.
    MeterData meter(int articleId) const;
    void setMeterData(int articleId, const QString &kindCode, const QDate &activation, const QString &originSerial);

    // Oldest first.
    QList<MeterEvent> events(int articleId) const;
    // Refused (StoreError, nothing written): an event that is neither a
    // state nor a trigger, no date, FUORI SERVIZIO without its reason code,
    // a state of a register for a meter that is not one, any state after
    // DISMESSO. Returns the new row's id.
    int addEvent(int articleId, const MeterEvent &event);
    void removeEvent(int eventId);

    QList<PosLink> posLinks(int articleId) const;
    // Refused: a meter that is not a telematic register, no serial, no date,
    // a terminal already linked to it.
    int linkPos(int articleId, const PosLink &link);
    void unlinkPos(int linkId);

    // For the window's choices: the technicians ("Cognome Nome" by id) and
    // the movements of the meter's owner ("n. 12 del 03/05/2026 ..." by id),
    // newest first.
    QList<QPair<int, QString>> technicians() const;
    QList<QPair<int, QString>> ownerMovements(int articleId) const;

private:
    QString m_folder;
};

} // namespace verifications
