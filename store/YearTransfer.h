#pragma once

#include <QList>
#include <QString>

// Moves a year between a SQLite archive and the office's server, whole, in
// one transaction on each side: a SQLite year to its schema on the server
// ("centroservizi --to-server"), a server year back into a new SQLite
// archive ("--from-server"), and a new server year from the template with
// the template's rows. Every row keeps its rowid, so a year moved there and
// back is row for row the one it was.

namespace store {

class PgConnection;

struct TransferCount {
    QString table;
    qint64 rows = 0;
};

namespace YearTransfer {

// Copies the SQLite archive `archiveFile` into the year's schema. Holds the
// archive's lock file and the year on the server exclusively meanwhile. An
// existing server year is refused unless `replace`, which drops it in the
// same transaction. Throws StoreError, with nothing changed on the server.
QList<TransferCount> toServer(const QString &archiveFile, PgConnection &connection, const QString &year,
                              bool replace);

// Writes the year on the server into a new SQLite archive `archiveFile`
// (which must not exist), on a copy of `templateFile`: a work file beside
// it that takes the archive's name only once whole. Holds the server year
// shared meanwhile, as a desk reading it. Throws StoreError.
QList<TransferCount> fromServer(PgConnection &connection, const QString &year, const QString &templateFile,
                                const QString &archiveFile);

// A new empty year on the server: the template's tables and rows. Refuses a
// year the server has.
QList<TransferCount> createYear(PgConnection &connection, const QString &year, const QString &templateFile);

} // namespace YearTransfer
} // namespace store
