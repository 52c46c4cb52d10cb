/*
 * Builds a new year archive on a work file copied from a template, then swaps it in for the real
 * archive. Use runs in this order: the constructor opens the copy and begins one transaction; each
 * table is emptied and given a prepared INSERT by startTable or startTableWithRowIds; rows go in
 * through insert() as typed values or insertStored() as stored ones; finish() commits, switches to
 * WAL, closes and syncs; putInPlace() then renames the file over the archive. Until finish()
 * succeeds, the destructor deletes the work file and its companions.
 */
#include "ArchiveBuilder.h"
#include "SqlName.h"

#include "Log.h"
#include "StoreError.h"
#include "Values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace store {

namespace {


[[noreturn]] void failWith(const QString &what, const SQLite::Exception &e)
{
    // Joins the caller's text and SQLite's message as "what: message" and always throws.
    throw StoreError(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(e.what())));
}

void syncPath([[maybe_unused]] const QString &path, [[maybe_unused]] bool folder)
{
#ifndef _WIN32
    // A folder is opened read-only because a directory cannot be opened for writing; if the open
    // fails, nothing is synced and no error is reported. On Windows the function does nothing.
    const int fd = ::open(QFile::encodeName(path).constData(), folder ? O_RDONLY : O_RDWR);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

void removeWithCompanions(const QString &file)
{
    // The empty suffix removes the database file itself, then its rollback journal, log and shared
    // memory. A failed removal is only logged, not thrown.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString path = file + QLatin1String(suffix);
        if (QFileInfo::exists(path) && !QFile::remove(path))
            qCWarning(lcStore) << "could not remove" << path;
    }
}

} // namespace

ArchiveBuilder::ArchiveBuilder(const QString &templateFile, const QString &workFile)
    : m_workFile(workFile)
{
    if (!QFileInfo::exists(templateFile))
        throw StoreError(QStringLiteral("Manca l'archivio modello %1.").arg(QDir::toNativeSeparators(templateFile)));
    // QFile::copy refuses to overwrite, so a leftover from an earlier build must be gone before
    // copying.
    removeWithCompanions(workFile);
    if (!QFile::copy(templateFile, workFile))
        throw StoreError(QStringLiteral("Impossibile preparare il nuovo archivio %1.").arg(QDir::toNativeSeparators(workFile)));
    // Makes the copy writable by its owner whatever permissions it came with, so the read-write
    // open below can succeed.
    QFile::setPermissions(workFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    try {
        m_db = std::make_unique<SQLite::Database>(workFile.toStdString(), SQLite::OPEN_READWRITE);
        // Nobody else sees this file before it is whole: a rollback journal
        // writes each row once, and the sync happens once, in finish().
        m_db->exec("PRAGMA journal_mode=DELETE");
        m_db->exec("PRAGMA synchronous=OFF");
        m_db->exec("PRAGMA temp_store=MEMORY");
        // A negative cache size counts KiB, so -65536 gives a 64 MiB page cache.
        m_db->exec("PRAGMA cache_size=-65536");
        m_db->exec("BEGIN");
        m_inTransaction = true;
    } catch (const SQLite::Exception &e) {
        // The connection is closed before its files are removed.
        m_db.reset();
        removeWithCompanions(workFile);
        failWith(QStringLiteral("Impossibile preparare il nuovo archivio %1").arg(QDir::toNativeSeparators(workFile)), e);
    }
}

ArchiveBuilder::~ArchiveBuilder()
{
    m_insert.reset();
    m_db.reset(); // an open transaction goes with the connection
    if (!m_finished)
        removeWithCompanions(m_workFile);
}

void ArchiveBuilder::startTable(const TableDef &table, const QList<int> &fields)
{
    prepareInsert(table, fields, false);
}

void ArchiveBuilder::startTableWithRowIds(const TableDef &table, const QList<int> &fields)
{
    prepareInsert(table, fields, true);
}

void ArchiveBuilder::prepareInsert(const TableDef &table, const QList<int> &fields, bool withRowId)
{
    // Drops the previous table's statement before emptying and preparing the next one.
    m_insert.reset();
    m_types.clear();
    QStringList columns, marks;
    if (withRowId) {
        columns << QStringLiteral("rowid");
        marks << QStringLiteral("?");
    }
    for (int i : fields) {
        columns << sqlName(table.fields.at(i).name);
        marks << QStringLiteral("?");
        // m_types follows the user fields only, never the rowid; insert() binds by it.
        m_types << table.fields.at(i).type;
    }
    try {
        m_db->exec(QStringLiteral("DELETE FROM %1").arg(sqlName(table.name)).toStdString());
        // With no columns no statement is made, so insert() returns true and insertStored() writes
        // nothing for this table.
        if (!columns.isEmpty())
            m_insert = std::make_unique<SQLite::Statement>(
                *m_db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(sqlName(table.name), columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")))
                           .toStdString());
    } catch (const SQLite::Exception &e) {
        failWith(QStringLiteral("Impossibile scrivere la tabella %1").arg(table.name), e);
    }
}

void ArchiveBuilder::insertStored(const QVariantList &values)
{
    if (!m_insert)
        return;
    try {
        // Binds exactly values.size() values, so the row must match the placeholders one to one,
        // rowid first.
        for (qsizetype i = 0; i < values.size(); ++i)
            bindStored(*m_insert, int(i + 1), values.at(i));
        m_insert->exec();
        m_insert->reset();
    } catch (const SQLite::Exception &e) {
        m_insert->tryReset();
        failWith(QStringLiteral("Impossibile scrivere una riga"), e);
    }
}

bool ArchiveBuilder::insert(const QVariantList &values)
{
    if (!m_insert)
        return true;
    try {
        // Binds m_types.size() values; any extra values in the row are ignored.
        for (qsizetype i = 0; i < m_types.size(); ++i)
            bindValue(*m_insert, int(i + 1), m_types.at(i), values.at(i));
        m_insert->exec();
        m_insert->reset();
        return true;
    } catch (const SQLite::Exception &e) {
        // reset() would throw the step's error again.
        m_insert->tryReset();
        // The identifier's unique index is the one constraint a table has.
        if ((e.getErrorCode() & 0xFF) == SQLITE_CONSTRAINT)
            return false;
        failWith(QStringLiteral("Impossibile scrivere una riga"), e);
    }
}

void ArchiveBuilder::finish()
{
    // No statement is left prepared on the connection that is committed and closed below.
    m_insert.reset();
    try {
        m_db->exec("COMMIT");
        m_inTransaction = false;
        // The year opens in WAL mode as every year does; the file holds
        // everything once the connection closes.
        m_db->exec("PRAGMA journal_mode=WAL");
    } catch (const SQLite::Exception &e) {
        failWith(QStringLiteral("Impossibile completare il nuovo archivio %1").arg(QDir::toNativeSeparators(m_workFile)), e);
    }
    // Closing the connection after the switch leaves the file whole. If anything above throws,
    // m_finished stays false and the destructor discards the work file.
    m_db.reset();
    syncPath(m_workFile, false);
    m_finished = true;
}

void ArchiveBuilder::putInPlace(const QString &workFile, const QString &archiveFile)
{
    // An earlier archive's log and shared memory would be read as this
    // file's: they go first (the caller's copy holds what they held).
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString path = archiveFile + QLatin1String(suffix);
        if (QFileInfo::exists(path) && !QFile::remove(path))
            throw StoreError(QStringLiteral("Impossibile togliere %1.").arg(QDir::toNativeSeparators(path)));
    }
    // One step that replaces: there is never a moment with no archive.
    std::error_code error;
    // The error_code overload reports failure through `error` instead of throwing.
    std::filesystem::rename(std::filesystem::path(workFile.toStdU16String()),
                            std::filesystem::path(archiveFile.toStdU16String()), error);
    if (error)
        throw StoreError(QStringLiteral("Impossibile mettere al suo posto l'archivio %1: %2")
                             .arg(QDir::toNativeSeparators(archiveFile), QString::fromLocal8Bit(error.message())));
    // Syncing the folder makes the rename itself last across a crash.
    syncPath(QFileInfo(archiveFile).absolutePath(), true);
}

} // namespace store
