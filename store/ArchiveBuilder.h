#pragma once

#include "Schema.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// Fills a new year archive from rows that come from outside the program
// (an earlier program's tables), table by table, in one transaction on a
// work file: a copy of the template beside the archive it will become. The
// archive appears under its own name only through putInPlace(), once the
// file is whole on disk; until then nothing opens it, and a failure or a
// crash leaves at most the work file, which the next build removes.

namespace store {

class ArchiveBuilder
{
public:
    // Copies `templateFile` over `workFile` (a leftover is replaced) and
    // starts the transaction. Throws StoreError.
    ArchiveBuilder(const QString &templateFile, const QString &workFile);
    ~ArchiveBuilder(); // removes the work file unless finish() ran
    ArchiveBuilder(const ArchiveBuilder &) = delete;
    ArchiveBuilder &operator=(const ArchiveBuilder &) = delete;

    // Removes the template's rows of `table` and readies the insert of the
    // given fields (indexes into table.fields), in that order.
    void startTable(const TableDef &table, const QList<int> &fields);
    // The same, with the row's rowid as the first value of each row: the
    // rows keep the numbers (and so the order) they had where they come
    // from (a year on the office's server). Rows go in with insertStored().
    void startTableWithRowIds(const TableDef &table, const QList<int> &fields);
    // One row: a value for each field of startTable, in canonical form
    // (normalizeValue's), invalid for null. False, with nothing written,
    // when the row's identifier is one the table has already; throws
    // StoreError on any other failure.
    bool insert(const QVariantList &values);
    // One row of values already in stored form (Values.h: bindStored), the
    // rowid first after startTableWithRowIds. Throws StoreError on any
    // failure, a repeated identifier included: such rows are copies.
    void insertStored(const QVariantList &values);
    // Commits, leaves the file in the write-ahead mode every year uses, and
    // closes it, synced.
    void finish();

    const QString &workFile() const { return m_workFile; }

    // Renames the finished work file to `archiveFile`, replacing an archive
    // there together with its log (the caller holds that archive's lock
    // exclusively and has kept a copy of it), and syncs the folder.
    static void putInPlace(const QString &workFile, const QString &archiveFile);

private:
    QString m_workFile;
    std::unique_ptr<SQLite::Database> m_db;
    std::unique_ptr<SQLite::Statement> m_insert;
    QList<FieldType> m_types;
    void prepareInsert(const TableDef &table, const QList<int> &fields, bool withRowId);
    bool m_inTransaction = false;
    bool m_finished = false;
};

} // namespace store
