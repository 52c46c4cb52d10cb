// Writes the seed corpus for fuzz_paradox: valid tables of several shapes
// (keyed, with blobs, every field type, empty), plus BIOLIFE if given.
#include "FuzzInput.h"

#include <paradox/TableFiles.h>
#include <paradox/TableWriter.h>
#include <paradox/VerificationTables.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace paradox;

static QByteArray readFile(const QString &path)
{
    QFile file(path);
    return !path.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

static void save(const QString &dir, const QString &name, const QString &dbPath)
{
    FuzzInput input;
    input.db = readFile(dbPath);
    input.mb = readFile(TableFiles::companion(dbPath, QStringLiteral(".MB")));
    input.px = readFile(TableFiles::companion(dbPath, QStringLiteral(".PX")));
    QFile out(QDir(dir).filePath(name));
    if (out.open(QIODevice::WriteOnly))
        out.write(input.join());
}

static TableLayout withBlobs(int keyFields)
{
    TableLayout layout;
    layout.name = QStringLiteral("seed.db");
    layout.blockSizeKb = 1;
    layout.keyFieldCount = keyFields;
    layout.fields = {{"Id", FieldType::Long, 4}, {"Testo", FieldType::Alpha, 12}, {"Quando", FieldType::Timestamp, 8},
                     {"Ora", FieldType::Time, 4}, {"Dec", FieldType::Bcd, 3}, {"Note", FieldType::Memo, 14},
                     {"Foto", FieldType::Graphic, 10}, {"Bin", FieldType::Blob, 12}, {"Si", FieldType::Logical, 1},
                     {"Poco", FieldType::Short, 2}, {"Soldi", FieldType::Currency, 8}, {"Raw", FieldType::Bytes, 3}};
    return layout;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s corpus-dir [BIOLIFE.DB]\n", argv[0]);
        return 2;
    }
    const QString corpus = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(corpus);
    QTemporaryDir work;
    QString error;
    for (int keyed = 0; keyed <= 1; ++keyed) {
        for (int count : {0, 3, 40}) {
            TableLayout layout = verificationTable(QStringLiteral("ms.DB"));
            layout.blockSizeKb = 1;
            layout.keyFieldCount = keyed;
            const QString db = work.filePath(QStringLiteral("ms%1_%2.db").arg(keyed).arg(count));
            QList<Record> records;
            for (int n = 0; n < count; ++n)
                records.append({n * 3 - 10, QStringLiteral("M%1").arg(n), n % 4 ? QVariant(QStringLiteral("Dèn")) : QVariant(), "L"});
            TableWriter::create(db, layout, &error);
            TableWriter::append(db, records, &error);
            save(corpus, QStringLiteral("ms_%1_%2").arg(keyed).arg(count), db);

            const QString blobDb = work.filePath(QStringLiteral("blob%1_%2.db").arg(keyed).arg(count));
            TableWriter::create(blobDb, withBlobs(keyed), &error);
            QList<Record> blobRecords;
            // Few blob records: every big blob takes a 4 KB block.
            for (int n = 0; n < qMin(count, 6); ++n)
                blobRecords.append({n, "t", QDateTime(QDate(2020, 1, 1 + n % 28), QTime(1, 2, 3), Qt::UTC), QTime(4, 5, 6),
                                    QStringLiteral("%1.25").arg(n), QString(n * 7, QLatin1Char('m')),
                                    n % 2 ? QVariant(QByteArray("BM") + QByteArray(n * 10, 'g')) : QVariant(),
                                    QByteArray(n * 50, 'b'), bool(n % 2), n, n * 1.5, QByteArray("abc")});
            TableWriter::append(blobDb, blobRecords, &error);
            save(corpus, QStringLiteral("blob_%1_%2").arg(keyed).arg(count), blobDb);
        }
    }
    if (argc > 2)
        save(corpus, QStringLiteral("biolife"), QString::fromLocal8Bit(argv[2]));
    return 0;
}
