#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// The verification records of a movement (what the Revenue Agency is told
// of a meter's installation, removal or yearly check): what a new record
// starts from, the quarter its end date falls in, and deleting one.

namespace movements {

// A new record's fields in the order they are to be written (the client's
// partita IVA last of the client's data: its check speaks at once).
struct RecordStart
{
    QList<QPair<QString, QVariant>> fields;
    QString clientName; // empty when the client is not in the register
};

class VerificationRecords
{
public:
    explicit VerificationRecords(QString folder);

    // The quarter ("1" to "4") of an end date; none without a date.
    static QVariant quarterOf(const QDate &end);

    // What a new record of movement `movementId` starts from: the next
    // record number, the movement's client with its address and partita
    // IVA, its meter, its technician when qualified for verifications.
    // Nothing is written. Throws StoreError when the movement is not in
    // the archive.
    RecordStart newRecord(int movementId) const;

    // Deletes record `recordId`; throws StoreError when it is gone.
    void remove(int recordId);

private:
    QString m_folder;
};

} // namespace movements
