/*
 * Moves a year between a SQLite archive file and a year on a PostgreSQL server, in both
 * directions. toServer copies a file's year up while holding a file lock and a server lock,
 * createYear fills a new server year from the template file, and fromServer writes a server year
 * into a new file through ArchiveBuilder. Every row carries its SQLite rowid as the server column
 * pg::kRowId, so ids survive the trip both ways. Values pass through toParam and fromServerText,
 * which convert by the schema's FieldType. Each direction reads inside one transaction and returns
 * a row count per table, in archiveTables() order.
 */
#include "YearTransfer.h"

#include "ArchiveBuilder.h"
#include "PgConnection.h"
#include "PgSchema.h"
#include "Schema.h"
#include "ServerYearLock.h"
#include "StoreError.h"
#include "YearLock.h"

#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace store::YearTransfer {

namespace {

// Doubles each embedded double quote and wraps the whole name in double quotes, so SQLite reads
// any table or field name as an identifier: a"b becomes "a""b".
QString quotedLite(const QString &identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A SQLite value as the server's column takes it. SQLite keeps whatever
// storage class a row was written with; the usual ones are those of
// Values.h (dates and times as ISO text, booleans as 0/1).
PgParam toParam(const SQLite::Column &c, FieldType type)
{
    // The switch follows the storage class the row was written with, not the declared type; the
    // FieldType only picks between forms, so an integer 1 goes as "t" into a Boolean column and as
    // a number anywhere else.
    switch (c.getType()) {
    case SQLITE_NULL:
        return PgParam::nullValue();
    case SQLITE_BLOB:
        // A blob goes as bytes only into a Graphic column; in any other column its bytes are
        // passed on as text.
        if (type == FieldType::Graphic)
            return PgParam::bytes(QByteArray(static_cast<const char *>(c.getBlob()), c.getBytes()));
        return PgParam::text(QByteArray(static_cast<const char *>(c.getBlob()), c.getBytes()));
    case SQLITE_INTEGER:
        if (type == FieldType::Boolean)
            return PgParam::text(QByteArray(c.getInt64() != 0 ? "t" : "f"));
        return PgParam::number(c.getInt64());
    case SQLITE_FLOAT: {
        const double d = c.getDouble();
        // Infinities are sent as the words the server's float input accepts.
        if (std::isinf(d))
            return PgParam::text(QByteArray(d > 0 ? "Infinity" : "-Infinity"));
        // Seventeen significant digits are enough for any double to be read back with the same
        // value.
        return PgParam::text(QByteArray::number(d, 'g', 17));
    }
    // Text values land here; when text is stored in a Graphic column, its bytes go as bytea.
    default: {
        const QByteArray text(c.getText(), c.getBytes());
        return type == FieldType::Graphic ? PgParam::bytes(text) : PgParam::text(text);
    }
    }
}

// A server value (text form) in the stored form of SQLite (Values.h).
QVariant fromServerText(const PgResult &r, int row, int column, FieldType type)
{
    // Null is tested first, so a server null stays null and is not turned into an empty string or
    // zero.
    if (r.isNull(row, column))
        return QVariant();
    const QByteArray raw = r.raw(row, column);
    switch (type) {
    case FieldType::Integer:
        // toLongLong gives 0 for text it cannot parse.
        return QVariant(raw.toLongLong());
    case FieldType::Float:
        if (raw == "Infinity")
            return QVariant(std::numeric_limits<double>::infinity());
        if (raw == "-Infinity")
            return QVariant(-std::numeric_limits<double>::infinity());
        return QVariant(raw.toDouble());
    case FieldType::Boolean:
        // Only "t" counts as true, and it is stored as the integer 1 or 0, the form SQLite
        // booleans are kept in.
        return QVariant(qlonglong(raw == "t" ? 1 : 0));
    case FieldType::Graphic:
        // bytea in its hex output: \x followed by two digits a byte.
        return QVariant(QByteArray::fromHex(raw.mid(2)));
    default:
        // Dates, times and text keep the server's text form unchanged.
        return QVariant(QString::fromUtf8(raw));
    }
}

// The SQLite file of a year, read as it stands: it must carry this
// program's schema (an older one is brought up to date by opening the year
// with the program first).
std::unique_ptr<SQLite::Database> openSource(const QString &archiveFile)
{
    // The native-separator form of the path is used only in the messages.
    const QString shown = QDir::toNativeSeparators(archiveFile);
    if (!QFileInfo::exists(archiveFile))
        throw StoreError(QStringLiteral("L'archivio %1 non esiste.").arg(shown));
    std::unique_ptr<SQLite::Database> db;
    int version = 0;
    try {
        // The file is opened read-only, so a transfer never changes the year it reads.
        db = std::make_unique<SQLite::Database>(archiveFile.toStdString(), SQLite::OPEN_READONLY);
        // user_version holds the schema version that is compared with kSchemaVersion.
        version = db->execAndGet("PRAGMA user_version").getInt();
    } catch (const SQLite::Exception &e) {
        throw StoreError(QStringLiteral("Impossibile leggere l'archivio %1: %2").arg(shown, QString::fromUtf8(e.what())));
    }
    // The match must be exact, so files with an older schema and files with a newer one are both
    // refused.
    if (version != kSchemaVersion)
        throw StoreError(QStringLiteral("L'archivio %1 ha la versione %2 delle tabelle e questo programma la %3: "
                                        "aprire prima l'anno con un programma della versione giusta.")
                             .arg(shown)
                             .arg(version)
                             .arg(kSchemaVersion));
    // Every table the copy will select from is checked here, before anything is written to the
    // server.
    for (const TableDef &table : archiveTables()) {
        if (!db->tableExists(table.name.toStdString()))
            throw StoreError(QStringLiteral("Nell'archivio %1 manca la tabella %2.").arg(shown, table.name));
    }
    return db;
}

// In one server transaction: an existing year throws unless replace is set, in which case it is
// dropped; the year's tables are then created and each table is copied row by row through a
// prepared insert. The commit comes only after the last table.
QList<TransferCount> copyIntoServer(SQLite::Database &db, PgConnection &connection, const QString &year, bool replace)
{
    QList<TransferCount> counts;
    PgTransaction transaction(connection);
    if (pg::yearExists(connection, year)) {
        if (!replace)
            throw StoreError(QStringLiteral("L'anno %1 è già sul server %2: non viene toccato.")
                                 .arg(year, connection.serverName()));
        pg::dropYear(connection, year);
    }
    for (const QString &statement : pg::createYearStatements(year))
        connection.exec(statement);

    SQLite::Transaction reading(db); // one consistent picture of the file
    for (const TableDef &table : archiveTables()) {
        // Each list starts with the rowid, which is mapped to pg::kRowId as $1, so the fields take
        // the numbers after it: with three fields the marks run from $1 to $4.
        QStringList liteColumns{QStringLiteral("rowid")}, pgColumns{pgIdentifier(QLatin1String(pg::kRowId))}, marks{QStringLiteral("$1")};
        for (const FieldDef &f : table.fields) {
            liteColumns << quotedLite(f.name);
            pgColumns << pgIdentifier(f.name);
            marks << QLatin1Char('$') + QString::number(marks.size() + 1);
        }
        const QString qualified = pg::qualifiedTable(year, table.name);
        // A name of its own each time: a statement prepared by a copy that
        // failed stays in the session (prepared statements ignore rollback).
        static std::atomic<int> prepared{0};
        const QByteArray name = "cs_copy_" + QByteArray::number(++prepared);
        connection.prepare(name,
                           QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(qualified, pgColumns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                           int(marks.size()));
        // Rows are read in rowid order, so they reach the server in id order.
        SQLite::Statement read(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                       .arg(liteColumns.join(QLatin1String(", ")), quotedLite(table.name))
                                       .toStdString());
        TransferCount count{table.name, 0};
        QList<PgParam> params;
        while (read.executeStep()) {
            params.clear();
            // The rowid goes first, to match $1.
            params << PgParam::number(read.getColumn(0).getInt64());
            for (int i = 0; i < table.fields.size(); ++i)
                params << toParam(read.getColumn(i + 1), table.fields.at(i).type);
            try {
                connection.execPrepared(name, params);
            } catch (const PgError &e) {
                // The message names the table and the SQLite rowid, so the row that failed can be
                // found in the file.
                throw StoreError(QStringLiteral("Tabella %1, riga %2: %3")
                                     .arg(table.name)
                                     .arg(read.getColumn(0).getInt64())
                                     .arg(e.message()));
            }
            ++count.rows;
        }
        // The statement is dropped after each table. The setval that follows uses false, so the
        // next generated id is max+1: with rows up to 40 the next new row gets 41, and an empty
        // table starts at 1.
        connection.exec(QStringLiteral("DEALLOCATE %1").arg(QString::fromLatin1(name)));
        // New rows numbered after the copied ones.
        connection.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), "
                                       "coalesce((SELECT max(%1) FROM %2), 0) + 1, false)")
                            .arg(pgIdentifier(QLatin1String(pg::kRowId)), qualified),
                        {PgParam::text(qualified), PgParam::text(QByteArray(pg::kRowId))});
        counts << count;
    }
    transaction.commit();
    return counts;
}

} // namespace

// The file is locked, then opened, then the server year is locked, before any copying starts.
QList<TransferCount> toServer(const QString &archiveFile, PgConnection &connection, const QString &year, bool replace)
{
    // Nobody writes the file while it is copied, and no desk is in the
    // server's year while it is replaced.
    YearLock fileLock;
    QString holder, lockError;
    // Only a lock refused by another holder stops the transfer; when the lock file itself cannot
    // be opened or locked, lockError is set and the copy goes on without the lock.
    if (!fileLock.tryLock(archiveFile, YearLock::Exclusive, QStringLiteral("centroservizi"), &holder, &lockError)
        && lockError.isEmpty())
        throw StoreError(QStringLiteral("L'archivio %1 è in uso da %2: chiuderlo e riprovare.")
                             .arg(QDir::toNativeSeparators(archiveFile),
                                  holder.isEmpty() ? QStringLiteral("un altro programma") : holder));
    std::unique_ptr<SQLite::Database> db = openSource(archiveFile);
    ServerYearLock serverLock(connection);
    QString refusal;
    if (!serverLock.tryLock(year, ServerYearLock::Work::ToServer, &refusal))
        throw StoreError(refusal);
    try {
        return copyIntoServer(*db, connection, year, replace);
    } catch (const SQLite::Exception &e) {
        throw StoreError(QStringLiteral("Impossibile leggere l'archivio %1: %2")
                             .arg(QDir::toNativeSeparators(archiveFile), QString::fromUtf8(e.what())));
    }
}

// replace is always false here, so a year that is already on the server makes the call throw
// instead of being overwritten.
QList<TransferCount> createYear(PgConnection &connection, const QString &year, const QString &templateFile)
{
    std::unique_ptr<SQLite::Database> db = openSource(templateFile);
    ServerYearLock serverLock(connection);
    QString refusal;
    if (!serverLock.tryLock(year, ServerYearLock::Work::NewYear, &refusal))
        throw StoreError(refusal);
    return copyIntoServer(*db, connection, year, false);
}

QList<TransferCount> fromServer(PgConnection &connection, const QString &year, const QString &templateFile,
                                const QString &archiveFile)
{
    // An existing file is never overwritten.
    if (QFileInfo::exists(archiveFile))
        throw StoreError(QStringLiteral("L'archivio %1 esiste già: non viene toccato.")
                             .arg(QDir::toNativeSeparators(archiveFile)));
    ServerYearLock serverLock(connection);
    QString refusal;
    // The server year is only read here, so it is locked shared.
    if (!serverLock.tryLock(year, ServerYearLock::Shared, QString(), &refusal))
        throw StoreError(refusal);
    if (!pg::yearExists(connection, year))
        throw StoreError(QStringLiteral("L'anno %1 non è sul server %2.").arg(year, connection.serverName()));
    // The server year's version must match exactly, as openSource requires for files.
    const int version = pg::yearVersion(connection, year);
    if (version != kSchemaVersion)
        throw StoreError(QStringLiteral("L'anno %1 sul server %2 ha la versione %3 delle tabelle e questo "
                                        "programma la %4.")
                             .arg(year, connection.serverName())
                             .arg(version)
                             .arg(kSchemaVersion));

    // The archive is built under the name archiveFile + ".dal-server" and moved to archiveFile by
    // putInPlace only after finish.
    QDir().mkpath(QFileInfo(archiveFile).absolutePath());
    ArchiveBuilder builder(templateFile, archiveFile + QStringLiteral(".dal-server"));
    QList<TransferCount> counts;
    // One snapshot of the whole year, whatever the desks post meanwhile.
    PgTransaction reading(connection);
    // A repeatable-read, read-only transaction gives every table the same snapshot of the year.
    connection.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    for (const TableDef &table : archiveTables()) {
        QStringList columns{pgIdentifier(QLatin1String(pg::kRowId))};
        QList<int> fields;
        for (int i = 0; i < table.fields.size(); ++i) {
            columns << pgIdentifier(table.fields.at(i).name);
            fields << i;
        }
        // The fields list holds every field index, from 0 to n-1, in schema order.
        builder.startTableWithRowIds(table, fields);
        const PgResult r = connection.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                               .arg(columns.join(QLatin1String(", ")),
                                                    pg::qualifiedTable(year, table.name),
                                                    pgIdentifier(QLatin1String(pg::kRowId))));
        QVariantList values;
        for (int row = 0; row < r.rows(); ++row) {
            values.clear();
            // Column 0 is kRowId, which becomes the row's SQLite rowid.
            values << QVariant(r.raw(row, 0).toLongLong());
            for (int i = 0; i < table.fields.size(); ++i)
                values << fromServerText(r, row, i + 1, table.fields.at(i).type);
            builder.insertStored(values);
        }
        // The count is the number of rows the server returned for the table.
        counts << TransferCount{table.name, r.rows()};
    }
    reading.commit();
    builder.finish();
    ArchiveBuilder::putInPlace(builder.workFile(), archiveFile);
    return counts;
}

} // namespace store::YearTransfer
