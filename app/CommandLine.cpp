/*
 * Turns the program's arguments into a Request and carries it out without the window, returning an
 * exit status. parse hands the conversion and server-move forms to ConvertCommand and
 * ServerCommand. When no option of ours appears, it accepts only Qt's own options; otherwise it
 * reads each option, counts operations and checks which options go together, answering every
 * mistake with a BadUsage request built by bad. run then prints help or the problem, or picks one
 * function per operation. The functions that work on a year archive share an ArchiveBackup rooted
 * at the data folder, hold the year with a shared YearLock first, and report through small printer
 * classes that send progress to one stream and problems to the other; a store::StoreError thrown
 * inside becomes a message and a failure status.
 */
#include "CommandLine.h"
#include "ConvertCommand.h"
#include "ServerCommand.h"

#include "backup/ArchiveBackup.h"
#ifdef CS_HAVE_SERVER_BACKUP
#include "backup/ServerBackup.h"
#include "store/ArchiveSettings.h"
#include "store/PgConnection.h"
#endif
#include "documents/EInvoice.h"
#include "documents/EInvoiceReceipts.h"
#include "exchange/VerificationExport.h"
#include "exchange/VerificationFolder.h"
#include "exchange/VerificationImport.h"
#include "shell/Config.h"
#include "store/Archive.h"
#include "store/EngineText.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/YearCarryOver.h"
#include "store/YearLock.h"
#include "verifications/DueExport.h"
#include "verifications/DueList.h"
#include "verifications/ReminderLetters.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <tuple>
#include <QTextStream>

namespace CommandLine {

namespace {

// Lines on standard output as the work goes; the percentages are for the
// window's bar only.
class PrintingReporter : public backup::BackupReporter
{
public:
    // Keeps only a reference to the stream, so the stream must outlive the reporter; callers
    // declare it before the backup object that is given a pointer to it.
    explicit PrintingReporter(QTextStream &out)
        : m_out(out)
    {
    }
    // Flushes after each line so a script or a log sees each step while a long copy is still
    // running, not all of them at the end.
    void step(const QString &line) override { m_out << line << '\n' << Qt::flush; }

private:
    QTextStream &m_out;
};

// Compared word for word and case-sensitive, so a caller must strip any "=value" with optionOf
// first. The list also holds the value-less options --help, -h, --replace, --again and --due. The
// --convert and server-move forms are absent because parse hands them to their own commands before
// this is consulted.
bool isOurs(const QString &argument)
{
    static const QStringList ours{QStringLiteral("--data"),    QStringLiteral("--backup"),  QStringLiteral("--restore"),
                                  QStringLiteral("--year"),    QStringLiteral("--help"),    QStringLiteral("-h"),
                                  QStringLiteral("--export"),  QStringLiteral("--import"),  QStringLiteral("--quarter"),
                                  QStringLiteral("--from-year"), QStringLiteral("--einvoice"), QStringLiteral("--from"),
                                  QStringLiteral("--einvoice-receipts"),
                                  QStringLiteral("--to"), QStringLiteral("--replace"), QStringLiteral("--again"),
                                  QStringLiteral("--new-year"), QStringLiteral("--due"), QStringLiteral("--csv"),
                                  QStringLiteral("--letters")};
    return ours.contains(argument);
}

// The data folder as given on the command line is a folder: its years are
// inside it, whether or not the separator was typed.
bool isYear(const QString &value)
{
    // True only for exactly four characters that are all digits: "2024" passes, while "24",
    // "20245" and "20a4" fail. Used for the --new-year value and for --from when it means a year.
    return value.size() == 4 && std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

// Every refusal in parse returns through here, so a bad request carries nothing but the operation
// BadUsage and the message that run prints before the usage text.
Request bad(const QString &problem)
{
    Request request;
    request.operation = Operation::BadUsage;
    request.problem = problem;
    return request;
}

QString optionOf(const QString &argument)
{
    // The first "=" counts, and it must come after at least one name character following the two
    // dashes (equals > 2): "--year=2024" gives "--year", while "--=x", "-h=1" and a plain word
    // come back unchanged.
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    return argument.startsWith(QLatin1String("--")) && equals > 2 ? argument.left(equals) : argument;
}

// Native separators plus exactly one trailing separator: "/srv/dati" gives "/srv/dati/" on Unix
// and "C:/dati" gives "C:\dati\" on Windows, while a folder already ending in the separator is not
// doubled. run uses it in place of the INI file's DirBase.
QString dataFolderBase(const QString &folder)
{
    QString base = QDir::toNativeSeparators(folder);
    if (!base.endsWith(QDir::separator()))
        base += QDir::separator();
    return base;
}

QString usage()
{
    // Printed by run for --help and after every usage error. It also describes the --convert,
    // --convert-all, --to-server and --from-server forms, which this file's parse never reads
    // itself.
    return QStringLiteral(
        "uso: centroservizi [--data CARTELLA] --backup DESTINAZIONE [--year AAAA]...\n"
        "     centroservizi [--data CARTELLA] --restore FILE --year AAAA\n"
        "     centroservizi [--data CARTELLA] --year AAAA --export PROGRAMMA --quarter N\n"
        "     centroservizi [--data CARTELLA] --year AAAA --import PROGRAMMA --from-year AAAA [--replace]\n"
        "     centroservizi [--data CARTELLA] --year AAAA --einvoice CARTELLA [--from gg/mm/aaaa] [--to gg/mm/aaaa]\n"
        "                   [--again]\n"
        "     centroservizi [--data CARTELLA] --year AAAA --einvoice-receipts CARTELLA\n"
        "     centroservizi [--data CARTELLA] --new-year AAAA [--from AAAA]\n"
        "     centroservizi [--data CARTELLA] --year AAAA --due --from gg/mm/aaaa --to gg/mm/aaaa [--csv FILE]\n"
        "                   [--letters FILE.pdf]\n"
        "     centroservizi [--data CARTELLA] --convert CARTELLA_ANNO --year AAAA [--replace]\n"
        "     centroservizi [--data CARTELLA] --convert-all CARTELLA_DATI [--replace]\n"
        "     centroservizi [--data CARTELLA] --year AAAA --to-server [--replace]\n"
        "     centroservizi [--data CARTELLA] --year AAAA --from-server\n"
        "     centroservizi --help\n"
        "\n"
        "Senza argomenti apre la finestra del programma.\n"
        "  --data CARTELLA       la cartella dei dati (quella degli anni); senza, DirBase del file INI\n"
        "  --backup DESTINAZIONE scrive nella cartella una copia di salvataggio (un file zip) degli\n"
        "                        anni indicati con --year, o di tutti gli anni se non ce n'è nessuno\n"
        "  --restore FILE        sostituisce l'archivio dell'anno indicato con --year con quello della\n"
        "                        copia; l'archivio attuale resta accanto, con il suffisso\n"
        "                        \".prima-del-ripristino-\" e la data\n"
        "                        Con Motore=postgresql nella sezione Archivio del file INI, --backup\n"
        "                        e --restore lavorano sugli anni del server (pg_dump e pg_restore):\n"
        "                        l'anno sostituito resta sul server come anno_AAAA_prima_del_ripristino_\n"
        "                        e la data\n"
        "  --export PROGRAMMA    scrive nelle tabelle del programma di verificazioni installato nella\n"
        "                        cartella PROGRAMMA le verificazioni del trimestre --quarter (1-4)\n"
        "                        dell'anno --year e tutte le anagrafiche; le sette tabelle cambiano\n"
        "                        tutte insieme o nessuna\n"
        "  --import PROGRAMMA    sostituisce tecnici, modelli, soggetti obbligati, esercizi, comuni,\n"
        "                        contratti e articoli dell'anno --year con quelli del programma di\n"
        "                        verificazioni e con le sue verificazioni dell'anno --from-year;\n"
        "                        prima tiene una copia dell'archivio nella cartella copie; se l'anno\n"
        "                        ha già clienti, contratti o articoli vuole anche --replace\n"
        "  --replace             con --import: sostituisce anche i dati che l'anno ha già; con\n"
        "                        --convert e --convert-all: sostituisce l'archivio che l'anno ha\n"
        "                        già, dopo averne fatto una copia nella cartella copie (senza, un\n"
        "                        anno con un archivio resta com'è e lo stato di uscita è 1)\n"
        "                        con --to-server: sostituisce l'anno che il server ha già\n"
        "  --einvoice CARTELLA   scrive nella cartella il file della fattura elettronica (FatturaPA)\n"
        "                        di ogni fattura dell'anno --year, o di quelle datate da --from a --to;\n"
        "                        una fattura che non supera i controlli non viene scritta e il\n"
        "                        messaggio dice cosa correggere; una fattura che ha già il suo file\n"
        "                        (scritto da una volta precedente) non viene scritta di nuovo\n"
        "  --again               con --einvoice, scrive anche le fatture che hanno già il file, con\n"
        "                        un nuovo progressivo\n"
        "  --einvoice-receipts CARTELLA\n"
        "                        legge le ricevute del sistema di interscambio (consegna, scarto,\n"
        "                        mancata consegna, esito) nella cartella e le lega alle fatture\n"
        "                        dell'anno --year che hanno quel file; elenca i file che non sono\n"
        "                        ricevute o che sono di file non scritti da quell'anno\n"
        "  --new-year AAAA       crea l'anno AAAA partendo dai dati dell'anno --from (senza, l'anno\n"
        "                        prima): anagrafiche, impostazioni, articoli e parco macchine,\n"
        "                        contratti ancora validi nel nuovo anno e movimenti aperti; un anno\n"
        "                        che esiste già non viene toccato\n"
        "  --due                 elenca i misuratori del parco clienti dell'anno --year la cui\n"
        "                        verificazione periodica scade da --from a --to\n"
        "  --csv FILE            con --due, scrive l'elenco nel file (CSV con punto e virgola)\n"
        "  --letters FILE.pdf    con --due, scrive nel file le lettere di sollecito, una per cliente\n"
        "  --convert CARTELLA_ANNO\n"
        "                        crea l'archivio dell'anno --year dalle tabelle del programma\n"
        "                        precedente (Paradox) che la cartella contiene; la cartella non\n"
        "                        viene toccata; per ogni tabella una riga: record letti, scritti,\n"
        "                        persi, campi mancanti, testi non convertibili\n"
        "  --convert-all CARTELLA_DATI\n"
        "                        converte ogni cartella di quattro cifre (un anno) della cartella\n"
        "                        dei dati del programma precedente che contiene le sue tabelle\n"
        "  --to-server           copia l'anno --year dal suo archivio al server PostgreSQL dell'ufficio\n"
        "                        (file INI, sezione Archivio: Motore=postgresql, Host, Porta, Database,\n"
        "                        Utente; la password nel file ~/.pgpass); tutto o niente; un anno che\n"
        "                        il server ha già vuole --replace\n"
        "  --from-server         copia l'anno --year dal server in un nuovo archivio nella cartella\n"
        "                        dei dati; un archivio che l'anno ha già non viene toccato\n"
        "  --year AAAA           un anno\n"
        "  --help                mostra questo testo\n"
        "\n"
        "Un'opzione con un valore si scrive anche --opzione=valore. Un argomento sconosciuto non\n"
        "apre la finestra: il programma esce con lo stato 64.\n"
        "\n"
        "Stato di uscita: 0 operazione eseguita; 1 operazione rifiutata o non riuscita (il messaggio\n"
        "dice perché); 64 argomenti errati, nulla è stato fatto.\n");
}

namespace {

// Qt's own options, for the window: the only arguments that are not ours
// and still mean something. Qt reads them with one dash or two.
bool isQtOption(const QString &argument, bool *takesValue)
{
    // Qt options whose value is the following word; parse skips that word.
    static const QStringList withValue{QStringLiteral("platform"),     QStringLiteral("platformpluginpath"),
                                       QStringLiteral("platformtheme"), QStringLiteral("plugin"),
                                       QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
                                       QStringLiteral("qwindowtitle"), QStringLiteral("title"),
                                       QStringLiteral("qwindowicon"),  QStringLiteral("icon"),
                                       QStringLiteral("style"),        QStringLiteral("stylesheet"),
                                       QStringLiteral("session"),      QStringLiteral("display"),
                                       QStringLiteral("name")};
    // Qt options that take no value.
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                   QStringLiteral("dograb"),  QStringLiteral("sync"),        QStringLiteral("testability")};
    // A word without a leading dash is never a Qt option, so a stray word becomes an unknown
    // argument.
    if (!argument.startsWith(QLatin1Char('-')))
        return false;
    // One or two dashes are stripped alike: "-style" and "--style" both give "style".
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // "-style=fusion", "-qmljsdebugger=port:1234": the value in the same word.
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    // With the value in the same word, only style, stylesheet and qmljsdebugger are accepted, so
    // "-platform=xcb" is refused; takesValue is false because no following word belongs to it.
    if (equals >= 0) {
        name.truncate(equals);
        *takesValue = false;
        return name == QLatin1String("style") || name == QLatin1String("stylesheet")
            || name == QLatin1String("qmljsdebugger");
    }
    *takesValue = withValue.contains(name);
    return *takesValue || flags.contains(name);
}

} // namespace

// Rewrites "--option=value" into two words when splits accepts the option, so the parse loop meets
// one form only. "--data=/srv/dati" gives "--data" and "/srv/dati"; "--data=a=b" keeps "a=b" as
// the value; "--year=" gives "--year" and "", which the loop then refuses as a missing value.
// Every other word passes through unchanged.
QStringList splitOptionValues(const QStringList &arguments, const std::function<bool(const QString &)> &splits)
{
    QStringList split;
    for (const QString &argument : arguments) {
        const QString option = optionOf(argument);
        if (option != argument && splits(option))
            split << option << argument.mid(option.size() + 1);
        else
            split << argument;
    }
    return split;
}

Request parse(const QStringList &given)
{
    // The two other command families are recognised on the whole list first and parse it
    // themselves, so none of the checks below applies to them.
    if (ConvertCommand::isFor(given))
        return ConvertCommand::parse(given);
    if (ServerCommand::isFor(given))
        return ServerCommand::parse(given);
    // No argument of ours: the window, which takes Qt's own options and
    // nothing else. A mistyped option must never open it: a scheduled
    // script would wait for it forever.
    bool any = false;
    // optionOf first, so "--year=2024" still counts as one of ours.
    for (const QString &argument : given)
        any = any || isOurs(optionOf(argument));
    if (!any) {
        // Each word must be a Qt option; one that takes a value consumes the next word, whatever
        // that word holds.
        for (qsizetype i = 0; i < given.size(); ++i) {
            bool takesValue = false;
            if (!isQtOption(given.at(i), &takesValue))
                return bad(QStringLiteral("argomento sconosciuto: %1").arg(given.at(i)));
            // "-style" as the last word: ++i reaches the size, and the message names given.at(i -
            // 1), the option itself.
            if (takesValue && ++i >= given.size())
                return bad(QStringLiteral("%1 vuole un valore").arg(given.at(i - 1)));
        }
        // A default-constructed Request; nothing in it names an operation or a problem.
        return {};
    }
    // Checked before splitting: "--help=x" would otherwise become "--help" and "x", reported only
    // as an unknown "x", and "-h=x" is never split by optionOf at all.
    for (const QString &argument : given)
        if (argument.startsWith(QLatin1String("--help=")) || argument.startsWith(QLatin1String("-h=")))
            return bad(QStringLiteral("%1 non vuole un valore").arg(argument.section(QLatin1Char('='), 0, 0)));
    // An option of ours that takes no value refuses one given this way
    // (the loop below says so).
    const QStringList arguments = splitOptionValues(given, isOurs);

    // fromText and toText keep --from and --to as typed until the operation is known; a null
    // string means the option was absent.
    Request request;
    QString fromText, toText;
    bool help = false;
    // Counts every operation option, repeats included, so "--backup a --backup b" counts 2 and is
    // refused after the loop.
    int operations = 0;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Help is only noted here: an error in any other word still returns from inside the loop,
        // but once the loop ends help wins over every later check.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            help = true;
            continue;
        }
        // The value-less options are matched before the value step, so they never swallow the
        // following word.
        if (argument == QLatin1String("--replace")) {
            request.replace = true;
            continue;
        }
        if (argument == QLatin1String("--again")) {
            request.again = true;
            continue;
        }
        // --due is an operation without a value, so it too comes before the value step.
        if (argument == QLatin1String("--due")) {
            ++operations;
            request.operation = Operation::Due;
            continue;
        }
        // After splitting, "--replace=yes" arrives as "--replace" followed by "yes", and it is
        // "yes" that is refused here.
        if (!isOurs(argument))
            return bad(QStringLiteral("argomento sconosciuto: %1").arg(argument));
        // A value must exist, be non-empty and not be another of our options: "--data --backup x"
        // reports that --data needs a value instead of taking "--backup" as a folder. A word
        // starting with a dash that is not ours is accepted as a value.
        if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty() || isOurs(arguments.at(i + 1)))
            return bad(QStringLiteral("%1 vuole un valore").arg(argument));
        // Advances past the value, so the loop resumes at the next option.
        const QString value = arguments.at(++i);
        if (argument == QLatin1String("--data")) {
            // --data may appear once; --year may repeat and accumulates.
            if (!request.dataFolder.isEmpty())
                return bad(QStringLiteral("--data è ripetuto"));
            request.dataFolder = value;
        } else if (argument == QLatin1String("--year")) {
            // Duplicates are kept, so "--year 2024 --year 2024" gives two entries, which the
            // one-year operations refuse below.
            if (value.size() != 4 || !std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); }))
                return bad(QStringLiteral("--year vuole un anno di quattro cifre, non \"%1\"").arg(value));
            request.years << value;
        } else if (argument == QLatin1String("--backup")) {
            ++operations;
            // The last operation seen is stored; the counter, not this field, catches a second
            // one.
            request.operation = Operation::Backup;
            request.backupFolder = value;
        } else if (argument == QLatin1String("--restore")) {
            ++operations;
            request.operation = Operation::Restore;
            request.restoreFile = value;
        } else if (argument == QLatin1String("--export") || argument == QLatin1String("--import")) {
            ++operations;
            request.operation = argument == QLatin1String("--export") ? Operation::Export : Operation::Import;
            request.programFolder = value;
        } else if (argument == QLatin1String("--quarter")) {
            // Zero means the option was not given, which the later pairing checks rely on as well.
            if (request.quarter != 0)
                return bad(QStringLiteral("--quarter è ripetuto"));
            // Exactly one character from '1' to '4': "04" and "5" are refused, so toInt always
            // yields 1 to 4.
            if (value.size() != 1 || value.at(0) < QLatin1Char('1') || value.at(0) > QLatin1Char('4'))
                return bad(QStringLiteral("--quarter vuole un trimestre da 1 a 4, non \"%1\"").arg(value));
            request.quarter = value.toInt();
        } else if (argument == QLatin1String("--einvoice")) {
            ++operations;
            request.operation = Operation::EInvoice;
            request.invoiceFolder = value;
        } else if (argument == QLatin1String("--einvoice-receipts")) {
            ++operations;
            request.operation = Operation::EInvoiceReceipts;
            request.invoiceFolder = value;
        } else if (argument == QLatin1String("--from") || argument == QLatin1String("--to")) {
            // A date for --einvoice, a year for --new-year: read once the
            // operation is known.
            QString &bound = argument == QLatin1String("--from") ? fromText : toText;
            // A repeat is detected through null, not empty; an empty value never reaches here,
            // because the value step refuses it.
            if (!bound.isNull())
                return bad(QStringLiteral("%1 è ripetuto").arg(argument));
            bound = value;
        } else if (argument == QLatin1String("--csv") || argument == QLatin1String("--letters")) {
            QString &file = argument == QLatin1String("--csv") ? request.csvFile : request.lettersFile;
            // Repeats of --csv or --letters are detected by the field being already filled.
            if (!file.isEmpty())
                return bad(QStringLiteral("%1 è ripetuto").arg(argument));
            file = value;
        } else if (argument == QLatin1String("--new-year")) {
            ++operations;
            request.operation = Operation::NewYear;
            // The operation is counted and set before the year is checked; a bad year still
            // returns at once.
            if (!isYear(value))
                return bad(QStringLiteral("--new-year vuole un anno di quattro cifre, non \"%1\"").arg(value));
            request.newYear = value;
        } else if (argument == QLatin1String("--from-year")) {
            // --from-year may be given once, as four digits.
            if (!request.fromYear.isEmpty())
                return bad(QStringLiteral("--from-year è ripetuto"));
            if (value.size() != 4 || !std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); }))
                return bad(QStringLiteral("--from-year vuole un anno di quattro cifre, non \"%1\"").arg(value));
            request.fromYear = value;
        }
    }
    // A fresh request: every other option given alongside --help is dropped, and only the usage
    // text is printed.
    if (help) {
        Request helpRequest;
        helpRequest.operation = Operation::Help;
        return helpRequest;
    }
    // Reached only when at least one option of ours was given, but none of them chose an
    // operation.
    if (operations == 0)
        return bad(QStringLiteral("manca l'operazione (--backup, --restore, --export, --import, --einvoice, "
                                  "--einvoice-receipts, --new-year, --due, --convert, --convert-all, --to-server o --from-server)"));
    if (operations > 1)
        return bad(QStringLiteral("una sola operazione per volta"));
    // With --new-year, --from is a year, not a date, and no --year is allowed.
    if (request.operation == Operation::NewYear) {
        if (!request.years.isEmpty())
            return bad(QStringLiteral("--new-year non vuole --year: l'anno da creare è il suo valore"));
        // --to has no meaning for --new-year and is refused here, before the date loop could read
        // it.
        if (!toText.isNull())
            return bad(QStringLiteral("--to va solo con --einvoice"));
        // The default source is the year before: "--new-year 2025" gives "2024". "--new-year 0000"
        // gives "-1", which the next check refuses.
        if (fromText.isNull())
            fromText = QString::number(request.newYear.toInt() - 1);
        if (!isYear(fromText))
            return bad(QStringLiteral("--from con --new-year vuole un anno di quattro cifre, non \"%1\"").arg(fromText));
        // The source must be earlier: "--new-year 2025 --from 2025" or "--from 2026" is refused.
        if (fromText.toInt() >= request.newYear.toInt())
            return bad(QStringLiteral("--from vuole un anno prima di %1").arg(request.newYear));
        request.newYearFrom = fromText;
    }
    // One pass over both bounds, with each tuple holding the raw text, the Request field to fill
    // and the option's name for the message. A bound is skipped when absent, or for --new-year,
    // whose --from was already read as a year, so its from and to stay invalid dates.
    for (auto [text, bound, name] : {std::tuple{&fromText, &request.from, "--from"}, std::tuple{&toText, &request.to, "--to"}}) {
        if (text->isNull() || request.operation == Operation::NewYear)
            continue;
        *bound = QDate::fromString(*text, QStringLiteral("dd/MM/yyyy"));
        if (!bound->isValid())
            return bad(QStringLiteral("%1 vuole una data gg/mm/aaaa, non \"%2\"").arg(QLatin1String(name), *text));
    }
    // Restore takes exactly one year; backup takes any number, including none.
    if (request.operation == Operation::Restore && request.years.size() != 1)
        return bad(QStringLiteral("--restore vuole un solo --year"));
    const bool exchange = request.operation == Operation::Export || request.operation == Operation::Import;
    if (exchange && request.years.size() != 1)
        return bad(QStringLiteral("%1 vuole un solo --year").arg(request.operation == Operation::Export
                                                                      ? QStringLiteral("--export")
                                                                      : QStringLiteral("--import")));
    // Export needs a quarter and import a source year; each option is then refused with the other
    // operations.
    if (request.operation == Operation::Export && request.quarter == 0)
        return bad(QStringLiteral("--export vuole --quarter"));
    if (request.operation == Operation::Import && request.fromYear.isEmpty())
        return bad(QStringLiteral("--import vuole --from-year"));
    if (request.quarter != 0 && request.operation != Operation::Export)
        return bad(QStringLiteral("--quarter va solo con --export"));
    if (!request.fromYear.isEmpty() && request.operation != Operation::Import)
        return bad(QStringLiteral("--from-year va solo con --import"));
    // Only import reads --replace here; the conversion and server forms accept it through their
    // own parsers.
    if (request.replace && request.operation != Operation::Import)
        return bad(QStringLiteral("--replace va solo con --import"));
    // New-year passes this check, because the date loop left its from and to invalid.
    if ((request.from.isValid() || request.to.isValid()) && request.operation != Operation::EInvoice
        && request.operation != Operation::Due)
        return bad(QStringLiteral("--from e --to vanno solo con --einvoice o --due"));
    if ((!request.csvFile.isEmpty() || !request.lettersFile.isEmpty()) && request.operation != Operation::Due)
        return bad(QStringLiteral("--csv e --letters vanno solo con --due"));
    // The due list needs one year and both ends of the range.
    if (request.operation == Operation::Due) {
        if (request.years.size() != 1)
            return bad(QStringLiteral("--due vuole un solo --year"));
        if (!request.from.isValid() || !request.to.isValid())
            return bad(QStringLiteral("--due vuole --from e --to"));
    }
    if (request.again && request.operation != Operation::EInvoice)
        return bad(QStringLiteral("--again va solo con --einvoice"));
    if (request.operation == Operation::EInvoice && request.years.size() != 1)
        return bad(QStringLiteral("--einvoice vuole un solo --year"));
    if (request.operation == Operation::EInvoiceReceipts && request.years.size() != 1)
        return bad(QStringLiteral("--einvoice-receipts vuole un solo --year"));
    // Equal dates are allowed, giving a one-day range; only a start after the end is refused.
    if (request.from.isValid() && request.to.isValid() && request.from > request.to)
        return bad(QStringLiteral("--from viene dopo --to"));
    return request;
}

namespace {

int backupYears(const Request &request, backup::ArchiveBackup &backup, QTextStream &, QTextStream &err)
{
    // Without --year, every year the backup finds is copied. Years given are passed on as typed,
    // with no check here that they exist.
    const QStringList years = request.years.isEmpty() ? backup.years() : request.years;
    if (years.isEmpty()) {
        err << "Nessun archivio di un anno nella cartella " << backup.dirBase() << ".\n";
        return Failure;
    }
    // A store::StoreError thrown from the copy reaches run's handler and becomes Failure.
    backup.makeCopy(request.backupFolder, years);
    return Success;
}

int restoreYear(const Request &request, backup::ArchiveBackup &backup, QTextStream &, QTextStream &)
{
    // parse has made sure there is exactly one year, so first() always has an element.
    backup.restore(request.restoreFile, request.years.first());
    return Success;
}

// The same two operations on the office's server, when the INI file keeps
// the years there: the copies come from pg_dump, a restore replaces the
// year's schema whole. True when they ran (*code their exit status).
bool onServer(const Request &request, QTextStream &out, QTextStream &err, int *code)
{
#ifdef CS_HAVE_SERVER_BACKUP
    // The INI file is read again on each call. When its engine is not the server one, false sends
    // run on to the local archive files.
    const store::ArchiveSettings settings = store::ArchiveSettings::read(shell::Config::iniPath());
    if (!settings.onServer())
        return false;
    out << "Server: " << settings.serverName() << '\n' << Qt::flush;
    // Declared before backup, so the reporter outlives the object given its address.
    PrintingReporter reporter(out);
    backup::ServerBackup backup(settings, store::PgConnection::deskName());
    backup.setReporter(&reporter);
    if (request.operation == Operation::Backup) {
        // Same rule as for local files: no --year means every year the server has.
        const QStringList years = request.years.isEmpty() ? backup.years() : request.years;
        if (years.isEmpty()) {
            err << "Nessun anno sul server " << settings.serverName() << ".\n";
            *code = Failure;
            // True together with Failure, so run returns this status without trying the local
            // archives.
            return true;
        }
        backup.makeCopy(request.backupFolder, years);
    } else {
        backup.restore(request.restoreFile, request.years.first());
    }
    *code = Success;
    return true;
#else
    // Built without server support, this is always false, and backup and restore use the local
    // archives.
    Q_UNUSED(request);
    Q_UNUSED(out);
    Q_UNUSED(err);
    Q_UNUSED(code);
    return false;
#endif
}

// What the verification exchanges say: steps on standard output, the
// notices and the record rules' messages on standard error, where a script
// keeps them apart from the progress.
class ExchangePrinter : public exchange::ExchangeReporter, public store::MessageService
{
public:
    ExchangePrinter(QTextStream &out, QTextStream &err)
        : m_out(out), m_err(err)
    {
    }
    // Progress goes to standard output and notices to standard error; flushing per line keeps them
    // in order as they happen.
    void step(const QString &line) override { m_out << line << '\n' << Qt::flush; }
    void notice(const QString &line) override { m_err << line << '\n' << Qt::flush; }
    // The message service's kinds are mapped onto the same two streams: information counts as
    // progress, while warnings and errors count as notices.
    void information(const QString &text) override { step(text); }
    void warning(const QString &text) override { notice(text); }
    void error(const QString &text) override { notice(text); }
    // Nobody is there to answer: nothing destructive is done on a question.
    bool question(const QString &text) override
    {
        // The question is printed so the log shows what was asked, and the answer is always no.
        notice(text);
        return false;
    }
    // No editor exists on the command line to focus, so the request is ignored.
    void focusEditor(const QString &, const QString &) override {}

private:
    QTextStream &m_out;
    QTextStream &m_err;
};

// The year's archive, held as the program holds an open year so that the
// repair utility does not rebuild it under the operation; false (with the
// reason on `err`) when it is missing or in use.
bool holdYear(const QString &year, const QString &folder, YearLock &lock, QTextStream &err)
{
    // The year's archive file inside its folder; only its presence and lock are checked here, not
    // its contents.
    const QString archive = store::Archive::filePath(folder);
    // A year is never created here: a mistyped year would otherwise get an
    // empty archive and an operation on nothing.
    if (!QFileInfo::exists(archive)) {
        err << "L'archivio dell'anno " << year << " non esiste (" << QDir::toNativeSeparators(archive) << ").\n";
        return false;
    }
    QString holder, lockError;
    // A shared lock under the program's name. The lock lives in the caller's YearLock, so the year
    // stays held until that object is destroyed or unlocked; holder and lockError, when set, are
    // added to the message.
    if (!lock.tryLock(archive, YearLock::Shared, QStringLiteral("centroservizi"), &holder, &lockError)) {
        err << "L'archivio dell'anno " << year << " è in uso"
            << (holder.isEmpty() ? QString() : QStringLiteral(" da ") + holder)
            << (lockError.isEmpty() ? QString() : QStringLiteral(": ") + lockError) << ".\n";
        return false;
    }
    return true;
}

// Export or import between the year's archive and the verification program's folder, under the
// year's lock and with the archive opened through store::Tdm.
int exchangeWithProgram(const Request &request, backup::ArchiveBackup &backup, QTextStream &out, QTextStream &err)
{
    const QString year = request.years.first();
    const QString folder = backup.yearFolder(year);
    YearLock lock;
    if (!holdYear(year, folder, lock, err))
        return Failure;

    ExchangePrinter printer(out, err);
    // Routes the record rules' messages to the printer while in scope; declared after the printer,
    // which must outlive it.
    store::ScopedMessageService messages(&printer);
    store::Tdm tdm;
    QString problem;
    if (!tdm.openArchive(folder, &problem)) {
        err << "Impossibile aprire l'archivio dell'anno " << year << ": " << problem << '\n';
        return Failure;
    }
    out << "Anno " << year << '\n';
    // Used only in the messages; the exporter and importer are given request.programFolder as
    // typed.
    const QString programFolder = QDir::toNativeSeparators(exchange::VerificationFolder(request.programFolder).path());
    if (request.operation == Operation::Export) {
        exchange::VerificationExport exporter(tdm);
        exporter.setReporter(&printer);
        // Bound to the folder, the year as a number and the quarter (1 to 4), then send does the
        // writing.
        exporter.bind(request.programFolder, year.toInt(), request.quarter);
        out << "Trimestre " << request.quarter << " verso " << programFolder << '\n' << Qt::flush;
        exporter.send();
        out << "Invio svolto con successo.\n";
    } else {
        exchange::VerificationImport importer(tdm, backup.dirBase(), year);
        importer.setReporter(&printer);
        importer.bind(request.programFolder, request.fromYear.toInt());
        // Computed after bind but before anything changes: when the year already holds data and
        // --replace is absent, the import is refused with a list of what it would replace, and the
        // archive is left untouched.
        const exchange::VerificationImport::Replaced replaced = importer.replaced();
        if (replaced.any() && !request.replace) {
            err << "L'anno " << year << " contiene già " << exchange::VerificationImport::describe(replaced)
                << ": l'importazione li sostituirebbe. Per sostituirli aggiungere --replace.\n";
            return Failure;
        }
        out << "Verificazioni del " << request.fromYear << " da " << programFolder << '\n';
        // The import holds the year for itself through the archive's own
        // lock; this second shared one would stand in its way.
        lock.unlock();
        // Runs after the shared lock is released, as the comment above explains; the opened Tdm is
        // still in use.
        importer.run();
        out << "Eseguito.\n";
    }
    return Success;
}

// Written files on standard output, refused documents with their problems
// on standard error.
class InvoicePrinter : public documents::EInvoiceReporter
{
public:
    InvoicePrinter(QTextStream &out, QTextStream &err)
        : m_out(out), m_err(err)
    {
    }
    // Written, skipped and settled documents are all normal progress and go to standard output.
    void written(const QString &line) override { m_out << line << '\n' << Qt::flush; }
    void skipped(const QString &line) override { m_out << line << '\n' << Qt::flush; }
    void settled(const QString &line) override { m_out << line << '\n' << Qt::flush; }
    void refused(const QString &document, const QStringList &problems) override
    {
        m_err << document << ": non scritta.\n";
        for (const QString &p : problems)
            m_err << "  - " << p << '\n';
        m_err.flush();
    }

private:
    QTextStream &m_out;
    QTextStream &m_err;
};

int writeInvoices(const Request &request, backup::ArchiveBackup &backup, QTextStream &out, QTextStream &err)
{
    const QString year = request.years.first();
    const QString folder = backup.yearFolder(year);
    YearLock lock;
    if (!holdYear(year, folder, lock, err))
        return Failure;
    // The writer is rooted at the year's folder, not at the output folder.
    documents::EInvoice writer(folder);
    InvoicePrinter printer(out, err);
    out << "Anno " << year << ", fatture elettroniche in " << QDir::toNativeSeparators(request.invoiceFolder) << '\n';
    const documents::EInvoiceBatch batch =
        writer.writeBetween(request.from, request.to, request.invoiceFolder, printer, request.again);
    // Nothing written, refused or skipped means no invoice in the period, which is not a failure.
    if (batch.written == 0 && batch.refused == 0 && batch.skipped == 0) {
        out << "Nessuna fattura nel periodo.\n";
        return Success;
    }
    out << "Scritte " << batch.written << ", non scritte " << batch.refused << ".\n";
    if (batch.skipped > 0)
        out << "Lasciate com'erano " << batch.skipped << " fatture che hanno già il file (--again per scriverle "
            << "di nuovo).\n";
    // Any refused invoice makes the exit status Failure, so a script notices; skipped ones do not.
    return batch.refused == 0 ? Success : Failure;
}

// The receipts recorded on standard output, the files left alone on
// standard error; a file left alone is no failure: the folder is the
// intermediary's, with whatever else it holds.
int readReceipts(const Request &request, backup::ArchiveBackup &backup, QTextStream &out, QTextStream &err)
{
    const QString year = request.years.first();
    const QString folder = backup.yearFolder(year);
    YearLock lock;
    if (!holdYear(year, folder, lock, err))
        return Failure;
    out << "Anno " << year << ", ricevute SdI da " << QDir::toNativeSeparators(request.invoiceFolder) << '\n';
    // The result holds three lists: receipts recorded now, ones already recorded before, and files
    // not recognised.
    const documents::SdiReceiptImport read = documents::EInvoiceReceipts(folder).importFolder(request.invoiceFolder);
    for (const QString &line : read.recorded)
        out << line << '\n';
    for (const QString &line : read.unknown)
        err << "Non letto: " << line << '\n';
    // The three counts add up to the files considered, so a rerun moves receipts from the first
    // count to the second.
    out << "Ricevute lette " << read.recorded.size() << ", già lette prima " << read.known.size()
        << ", file non riconosciuti " << read.unknown.size() << ".\n";
    return Success;
}

// The new year from the one before, a line per table with the rows it
// received.
int newYear(const Request &request, backup::ArchiveBackup &backup, QTextStream &out, QTextStream &)
{
    // No holdYear here, since the target year's archive need not exist yet; both years are passed
    // as numbers together with the data folder.
    store::YearCarryOver carryOver(backup.dirBase(), request.newYearFrom.toInt(), request.newYear.toInt());
    out << "Anno " << request.newYear << " dai dati dell'anno " << request.newYearFrom << '\n' << Qt::flush;
    // One entry per table that received rows, each printed with "riga" for exactly one row and
    // "righe" otherwise.
    const QList<store::CarriedTable> tables = carryOver.run();
    for (const store::CarriedTable &t : tables)
        out << "  " << t.table << ": " << t.rows << (t.rows == 1 ? " riga\n" : " righe\n");
    out << "Anno " << request.newYear << " creato in " << QDir::toNativeSeparators(carryOver.targetFolder()) << ".\n";
    return Success;
}

// The meters due in the range, a line each, and the files asked for.
int dueVerifications(const Request &request, backup::ArchiveBackup &backup, QTextStream &out, QTextStream &err)
{
    const QString year = request.years.first();
    const QString folder = backup.yearFolder(year);
    YearLock lock;
    if (!holdYear(year, folder, lock, err))
        return Failure;
    verifications::DueList list(folder);
    // The whole list is loaded once, then narrowed to the due dates between from and to.
    list.load();
    verifications::DueFilter filter;
    filter.from = request.from;
    filter.to = request.to;
    const QList<verifications::DueMeter> due = list.select(filter);
    out << "Anno " << year << ", verificazioni in scadenza dal " << verifications::italianDate(request.from) << " al "
        << verifications::italianDate(request.to) << '\n';
    for (const verifications::DueMeter &m : due)
        out << verifications::italianDate(m.due) << "  " << m.client << "  " << verifications::kindCode(m.kind) << ' '
            << (m.brand + QLatin1Char(' ') + m.model).trimmed() << "  matricola " << m.serial << '\n';
    out << "Misuratori in scadenza: " << due.size() << '\n' << Qt::flush;
    int result = Success;
    // CSV and letters are independent: a failure in one still lets the other be written, and
    // either failure makes the result Failure, though the list has already been printed.
    if (!request.csvFile.isEmpty()) {
        QString error;
        if (verifications::DueExport::writeCsv(due, request.csvFile, &error))
            out << "Elenco scritto in " << QDir::toNativeSeparators(request.csvFile) << '\n';
        else {
            err << error << '\n';
            result = Failure;
        }
    }
    if (!request.lettersFile.isEmpty()) {
        const auto letters = verifications::ReminderLetters::group(due);
        // The letters' heading is taken from the year's folder; letters.size() is the number of
        // letters printed in the summary.
        verifications::ReminderLetters writer(verifications::ReminderLetters::headingOf(folder));
        QString error;
        // A negative return means failure, with the reason in error.
        if (writer.writePdf(letters, request.lettersFile, &error) >= 0)
            out << "Lettere di sollecito: " << letters.size() << " in "
                << QDir::toNativeSeparators(request.lettersFile) << '\n';
        else {
            err << error << '\n';
            result = Failure;
        }
    }
    return result;
}

} // namespace

int run(const Request &request, QTextStream &out, QTextStream &err)
{
    // Operations on the year archives, one function each.
    int (*operation)(const Request &, backup::ArchiveBackup &, QTextStream &, QTextStream &) = nullptr;
    switch (request.operation) {
    case Operation::Window:
        return Success;
    case Operation::Help:
        out << usage();
        return Success;
    case Operation::BadUsage:
        // The problem comes first, then a blank line and the full usage text, all on standard
        // error.
        err << "centroservizi: " << request.problem << "\n\n" << usage();
        return Usage;
    case Operation::Backup:
    case Operation::Restore:
        // The server attempt comes first; its own try block is needed because the one below covers
        // only the local operation.
        try {
            int code = Failure;
            if (onServer(request, out, err, &code))
                return code;
        } catch (const store::StoreError &e) {
            // Flushing standard output first keeps the progress lines ahead of the error when both
            // streams reach the same terminal.
            out.flush();
            err << store::italianEngineText(e.message()) << '\n';
            return Failure;
        }
        // Reached only when onServer returned false.
        operation = request.operation == Operation::Backup ? backupYears : restoreYear;
        break;
    case Operation::Export:
    case Operation::Import:
        operation = exchangeWithProgram;
        break;
    case Operation::EInvoice:
        operation = writeInvoices;
        break;
    case Operation::EInvoiceReceipts:
        operation = readReceipts;
        break;
    case Operation::NewYear:
        operation = newYear;
        break;
    case Operation::Due:
        operation = dueVerifications;
        break;
    case Operation::Convert:
        return ConvertCommand::run(request, out, err);
    case Operation::ServerMove:
        return ServerCommand::run(request, out, err);
    }

    // Only a folder given with --data is checked; the INI file's DirBase is used as it reads.
    if (!request.dataFolder.isEmpty() && !QDir(request.dataFolder).exists()) {
        err << "La cartella dei dati " << QDir::toNativeSeparators(request.dataFolder) << " non esiste.\n";
        return Failure;
    }
    // Either source yields the folder that holds the year folders; run prints it so a log shows
    // where the work happened.
    const QString dirBase = request.dataFolder.isEmpty() ? shell::Config::readDirBase() : dataFolderBase(request.dataFolder);
    out << "Cartella dei dati: " << dirBase << '\n';
    // Declared before backup, so the reporter outlives the pointer handed over by setReporter.
    PrintingReporter reporter(out);
    backup::ArchiveBackup backup(dirBase);
    backup.setReporter(&reporter);
    try {
        // Each operation returns its own status; a store::StoreError from any of them is printed
        // in Italian and becomes Failure.
        return operation(request, backup, out, err);
    } catch (const store::StoreError &e) {
        out.flush();
        err << store::italianEngineText(e.message()) << '\n';
        return Failure;
    }
}

} // namespace CommandLine
