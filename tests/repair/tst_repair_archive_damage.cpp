// The archive rebuild against the file SQLite wrote, on damage made at
// random places from a fixed seed: a file cut short by any number of
// pages, a zeroed page, two pages swapped, bytes flipped. For every case:
// each row of the rebuilt archive is a row of the original in its own
// table (rows rebuilt in part from an index agree with the original in
// every field they have); each row whose leaf page is untouched comes
// back whole; each row SQLite itself still reads from the damaged file,
// equal to the original's, comes back; the count of rows the archive held
// is the original's when said exact, and no more than it when said to be
// a lower bound. Then the cases the damage campaign found, by name.
#include "ArchiveRepair.h"
#include "TableUtil.h"
#include "lsTableRepair.h"

#include <paradox/Table.h>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {

constexpr int kPage = 4096;
const QStringList kTables{QStringLiteral("comuni"), QStringLiteral("clienti"), QStringLiteral("movimenti")};

// Hundreds of rebuilds, each synced to disk: in memory where the system
// offers a file system there, so the cases take seconds.
QString scratch()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/tst_repair_archive_damage-XXXXXX")
                                                              : QDir::tempPath() + QStringLiteral("/tst_repair_archive_damage-XXXXXX");
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        qWarning("%s: %s", sql, error);
        sqlite3_free(error);
    }
}

// A small year as the program keeps it: municipalities, clients and
// movements, each with its unique identifier index and a search index,
// written in turns (so that pages of the three tables lie mixed in the
// file, as after months of use), then a run of movements deleted (so the
// file has a free list whose pages still hold the deleted rows).
void makeYear(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db, "PRAGMA page_size=4096; PRAGMA journal_mode=DELETE;");
    exec(db, "CREATE TABLE impostazioni (Chiave TEXT, Valore TEXT)"); // empty, as in a new year
    exec(db, "CREATE TABLE comuni (CodComune INTEGER, Comune TEXT, Provincia TEXT, CAP TEXT)");
    exec(db, "CREATE UNIQUE INDEX comuni__pk ON comuni(CodComune)");
    exec(db, "CREATE INDEX comuni__nome ON comuni(Comune)");
    exec(db, "CREATE TABLE clienti (Codice INTEGER, RagioneSociale TEXT, Indirizzo TEXT, CodComune INTEGER, "
             "PartitaIva TEXT, Telefono TEXT, Fido REAL)");
    exec(db, "CREATE UNIQUE INDEX clienti__pk ON clienti(Codice)");
    exec(db, "CREATE TABLE movimenti (Numero INTEGER, Data TEXT, Cliente INTEGER, Matricola TEXT, Descrizione TEXT, "
             "Importo REAL, Evaso INTEGER, Note TEXT, Tecnico INTEGER)");
    exec(db, "CREATE UNIQUE INDEX movimenti__pk ON movimenti(Numero)");
    exec(db, "CREATE INDEX movimenti__data ON movimenti(Data, Cliente)");
    sqlite3_stmt *comune = nullptr, *cliente = nullptr, *movimento = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO comuni VALUES(?1, ?2, ?3, ?4)", -1, &comune, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO clienti VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)", -1, &cliente, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO movimenti VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", -1, &movimento, nullptr);
    static const char *const provinces[] = {"RO", "PD", "VE", "VR", "TV", "VI", "BL"};
    auto text = [](sqlite3_stmt *st, int i, const QString &v) {
        const QByteArray b = v.toUtf8();
        sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    };
    exec(db, "BEGIN");
    int c = 0, k = 0, m = 0;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 300; ++i, ++c) {
            sqlite3_reset(comune);
            sqlite3_bind_int(comune, 1, 1000 + c);
            text(comune, 2, QStringLiteral("COMUNE DI PROVA %1").arg(c));
            text(comune, 3, QString::fromLatin1(provinces[c % 7]));
            text(comune, 4, QStringLiteral("%1").arg(45000 + c % 900, 5, 10, QLatin1Char('0')));
            sqlite3_step(comune);
        }
        for (int i = 0; i < 150; ++i, ++k) {
            sqlite3_reset(cliente);
            sqlite3_bind_int(cliente, 1, k + 1);
            text(cliente, 2, QStringLiteral("CLIENTE %1 S.R.L.").arg(k + 1));
            text(cliente, 3, QStringLiteral("VIA DELLE PROVE %1").arg(k % 200));
            sqlite3_bind_int(cliente, 4, 1000 + (k * 7) % 3000);
            text(cliente, 5, QStringLiteral("%1").arg(10000000000LL + k * 13, 11, 10, QLatin1Char('0')));
            if (k % 5)
                text(cliente, 6, QStringLiteral("0425 %1").arg(100000 + k));
            else
                sqlite3_bind_null(cliente, 6);
            sqlite3_bind_double(cliente, 7, (k % 40) * 250.5);
            sqlite3_step(cliente);
        }
        for (int i = 0; i < 400; ++i, ++m) {
            sqlite3_reset(movimento);
            sqlite3_bind_int(movimento, 1, m + 1);
            text(movimento, 2, QStringLiteral("2026-%1-%2").arg(1 + m % 12, 2, 10, QLatin1Char('0')).arg(1 + m % 28, 2, 10, QLatin1Char('0')));
            sqlite3_bind_int(movimento, 3, 1 + (m * 11) % 1500);
            text(movimento, 4, QStringLiteral("MT%1").arg(7000000 + m));
            text(movimento, 5, QStringLiteral("VERIFICA PERIODICA MISURATORE FISCALE %1").arg(m % 37));
            sqlite3_bind_double(movimento, 6, (m % 300) * 1.25);
            sqlite3_bind_int(movimento, 7, m % 2);
            if (m % 3)
                text(movimento, 8, QStringLiteral("nota %1").arg(m));
            else
                sqlite3_bind_null(movimento, 8);
            sqlite3_bind_int(movimento, 9, 1 + m % 9);
            sqlite3_step(movimento);
        }
    }
    exec(db, "COMMIT");
    exec(db, "DELETE FROM movimenti WHERE Numero BETWEEN 1201 AND 1500");
    sqlite3_finalize(comune);
    sqlite3_finalize(cliente);
    sqlite3_finalize(movimento);
    sqlite3_close(db);
}

using RowMap = QHash<qint64, QVariantList>; // rowid -> values

QVariant valueOf(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))));
    }
}

// The rows SQLite reads of each table, up to the first error.
QHash<QString, RowMap> readRows(const QString &path, const QHash<QString, RowMap> *original = nullptr, bool *complete = nullptr)
{
    QHash<QString, RowMap> rows;
    if (complete)
        *complete = true;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        if (complete)
            *complete = false;
        return rows;
    }
    for (const QString &t : kTables) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, QStringLiteral("SELECT rowid, * FROM \"%1\"").arg(t).toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            if (complete)
                *complete = false;
            continue;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QVariantList values;
            for (int i = 1; i < sqlite3_column_count(st); ++i)
                values.append(valueOf(st, i));
            // A damaged tree can give a rowid twice (a page of another
            // table in its place): the original's row, when one of them
            // is, is what SQLite kept.
            const qint64 rowid = sqlite3_column_int64(st, 0);
            RowMap &map = rows[t];
            if (!map.contains(rowid) || !original || original->value(t).value(rowid) != map.value(rowid))
                map.insert(rowid, values);
        }
        if (rc != SQLITE_DONE && complete)
            *complete = false;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

qint64 varint(const uchar *p, int *length)
{
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (i == 8) {
            *length = 9;
            return qint64((v << 8) | p[i]);
        }
        v = (v << 7) | (p[i] & 0x7F);
        if (!(p[i] & 0x80)) {
            *length = i + 1;
            return qint64(v);
        }
    }
    return qint64(v);
}

// Where each row of each table lies in the original file: the leaf pages
// SQLite's own dbstat names for the table, each read for its rowids.
QHash<QString, QHash<qint64, int>> leafPages(const QString &path)
{
    QHash<QString, QHash<qint64, int>> where;
    const QByteArray file = bytesOf(path);
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, pageno FROM dbstat WHERE pagetype = 'leaf'", -1, &st, nullptr) != SQLITE_OK)
        qWarning("dbstat: %s", sqlite3_errmsg(db));
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        if (!kTables.contains(name))
            continue;
        const int page = sqlite3_column_int(st, 1);
        const uchar *base = reinterpret_cast<const uchar *>(file.constData()) + qint64(page - 1) * kPage;
        const int cells = (base[3] << 8) | base[4];
        for (int i = 0; i < cells; ++i) {
            const int at = (base[8 + 2 * i] << 8) | base[9 + 2 * i];
            int n = 0, m = 0;
            varint(base + at, &n);
            where[name].insert(varint(base + at + n, &m), page);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return where;
}

int rootOf(const QString &path, const QString &name)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?1", -1, &st, nullptr);
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    const int root = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return root;
}

struct Year {
    QTemporaryDir dir{scratch()};
    QString path;
    QByteArray bytes;
    QHash<QString, RowMap> rows;
    QHash<QString, QHash<qint64, int>> pages;
    qint64 total = 0;
    Year()
    {
        path = dir.filePath(QStringLiteral("archivio.db"));
        makeYear(path);
        bytes = bytesOf(path);
        rows = readRows(path);
        pages = leafPages(path);
        for (const RowMap &r : std::as_const(rows))
            total += r.size();
    }
    // A leaf page of the table, the n-th one from the start of the file.
    int leafOf(const QString &table, int n) const
    {
        QList<int> leaves;
        for (int p : pages.value(table))
            if (!leaves.contains(p))
                leaves.append(p);
        std::sort(leaves.begin(), leaves.end());
        return leaves.value(n);
    }
};

const Year &year()
{
    static Year y;
    return y;
}

struct Verdict {
    qint64 kept = 0, partial = 0, altered = 0, intact = 0, intactKept = 0, sqliteKept = 0, sqliteKeptKept = 0;
    QStringList faults;
};

// The rebuilt archive against the original and against what SQLite read
// from the damaged file.
Verdict judge(const QByteArray &damaged, const QHash<QString, RowMap> &sqliteRows, const QHash<QString, RowMap> &rebuilt,
              const archiverepair::RebuildOutcome &out)
{
    const Year &y = year();
    Verdict v;
    // Pages as they were written, page by page.
    const int pages = int(y.bytes.size() / kPage);
    QList<bool> untouched(pages + 1, false);
    for (int p = 1; p <= pages; ++p) {
        const qint64 at = qint64(p - 1) * kPage;
        untouched[p] = damaged.size() >= at + kPage && std::memcmp(damaged.constData() + at, y.bytes.constData() + at, kPage) == 0;
    }
    for (const QString &t : kTables) {
        const RowMap &original = y.rows.value(t);
        const RowMap &mine = rebuilt.value(t);
        const QHash<qint64, int> &where = y.pages.value(t);
        auto damagedPage = [&](qint64 rowid) { return where.contains(rowid) && !untouched.at(where.value(rowid)); };
        for (auto it = mine.constBegin(); it != mine.constEnd(); ++it) {
            const auto o = original.constFind(it.key());
            if (o == original.constEnd()) {
                v.faults.append(QStringLiteral("%1: riga %2 inventata").arg(t).arg(it.key()));
                continue;
            }
            if (*o == it.value()) {
                ++v.kept;
                continue;
            }
            bool part = true;
            for (qsizetype i = 0; i < o->size(); ++i)
                part = part && (it.value().at(i).isNull() || it.value().at(i) == o->at(i));
            if (part)
                ++v.partial;
            else if (damagedPage(it.key()))
                ++v.altered; // a byte of its own page flipped: the row as the damaged file holds it
            else
                v.faults.append(QStringLiteral("%1: riga %2 diversa dall'originale").arg(t).arg(it.key()));
        }
        for (auto it = y.pages.value(t).constBegin(); it != y.pages.value(t).constEnd(); ++it) {
            if (!untouched.at(it.value()))
                continue;
            ++v.intact;
            if (mine.value(it.key()) == original.value(it.key()))
                ++v.intactKept;
            else
                v.faults.append(QStringLiteral("%1: riga %2 della pagina intatta %3 non recuperata").arg(t).arg(it.key()).arg(it.value()));
        }
        const RowMap &read = sqliteRows.value(t);
        for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
            if (original.value(it.key()) != it.value())
                continue; // SQLite read something that is not the original's row
            ++v.sqliteKept;
            if (mine.value(it.key()) == it.value())
                ++v.sqliteKeptKept;
            else
                v.faults.append(QStringLiteral("%1: riga %2 letta da SQLite non recuperata").arg(t).arg(it.key()));
        }
    }
    if (v.partial != out.rowsPartial)
        v.faults.append(QStringLiteral("righe parziali %1, dichiarate %2").arg(v.partial).arg(out.rowsPartial));
    if (v.kept + v.partial + v.altered != out.rowsCopied)
        v.faults.append(QStringLiteral("righe scritte %1, dichiarate %2").arg(v.kept + v.partial).arg(out.rowsCopied));
    if (!out.totalIsLowerBound && out.rowsTotal != y.total)
        v.faults.append(QStringLiteral("totale esatto dichiarato %1, l'originale ne ha %2").arg(out.rowsTotal).arg(y.total));
    if (out.totalIsLowerBound && out.rowsTotal > y.total)
        v.faults.append(QStringLiteral("almeno %1 righe dichiarate, l'originale ne ha %2").arg(out.rowsTotal).arg(y.total));
    return v;
}

} // namespace

class RepairArchiveDamageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void randomDamage();
    void swappedPagesOfTwoTables();
    void twoZeroedRootPages();
    void cutShortByManyPages();
    void zeroedLeafWithIntactIndex();
    void strayPageIsListedNotAdded();
};

void RepairArchiveDamageTest::initTestCase()
{
    const Year &y = year();
    QCOMPARE(y.total, qint64(3000 + 1500 + 4000 - 300));
    QCOMPARE(y.pages.value(QStringLiteral("comuni")).size(), y.rows.value(QStringLiteral("comuni")).size());
    QCOMPARE(y.pages.value(QStringLiteral("movimenti")).size(), y.rows.value(QStringLiteral("movimenti")).size());
    QVERIFY(bytesOf(y.path).mid(32, 4) != QByteArray(4, '\0')); // a free list
}

void RepairArchiveDamageTest::randomDamage()
{
    const Year &y = year();
    const int pages = int(y.bytes.size() / kPage);
    // Another seed can be tried through the environment; the suite keeps its own.
    QRandomGenerator random(qEnvironmentVariableIsSet("ARCHIVE_DAMAGE_SEED") ? quint32(qEnvironmentVariableIntValue("ARCHIVE_DAMAGE_SEED")) : 20261216u);
    const QStringList kinds{QStringLiteral("cut"), QStringLiteral("zero"), QStringLiteral("two zeroed"),
                            QStringLiteral("swap"), QStringLiteral("flip")};
    constexpr int kPerKind = 50;
    Verdict sum;
    int cases = 0, failedRebuilds = 0;
    QStringList faults;
    for (const QString &kind : kinds) {
        for (int n = 0; n < kPerKind; ++n) {
            QByteArray bytes = y.bytes;
            // Page 1 holds the schema: without it there is nothing to
            // rebuild into, so the damage falls on the others.
            auto anyPage = [&] { return 2 + int(random.bounded(pages - 1)); };
            QString what;
            if (kind == QLatin1String("cut")) {
                const int cut = 1 + int(random.bounded(pages - 2));
                bytes.chop(qint64(cut) * kPage - (n % 4 == 0 ? 1000 : 0));
                what = QStringLiteral("cut %1 pages").arg(cut);
            } else if (kind == QLatin1String("zero") || kind == QLatin1String("two zeroed")) {
                for (int k = 0; k < (kind == QLatin1String("zero") ? 1 : 2); ++k) {
                    const int p = anyPage();
                    bytes.replace(qint64(p - 1) * kPage, kPage, QByteArray(kPage, '\0'));
                    what += QStringLiteral(" zero %1").arg(p);
                }
            } else if (kind == QLatin1String("swap")) {
                const int a = anyPage(), b = anyPage();
                const QByteArray pa = bytes.mid(qint64(a - 1) * kPage, kPage);
                bytes.replace(qint64(a - 1) * kPage, kPage, bytes.mid(qint64(b - 1) * kPage, kPage));
                bytes.replace(qint64(b - 1) * kPage, kPage, pa);
                what = QStringLiteral("swap %1 %2").arg(a).arg(b);
            } else {
                const int flips = 1 + int(random.bounded(8));
                for (int k = 0; k < flips; ++k) {
                    const qint64 at = qint64(anyPage() - 1) * kPage + random.bounded(kPage);
                    bytes[at] = char(bytes.at(at) ^ (1 << random.bounded(8)));
                    what += QStringLiteral(" flip %1").arg(at);
                }
            }
            ++cases;
            QTemporaryDir dir(scratch());
            const QString path = dir.filePath(QStringLiteral("archivio.db"));
            QVERIFY(writeBytes(path, bytes));
            const QHash<QString, RowMap> sqliteRows = readRows(path, &y.rows);
            const archiverepair::RebuildOutcome out = archiverepair::rebuild(path, dir.filePath(QStringLiteral("backup")), {});
            if (!out.ok) {
                ++failedRebuilds;
                faults.append(QStringLiteral("%1 (%2): ricostruzione fallita: %3").arg(kind, what, out.error));
                continue;
            }
            const Verdict v = judge(bytes, sqliteRows, readRows(path), out);
            sum.kept += v.kept;
            sum.partial += v.partial;
            sum.altered += v.altered;
            sum.intact += v.intact;
            sum.intactKept += v.intactKept;
            sum.sqliteKept += v.sqliteKept;
            sum.sqliteKeptKept += v.sqliteKeptKept;
            if (!v.faults.isEmpty() && qEnvironmentVariableIsSet("ARCHIVE_DAMAGE_KEEP"))
                writeBytes(qEnvironmentVariable("ARCHIVE_DAMAGE_KEEP") + QStringLiteral("/case%1.db").arg(cases), bytes);
            for (const QString &f : v.faults.mid(0, 3))
                faults.append(QStringLiteral("%1 %2 (%3): %4").arg(kind).arg(cases).arg(what.trimmed(), f));
        }
    }
    qInfo("archive damage: %d cases (%d per kind: cut, zero, two zeroed, swap, flip), %lld rows in the original year",
          cases, kPerKind, y.total);
    qInfo("rows on untouched leaf pages: %lld, kept %lld", sum.intact, sum.intactKept);
    qInfo("rows SQLite still read equal to the original: %lld, kept by the rebuild %lld", sum.sqliteKept, sum.sqliteKeptKept);
    qInfo("rows kept whole %lld, rebuilt in part from indexes %lld, kept as the damage left them %lld "
          "(of %lld rows in all cases); rebuilds failed: %d",
          sum.kept, sum.partial, sum.altered, y.total * cases, failedRebuilds);
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults, first: %2").arg(faults.size()).arg(faults.mid(0, 40).join(QLatin1Char('\n')))));
}

void RepairArchiveDamageTest::swappedPagesOfTwoTables()
{
    // A page of municipalities swapped with a page of movements: each
    // page's rows are whole, only in the other's place.
    const Year &y = year();
    const int a = y.leafOf(QStringLiteral("comuni"), 5);
    const int b = y.leafOf(QStringLiteral("movimenti"), 20);
    QVERIFY(a > 1 && b > 1);
    QByteArray bytes = y.bytes;
    const QByteArray pa = bytes.mid(qint64(a - 1) * kPage, kPage);
    bytes.replace(qint64(a - 1) * kPage, kPage, bytes.mid(qint64(b - 1) * kPage, kPage));
    bytes.replace(qint64(b - 1) * kPage, kPage, pa);
    QTemporaryDir dir(scratch());
    const QString path = dir.filePath(QStringLiteral("archivio.db"));
    QVERIFY(writeBytes(path, bytes));
    // SQLite itself reads the movements as municipalities.
    const QHash<QString, RowMap> sqliteRows = readRows(path, &y.rows);
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT Comune FROM comuni NOT INDEXED", -1, &st, nullptr);
        int foreign = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            foreign += QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))).startsWith("COMUNE") ? 0 : 1;
        sqlite3_finalize(st);
        sqlite3_close(db);
        QVERIFY2(foreign > 20, qPrintable(QString::number(foreign)));
    }

    const archiverepair::RebuildOutcome out = archiverepair::rebuild(path, dir.filePath(QStringLiteral("backup")), {});
    QVERIFY2(out.ok, qPrintable(out.error));
    const QHash<QString, RowMap> rebuilt = readRows(path);
    const Verdict v = judge(bytes, sqliteRows, rebuilt, out);
    QVERIFY2(v.faults.isEmpty(), qPrintable(v.faults.mid(0, 5).join(QLatin1Char('\n'))));
    // Every row of both tables is back in its own table, whole.
    QCOMPARE(rebuilt.value(QStringLiteral("comuni")), y.rows.value(QStringLiteral("comuni")));
    QCOMPARE(rebuilt.value(QStringLiteral("movimenti")), y.rows.value(QStringLiteral("movimenti")));
    QCOMPARE(out.rowsTotal, y.total);
    QVERIFY(!out.totalIsLowerBound);
}

void RepairArchiveDamageTest::twoZeroedRootPages()
{
    // The interior pages above every leaf of municipalities and of
    // clients, zeroed: their leaves lie unattached, and rows of one must
    // not go into the other.
    const Year &y = year();
    QByteArray bytes = y.bytes;
    for (const QString &t : {QStringLiteral("comuni"), QStringLiteral("clienti")}) {
        const int root = rootOf(y.path, t);
        QCOMPARE(int(uchar(bytes.at(qint64(root - 1) * kPage))), 0x05);
        bytes.replace(qint64(root - 1) * kPage, kPage, QByteArray(kPage, '\0'));
    }
    QTemporaryDir dir(scratch());
    const QString path = dir.filePath(QStringLiteral("archivio.db"));
    QVERIFY(writeBytes(path, bytes));
    const QHash<QString, RowMap> sqliteRows = readRows(path, &y.rows);
    const archiverepair::RebuildOutcome out = archiverepair::rebuild(path, dir.filePath(QStringLiteral("backup")), {});
    QVERIFY2(out.ok, qPrintable(out.error));
    const QHash<QString, RowMap> rebuilt = readRows(path);
    const Verdict v = judge(bytes, sqliteRows, rebuilt, out);
    QVERIFY2(v.faults.isEmpty(), qPrintable(v.faults.mid(0, 5).join(QLatin1Char('\n'))));
    QCOMPARE(rebuilt.value(QStringLiteral("comuni")), y.rows.value(QStringLiteral("comuni")));
    QCOMPARE(rebuilt.value(QStringLiteral("clienti")), y.rows.value(QStringLiteral("clienti")));
    QCOMPARE(out.rowsTotal, y.total);
}

void RepairArchiveDamageTest::cutShortByManyPages()
{
    // Cut by 40 pages, far more than the few a header's count may be off
    // by: the rebuild reads what is there and says what was lost.
    const Year &y = year();
    QTemporaryDir dir(scratch());
    const QString path = dir.filePath(QStringLiteral("archivio.db"));
    QByteArray bytes = y.bytes;
    bytes.chop(40 * kPage);
    QVERIFY(writeBytes(path, bytes));

    TlsTableRepair repair;
    repair.setDatabaseName(dir.path());
    repair.setTableName(QStringLiteral("archivio.db"));
    QVERIFY(repair.Repair());
    const TlsTableRepair::Outcome &o = repair.LastOutcome();
    QCOMPARE(o.kind, TlsTableRepair::Outcome::Rebuilt);
    const QHash<QString, RowMap> rebuilt = readRows(path);
    archiverepair::RebuildOutcome out;
    out.rowsCopied = o.kept;
    out.rowsPartial = o.emptied;
    out.rowsTotal = o.total;
    out.totalIsLowerBound = o.totalIsLowerBound;
    const Verdict v = judge(bytes, {}, rebuilt, out);
    QVERIFY2(v.faults.isEmpty(), qPrintable(v.faults.mid(0, 5).join(QLatin1Char('\n'))));
    QVERIFY(v.intact > 5000);
    QVERIFY(o.lostSome());
    QVERIFY2(repair.OutcomeText().contains(QStringLiteral("record persi su")), qPrintable(repair.OutcomeText()));
}

void RepairArchiveDamageTest::zeroedLeafWithIntactIndex()
{
    // A leaf of municipalities zeroed; both of its indexes are whole and
    // hold every one of its rows: the count is exact and each lost row
    // comes back with its code and name, listed by its key.
    const Year &y = year();
    const int leaf = y.leafOf(QStringLiteral("comuni"), 3);
    QList<qint64> lost;
    for (auto it = y.pages.value(QStringLiteral("comuni")).constBegin(); it != y.pages.value(QStringLiteral("comuni")).constEnd(); ++it)
        if (it.value() == leaf)
            lost.append(it.key());
    QVERIFY(lost.size() > 10);
    QTemporaryDir dir(scratch());
    const QString path = dir.filePath(QStringLiteral("archivio.db"));
    QByteArray bytes = y.bytes;
    bytes.replace(qint64(leaf - 1) * kPage, kPage, QByteArray(kPage, '\0'));
    QVERIFY(writeBytes(path, bytes));

    TlsTableRepair repair;
    repair.setDatabaseName(dir.path());
    repair.setTableName(QStringLiteral("archivio.db"));
    QVERIFY(repair.Repair());
    const TlsTableRepair::Outcome &o = repair.LastOutcome();
    const int comuni = int(y.rows.value(QStringLiteral("comuni")).size());
    QVERIFY(!o.totalIsLowerBound);
    QCOMPARE(o.total, y.total);
    QCOMPARE(o.emptied, qint64(lost.size()));
    const QString text = repair.OutcomeText();
    QVERIFY2(text.contains(QStringLiteral("comuni: %1 record persi su %2; %1 ricostruiti in parte dagli indici").arg(lost.size()).arg(comuni)),
             qPrintable(text));

    const QHash<QString, RowMap> rebuilt = readRows(path);
    for (qint64 rowid : std::as_const(lost)) {
        const QVariantList original = y.rows.value(QStringLiteral("comuni")).value(rowid);
        const QVariantList back = rebuilt.value(QStringLiteral("comuni")).value(rowid);
        QCOMPARE(back.size(), 4);
        QCOMPARE(back.at(0), original.at(0)); // CodComune, from the unique index
        QCOMPARE(back.at(1), original.at(1)); // Comune, from the name index
        QVERIFY(back.at(2).isNull() && back.at(3).isNull());
    }

    // The table of problems names each of them by its key, in Italian.
    QDir backups(dir.path());
    const QStringList folders = backups.entryList({QStringLiteral("backup-*")}, QDir::Dirs);
    QCOMPARE(folders.size(), 1);
    paradox::Table problems;
    QList<paradox::Record> records;
    QVERIFY(problems.open(QDir(backups.filePath(folders.first())).filePath(QStringLiteral("archivio_PROBLEM.DB"))));
    QVERIFY(problems.readAll(&records));
    QCOMPARE(records.size(), lost.size());
    for (qint64 rowid : std::as_const(lost)) {
        const qint64 code = y.rows.value(QStringLiteral("comuni")).value(rowid).at(0).toLongLong();
        bool named = false;
        for (const paradox::Record &r : std::as_const(records)) {
            const QString reason = r.at(2).toString();
            named = named || (reason.startsWith(QStringLiteral("comuni, chiave %1:").arg(code))
                              && reason.contains(QStringLiteral("ricostruita in parte dagli indici")) && r.at(0).toInt() == leaf);
        }
        QVERIFY2(named, qPrintable(QString::number(code)));
    }
}

void RepairArchiveDamageTest::strayPageIsListedNotAdded()
{
    // A copy of a municipalities leaf lying past the end of the tables
    // (no tree reaches it): its rows are already in the table, so no table
    // can own them. They are listed as rows without a table, not added.
    const Year &y = year();
    const int leaf = y.leafOf(QStringLiteral("comuni"), 7);
    int cells = 0;
    for (int page : y.pages.value(QStringLiteral("comuni")))
        cells += page == leaf ? 1 : 0;
    QVERIFY(cells > 10);
    QTemporaryDir dir(scratch());
    const QString path = dir.filePath(QStringLiteral("archivio.db"));
    QVERIFY(writeBytes(path, y.bytes + y.bytes.mid(qint64(leaf - 1) * kPage, kPage)));
    const archiverepair::RebuildOutcome out = archiverepair::rebuild(path, dir.filePath(QStringLiteral("backup")), {});
    QVERIFY2(out.ok, qPrintable(out.error));
    const QHash<QString, RowMap> rebuilt = readRows(path);
    for (const QString &t : kTables)
        QCOMPARE(rebuilt.value(t), y.rows.value(t));
    QCOMPARE(out.rowsUnplaced, qint64(cells));
    QCOMPARE(out.rowsTotal, y.total);
    int listed = 0;
    for (const archiverepair::Problem &p : out.problems)
        listed += p.reason.startsWith(QStringLiteral("recuperati senza tabella: pagina %1, riga numero ").arg(y.bytes.size() / kPage + 1))
                      && p.reason.contains(QStringLiteral("COMUNE DI PROVA")) && !p.record.isEmpty()
                  ? 1 : 0;
    QCOMPARE(listed, cells);
    QVERIFY2(out.summary.contains(QStringLiteral("%1 record recuperati senza tabella: nessuna tabella può esserne la proprietaria").arg(cells)),
             qPrintable(out.summary.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(RepairArchiveDamageTest)
#include "tst_repair_archive_damage.moc"
