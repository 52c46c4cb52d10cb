#pragma once

#include <QObject>

// Binds data-aware controls and detail cursors to one cursor: it tells them
// when the current row moves, the set of rows changes, the state changes or
// a field is written.

namespace store {

class Cursor;
class Field;

class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(Cursor *cursor = nullptr, QObject *parent = nullptr);
    Cursor *cursor() const { return m_cursor; }
    void setCursor(Cursor *cursor);

signals:
    void rowChanged();
    void rowsChanged();
    void stateChanged();
    void fieldChanged(store::Field *field);

private:
    Cursor *m_cursor = nullptr;
};

} // namespace store
