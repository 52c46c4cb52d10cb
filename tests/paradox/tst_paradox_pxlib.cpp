// The codec against pxlib, an implementation nobody here wrote: tables
// written by one must read identically through the other.
#include "PxlibTables.h"
#include "TestTables.h"

#include <paradox/TableWriter.h>
#include <paradox/ValueCodec.h>

#include <QDateTime>

#include <QtTest>

// pxlib's header does not declare C linkage itself.
extern "C" {
#include <paradox.h>
}

using namespace paradox;
using namespace testtables;
using namespace pxlibtables;

namespace {

// The field types both implementations handle (pxlib crashes on blobs).
TableLayout plainTypes(int codePage, int keyFields)
{
    // Starts from the full everyType layout and keeps the non-blob fields in their order, so field
    // positions line up with the records that plainRecords builds.
    TableLayout layout = everyType(codePage, keyFields);
    FieldList plain;
    for (const Field &field : layout.fields) {
        if (!isBlobType(field.type))
            plain.append(field);
    }
    layout.fields = plain;
    layout.formatLevel = 70;
    return layout;
}

// Drops blob values with the same isBlobType test, applied to everyType() with default arguments,
// so the indices match plainTypes only while that layout has the same field types in the same
// order.
QList<Record> plainRecords(const QString &accented)
{
    const TableLayout all = everyType();
    QList<Record> result;
    for (Record record : everyTypeRecords()) {
        Record plain;
        for (int i = 0; i < all.fields.size(); ++i) {
            if (!isBlobType(all.fields.at(i).type))
                plain.append(record.at(i));
        }
        result.append(plain);
    }
    // pxlib takes a Bytes field whose first byte is 0 for blank (Paradox
    // blanks the whole field); keep that case out of the comparison.
    for (Record &record : result) {
        // This relies on the last kept field being the Bytes field and its QVariant holding a
        // QByteArray; an empty array fails startsWith and is left alone.
        QByteArray &bytes = *reinterpret_cast<QByteArray *>(record.last().data());
        if (bytes.startsWith('\0'))
            bytes[0] = '\x7f';
    }
    // Records 0 and 2 take the row's accented text in field 1, so everyTypeRecords must give at
    // least three records even for rows whose count then trims the list to none.
    result[0][1] = accented;
    result[2][1] = accented + QStringLiteral(" bis");
    return result;
}

// pxlib's view of one field of a raw record, through its per-type
// getters, which return 0 for a blank field.
QVariant fromPxlib(pxdoc_t *doc, const Field &field, char *data)
{
    // This is the field's byte width in the raw record; only the BCD getter below is given
    // field.size instead.
    const int len = field.recordSize();
    char *text = nullptr;
    long l = 0;
    short s = 0;
    char c = 0;
    double d = 0;
    QVariant result;
    // pxlib reports a blank 4-byte field as a value: the decoded blank
    // marker -2^31, which no Paradox value can be.
    const auto longValue = [&]() {
        // The minimum is written as -2147483647L - 1 so that every operand stays within long; a
        // literal 2147483648L may need a wider type where long is 32 bits.
        return PX_get_data_long(doc, data, len, &l) > 0 && l != -2147483647L - 1;
    };
    switch (field.type) {
    case FieldType::Alpha:
        if (PX_get_data_alpha(doc, data, len, &text) > 0)
            result = QString::fromUtf8(text);
        break;
    case FieldType::Bytes:
        if (PX_get_data_bytes(doc, data, len, &text) > 0)
            result = QByteArray(text, len);
        break;
    case FieldType::Bcd:
        if (PX_get_data_bcd(doc, reinterpret_cast<unsigned char *>(data), field.size, &text) > 0)
            result = QString::fromLatin1(text);
        break;
    case FieldType::Date:
        // The day count is relative to the codec's day zero, so l = 0 gives the Julian day
        // kJulianDayOfDayZero and l = 1 gives the next day.
        if (longValue())
            result = QDate::fromJulianDay(l + ValueCodec::kJulianDayOfDayZero);
        break;
    case FieldType::Time:
        if (longValue())
            result = QTime::fromMSecsSinceStartOfDay(int(l));
        break;
    case FieldType::Long: case FieldType::AutoIncrement:
        if (longValue())
            result = int(l);
        break;
    case FieldType::Short:
        if (PX_get_data_short(doc, data, len, &s) > 0)
            result = int(s);
        break;
    case FieldType::Logical:
        if (PX_get_data_byte(doc, data, len, &c) > 0)
            result = c != 0;
        break;
    case FieldType::Timestamp:
        // The double is milliseconds since day zero, split into whole days and the rest: 2 *
        // 86400000 + 3600000 gives two days after day zero at 01:00 UTC.
        if (PX_get_data_double(doc, data, len, &d) > 0) {
            const qint64 ms = qint64(d);
            result = QDateTime(QDate::fromJulianDay(ms / 86400000 + ValueCodec::kJulianDayOfDayZero),
                               QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)), Qt::UTC);
        }
        break;
    // Every type not named above goes through the double getter.
    default:
        if (PX_get_data_double(doc, data, len, &d) > 0)
            result = d;
        break;
    }
    // Only the Alpha, Bytes and BCD getters set text, and it is released once here through the
    // document's own free callback.
    if (text)
        doc->free(doc, text);
    return result;
}

// This turns a value into text for failure messages: blanks are named, bytes are shown as hex, and
// anything else uses QVariant's text.
QString describe(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("(blank)");
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toHex());
    return value.toString();
}

// BCD text differs in form between the two (trailing zeros, sign of zero).
QVariant comparable(const Field &field, const QVariant &value)
{
    // The BCD text is reparsed and printed with field.size decimals, so "12.5" and "12.50" both
    // become "12.50" when the size is 2.
    if (field.type == FieldType::Bcd && !value.isNull())
        return QString::number(value.toString().toDouble(), 'f', field.size);
    return value;
}

QList<Record> readWithPxlib(const QString &path, const TableLayout &layout)
{
    QList<Record> records;
    // If the open fails, the document is freed and an empty list is returned, which the caller's
    // size check then rejects.
    pxdoc_t *doc = PX_new2(silence, nullptr, nullptr, nullptr);
    if (PX_open_file(doc, path.toLocal8Bit().constData()) < 0) {
        PX_delete(doc);
        return records;
    }
    // pxlib then hands back UTF-8, which matches the fromUtf8 call in fromPxlib.
    PX_set_targetencoding(doc, "UTF-8");
    const int count = PX_get_num_records(doc);
    // One buffer of pxlib's record size is reused for every record.
    QByteArray raw(PX_get_recordsize(doc), '\0');
    for (int r = 0; r < count; ++r) {
        // A failed read ends the loop early, and the shorter list fails the caller's count
        // comparison.
        if (!PX_get_record(doc, r, raw.data()))
            break;
        Record record;
        char *data = raw.data();
        // Each field is decoded at a running offset that advances by recordSize, so layout must
        // list the file's fields in stored order.
        for (const Field &field : layout.fields) {
            record.append(fromPxlib(doc, field, data));
            data += field.recordSize();
        }
        records.append(record);
    }
    PX_close(doc);
    PX_delete(doc);
    return records;
}

} // namespace

class PxlibTest : public QObject
{
    Q_OBJECT

private slots:
    // pxlib is booted once before the first test function and shut down after the last.
    void initTestCase() { PX_boot(); }
    void cleanupTestCase() { PX_shutdown(); }
    void biolifePlainFieldsMatch();
    void ourTablesReadThroughPxlib_data();
    void ourTablesReadThroughPxlib();
    void pxlibTablesReadThroughUs_data();
    void pxlibTablesReadThroughUs();
};

// Compares the first six fields of the 28 fixture records, read by us and by pxlib; the test is
// skipped when the fixture cannot be copied.
void PxlibTest::biolifePlainFieldsMatch()
{
    QTemporaryDir dir;
    QString db;
    if (!copyBiolife(dir, &db))
        QSKIP("shared/fixtures/paradox is not beside the repository");
    Table table;
    QVERIFY(table.open(db));
    TableLayout layout = table.layout();
    const QList<Record> ours = readAll(db);
    // pxlib is never asked for the blobs: it crashes on this file's.
    pxdoc_t *doc = PX_new2(silence, nullptr, nullptr, nullptr);
    QVERIFY(PX_open_file(doc, db.toLocal8Bit().constData()) >= 0);
    PX_set_targetencoding(doc, "UTF-8");
    QCOMPARE(PX_get_num_records(doc), 28);
    QByteArray raw(PX_get_recordsize(doc), '\0');
    for (int r = 0; r < 28; ++r) {
        QVERIFY(PX_get_record(doc, r, raw.data()));
        int offset = 0;
        // Within these six fields, anything other than Alpha is read as an 8-byte double, and each
        // step advances offset by the field's record width.
        for (int f = 0; f < 6; ++f) {
            const Field &field = layout.fields.at(f);
            QVariant theirs;
            if (field.type == FieldType::Alpha) {
                char *text = nullptr;
                if (PX_get_data_alpha(doc, raw.data() + offset, field.size, &text) > 0) {
                    theirs = QString::fromUtf8(text);
                    doc->free(doc, text);
                }
            } else {
                double d = 0;
                if (PX_get_data_double(doc, raw.data() + offset, 8, &d) > 0)
                    theirs = d;
            }
            QCOMPARE(ours.at(r).at(f), theirs);
            offset += field.recordSize();
        }
    }
    PX_close(doc);
    PX_delete(doc);
}

void PxlibTest::ourTablesReadThroughPxlib_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<int>("keyFields");
    QTest::addColumn<QString>("accented");
    QTest::addColumn<int>("count");
    // Each code page is used unkeyed and keyed, and two empty tables check that a header with no
    // data blocks opens in pxlib.
    QTest::newRow("1252 unkeyed") << 1252 << 0 << QStringLiteral("Perché così €") << 4;
    QTest::newRow("850 unkeyed") << 850 << 0 << QStringLiteral("àèéìòù ÀÉ ß") << 4;
    QTest::newRow("1252 keyed") << 1252 << 1 << QStringLiteral("Già") << 4;
    QTest::newRow("850 keyed") << 850 << 1 << QStringLiteral("Più") << 4;
    QTest::newRow("empty") << 1252 << 0 << QString() << 0;
    QTest::newRow("empty keyed") << 1252 << 1 << QString() << 0;
}

void PxlibTest::ourTablesReadThroughPxlib()
{
    QFETCH(int, codePage);
    QFETCH(int, keyFields);
    QFETCH(QString, accented);
    QFETCH(int, count);
    const TableLayout layout = plainTypes(codePage, keyFields);
    // mid(0, count) keeps the first count records; a count of 0 yields an empty table.
    const QList<Record> records = plainRecords(accented).mid(0, count);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("ours.db"));
    QString error;
    QVERIFY2(TableWriter::create(db, layout, &error), qPrintable(error));
    QVERIFY2(TableWriter::append(db, records, &error), qPrintable(error));
    const QList<Record> ours = readAll(db); // in key order when keyed
    QCOMPARE(ours.size(), count);
    // pxlib returns records in file order and the comparison goes index by index, so our writer
    // must store a keyed table in the same order readAll returns.
    const QList<Record> theirs = readWithPxlib(db, layout);
    QCOMPARE(theirs.size(), count);
    for (int r = 0; r < count; ++r) {
        for (int f = 0; f < layout.fields.size(); ++f) {
            const Field &field = layout.fields.at(f);
            // Both sides go through comparable, so BCD differences in form do not count as a
            // mismatch.
            QVERIFY2(comparable(field, theirs[r][f]) == comparable(field, ours[r][f]),
                     qPrintable(QStringLiteral("record %1 %2: pxlib %3, ours %4").arg(r).arg(field.name,
                                describe(theirs[r][f]), describe(ours[r][f]))));
        }
    }
}

void PxlibTest::pxlibTablesReadThroughUs_data()
{
    // The same rows are reused so that both directions cover the same code pages, keys and empty
    // cases.
    ourTablesReadThroughPxlib_data();
}

void PxlibTest::pxlibTablesReadThroughUs()
{
    QFETCH(int, codePage);
    QFETCH(int, keyFields);
    QFETCH(QString, accented);
    QFETCH(int, count);
    const TableLayout layout = plainTypes(codePage, keyFields);
    QList<Record> records = plainRecords(accented).mid(0, count);
    // pxlib 0.6.8 crashes writing a BCD with 32 digits; ours reads those
    // through pxlib in the test above.
    for (Record &record : records) {
        // Field 10 is the BCD field in this layout, and any text longer than 20 characters is
        // swapped for a short value before pxlib writes it.
        if (record[10].toString().size() > 20)
            record[10] = QStringLiteral("1234567.89");
    }
    // pxlib stores records in the order given, even in a keyed table.
    std::sort(records.begin(), records.end(), [](const Record &a, const Record &b) { return a[0].toInt() < b[0].toInt(); });
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("pxlib.db"));
    // pxlib writes the table, which is then opened by our reader; its header must report the row's
    // code page and key count, and its fields must equal the layout.
    QVERIFY(writeWithPxlib(db, layout, records));
    Table table;
    QVERIFY2(table.open(db), qPrintable(table.errorString()));
    QCOMPARE(table.header().codePage, codePage);
    QCOMPARE(table.header().keyFieldCount, keyFields);
    QVERIFY(table.layout().fields == layout.fields);
    QList<Record> ours;
    QVERIFY2(table.readAll(&ours), qPrintable(table.errorString()));
    QCOMPARE(ours.size(), count);
    const QList<Record> theirs = readWithPxlib(db, layout);
    // Because records were sorted by field 0 before writing, index r matches in all three lists:
    // what was written, what we read, and what pxlib reads back.
    for (int r = 0; r < count; ++r) {
        for (int f = 0; f < layout.fields.size(); ++f) {
            const Field &field = layout.fields.at(f);
            QVERIFY2(comparable(field, ours[r][f]) == comparable(field, records[r][f]),
                     qPrintable(QStringLiteral("record %1 %2: ours %3, written %4").arg(r).arg(field.name,
                                ours[r][f].toString(), records[r][f].toString())));
            QVERIFY2(comparable(field, ours[r][f]) == comparable(field, theirs[r][f]),
                     qPrintable(QStringLiteral("record %1 %2: ours %3, pxlib %4").arg(r).arg(field.name,
                                ours[r][f].toString(), theirs[r][f].toString())));
        }
    }
}

// The test runs without creating a GUI application object.
QTEST_GUILESS_MAIN(PxlibTest)
#include "tst_paradox_pxlib.moc"
