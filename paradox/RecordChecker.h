#pragma once

#include "BlobReader.h"
#include "TableHeader.h"

#include <QList>
#include <QString>

#include <functional>

// Checks the raw bytes of records against their fields, touching only the
// fields whose bytes can be wrong (dates, times, numbers, logicals, BCD,
// blob pointers): every byte is a valid Alpha, Short or Long. Verification
// and rebuilding go through hundreds of thousands of records with it.
namespace paradox {

class RecordChecker
{
public:
    RecordChecker(const TableHeader &header, const BlobReader &blobs);

    // Calls bad(field, reason) for each field of record that cannot be
    // read; returns whether the record is sound.
    bool check(const char *record, const std::function<void(const Field &, const QString &)> &bad) const;
    bool isSound(const char *record) const;
    // As check, with where the field lies in the record.
    bool checkAt(const char *record, const std::function<void(int offset, const Field &, const QString &)> &bad) const;

private:
    struct Slot {
        int offset;
        Field field;
    };
    QList<Slot> m_slots;
    const BlobReader &m_blobs;
};

} // namespace paradox
