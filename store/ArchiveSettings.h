#pragma once

#include <QString>

// Where a desk keeps its years: SQLite archives in the data folder (the
// default, nothing to set up), or an office's PostgreSQL server shared by
// several desks. Read from the INI file's section "Archivio":
//   Motore=sqlite | postgresql
//   Host=, Porta=, Database=, Utente=   (for postgresql)
// The password is never in the INI file: libpq reads it from the user's
// password file (~/.pgpass, or the file PGPASSFILE names), as every
// PostgreSQL client does.

namespace store {

struct ArchiveSettings {
    enum class Engine { Sqlite, Postgresql };

    Engine engine = Engine::Sqlite;
    QString host; // a name, an address, or a socket folder (starting with '/')
    int port = 5432;
    QString database;
    QString user;

    // The section of the INI file at `iniPath`. Throws StoreError, in
    // Italian, on an engine it does not know, a port that is not a number,
    // or a server engine without its database.
    static ArchiveSettings read(const QString &iniPath);

    bool onServer() const { return engine == Engine::Postgresql; }
    // How messages name the server: "host:port/database".
    QString serverName() const;
};

} // namespace store
