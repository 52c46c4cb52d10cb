/*
 * Turns the Archivio section of an INI file into an ArchiveSettings value. SQLite is the default
 * and needs nothing more. A server engine is checked key by key, and a bad key throws StoreError
 * with an Italian message that names the file, the key and the value to write instead.
 */
#include "ArchiveSettings.h"

#include "StoreError.h"

#include <QSettings>

namespace store {

ArchiveSettings ArchiveSettings::read(const QString &iniPath)
{
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Archivio"));
    ArchiveSettings s;
    // Motore is trimmed and lowercased, so "PostgreSQL " is accepted. A missing key gives an empty
    // text, which keeps the SQLite default and reads no other key.
    const QString engine = ini.value(QStringLiteral("Motore")).toString().trimmed().toLower();
    if (engine.isEmpty() || engine == QLatin1String("sqlite"))
        return s;
    if (engine != QLatin1String("postgresql"))
        throw StoreError(QStringLiteral("Nel file %1, sezione Archivio, Motore=%2 non è un motore conosciuto: "
                                        "scrivere sqlite o postgresql.")
                             .arg(iniPath, engine));
    s.engine = Engine::Postgresql;
    // An empty Host, not only a missing one, falls back to localhost.
    s.host = ini.value(QStringLiteral("Host"), QStringLiteral("localhost")).toString().trimmed();
    if (s.host.isEmpty())
        s.host = QStringLiteral("localhost");
    // A missing or blank Porta keeps the default 5432.
    const QString port = ini.value(QStringLiteral("Porta")).toString().trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        s.port = port.toInt(&ok);
        // "5433x" fails toInt and "70000" fails the range, and both throw.
        if (!ok || s.port <= 0 || s.port > 65535)
            throw StoreError(QStringLiteral("Nel file %1, sezione Archivio, Porta=%2 non è una porta: "
                                            "scrivere un numero da 1 a 65535 (di solito 5432).")
                                 .arg(iniPath, port));
    }
    // Utente may stay empty; Database is the one key a server engine cannot do without.
    s.database = ini.value(QStringLiteral("Database")).toString().trimmed();
    s.user = ini.value(QStringLiteral("Utente")).toString().trimmed();
    if (s.database.isEmpty())
        throw StoreError(QStringLiteral("Nel file %1, sezione Archivio, manca Database: il nome del database "
                                        "dell'ufficio sul server.")
                             .arg(iniPath));
    return s;
}

QString ArchiveSettings::serverName() const
{
    // For example, host "srv", port 5432 and database "ufficio" give "srv:5432/ufficio".
    return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database);
}

} // namespace store
