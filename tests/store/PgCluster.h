#pragma once

#include "store/ArchiveSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

// A throwaway PostgreSQL cluster for one test program: initdb in a temporary
// folder, the server on a private socket folder and a free port, stopped when
// the object goes, whatever the outcome. The server refuses to run as root,
// so a test run as root runs it as the `postgres` user.
//
// A test that crashes never reaches the destructor: a small watchdog started
// beside the server stops it once the test's process is gone, and the next
// start sweeps whatever a killed watchdog left (clusters whose test process
// no longer exists).
//
// Two roles: `postgres`, trusted on the socket, to set things up; and the
// office's user `ufficio`, who must give a password as a desk does (from the
// password file the cluster writes, handed to libpq through PGPASSFILE).

class PgCluster
{
public:
    // Debian's server programs; CS_PG_BIN names another folder of them.
    static QString binFolder()
    {
        const QString given = qEnvironmentVariable("CS_PG_BIN");
        return given.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin") : given;
    }

    // Empty when the server can be started; otherwise why not, for QSKIP.
    static QString unavailableReason()
    {
        for (const char *tool : {"initdb", "pg_ctl", "postgres", "psql"}) {
            if (!QFileInfo(binFolder() + QLatin1Char('/') + QLatin1String(tool)).isExecutable())
                return QStringLiteral("server PostgreSQL 15 non installato (manca %1/%2: pacchetto postgresql-15)")
                    .arg(binFolder(), QLatin1String(tool));
        }
        if (::geteuid() == 0 && !::getpwnam("postgres"))
            return QStringLiteral("test eseguito come root e senza l'utente postgres per avviare il server");
        return {};
    }

    static constexpr const char *kOfficeUser = "ufficio";
    static constexpr const char *kOfficePassword = "segreta l'ufficio";
    static constexpr const char *kDatabase = "centro";

    // What a desk of the office writes in its INI file to reach this
    // cluster (the password comes from passwordFile(), through PGPASSFILE).
    store::ArchiveSettings officeSettings() const
    {
        store::ArchiveSettings s;
        s.engine = store::ArchiveSettings::Engine::Postgresql;
        s.host = socketFolder();
        s.port = port();
        s.database = QString::fromLatin1(kDatabase);
        s.user = QString::fromLatin1(kOfficeUser);
        return s;
    }

    PgCluster() = default;
    ~PgCluster() { stop(); }
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    // Starts the cluster; false, with error() saying why, on failure.
    bool start()
    {
        QElapsedTimer clock;
        clock.start();
        sweepLeftovers();
        QDir().mkpath(parentFolder());
        m_dir = std::make_unique<QTemporaryDir>(parentFolder() + QStringLiteral("/cluster-%1-XXXXXX").arg(::getpid()));
        if (!m_dir->isValid())
            return fail(QStringLiteral("cartella temporanea non creata"));
        m_port = freePort();
        QDir().mkpath(socketFolder());
        if (!giveToServerUser(m_dir->path()) || !giveToServerUser(socketFolder()))
            return fail(QStringLiteral("cartella non consegnata all'utente postgres"));

        if (!runAsServer({binFolder() + QStringLiteral("/initdb"), QStringLiteral("-D"), dataFolder(),
                          QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-A"),
                          QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                          QStringLiteral("--no-locale"), QStringLiteral("-N")}))
            return false;
        // The office's user gives a password on the socket, as on the network.
        QFile hba(dataFolder() + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("pg_hba.conf non scritto"));
        hba.write("local all postgres trust\nlocal all all scram-sha-256\n");
        hba.close();

        const QString options = QStringLiteral("-k %1 -p %2 -c listen_addresses= -c fsync=off "
                                               "-c synchronous_commit=off -c full_page_writes=off")
                                    .arg(socketFolder())
                                    .arg(m_port);
        m_started = true; // from here on stop() has something to stop
        if (!runAsServer({binFolder() + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), dataFolder(),
                          QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("-o"),
                          options, QStringLiteral("-l"), m_dir->path() + QStringLiteral("/server.log"),
                          QStringLiteral("start")}))
            return false;
        startWatchdog();

        if (!psql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                      .arg(QLatin1String(kOfficeUser), QString::fromLatin1(kOfficePassword).replace("'", "''")))
            || !psql(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(QLatin1String(kDatabase), QLatin1String(kOfficeUser))))
            return false;
        QFile pass(passwordFile());
        if (!pass.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("file delle password non scritto"));
        // host:port:database:user:password, with ':' and '\' escaped.
        QString password = QString::fromLatin1(kOfficePassword);
        password.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String(":"), QLatin1String("\\:"));
        pass.write(QStringLiteral("*:*:*:%1:%2\n").arg(QLatin1String(kOfficeUser), password).toUtf8());
        pass.close();
        pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner); // libpq ignores a file others can read
        m_startMs = clock.elapsed();
        return true;
    }

    void stop()
    {
        if (!m_started)
            return;
        m_started = false;
        runAsServer({binFolder() + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), dataFolder(), QStringLiteral("-m"),
                     QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
        if (m_watchdog > 0)
            ::kill(m_watchdog, SIGTERM);
        m_watchdog = 0;
    }

    // Runs SQL as the superuser in the office's database (or `database`).
    bool psql(const QString &sql, const QString &database = QStringLiteral("postgres"), QString *output = nullptr)
    {
        QProcess p;
        p.start(binFolder() + QStringLiteral("/psql"),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                 QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), socketFolder(),
                 QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-U"), QStringLiteral("postgres"),
                 QStringLiteral("-d"), database, QStringLiteral("-c"), sql});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return fail(QStringLiteral("psql: ") + QString::fromUtf8(p.readAllStandardError()));
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        return true;
    }

    // The lines of the [Archivio] section that reach this cluster.
    QString iniSection() const
    {
        return QStringLiteral("[Archivio]\nMotore=postgresql\nHost=%1\nPorta=%2\nDatabase=%3\nUtente=%4\n")
            .arg(socketFolder())
            .arg(m_port)
            .arg(QLatin1String(kDatabase), QLatin1String(kOfficeUser));
    }

    QString socketFolder() const { return m_dir->path() + QStringLiteral("/sock"); }
    QString passwordFile() const { return m_dir->path() + QStringLiteral("/pgpass"); }
    int port() const { return m_port; }
    qint64 startMilliseconds() const { return m_startMs; }
    const QString &error() const { return m_error; }
    // A port no server listens on, for a server that does not answer.
    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (fd >= 0)
            ::close(fd);
        return port;
    }

private:
    static QString parentFolder() { return QDir::tempPath() + QStringLiteral("/cs-pgtest"); }
    QString dataFolder() const { return m_dir->path() + QStringLiteral("/data"); }

    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    static bool asRoot() { return ::geteuid() == 0; }

    static bool giveToServerUser(const QString &path)
    {
        if (!asRoot())
            return true;
        const passwd *pw = ::getpwnam("postgres");
        return pw && ::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) == 0;
    }

    // Runs a server tool, as `postgres` when this is root.
    bool runAsServer(QStringList command)
    {
        if (asRoot())
            command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"),
                                  QStringLiteral("--")}
                + command;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(command.takeFirst(), command);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return fail(command.join(QLatin1Char(' ')) + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()));
        return true;
    }

    QString stopCommand(const QString &data) const
    {
        const QString ctl = binFolder() + QStringLiteral("/pg_ctl -D '") + data + QStringLiteral("' -m immediate stop");
        return asRoot() ? QStringLiteral("runuser -u postgres -- ") + ctl : ctl;
    }

    // Stops the server once this process is gone, crashed or killed.
    void startWatchdog()
    {
        const QString script = QStringLiteral("while kill -0 %1 2>/dev/null && [ -d '%2' ]; do sleep 1; done; "
                                              "%3 >/dev/null 2>&1; rm -rf '%4'")
                                   .arg(::getpid())
                                   .arg(dataFolder(), stopCommand(dataFolder()), m_dir->path());
        qint64 pid = 0;
        if (QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, QString(), &pid))
            m_watchdog = pid_t(pid);
    }

    // Clusters of test processes that no longer run: stop their server
    // (postmaster.pid says it may still be up) and remove them.
    void sweepLeftovers() const
    {
        const QDir parent(parentFolder());
        for (const QString &name : parent.entryList({QStringLiteral("cluster-*")}, QDir::Dirs)) {
            const qint64 owner = name.section(QLatin1Char('-'), 1, 1).toLongLong();
            if (owner <= 0 || owner == ::getpid() || ::kill(pid_t(owner), 0) == 0)
                continue;
            const QString data = parent.filePath(name) + QStringLiteral("/data");
            if (QFile::exists(data + QStringLiteral("/postmaster.pid")))
                QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), stopCommand(data)});
            QDir(parent.filePath(name)).removeRecursively();
        }
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    int m_port = 0;
    bool m_started = false;
    pid_t m_watchdog = 0;
    qint64 m_startMs = 0;
    QString m_error;
};
