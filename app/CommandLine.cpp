#include "CommandLine.h"

#include "backup/ArchiveBackup.h"
#include "shell/Config.h"
#include "store/StoreError.h"

#include <QDir>
#include <algorithm>
#include <QTextStream>

namespace CommandLine {

namespace {

// Lines on standard output as the work goes; the percentages are for the
// window's bar only.
class PrintingReporter : public backup::BackupReporter
{
public:
    explicit PrintingReporter(QTextStream &out)
        : m_out(out)
    {
    }
    void step(const QString &line) override { m_out << line << '\n' << Qt::flush; }

private:
    QTextStream &m_out;
};

bool isOurs(const QString &argument)
{
    static const QStringList ours{QStringLiteral("--data"), QStringLiteral("--backup"), QStringLiteral("--restore"),
                                  QStringLiteral("--year"), QStringLiteral("--help"), QStringLiteral("-h")};
    return ours.contains(argument);
}

Request bad(const QString &problem)
{
    Request request;
    request.operation = Operation::BadUsage;
    request.problem = problem;
    return request;
}

// The data folder as given on the command line is a folder: its years are
// inside it, whether or not the separator was typed.
QString dataFolderBase(const QString &folder)
{
    QString base = QDir::toNativeSeparators(folder);
    if (!base.endsWith(QDir::separator()))
        base += QDir::separator();
    return base;
}

} // namespace

QString usage()
{
    return QStringLiteral(
        "uso: centroservizi [--data CARTELLA] --backup DESTINAZIONE [--year AAAA]...\n"
        "     centroservizi [--data CARTELLA] --restore FILE --year AAAA\n"
        "     centroservizi --help\n"
        "\n"
        "Senza argomenti apre la finestra del programma.\n"
        "  --data CARTELLA       la cartella dei dati (quella degli anni); senza, DirBase del file INI\n"
        "  --backup DESTINAZIONE scrive nella cartella una copia di salvataggio (un file zip) degli\n"
        "                        anni indicati con --year, o di tutti gli anni se non ce n'è nessuno\n"
        "  --restore FILE        sostituisce l'archivio dell'anno indicato con --year con quello della\n"
        "                        copia; l'archivio attuale resta accanto, con il suffisso\n"
        "                        \".prima-del-ripristino-\" e la data\n"
        "  --year AAAA           un anno\n"
        "  --help                mostra questo testo\n"
        "\n"
        "Stato di uscita: 0 operazione eseguita; 1 operazione rifiutata o non riuscita (il messaggio\n"
        "dice perché); 64 argomenti errati, nulla è stato fatto.\n");
}

Request parse(const QStringList &arguments)
{
    bool any = false;
    for (const QString &argument : arguments)
        any = any || isOurs(argument);
    if (!any)
        return {};

    Request request;
    bool help = false;
    int operations = 0;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            help = true;
            continue;
        }
        if (!isOurs(argument))
            return bad(QStringLiteral("argomento sconosciuto: %1").arg(argument));
        if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty() || isOurs(arguments.at(i + 1)))
            return bad(QStringLiteral("%1 vuole un valore").arg(argument));
        const QString value = arguments.at(++i);
        if (argument == QLatin1String("--data")) {
            if (!request.dataFolder.isEmpty())
                return bad(QStringLiteral("--data è ripetuto"));
            request.dataFolder = value;
        } else if (argument == QLatin1String("--year")) {
            if (value.size() != 4 || !std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); }))
                return bad(QStringLiteral("--year vuole un anno di quattro cifre, non \"%1\"").arg(value));
            request.years << value;
        } else if (argument == QLatin1String("--backup")) {
            ++operations;
            request.operation = Operation::Backup;
            request.backupFolder = value;
        } else if (argument == QLatin1String("--restore")) {
            ++operations;
            request.operation = Operation::Restore;
            request.restoreFile = value;
        }
    }
    if (help) {
        Request helpRequest;
        helpRequest.operation = Operation::Help;
        return helpRequest;
    }
    if (operations == 0)
        return bad(QStringLiteral("manca l'operazione (--backup o --restore)"));
    if (operations > 1)
        return bad(QStringLiteral("una sola operazione per volta"));
    if (request.operation == Operation::Restore && request.years.size() != 1)
        return bad(QStringLiteral("--restore vuole un solo --year"));
    return request;
}

namespace {

int backupYears(const Request &request, backup::ArchiveBackup &backup, QTextStream &err)
{
    const QStringList years = request.years.isEmpty() ? backup.years() : request.years;
    if (years.isEmpty()) {
        err << "Nessun archivio di un anno nella cartella " << backup.dirBase() << ".\n";
        return Failure;
    }
    backup.makeCopy(request.backupFolder, years);
    return Success;
}

int restoreYear(const Request &request, backup::ArchiveBackup &backup, QTextStream &)
{
    backup.restore(request.restoreFile, request.years.first());
    return Success;
}

} // namespace

int run(const Request &request, QTextStream &out, QTextStream &err)
{
    // Operations on the year archives, one function each.
    int (*operation)(const Request &, backup::ArchiveBackup &, QTextStream &) = nullptr;
    switch (request.operation) {
    case Operation::Window:
        return Success;
    case Operation::Help:
        out << usage();
        return Success;
    case Operation::BadUsage:
        err << "centroservizi: " << request.problem << "\n\n" << usage();
        return Usage;
    case Operation::Backup:
        operation = backupYears;
        break;
    case Operation::Restore:
        operation = restoreYear;
        break;
    }

    if (!request.dataFolder.isEmpty() && !QDir(request.dataFolder).exists()) {
        err << "La cartella dei dati " << QDir::toNativeSeparators(request.dataFolder) << " non esiste.\n";
        return Failure;
    }
    const QString dirBase = request.dataFolder.isEmpty() ? shell::Config::readDirBase() : dataFolderBase(request.dataFolder);
    out << "Cartella dei dati: " << dirBase << '\n';
    PrintingReporter reporter(out);
    backup::ArchiveBackup backup(dirBase);
    backup.setReporter(&reporter);
    try {
        return operation(request, backup, err);
    } catch (const store::StoreError &e) {
        out.flush();
        err << e.message() << '\n';
        return Failure;
    }
}

} // namespace CommandLine
