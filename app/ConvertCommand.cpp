/*
 * Carries out the conversion of the previous program's years from the command line. isFor spots
 * the request among the arguments, and parse turns the words into a Convert request, refusing any
 * option it does not own. run then converts either one year or every year found under an old base
 * folder. Each year goes through convertYear, which refuses to overwrite an existing archive
 * unless --replace was given, hands the work to YearConversion and prints one line per table.
 * Progress lines go to out, and reasons for refusal or failure go to err.
 */
#include "ConvertCommand.h"

#include "convert/YearConversion.h"
#include "shell/Config.h"
#include "store/Archive.h"
#include "store/EngineText.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace ConvertCommand {

namespace {

using CommandLine::bad;
using CommandLine::dataFolderBase;
using CommandLine::optionOf;

const QString kConvert = QStringLiteral("--convert");
const QString kConvertAll = QStringLiteral("--convert-all");

// One year: its table lines on standard output; false (with the reason on
// standard error) when it was refused or failed.
bool convertYear(const QString &oldFolder, const QString &dirBase, const QString &year, bool replace, QTextStream &out,
                 QTextStream &err)
{
    // The year folder is dirBase and the year joined as they stand, so dirBase "/dati/" and year
    // "2024" give "/dati/2024"; Archive::filePath gives the archive file within it.
    const QString archive = store::Archive::filePath(dirBase + year);
    // An existing archive is left alone unless --replace was given. The refusal returns false like
    // a failure, so --convert-all counts it and goes on with the next year.
    if (QFileInfo::exists(archive) && !replace) {
        err << "L'anno " << year << " ha già un archivio (" << QDir::toNativeSeparators(archive)
            << "): non viene toccato. Per sostituirlo aggiungere --replace.\n" << Qt::flush;
        return false;
    }
    out << "Anno " << year << " da " << QDir::toNativeSeparators(oldFolder) << '\n' << Qt::flush;
    convert::YearConversion conversion(oldFolder, dirBase, year);
    conversion.setReplace(replace);
    try {
        const QList<convert::TableReport> reports = conversion.run();
        // Non-empty only when the conversion set aside a copy of the archive it replaced; its
        // place is printed so the user can find it.
        if (!conversion.automaticCopy().isEmpty())
            out << "  copia dell'archivio sostituito: " << QDir::toNativeSeparators(conversion.automaticCopy()) << '\n';
        for (const convert::TableReport &report : reports)
            out << "  " << report.line() << '\n';
        out << "Anno " << year << " convertito in " << QDir::toNativeSeparators(archive) << ".\n" << Qt::flush;
        return true;
    } catch (const store::StoreError &e) {
        out.flush();
        err << "Anno " << year << " non convertito: " << store::italianEngineText(e.message()) << '\n' << Qt::flush;
        return false;
    }
}

} // namespace

bool isFor(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        const QString option = optionOf(argument);
        // optionOf drops any "=value", so "--convert=FOLDER" counts as well as the split form.
        if (option == kConvert || option == kConvertAll)
            return true;
    }
    return false;
}

CommandLine::Request parse(const QStringList &given)
{
    // --replace is the only flag. --data, --year and the two conversion options each take the next
    // word, and splitOptionValues first turns their "--opt=value" form into two words.
    static const QStringList withValue{QStringLiteral("--data"), kConvert, kConvertAll, QStringLiteral("--year")};
    const QStringList arguments =
        CommandLine::splitOptionValues(given, [](const QString &option) { return withValue.contains(option); });
    CommandLine::Request request;
    request.operation = CommandLine::Operation::Convert;
    int operations = 0;
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--replace")) {
            request.replace = true;
            continue;
        }
        if (!withValue.contains(argument))
            return bad(QStringLiteral("%1 non va con --convert o --convert-all").arg(argument));
        // A missing or empty value is refused, and so is one that is itself one of these options:
        // "--convert --year 2024" does not take "--year" as the folder.
        if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty() || withValue.contains(arguments.at(i + 1)))
            return bad(QStringLiteral("%1 vuole un valore").arg(argument));
        const QString value = arguments.at(++i);
        if (argument == QLatin1String("--data")) {
            if (!request.dataFolder.isEmpty())
                return bad(QStringLiteral("--data è ripetuto"));
            request.dataFolder = value;
        } else if (argument == QLatin1String("--year")) {
            if (!fourDigits.match(value).hasMatch())
                return bad(QStringLiteral("--year vuole un anno di quattro cifre, non \"%1\"").arg(value));
            request.years << value;
        } else {
            // A repeated conversion option is counted so that it is refused after the loop;
            // convertFrom and convertAll hold the last one seen.
            ++operations;
            request.convertFrom = value;
            request.convertAll = argument == kConvertAll;
        }
    }
    if (operations > 1)
        return bad(QStringLiteral("una sola operazione per volta"));
    // --convert fills exactly the year named by --year, while --convert-all takes its years from
    // the folder names it finds, so any --year with it is refused.
    if (!request.convertAll && request.years.size() != 1)
        return bad(QStringLiteral("--convert vuole un solo --year"));
    if (request.convertAll && !request.years.isEmpty())
        return bad(QStringLiteral("--convert-all non vuole --year: gli anni sono le cartelle che trova"));
    return request;
}

int run(const CommandLine::Request &request, QTextStream &out, QTextStream &err)
{
    // A --data folder that is given but missing stops before anything is written. Without --data
    // the base comes from the INI file, and dataFolderBase keeps the given folder with its
    // separator.
    if (!request.dataFolder.isEmpty() && !QDir(request.dataFolder).exists()) {
        err << "La cartella dei dati " << QDir::toNativeSeparators(request.dataFolder) << " non esiste.\n";
        return CommandLine::Failure;
    }
    const QString dirBase = request.dataFolder.isEmpty() ? shell::Config::readDirBase() : dataFolderBase(request.dataFolder);
    out << "Cartella dei dati: " << dirBase << '\n';
    if (!request.convertAll)
        return convertYear(request.convertFrom, dirBase, request.years.first(), request.replace, out, err)
            ? CommandLine::Success
            : CommandLine::Failure;

    if (!QFileInfo(request.convertFrom).isDir()) {
        err << "La cartella " << QDir::toNativeSeparators(request.convertFrom) << " non esiste.\n";
        return CommandLine::Failure;
    }
    // Only the year folders that oldYears recognises are converted; finding none is a failure
    // rather than an empty success.
    const QStringList years = convert::YearConversion::oldYears(request.convertFrom);
    if (years.isEmpty()) {
        err << "Nella cartella " << QDir::toNativeSeparators(request.convertFrom)
            << " non c'è nessun anno del programma precedente (cartelle di quattro cifre con le sue tabelle).\n";
        return CommandLine::Failure;
    }
    // Every year is tried; one refused or failed does not stop the others.
    int failed = 0;
    for (const QString &year : years)
        failed += convertYear(QDir(request.convertFrom).filePath(year), dirBase, year, request.replace, out, err) ? 0 : 1;
    // For example, three years found with one refused prints "Anni convertiti: 2 su 3." and
    // returns Failure.
    out << "Anni convertiti: " << years.size() - failed << " su " << years.size() << ".\n";
    return failed == 0 ? CommandLine::Success : CommandLine::Failure;
}

} // namespace ConvertCommand
