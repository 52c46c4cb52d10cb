#pragma once

#include <paradox/FieldType.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// Tables of the previous program written by pxlib, an implementation nobody
// here wrote, so that the conversion is checked against files it did not
// make itself: every field kind, blobs in the .MB file included.

namespace oldtables {

struct Column {
    QString name;
    paradox::FieldType type;
    int size = 0; // characters for Alpha, bytes for Bytes, the leader for blobs, decimals for BCD
};

// Values: QString for Alpha and memos (written in the code page through
// iconv), QByteArray for raw bytes (blobs, Bytes, or an Alpha given byte by
// byte), QDate, QTime, QDateTime, bool, int, double; BCD as a decimal text.
// An invalid QVariant is a blank field. The .MB file beside the .DB is
// named in the same letter case.
bool write(const QString &dbPath, const QList<Column> &columns, const QList<QVariantList> &records, int codePage,
           int keyFields = 0);

// Text in a code page through glibc's iconv.
QByteArray inCodePage(const QString &text, int codePage);

} // namespace oldtables
