#pragma once

#include "paradox/Table.h"

#include <QList>
#include <QString>
#include <QStringList>

// Writes a set of Paradox tables all or nothing: each new content goes into
// a copy of its table in a work folder beside it, and only when every copy
// is written are the copies renamed over the tables. A failure before that
// leaves every table as it was and removes the copies.

namespace exchange {

class TableStaging
{
public:
    TableStaging() = default;
    ~TableStaging(); // removes what was not put in place
    TableStaging(const TableStaging &) = delete;
    TableStaging &operator=(const TableStaging &) = delete;

    // Writes beside `dbPath` a table with its header (as read from it) and
    // `records`; throws store::StoreError naming the table when it cannot
    // be written. The tables it serves carry no blobs.
    void write(const QString &dbPath, const paradox::TableHeader &header, const QList<paradox::Record> &records);
    // Puts every copy in place of its table. A rename that fails puts back
    // the tables already replaced and throws.
    void commit();

    // Name of the work folder made beside each table.
    static QString workFolderName() { return QStringLiteral(".centroservizi-invio"); }

private:
    struct Staged
    {
        QString target, copy;
    };
    void discard();

    QList<Staged> m_staged;
};

} // namespace exchange
