#include "DataSource.h"

#include "Cursor.h"

namespace store {

DataSource::DataSource(Cursor *cursor, QObject *parent)
    : QObject(parent)
{
    setCursor(cursor);
}

void DataSource::setCursor(Cursor *cursor)
{
    if (m_cursor)
        disconnect(m_cursor, nullptr, this, nullptr);
    m_cursor = cursor;
    if (!cursor)
        return;
    connect(cursor, &Cursor::rowChanged, this, &DataSource::rowChanged);
    connect(cursor, &Cursor::rowsChanged, this, &DataSource::rowsChanged);
    connect(cursor, &Cursor::stateChanged, this, &DataSource::stateChanged);
    connect(cursor, &Cursor::fieldChanged, this, &DataSource::fieldChanged);
}

} // namespace store
