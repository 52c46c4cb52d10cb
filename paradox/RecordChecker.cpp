#include "RecordChecker.h"

#include "ValueCodec.h"

namespace paradox {

static bool canBeInvalid(FieldType type)
{
    switch (type) {
    case FieldType::Alpha: case FieldType::Bytes: case FieldType::Short: case FieldType::Long:
    case FieldType::AutoIncrement:
        return false;
    default:
        return true;
    }
}

RecordChecker::RecordChecker(const TableHeader &header, const BlobReader &blobs)
    : m_blobs(blobs)
{
    int offset = 0;
    for (const Field &field : header.fields) {
        if (canBeInvalid(field.type))
            m_slots.append({offset, field});
        offset += field.recordSize();
    }
}

bool RecordChecker::check(const char *record, const std::function<void(const Field &, const QString &)> &bad) const
{
    return checkAt(record, bad ? [&bad](int, const Field &f, const QString &why) { bad(f, why); }
                               : std::function<void(int, const Field &, const QString &)>());
}

bool RecordChecker::checkAt(const char *record, const std::function<void(int, const Field &, const QString &)> &bad) const
{
    bool sound = true;
    for (const Slot &slot : m_slots) {
        const char *data = record + slot.offset;
        if (isBlobType(slot.field.type)) {
            QByteArray unused;
            QString why;
            if (!m_blobs.read(slot.field, data, &unused, &why)) {
                sound = false;
                if (bad)
                    bad(slot.offset, slot.field, why);
            }
        } else if (ValueCodec::check(slot.field, data) == DecodeStatus::Invalid) {
            sound = false;
            if (bad)
                bad(slot.offset, slot.field, QStringLiteral("byte che non sono un valore %1 valido").arg(fieldTypeName(slot.field.type)));
        }
    }
    return sound;
}

bool RecordChecker::isSound(const char *record) const
{
    return check(record, {});
}

} // namespace paradox
