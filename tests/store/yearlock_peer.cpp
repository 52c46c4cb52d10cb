// The other process of tst_yearlock_process: takes the year lock of an
// archive, or opens the archive with SQLite as a program with the year open
// does, says so on its standard output and holds on until its standard
// input closes. On "leggi" it prints the archive's value as it sees it.
//
//   yearlock_peer shared|exclusive <archive> <program>   lock; "pronto", or "rifiutato <holder>" and exit 3
//   yearlock_peer open <archive>                          SQLite open; "pronto"
#include "store/YearLock.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString mode = args.at(1);
    const QString archive = args.at(2);

    YearLock lock;
    std::unique_ptr<SQLite::Database> db;
    try {
        if (mode == QLatin1String("open")) {
            db = std::make_unique<SQLite::Database>(archive.toStdString(), SQLite::OPEN_READONLY);
            db->execAndGet("SELECT count(*) FROM sqlite_master"); // the file is open and read
        } else {
            QString holder, error;
            const auto wanted = mode == QLatin1String("exclusive") ? YearLock::Exclusive : YearLock::Shared;
            if (!lock.tryLock(archive, wanted, args.value(3), &holder, &error)) {
                say(QStringLiteral("rifiutato ") + (error.isEmpty() ? holder : error));
                return 3;
            }
        }
    } catch (const std::exception &e) {
        say(QStringLiteral("errore ") + QString::fromLocal8Bit(e.what()));
        return 4;
    }
    say(QStringLiteral("pronto"));

    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        if (db && std::strncmp(line, "leggi", 5) == 0) {
            try {
                say(QString::fromStdString(db->execAndGet("SELECT v FROM t").getString()));
            } catch (const std::exception &e) {
                say(QStringLiteral("errore ") + QString::fromLocal8Bit(e.what()));
            }
        }
    }
    return 0;
}
