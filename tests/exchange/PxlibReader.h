#pragma once

#include "paradox/ValueCodec.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

// pxlib's header does not declare C linkage itself.
extern "C" {
#include <paradox.h>
}

// A table of the verification program as pxlib reads it, by field name:
// the codec's output checked by an implementation nobody here wrote. Only
// the field types those tables use (Alpha, Long, Date, Logical).
inline QList<QVariantMap> readWithPxlib(const QString &path, bool *ok)
{
    *ok = false;
    QList<QVariantMap> rows;
    pxdoc_t *doc = PX_new2([](pxdoc_t *, int, const char *message, void *) { qWarning("pxlib: %s", message); },
                           nullptr, nullptr, nullptr);
    if (PX_open_file(doc, path.toLocal8Bit().constData()) < 0) {
        PX_delete(doc);
        return rows;
    }
    PX_set_targetencoding(doc, "UTF-8");
    const int fieldCount = PX_get_num_fields(doc);
    const int count = PX_get_num_records(doc);
    QByteArray raw(PX_get_recordsize(doc), '\0');
    for (int r = 0; r < count; ++r) {
        if (!PX_get_record(doc, r, raw.data())) {
            PX_close(doc);
            PX_delete(doc);
            return rows;
        }
        QVariantMap row;
        char *data = raw.data();
        for (int i = 0; i < fieldCount; ++i) {
            pxfield_t *field = PX_get_field(doc, i);
            const int len = field->px_flen;
            QVariant value;
            char *text = nullptr;
            long l = 0;
            char c = 0;
            switch (field->px_ftype) {
            case pxfAlpha:
                if (PX_get_data_alpha(doc, data, len, &text) > 0)
                    value = QString::fromUtf8(text);
                break;
            case pxfDate:
                // pxlib reports a blank date as -2^31.
                if (PX_get_data_long(doc, data, len, &l) > 0 && l != -2147483647L - 1)
                    value = QDate::fromJulianDay(l + paradox::ValueCodec::kJulianDayOfDayZero);
                break;
            case pxfLong:
                if (PX_get_data_long(doc, data, len, &l) > 0 && l != -2147483647L - 1)
                    value = int(l);
                break;
            case pxfLogical:
                if (PX_get_data_byte(doc, data, len, &c) > 0)
                    value = c != 0;
                break;
            default:
                break;
            }
            if (text)
                doc->free(doc, text);
            row.insert(QString::fromLatin1(field->px_fname), value);
            data += len;
        }
        rows << row;
    }
    PX_close(doc);
    PX_delete(doc);
    *ok = true;
    return rows;
}
