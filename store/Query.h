#pragma once

#include "Cursor.h"

// A cursor over the result of one of the program's local SQL texts:
// "select * from TABLE [where CONDITION] [order by FIELD]". The result is
// read-only unless the query is declared live.

namespace store {

class Query : public Cursor
{
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);

    // Replacing the text closes nothing: set it while the query is closed.
    // A text outside the supported forms fails when the query opens.
    void setSql(const QString &sql);
    const QString &sql() const { return m_sql; }
    void setLive(bool live) { m_live = live; }
    bool isLive() const { return m_live; }

    void open();

private:
    QString m_sql;
    bool m_live = false;
};

} // namespace store
