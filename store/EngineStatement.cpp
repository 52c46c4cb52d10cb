#include "EngineStatement.h"

#include "Values.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace store {

int compareSort(const SortValue &a, const SortValue &b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    if (a.rank == 1)
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    if (a.rank >= 2) {
        const int c = std::memcmp(a.bytes.constData(), b.bytes.constData(),
                                  size_t(std::min(a.bytes.size(), b.bytes.size())));
        if (c != 0)
            return c < 0 ? -1 : 1;
        return a.bytes.size() < b.bytes.size() ? -1 : (a.bytes.size() > b.bytes.size() ? 1 : 0);
    }
    return 0;
}

SqliteStatement::SqliteStatement(SQLite::Database &db, const std::string &sql)
    : m_st(std::make_unique<SQLite::Statement>(db, sql))
    , m_db(db.getHandle())
{
}

SqliteStatement::~SqliteStatement() = default;

void SqliteStatement::reset()
{
    m_st->reset();
    m_st->clearBindings();
}

void SqliteStatement::tryReset() noexcept
{
    m_st->tryReset();
}

void SqliteStatement::bindStored(int index, const QVariant &stored)
{
    store::bindStored(*m_st, index, stored);
}

void SqliteStatement::bindValue(int index, FieldType type, const QVariant &value)
{
    store::bindValue(*m_st, index, type, value);
}

void SqliteStatement::bindRowId(int index, qint64 rowid)
{
    m_st->bind(index, static_cast<int64_t>(rowid));
}

bool SqliteStatement::step()
{
    return m_st->executeStep();
}

void SqliteStatement::exec()
{
    m_changes = m_st->exec();
}

int SqliteStatement::changes()
{
    return m_changes;
}

qint64 SqliteStatement::insertedRowId()
{
    return sqlite3_last_insert_rowid(m_db);
}

int SqliteStatement::columnCount()
{
    return m_st->getColumnCount();
}

bool SqliteStatement::isNull(int column)
{
    return m_st->isColumnNull(column);
}

qint64 SqliteStatement::int64(int column)
{
    return m_st->getColumn(column).getInt64();
}

QVariant SqliteStatement::value(int column, FieldType type)
{
    return readColumn(*m_st, column, type);
}

SortValue SqliteStatement::sortValue(int column)
{
    SortValue v;
    const SQLite::Column c = m_st->getColumn(column);
    switch (c.getType()) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        v.rank = 1;
        v.number = c.getDouble();
        break;
    case SQLITE_TEXT:
        v.rank = 2;
        v.bytes = QByteArray(c.getText(), c.getBytes());
        break;
    default:
        v.rank = 3;
        v.bytes = QByteArray(static_cast<const char *>(c.getBlob()), c.getBytes());
    }
    return v;
}

} // namespace store
