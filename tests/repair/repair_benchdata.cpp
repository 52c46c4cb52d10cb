// Makes a folder to time the command-line repair on:
// repair_benchdata FOLDER COUNT writes misurazioni.db with COUNT records
// and a wrong record count in its header.
#include "RepairTestSupport.h"
#include "../paradox/TestTables.h"

#include <paradox/Bytes.h>
#include <paradox/TableWriter.h>
#include <paradox/VerificationTables.h>

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        QTextStream(stderr) << "usage: repair_benchdata FOLDER COUNT\n";
        return 64;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = QByteArray(argv[2]).toInt();
    QDir().mkpath(folder);
    const paradox::TableLayout layout = paradox::verificationTable(QStringLiteral("misurazioni.db"));
    const QString db = QDir(folder).filePath(layout.name);
    QList<paradox::Record> records;
    records.reserve(count);
    for (int n = 1; n <= count; ++n)
        records.append(testtables::misurazione(n));
    QString error;
    if (!paradox::TableWriter::create(db, layout, &error) || !paradox::TableWriter::append(db, records, &error)) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    QByteArray bytes = repairtest::fileBytes(db);
    paradox::bytes::putLe32(bytes.data() + paradox::headerOffset::RecordCount, quint32(count + 17));
    repairtest::setFileBytes(db, bytes);
    QTextStream(stdout) << db << ": " << count << " records, " << bytes.size() << " bytes\n";
    return 0;
}
