#pragma once

#include "paradox/Table.h"

#include <QList>
#include <QString>
#include <QStringList>

// Writes a set of Paradox tables all or nothing: each new content goes into
// a copy of its table in a work folder beside it, and only when every copy
// is written are the copies renamed over the tables. A failure before that
// leaves every table as it was and removes the copies.
//
// The renames are many and a power cut can land between two of them, so
// before the first one a journal of the swap is written in the work folder
// of the verification folder itself. Whoever next takes that folder (the
// next export, the export window) calls recover() first: with a journal
// there, every copy was already written whole, so the swap is carried to its
// end; without one, whatever lies in the work folders is a killed run's
// leftover and goes. Either way the folder holds one whole set of tables.
// The caller holds the folder's export lock throughout.

namespace exchange {

class TableStaging
{
public:
    // `root`: the verification program's folder, under which every table
    // of the set lies.
    explicit TableStaging(QString root);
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

    // Completes a swap a killed run left half done and removes the work
    // files of a killed run; returns what it did, a line each, for the user
    // (empty when there was nothing). Throws store::StoreError when a swap
    // cannot be completed (a table the journal names is gone).
    static QStringList recover(const QString &root);

    // Name of the work folder made beside each table and in the root.
    static QString workFolderName() { return QStringLiteral(".centroservizi-invio"); }
    // The journal of a swap under way, in the root's work folder.
    static QString journalPath(const QString &root);

private:
    struct Staged
    {
        QString target, copy;
    };
    void discard();
    void writeJournal();

    QString m_root;
    QList<Staged> m_staged;
};

} // namespace exchange
