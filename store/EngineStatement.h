#pragma once

#include <functional>

#include "Schema.h"
#include "StoreError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <string>

struct sqlite3;
namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// One statement of the engine a year lives on, as the cursor, its row list
// and its buffer use it: values bound to numbered placeholders, rows stepped
// one at a time, column values read in a field's type. A SQLite year runs
// its statements in the file (SqliteStatement); a year on the office's
// server runs them there (PgStatements.h), with the same texts.

namespace store {

// A refusal of the engine the cursor turns into its own message: a second
// row with the same identifier.
class DuplicateKey : public StoreError
{
public:
    using StoreError::StoreError;
};

// The value of a column as SQLite orders it: NULL, numbers, texts, blobs
// (texts byte by byte, as both engines compare them).
struct SortValue
{
    int rank = 0; // 0 null, 1 number, 2 text, 3 blob
    double number = 0;
    QByteArray bytes;
};
int compareSort(const SortValue &a, const SortValue &b);

class EngineStatement
{
public:
    virtual ~EngineStatement() = default;

    // Back before its first row, every placeholder unbound.
    virtual void reset() = 0;
    // Back before its first row after an error, never throwing.
    virtual void tryReset() noexcept = 0;

    // Placeholders count from 1. A value in stored form (Values.h), or a
    // field's value in its in-memory form.
    virtual void bindStored(int index, const QVariant &stored) = 0;
    virtual void bindValue(int index, FieldType type, const QVariant &value) = 0;
    virtual void bindRowId(int index, qint64 rowid) = 0;
    void bindAll(const QList<QVariant> &stored, int first = 1)
    {
        for (const QVariant &v : stored)
            bindStored(first++, v);
    }

    // The next row; false when there is none.
    virtual bool step() = 0;
    // Runs a statement that gives no rows (or whose rows nobody reads).
    virtual void exec() = 0;
    // Rows the last exec() inserted, changed or deleted.
    virtual int changes() = 0;
    // The rowid of the row the last exec() of an insert added.
    virtual qint64 insertedRowId() = 0;

    virtual int columnCount() = 0;
    virtual bool isNull(int column) = 0;
    virtual qint64 int64(int column) = 0;
    // A column in the in-memory form of a field's type; invalid for null.
    virtual QVariant value(int column, FieldType type) = 0;
    virtual SortValue sortValue(int column) = 0;
};

// A statement in a SQLite archive.
class SqliteStatement final : public EngineStatement
{
public:
    SqliteStatement(SQLite::Database &db, const std::string &sql);
    ~SqliteStatement() override;

    SQLite::Statement &native() { return *m_st; }

    void reset() override;
    void tryReset() noexcept override;
    void bindStored(int index, const QVariant &stored) override;
    void bindValue(int index, FieldType type, const QVariant &value) override;
    void bindRowId(int index, qint64 rowid) override;
    bool step() override;
    void exec() override;
    int changes() override;
    qint64 insertedRowId() override;
    int columnCount() override;
    bool isNull(int column) override;
    qint64 int64(int column) override;
    QVariant value(int column, FieldType type) override;
    SortValue sortValue(int column) override;

private:
    std::unique_ptr<SQLite::Statement> m_st;
    sqlite3 *m_db;
    int m_changes = 0;
};

// A year on the office's server, as the archive of a year folder works on
// it: its statements, its transactions and its year lock. Made by
// ServerYears (PgArchive.h), which the SQLite-only build leaves out.
class ServerEngine
{
public:
    virtual ~ServerEngine() = default;
    // How messages name the year: "anno 2026 sul server host:5432/centro".
    virtual QString name() const = 0;
    virtual bool hasTable(const QString &name) const = 0;
    // A statement; `keep` when it runs again and again (prepared once).
    virtual std::unique_ptr<EngineStatement> prepare(const std::string &sql, bool keep) = 0;
    // A statement without values or rows (BEGIN, SAVEPOINT sp1...).
    virtual void execute(const std::string &sql) = 0;
    virtual bool inTransaction() const = 0;
    // The year for this desk alone (ServerYearLock), or false with the holder.
    virtual bool holdExclusively(QString *holder, QString *error) = 0;
    virtual void releaseExclusive() = 0;
    // From now on `changed` is called, from the event loop, when a statement
    // of any desk has changed one of the tables followed. An engine with no
    // other desk to hear from calls nothing.
    virtual void followTable(const QString &table, std::function<void(const QString &table)> changed)
    {
        Q_UNUSED(table);
        Q_UNUSED(changed);
    }
};

} // namespace store
