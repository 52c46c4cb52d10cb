#pragma once

#include "Cursor.h"

#include <QMap>
#include <QVariant>

// A cursor over the result of one of the program's local SQL texts:
// "select * from TABLE [where CONDITION] [order by FIELD]". The result is
// read-only unless the query is declared live. A value from a row or a user
// stands in the condition as a placeholder ("where id_esercizio=:id") and is
// given with bindValue, so no text it holds can change the condition.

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
    // The value of the placeholder `name` (with or without its ':'), read
    // when the query opens; a string, number, date or boolean, as the field
    // it is compared with takes it.
    void bindValue(const QString &name, const QVariant &value);
    void setLive(bool live) { m_live = live; }
    bool isLive() const { return m_live; }

    void open();

private:
    void fillParameters(FilterNode &node) const;

    QString m_sql;
    QMap<QString, QVariant> m_bound; // by lower-case name
    bool m_live = false;
};

} // namespace store
