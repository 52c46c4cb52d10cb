#include "RepairTestSupport.h"

#include <paradox/BlockChain.h>
#include <paradox/Bytes.h>
#include <paradox/HeaderCodec.h>
#include <paradox/TableFiles.h>
#include <paradox/TableWriter.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace paradox;

namespace repairtest {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return !path.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool setFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

TableLayout simpleLayout(const QString &name, bool keyed)
{
    TableLayout layout;
    layout.name = name;
    layout.keyFieldCount = keyed ? 1 : 0;
    layout.blockSizeKb = 1;
    layout.fields = {{QStringLiteral("Id"), FieldType::Long, 4},
                     {QStringLiteral("Nome"), FieldType::Alpha, 40},
                     {QStringLiteral("Valore"), FieldType::Number, 8}};
    return layout;
}

Record simpleRecord(int id)
{
    return {id, QStringLiteral("ESERCIZIO %1 à").arg(id), id * 1.5};
}

QString makeTable(const QString &folder, const QString &name, int count, bool keyed)
{
    const QString db = QDir(folder).filePath(name);
    QList<Record> records;
    for (int n = 1; n <= count; ++n)
        records.append(simpleRecord(n));
    QString error;
    if (!TableWriter::create(db, simpleLayout(name, keyed), &error) || !TableWriter::append(db, records, &error))
        qWarning("%s", qPrintable(error));
    return db;
}

QSet<int> damage(const QString &dbPath, const QString &kind, int count)
{
    QByteArray bytes = fileBytes(dbPath);
    TableHeader h;
    HeaderCodec::parse(bytes, &h, nullptr);
    const int perBlock = h.recordsPerBlock();
    QSet<int> mayBeLost;
    char *p = bytes.data();
    if (kind == QLatin1String("truncated")) {
        // The last block and the tail of the one before it are cut off.
        bytes.chop(h.blockSize() + 10);
        const int intactBlocks = h.fileBlocks - 2;
        for (int id = intactBlocks * perBlock + 1; id <= count; ++id)
            mayBeLost.insert(id);
    } else if (kind == QLatin1String("loop")) {
        // Block 3 points back to block 2: a walk of the chain never ends.
        bytes::putLe16(p + BlockChain::blockOffset(h, 3), 2);
    } else if (kind == QLatin1String("count")) {
        bytes::putLe32(p + headerOffset::RecordCount, quint32(count + 4321));
    } else if (kind == QLatin1String("stale index")) {
        // The primary index of the same table when it held fewer records.
        QTemporaryDir older;
        const QString old = makeTable(older.path(), QFileInfo(dbPath).fileName(), count / 3, true);
        setFileBytes(TableFiles::companion(dbPath, QStringLiteral(".PX")),
                     fileBytes(TableFiles::companion(old, QStringLiteral(".PX"))));
    } else if (kind == QLatin1String("garbage header")) {
        QRandomGenerator random(7);
        for (int i = 0; i < 0x78; ++i)
            p[i] = char(random.bounded(256));
        p[headerOffset::FileType] = char(0x77); // never a valid file type
        for (int id = 1; id <= count; ++id)
            mayBeLost.insert(id);
    } else {
        qWarning("unknown damage %s", qPrintable(kind));
    }
    setFileBytes(dbPath, bytes);
    return mayBeLost;
}

QList<int> idsOf(const QString &dbPath)
{
    Table table;
    QList<Record> records;
    if (!table.open(dbPath) || !table.readAll(&records)) {
        qWarning("%s: %s", qPrintable(dbPath), qPrintable(table.errorString()));
        return {};
    }
    QList<int> ids;
    for (const Record &r : std::as_const(records)) {
        if (r != simpleRecord(r.at(0).toInt())) {
            qWarning("record %d is not what was written", r.at(0).toInt());
            return {};
        }
        ids.append(r.at(0).toInt());
    }
    return ids;
}

QString makeArchive(const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA journal_mode=WAL; PRAGMA user_version=7;"
            "CREATE TABLE misure(id INTEGER PRIMARY KEY, nome TEXT NOT NULL, valore REAL);"
            "CREATE INDEX misure_nome ON misure(nome);"
            "CREATE TABLE piccola(codice TEXT PRIMARY KEY, descrizione TEXT);");
    SQLite::Transaction t(db);
    SQLite::Statement insert(db, "INSERT INTO misure(id, nome, valore) VALUES(?, ?, ?)");
    for (int id = 1; id <= 5000; ++id) {
        insert.bind(1, id);
        insert.bind(2, QStringLiteral("MISURATORE %1").arg(id, 5, 10, QLatin1Char('0')).toStdString());
        insert.bind(3, id * 0.25);
        insert.exec();
        insert.reset();
    }
    for (int i = 1; i <= 10; ++i)
        db.exec(QStringLiteral("INSERT INTO piccola VALUES('C%1', 'voce %1')").arg(i).toStdString());
    t.commit();
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return path;
}

namespace {

qint64 varint(const uchar *p, int *length)
{
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (i == 8) {
            v = (v << 8) | p[i];
            *length = 9;
            return qint64(v);
        }
        v = (v << 7) | (p[i] & 0x7F);
        if (!(p[i] & 0x80)) {
            *length = i + 1;
            return qint64(v);
        }
    }
    return qint64(v);
}

} // namespace

QSet<qint64> corruptArchivePage(const QString &path, qint64 near)
{
    QByteArray bytes = fileBytes(path);
    const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    const int pages = int(bytes.size() / pageSize);
    for (int page = 2; page <= pages; ++page) {
        const uchar *base = reinterpret_cast<const uchar *>(bytes.constData()) + qint64(page - 1) * pageSize;
        if (base[0] != 0x0D) // table b-tree leaf
            continue;
        const int cells = (base[3] << 8) | base[4];
        QSet<qint64> rowids;
        for (int c = 0; c < cells; ++c) {
            const int offset = (base[8 + 2 * c] << 8) | base[9 + 2 * c];
            int n = 0;
            varint(base + offset, &n); // payload size
            int m = 0;
            rowids.insert(varint(base + offset + n, &m));
        }
        // piccola has no rowid this high, so the page is misure's.
        if (!rowids.contains(near))
            continue;
        QRandomGenerator random(11);
        char *p = bytes.data() + qint64(page - 1) * pageSize;
        for (int i = 0; i < pageSize; ++i)
            p[i] = char(random.bounded(256));
        p[0] = 0; // no valid page type
        setFileBytes(path, bytes);
        return rowids;
    }
    qWarning("no leaf page holds rowid %lld", near);
    return {};
}

} // namespace repairtest
