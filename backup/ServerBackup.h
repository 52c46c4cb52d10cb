#pragma once

#include "ArchiveBackup.h"
#include "BackupReporter.h"

#include "store/ArchiveSettings.h"

#include <QString>
#include <QStringList>

// Copies of the years on the office's PostgreSQL server and their restore,
// for the copy window and the command line when the INI file says
// Motore=postgresql. A copy is the same zip file as for archives on disk
// (ArchiveBackup.h), its manifest saying "motore": "postgresql", holding one
// pg_dump archive in custom format a year ("2026/anno_2026.dump").
//
// A restore reads the copy as outside input: the dump's table of contents
// must hold one year's schema with the program's tables and nothing else,
// and of the dump only the rows are taken (pg_restore writes them out as
// text, the server reads them through COPY into tables this program makes);
// no statement of the file is ever run. The rows go into a fresh schema,
// which takes the year's name in the same transaction that puts the old
// year aside: the year is replaced whole or not at all. The restore needs
// the year alone on the server (ServerYearLock) and is refused, naming the
// desks, while any other is in it.
//
// pg_dump and pg_restore (Debian: postgresql-client-15) reach the server
// with the INI file's settings in their environment; the password only ever
// comes from libpq's password file (~/.pgpass or PGPASSFILE), never from a
// command line. Failures throw store::StoreError with a message for the user.

namespace store {
class PgConnection;
}

namespace backup {

// What a dump holds, read from its table of contents (pg_restore --list).
struct DumpContents {
    QStringList schemas;      // SCHEMA entries
    QStringList tables;       // TABLE entries, "schema.table"
    QStringList tableData;    // TABLE DATA entries, "schema.table"
    QStringList otherSchemas; // entries of any kind in a schema other than the year's
    QStringList refusedKinds; // entries of a kind a year's dump never holds
};

class ServerBackup
{
public:
    ServerBackup(store::ArchiveSettings settings, QString deskName);

    void setReporter(BackupReporter *reporter) { m_reporter = reporter; }

    // The years on the server, ascending.
    QStringList years();

    // Writes one copy of the given years into `destFolder` (made when
    // missing) and returns its path. Each year is held shared meanwhile, as
    // a desk holds it: desks go on working, a restore waits.
    QString makeCopy(const QString &destFolder, const QStringList &years);

    // Replaces the year on the server with the one in `copyFile`. The year
    // replaced is kept aside on the server under the schema name returned
    // (empty when the server had no such year).
    QString restore(const QString &copyFile, const QString &year);

    // Name of a year's dump inside the zip.
    static QString dumpEntry(const QString &year);

    // The table of contents of a dump file; throws when pg_restore cannot
    // read it.
    static DumpContents readContents(const QString &dumpFile);
    // Empty when the dump is one year's schema with the program's tables,
    // each with its rows; otherwise what is wrong, in Italian.
    static QString contentsProblem(const DumpContents &contents, const QString &year);

    // The PostgreSQL client program `name` ("pg_dump"): from the newest
    // PostgreSQL of Debian's folders, else from the PATH. Empty when none.
    static QString clientProgram(const QString &name);

private:
    std::unique_ptr<store::PgConnection> connect(const QString &work = QString());
    void dumpYear(const QString &year, const QString &file);
    void loadRows(store::PgConnection &connection, const QString &dumpFile, const QString &year,
                  const QString &stagingSchema, const QString &workFolder);
    void report(const QString &line);
    void progress(int percent);

    store::ArchiveSettings m_settings;
    QString m_deskName;
    BackupReporter *m_reporter = nullptr;
};

} // namespace backup
