#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#ifdef CS_SERVER_ENGINE_TESTS
#include "PgCluster.h"

#include "store/ArchiveSettings.h"
#include "store/PgArchive.h"
#include "store/PgConnection.h"
#include "store/YearTransfer.h"

#include <cstdio>
#include <cstdlib>
#endif

// A fresh copy of the template archive in a temporary year folder, so every
// test works on a real archive file of its own.
//
// With CS_STORE_ENGINE=postgresql in the environment the same suites run on
// the office's server: the first fixture starts a throwaway cluster
// (PgCluster.h), each fixture moves its copy to a year of its own there, and
// the year folder opens that year (ServerYears::installOpener), so the
// cursors under test work on the server from the same test code. Without a
// server the run says skipped, with the reason, and ends.
class ArchiveFixture
{
public:
    ArchiveFixture()
    {
        const QString year = onServer() ? nextServerYear() : QStringLiteral("2024");
        QDir(m_dir.path()).mkpath(year);
        m_folder = m_dir.path() + QLatin1Char('/') + year + QLatin1Char('/');
        if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), m_folder + QStringLiteral("archivio.db")))
            qFatal("cannot copy the template archive %s", CS_TEMPLATE_DB);
        QFile::setPermissions(m_folder + QStringLiteral("archivio.db"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#ifdef CS_SERVER_ENGINE_TESTS
        if (onServer())
            moveToServer(year);
#endif
    }
    const QString &folder() const { return m_folder; }
    QString base() const { return m_dir.path() + QLatin1Char('/'); }

    // True when the suite runs on a server year.
    static bool onServer()
    {
        static const bool server = qEnvironmentVariable("CS_STORE_ENGINE") == QLatin1String("postgresql");
        return server;
    }

#ifdef CS_SERVER_ENGINE_TESTS
    // The server the years are on, for a case that opens a second desk.
    static store::ArchiveSettings serverSettings()
    {
        PgCluster &c = cluster();
        store::ArchiveSettings s;
        s.engine = store::ArchiveSettings::Engine::Postgresql;
        s.host = c.socketFolder();
        s.port = c.port();
        s.database = QString::fromLatin1(PgCluster::kDatabase);
        s.user = QString::fromLatin1(PgCluster::kOfficeUser);
        return s;
    }
    static QString serverYear(const QString &folder) { return store::ServerYears::yearOfFolder(folder); }
#endif

private:
    static QString nextServerYear()
    {
        static int next = 3000;
        return QString::number(next++);
    }

#ifdef CS_SERVER_ENGINE_TESTS
    static PgCluster &cluster()
    {
        static PgCluster *started = [] {
            const QString reason = PgCluster::unavailableReason();
            if (!reason.isEmpty())
                skipAll(reason);
            static PgCluster c;
            if (!c.start())
                skipAll(QStringLiteral("server PostgreSQL non avviato: ") + c.error());
            qputenv("PGPASSFILE", QFile::encodeName(c.passwordFile()));
            return &c;
        }();
        return *started;
    }

    // The whole run is skipped: ctest reads the line (SKIP_REGULAR_EXPRESSION).
    [[noreturn]] static void skipAll(const QString &reason)
    {
        std::printf("SKIP   : motore postgresql: %s\n", qPrintable(reason));
        std::fflush(stdout);
        std::exit(0);
    }

    void moveToServer(const QString &year)
    {
        static std::unique_ptr<store::PgConnection> setup;
        if (!setup) {
            setup = store::PgConnection::connect(serverSettings(), QStringLiteral("preparazione dei test"));
            store::ServerYears::installOpener(serverSettings());
        }
        store::YearTransfer::toServer(m_folder + QStringLiteral("archivio.db"), *setup, year, true);
    }
#endif

    QTemporaryDir m_dir;
    QString m_folder;
};

// A case that reads or writes the year's SQLite file itself has no server
// counterpart: on the server it says so and stops.
#define SQLITE_FILE_ONLY()                                                                                             \
    do {                                                                                                               \
        if (ArchiveFixture::onServer())                                                                                \
            QSKIP("il caso lavora sul file SQLite dell'anno");                                                         \
    } while (false)
