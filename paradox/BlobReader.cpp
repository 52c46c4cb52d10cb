#include "BlobReader.h"

#include "Bytes.h"

namespace paradox {

using namespace bytes;

static bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

bool BlobReader::read(const Field &field, const char *slot, QByteArray *value, QString *error) const
{
    const int leaderSize = field.recordSize() - 10;
    const BlobPointer pointer = BlobPointer::read(slot + leaderSize);
    value->clear();
    if (pointer.isNull())
        return true;
    // Short values live in the record alone and never reach the .MB file.
    if (pointer.offset == 0) {
        if (pointer.length > quint32(leaderSize))
            return fail(error, QStringLiteral("il blob di %1 byte non ha un blocco nel file .MB").arg(pointer.length));
        *value = QByteArray(slot, int(pointer.length));
    } else {
        const quint32 block = pointer.offset & 0xFFFFFF00u;
        const int entry = int(pointer.offset & 0xFF);
        if (m_mb.isEmpty())
            return fail(error, QStringLiteral("manca il file .MB"));
        if (!fits(block, kBlockSize, m_mb.size()) || block == 0)
            return fail(error, QStringLiteral("il blocco blob a %1 è fuori dal file .MB").arg(block));
        const bool ok = entry == 0xFF ? readWholeBlock(block, pointer, value, error)
                                      : readSubAllocated(block, entry, pointer, value, error);
        if (!ok)
            return false;
    }
    if (field.type == FieldType::Graphic && value->size() >= kGraphicPrefix
        && le32(value->constData() + 4) == quint32(value->size() - kGraphicPrefix))
        value->remove(0, kGraphicPrefix);
    return true;
}

bool BlobReader::readWholeBlock(quint32 block, const BlobPointer &pointer, QByteArray *value, QString *error) const
{
    const char *head = m_mb.constData() + block;
    if (head[0] != 2)
        return fail(error, QStringLiteral("il blocco a %1 è di tipo %2, non un blocco blob").arg(block).arg(int(head[0])));
    const quint32 chunks = le16(head + 1);
    const quint32 length = le32(head + 3);
    if (length != pointer.length)
        return fail(error, QStringLiteral("il blob a %1 contiene %2 byte, il record ne indica %3").arg(block).arg(length).arg(pointer.length));
    if (qint64(length) + 9 > qint64(chunks) * kBlockSize || !fits(qint64(block) + 9, length, m_mb.size()))
        return fail(error, QStringLiteral("il blob a %1 va oltre il suo blocco").arg(block));
    *value = m_mb.mid(qsizetype(block) + 9, qsizetype(length));
    return true;
}

bool BlobReader::readSubAllocated(quint32 block, int entry, const BlobPointer &pointer, QByteArray *value, QString *error) const
{
    const char *head = m_mb.constData() + block;
    if (head[0] != 3)
        return fail(error, QStringLiteral("il blocco a %1 è di tipo %2, non un blocco suddiviso").arg(block).arg(int(head[0])));
    if (entry >= 64)
        return fail(error, QStringLiteral("la voce %1 del blocco %2 non esiste").arg(entry).arg(block));
    // Entries of 5 bytes after a 12-byte block header: start in 16-byte
    // units, size in 16-byte units, modification number, size mod 16.
    const char *e = head + 12 + entry * 5;
    const int start = quint8(e[0]) * 16;
    const int units = quint8(e[1]);
    if (start == 0)
        return fail(error, QStringLiteral("la voce %1 del blocco %2 è libera").arg(entry).arg(block));
    if (pointer.length > quint32(units) * 16 || !fits(start, pointer.length, kBlockSize * qMax<int>(1, le16(head + 1))) || !fits(qint64(block) + start, pointer.length, m_mb.size()))
        return fail(error, QStringLiteral("la voce %1 del blocco %2 non può contenere %3 byte").arg(entry).arg(block).arg(pointer.length));
    *value = m_mb.mid(qsizetype(block) + start, qsizetype(pointer.length));
    return true;
}

} // namespace paradox
