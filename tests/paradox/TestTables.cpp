#include "TestTables.h"

#include <paradox/VerificationTables.h>

#include <QDateTime>
#include <QFile>
#include <QTest>

using namespace paradox;

namespace testtables {

TableLayout everyType(int codePage, int keyFields)
{
    TableLayout layout;
    layout.name = QStringLiteral("tutti.db");
    layout.codePage = codePage;
    layout.keyFieldCount = keyFields;
    layout.fields = {
        {QStringLiteral("Id"), FieldType::Long, 4},
        {QStringLiteral("Nome"), FieldType::Alpha, 20},
        {QStringLiteral("Giorno"), FieldType::Date, 4},
        {QStringLiteral("Piccolo"), FieldType::Short, 2},
        {QStringLiteral("Importo"), FieldType::Currency, 8},
        {QStringLiteral("Misura"), FieldType::Number, 8},
        {QStringLiteral("Fatto"), FieldType::Logical, 1},
        {QStringLiteral("Note"), FieldType::Memo, 20},
        {QStringLiteral("Dati"), FieldType::Blob, 15},
        {QStringLiteral("Formattato"), FieldType::FormattedMemo, 15},
        {QStringLiteral("Immagine"), FieldType::Graphic, 10},
        {QStringLiteral("Ora"), FieldType::Time, 4},
        {QStringLiteral("Momento"), FieldType::Timestamp, 8},
        {QStringLiteral("Contatore"), FieldType::AutoIncrement, 4},
        {QStringLiteral("Decimale"), FieldType::Bcd, 2},
        {QStringLiteral("Grezzi"), FieldType::Bytes, 6},
    };
    return layout;
}

QList<Record> everyTypeRecords()
{
    const QByteArray longBlob(5000, 'x');
    QByteArray picture("BM");
    picture.append(QByteArray(3000, '\x7f'));
    return {
        {1, QStringLiteral("Perché sì"), QDate(2024, 2, 29), 123, 19.99, -2.5, true,
         QStringLiteral("Memo breve"), QByteArray("\x01\x02\x03", 3), QByteArray("{\\rtf1 ciao}"), picture,
         QTime(13, 45, 30, 250), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59), Qt::UTC), 1,
         QStringLiteral("-12.34"), QByteArray("\x00\x01\x02\x03\x04\xff", 6)},
        {2, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant(), QVariant(), QVariant(), 2, QVariant(), QVariant()},
        {-2147483647, QStringLiteral("àèéìòù ÀÉ €"), QDate(1, 1, 1), -32767, 0.0, 1e300, false,
         QStringLiteral("Nota lunga: ") + QString(300, QLatin1Char('n')), longBlob, QVariant(), QVariant(),
         QTime(0, 0), QDateTime(QDate(1900, 1, 1), QTime(0, 0, 0, 1), Qt::UTC), 3, QStringLiteral("0.00"),
         QByteArray("abcdef")},
        {2147483647, QString(20, QLatin1Char('Z')), QDate(9999, 12, 31), 32767, -1234567.89, -1e-300, true,
         QVariant(), QVariant(), QVariant(), QVariant(), QTime(23, 59, 59, 999),
         QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC), 4, QStringLiteral("123456789012345678901234567890.99"),
         QByteArray("\xff\xff\xff\xff\xff\xff", 6)},
    };
}

Record misurazione(int n)
{
    return {n, 1000 + n % 50, 2000 + n % 300, 1 + n % 7, QStringLiteral("AB%1").arg(n % 9999999, 7, 10, QLatin1Char('0')),
            QStringLiteral("A"), QDate(2020, 1, 1).addDays(n % 1500), n % 3 ? QVariant(QDate(2021, 6, 1).addDays(n % 700)) : QVariant(),
            QStringLiteral("P"), bool(n % 2), QString::number(1 + n % 4), QStringLiteral("Città di Prova %1").arg(n % 100),
            QStringLiteral("RM"), QStringLiteral("Via dei Tigli %1").arg(n % 500), QStringLiteral("00%1").arg(100 + n % 900)};
}

bool copyBiolife(const QTemporaryDir &dir, QString *dbPath)
{
    const QString source = QStringLiteral(PARADOX_FIXTURES);
    if (!QFile::exists(source + QStringLiteral("/BIOLIFE.DB")))
        return false;
    for (const char *name : {"BIOLIFE.DB", "BIOLIFE.MB"}) {
        const QString target = dir.filePath(QString::fromLatin1(name));
        if (!QFile::copy(source + QLatin1Char('/') + QLatin1String(name), target))
            return false;
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    *dbPath = dir.filePath(QStringLiteral("BIOLIFE.DB"));
    return true;
}

QList<Record> readAll(const QString &dbPath)
{
    Table table;
    QList<Record> records;
    if (!table.open(dbPath) || !table.readAll(&records))
        qWarning("cannot read %s: %s", qPrintable(dbPath), qPrintable(table.errorString()));
    return records;
}

} // namespace testtables
