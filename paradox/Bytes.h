#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstring>

// Little- and big-endian accessors over raw file bytes. Header words are
// little-endian; field values are big-endian. Callers check bounds first.
namespace paradox::bytes {

inline quint16 le16(const char *p) { return qFromLittleEndian<quint16>(p); }
inline quint32 le32(const char *p) { return qFromLittleEndian<quint32>(p); }
inline quint16 be16(const char *p) { return qFromBigEndian<quint16>(p); }
inline quint32 be32(const char *p) { return qFromBigEndian<quint32>(p); }
inline quint64 be64(const char *p) { return qFromBigEndian<quint64>(p); }
inline void putLe16(char *p, quint16 v) { qToLittleEndian(v, p); }
inline void putLe32(char *p, quint32 v) { qToLittleEndian(v, p); }
inline void putBe16(char *p, quint16 v) { qToBigEndian(v, p); }
inline void putBe32(char *p, quint32 v) { qToBigEndian(v, p); }
inline void putBe64(char *p, quint64 v) { qToBigEndian(v, p); }

// True when [offset, offset + size) lies inside a buffer of bufferSize bytes,
// without overflowing on hostile offsets.
inline bool fits(qint64 offset, qint64 size, qint64 bufferSize)
{
    return offset >= 0 && size >= 0 && offset <= bufferSize && size <= bufferSize - offset;
}

} // namespace paradox::bytes
