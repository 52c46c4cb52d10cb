#pragma once

#include "BlobPointer.h"
#include "Field.h"

#include <QByteArray>
#include <QString>

// Fetches blob values (memo text, BLOBs, graphics) from the bytes of a .MB
// file, checking every offset so that a damaged file cannot crash a read.
namespace paradox {

class BlobReader
{
public:
    explicit BlobReader(QByteArray mb = {}) : m_mb(std::move(mb)) {}

    bool isEmpty() const { return m_mb.isEmpty(); }
    const QByteArray &bytes() const { return m_mb; }

    // The value of a blob field whose record slot is slot (size bytes);
    // sets *error and returns false if it cannot be read.
    bool read(const Field &field, const char *slot, QByteArray *value, QString *error) const;

    static constexpr int kBlockSize = 4096;
    // Graphics carry an 8-byte prefix before the image file itself.
    static constexpr int kGraphicPrefix = 8;

private:
    bool readWholeBlock(quint32 block, const BlobPointer &pointer, QByteArray *value, QString *error) const;
    bool readSubAllocated(quint32 block, int entry, const BlobPointer &pointer, QByteArray *value, QString *error) const;

    QByteArray m_mb;
};

} // namespace paradox
