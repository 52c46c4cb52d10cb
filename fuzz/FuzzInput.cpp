#include "FuzzInput.h"

#include <QtEndian>

FuzzInput FuzzInput::split(const char *data, size_t size)
{
    FuzzInput input;
    if (size < 8) {
        input.db = QByteArray(data, qsizetype(size));
        return input;
    }
    const size_t rest = size - 8;
    const size_t dbSize = qFromLittleEndian<quint32>(data) % (rest + 1);
    const size_t mbSize = qFromLittleEndian<quint32>(data + 4) % (rest - dbSize + 1);
    input.db = QByteArray(data + 8, qsizetype(dbSize));
    input.mb = QByteArray(data + 8 + dbSize, qsizetype(mbSize));
    input.px = QByteArray(data + 8 + dbSize + mbSize, qsizetype(rest - dbSize - mbSize));
    return input;
}

QByteArray FuzzInput::join() const
{
    QByteArray out(8, '\0');
    qToLittleEndian<quint32>(quint32(db.size()), out.data());
    qToLittleEndian<quint32>(quint32(mb.size()), out.data() + 4);
    return out + db + mb + px;
}
