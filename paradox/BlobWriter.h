#pragma once

#include "BlobPointer.h"
#include "Field.h"

#include <QByteArray>

// Builds a .MB file: a header block, then one whole block per blob too big
// for its record's leader. Appends keep the blocks already present.
namespace paradox {

class BlobWriter
{
public:
    // Starts from an existing .MB image, or a fresh one when empty.
    explicit BlobWriter(QByteArray existing = {});

    // Fills the record slot of a blob field (leader + pointer) for value.
    void write(const Field &field, const QByteArray &value, char *slot);
    const QByteArray &bytes() const { return m_mb; }
    static QByteArray emptyFile();

private:
    quint32 appendBlock(const QByteArray &data, quint16 modification);

    QByteArray m_mb;
};

} // namespace paradox
