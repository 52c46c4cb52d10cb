/*
 * Moves one year's archive between the data folder and the PostgreSQL server set in the INI file's
 * Archivio section, and lets the rest of the program open its years there. isFor spots --to-server
 * or --from-server, and parse builds a ServerMove request from those, --data, --year and --replace
 * alone. run reads the settings, connects, hands the copy to YearTransfer and prints the rows per
 * table. main calls useServerYears separately, before the window or any other command, to install
 * the server opener. In a build without CS_HAVE_SERVER the moves always fail and useServerYears
 * does nothing.
 */
#include "ServerCommand.h"

#include "shell/Config.h"
#include "store/Archive.h"
#include "store/EngineText.h"
#include "store/InstallPaths.h"
#include "store/StoreError.h"
#ifdef CS_HAVE_SERVER
#include "store/ArchiveSettings.h"
#include "store/PgArchive.h"
#include "store/PgConnection.h"
#include "store/YearTransfer.h"
#endif

#include <QDir>
#include <QRegularExpression>
#include <QTextStream>

namespace ServerCommand {

namespace {

using CommandLine::bad;
using CommandLine::dataFolderBase;
using CommandLine::optionOf;

const QString kToServer = QStringLiteral("--to-server");
const QString kFromServer = QStringLiteral("--from-server");

#ifdef CS_HAVE_SERVER
void printCounts(const QList<store::TransferCount> &counts, QTextStream &out)
{
    // Each table gets its own line, with "riga" for exactly one row and "righe" otherwise, so zero
    // rows reads "0 righe".
    for (const store::TransferCount &c : counts)
        out << "  " << c.table << ": " << c.rows << (c.rows == 1 ? " riga" : " righe") << '\n';
}
#endif

} // namespace

QString useServerYears()
{
#ifndef CS_HAVE_SERVER
    // Without the server code there is nothing to install and no settings to check, so the reason
    // is empty.
    return QString();
#else
    try {
        // Only a section set to the server installs the opener; otherwise the years stay in their
        // SQLite files. A section that cannot be read comes back as its message, for main to show
        // before it stops.
        const store::ArchiveSettings settings = store::ArchiveSettings::read(shell::Config::iniPath());
        if (settings.onServer())
            store::ServerYears::installOpener(settings);
        return QString();
    } catch (const store::StoreError &e) {
        return e.message();
    }
#endif
}

bool isFor(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        const QString option = optionOf(argument);
        // optionOf drops any "=value", so "--to-server=x" still marks the arguments as this
        // command's, and parse then refuses it.
        if (option == kToServer || option == kFromServer)
            return true;
    }
    return false;
}

CommandLine::Request parse(const QStringList &given)
{
    // Only --data and --year take values. The two move options are flags, so "--to-server=x" is
    // not split and is refused below as having a value.
    static const QStringList withValue{QStringLiteral("--data"), QStringLiteral("--year")};
    const QStringList arguments =
        CommandLine::splitOptionValues(given, [](const QString &option) { return withValue.contains(option); });
    CommandLine::Request request;
    request.operation = CommandLine::Operation::ServerMove;
    int operations = 0;
    // \A and \z anchor the whole string, so a year followed by a newline does not match.
    static const QRegularExpression fourDigits(QStringLiteral("\\A\\d{4}\\z"));
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--replace")) {
            request.replace = true;
            continue;
        }
        if (argument == kToServer || argument == kFromServer) {
            ++operations;
            // Both flags may appear. Each is counted so that more than one is refused after the
            // loop, and toServer holds the last one seen.
            request.toServer = argument == kToServer;
            continue;
        }
        if (optionOf(argument) != argument && (optionOf(argument) == kToServer || optionOf(argument) == kFromServer))
            return bad(QStringLiteral("%1 non vuole un valore").arg(optionOf(argument)));
        if (!withValue.contains(argument))
            return bad(QStringLiteral("%1 non va con --to-server o --from-server").arg(argument));
        // A next word starting with "--" is taken as another option, not a value, so "--year
        // --to-server" is refused.
        if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty() || arguments.at(i + 1).startsWith(QLatin1String("--")))
            return bad(QStringLiteral("%1 vuole un valore").arg(argument));
        const QString value = arguments.at(++i);
        if (argument == QLatin1String("--data")) {
            if (!request.dataFolder.isEmpty())
                return bad(QStringLiteral("--data è ripetuto"));
            request.dataFolder = value;
        } else {
            if (!fourDigits.match(value).hasMatch())
                return bad(QStringLiteral("--year vuole un anno di quattro cifre, non \"%1\"").arg(value));
            request.years << value;
        }
    }
    if (operations > 1)
        return bad(QStringLiteral("una sola operazione per volta"));
    // Only names the option in the message just below.
    const QString option = request.toServer ? kToServer : kFromServer;
    if (request.years.size() != 1)
        return bad(QStringLiteral("%1 vuole un solo --year").arg(option));
    // --replace belongs to the move towards the server only; with --from-server it is refused
    // rather than ignored.
    if (request.replace && !request.toServer)
        return bad(QStringLiteral("--replace con --from-server non c'è: l'archivio di un anno non viene mai "
                                  "sostituito dal server"));
    return request;
}

int run(const CommandLine::Request &request, QTextStream &out, QTextStream &err)
{
    // A --data folder that is given but missing stops everything. The archive path is computed
    // even in the build without the server, where it goes unused.
    if (!request.dataFolder.isEmpty() && !QDir(request.dataFolder).exists()) {
        err << "La cartella dei dati " << QDir::toNativeSeparators(request.dataFolder) << " non esiste.\n";
        return CommandLine::Failure;
    }
    const QString dirBase = request.dataFolder.isEmpty() ? shell::Config::readDirBase() : dataFolderBase(request.dataFolder);
    const QString year = request.years.first();
    const QString archive = store::Archive::filePath(dirBase + year);
    out << "Cartella dei dati: " << dirBase << '\n' << Qt::flush;
#ifndef CS_HAVE_SERVER
    // A build without libpq (the Windows one, for now) keeps its years in
    // the data folder only.
    Q_UNUSED(archive);
    err << "Anno " << year << " non copiato: questa versione del programma non ha il collegamento al server "
           "PostgreSQL.\n";
    return CommandLine::Failure;
#else
    try {
        const QString ini = shell::Config::iniPath();
        const store::ArchiveSettings settings = store::ArchiveSettings::read(ini);
        // A readable section that does not name a server is still a failure, and the message lists
        // the keys Archivio needs.
        if (!settings.onServer()) {
            err << "Il file " << QDir::toNativeSeparators(ini)
                << " non indica un server: nella sezione Archivio vogliono Motore=postgresql, Host, Porta, "
                   "Database e Utente.\n";
            return CommandLine::Failure;
        }
        // connect receives the settings and this desk's name. A StoreError raised while connecting
        // or copying lands in the catch below.
        const auto connection = store::PgConnection::connect(settings, store::PgConnection::deskName());
        if (request.toServer) {
            out << "Anno " << year << " da " << QDir::toNativeSeparators(archive) << " al server "
                << settings.serverName() << '\n' << Qt::flush;
            // The local archive goes to the year on the server with --replace passed through, and
            // the returned counts per table are printed before the closing line.
            printCounts(store::YearTransfer::toServer(archive, *connection, year, request.replace), out);
            out << "Anno " << year << " copiato sul server " << settings.serverName() << ".\n";
        } else {
            // fromServer gets two files: the template archive, found under the archive's own file
            // name in the template folder that InstallPaths derives from dirBase and the program's
            // path, and the target archive.
            const QString templateFile = QDir(store::InstallPaths::templateFolder(dirBase, shell::Config::programPath()))
                                             .filePath(QString::fromLatin1(store::Archive::kFileName));
            out << "Anno " << year << " dal server " << settings.serverName() << " in "
                << QDir::toNativeSeparators(archive) << '\n' << Qt::flush;
            printCounts(store::YearTransfer::fromServer(*connection, year, templateFile, archive), out);
            out << "Anno " << year << " copiato in " << QDir::toNativeSeparators(archive) << ".\n";
        }
        return CommandLine::Success;
    } catch (const store::StoreError &e) {
        // out is flushed first so the lines already printed come before the reason, whose engine
        // text is said in Italian.
        out.flush();
        err << "Anno " << year << " non copiato: " << store::italianEngineText(e.message()) << '\n';
        return CommandLine::Failure;
    }
#endif
}

} // namespace ServerCommand
