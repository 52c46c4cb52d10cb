/*
 * Writes Paradox tables for the conversion tests through pxlib. write builds the field descriptors
 * from the columns and creates the .db file, indexed when key fields are given. It sets the
 * table's name, code page and key count, and opens a blob file beside it when any column is of a
 * memo kind. Each record is then encoded into one fixed-size buffer and stored at its position.
 * Texts reach the file in the table's code page through inCodePage, which keeps one iconv
 * converter per code page across calls.
 */
#include "OldTables.h"

#include <paradox/ValueCodec.h>

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <iconv.h>

extern "C" {
#include <paradox.h>
}

#include <cstring>

using paradox::FieldType;

namespace oldtables {

QByteArray inCodePage(const QString &text, int codePage)
{
    // One converter a code page: opening one for every text cost a busy
    // year's tables a minute.
    static QHash<int, iconv_t> converters;
    // The first use of a code page inserts a null handle, so the converter is opened once and kept
    // for the rest of the process.
    iconv_t &cd = converters[codePage];
    if (!cd)
        cd = iconv_open(QStringLiteral("CP%1").arg(codePage).toLatin1().constData(), "UTF-8");
    // Resets the converter's shift state, so what one text left behind does not change the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray in = text.toUtf8();
    // One byte stays outside outLeft, and the truncate keeps only what was written: 5 input bytes
    // give an 11-byte buffer with 10 usable; if 4 are written, outLeft is 6 and the size becomes
    // 11 - 1 - 6 = 4.
    QByteArray out(in.size() * 2 + 1, '\0');
    char *inPtr = in.data();
    char *outPtr = out.data();
    size_t inLeft = size_t(in.size());
    size_t outLeft = size_t(out.size() - 1);
    iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.truncate(out.size() - 1 - qsizetype(outLeft));
    return out;
}

namespace {

void warn(pxdoc_t *, int, const char *message, void *) { qWarning("pxlib: %s", message); }

// The bytes a field takes in a record: Alpha and Bytes their declared size, memo kinds their size
// plus a fixed part, other types a fixed width; the default covers every type not listed, such as
// Date and Time.
int slotSize(const Column &c)
{
    switch (c.type) {
    case FieldType::Alpha: case FieldType::Bytes: return c.size;
    case FieldType::Memo: case FieldType::Blob: case FieldType::FormattedMemo: case FieldType::Ole:
    case FieldType::Graphic: return c.size + 10;
    case FieldType::Short: return 2;
    case FieldType::Logical: return 1;
    case FieldType::Number: case FieldType::Currency: case FieldType::Timestamp: return 8;
    case FieldType::Bcd: return 17;
    default: return 4;
    }
}

bool isBlob(FieldType t)
{
    return t == FieldType::Memo || t == FieldType::Blob || t == FieldType::FormattedMemo || t == FieldType::Ole
        || t == FieldType::Graphic;
}

} // namespace

bool write(const QString &dbPath, const QList<Column> &columns, const QList<QVariantList> &records, int codePage,
           int keyFields)
{
    pxdoc_t *doc = PX_new2(warn, nullptr, nullptr, nullptr);
    const int count = int(columns.size());
    // The descriptors and their names are allocated with the document's own allocator.
    auto *fields = static_cast<pxfield_t *>(doc->malloc(doc, sizeof(pxfield_t) * size_t(count), "test"));
    bool blobs = false;
    int recordSize = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = columns.at(i).name.toLatin1();
        fields[i].px_fname = static_cast<char *>(doc->malloc(doc, size_t(name.size() + 1), "test"));
        memcpy(fields[i].px_fname, name.constData(), size_t(name.size() + 1));
        fields[i].px_ftype = char(columns.at(i).type);
        fields[i].px_flen = slotSize(columns.at(i));
        // For Bcd, the column's size is carried as the decimal count; it is 0 for every other
        // type.
        fields[i].px_fdc = columns.at(i).type == FieldType::Bcd ? columns.at(i).size : 0;
        blobs = blobs || isBlob(columns.at(i).type);
        // The sum of slot sizes in column order, the same order in which the record loop advances
        // through the buffer.
        recordSize += slotSize(columns.at(i));
    }
    // Any key field makes the table an indexed one.
    if (PX_create_file(doc, fields, count, dbPath.toLocal8Bit().constData(),
                       keyFields ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) < 0) {
        PX_delete(doc);
        return false;
    }
    PX_set_parameter(doc, "tablename", QFileInfo(dbPath).completeBaseName().toLatin1().constData());
    PX_set_value(doc, "codepage", float(codePage));
    PX_set_value(doc, "numprimkeys", float(keyFields));
    pxblob_t *blob = nullptr;
    if (blobs) {
        // The blob file in the same letter case as the table's extension.
        const QFileInfo info(dbPath);
        // "ANNO.DB" gets "ANNO.MB" and "anno.db" gets "anno.mb"; any suffix with an upper-case
        // letter gives ".MB".
        const QString mb = info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
            + (info.suffix() == info.suffix().toLower() ? QStringLiteral(".mb") : QStringLiteral(".MB"));
        blob = PX_new_blob(doc);
        if (PX_create_blob_file(blob, mb.toLocal8Bit().constData()) < 0)
            return false;
        doc->px_blob = blob;
    }
    // One buffer serves every record; zeroing it each time leaves null or invalid values as zero
    // bytes in their slots.
    QByteArray raw(recordSize, '\0');
    int position = 0;
    for (const QVariantList &record : records) {
        raw.fill('\0');
        char *data = raw.data();
        for (int i = 0; i < count; ++i) {
            const Column &c = columns.at(i);
            const QVariant &v = record.at(i);
            const int len = slotSize(c);
            if (v.isValid() && !v.isNull()) {
                // QByteArray values go in as they are; anything else is turned into code-page
                // text, which only the alpha, bytes, BCD and blob cases use.
                QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : inCodePage(v.toString(), codePage);
                switch (c.type) {
                case FieldType::Alpha: {
                    // pxlib's own encoder wants a NUL-terminated text.
                    bytes.append('\0');
                    PX_put_data_alpha(doc, data, len, bytes.data());
                    break;
                }
                case FieldType::Bytes: PX_put_data_bytes(doc, data, len, bytes.data()); break;
                // Passes the decimal count, not the slot length.
                case FieldType::Bcd: PX_put_data_bcd(doc, data, c.size, bytes.data()); break;
                case FieldType::Memo: case FieldType::Blob: case FieldType::FormattedMemo: case FieldType::Ole:
                case FieldType::Graphic:
                    if (PX_put_data_blob(doc, data, len, bytes.data(), int(bytes.size())) < 0)
                        return false;
                    break;
                case FieldType::Date:
                    // Dates are stored as days after ValueCodec's day zero: the Julian day minus
                    // kJulianDayOfDayZero.
                    PX_put_data_long(doc, data, len, int(v.toDate().toJulianDay() - paradox::ValueCodec::kJulianDayOfDayZero));
                    break;
                case FieldType::Time: PX_put_data_long(doc, data, len, v.toTime().msecsSinceStartOfDay()); break;
                case FieldType::Timestamp: {
                    const QDateTime t = v.toDateTime();
                    // Days after day zero times 86,400,000 plus the milliseconds of the day: one
                    // day after day zero at 00:00:01 gives 86,401,000.
                    PX_put_data_double(doc, data, len,
                                       double((t.date().toJulianDay() - paradox::ValueCodec::kJulianDayOfDayZero) * 86400000LL
                                              + t.time().msecsSinceStartOfDay()));
                    break;
                }
                case FieldType::Logical: PX_put_data_byte(doc, data, len, v.toBool() ? 1 : 0); break;
                case FieldType::Short: PX_put_data_short(doc, data, len, short(v.toInt())); break;
                case FieldType::Number: case FieldType::Currency: PX_put_data_double(doc, data, len, v.toDouble()); break;
                default: PX_put_data_long(doc, data, len, v.toInt()); break;
                }
            }
            // Moves on by the slot size whether or not a value was written, so each field stays at
            // its fixed offset.
            data += len;
        }
        // At its position: PX_put_record looks for a free slot from the
        // first block on for every record, hours for a busy year.
        if (PX_put_recordn(doc, raw.data(), position++) < 0)
            return false;
    }
    // The blob file is closed before the table.
    if (blob)
        PX_close_blob(blob);
    PX_close(doc);
    PX_delete(doc);
    return true;
}

} // namespace oldtables
