#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class QTextStream;

// The operations of centroservizi that run without a window, for scripts
// and scheduled jobs:
//   centroservizi [--data DIR] --backup DEST [--year YYYY]...
//   centroservizi [--data DIR] --restore FILE --year YYYY
//   centroservizi [--data DIR] --year YYYY --export FOLDER --quarter N
//   centroservizi [--data DIR] --year YYYY --import FOLDER --from-year YYYY [--replace]
//   centroservizi [--data DIR] --year YYYY --einvoice OUTDIR [--from dd/mm/yyyy] [--to dd/mm/yyyy] [--again]
//   centroservizi [--data DIR] --year YYYY --einvoice-receipts FOLDER
//   centroservizi [--data DIR] --new-year YYYY [--from YYYY]
//   centroservizi [--data DIR] --year YYYY --due --from dd/mm/yyyy --to dd/mm/yyyy [--csv FILE] [--letters FILE.pdf]
//   centroservizi [--data DIR] --convert OLDFOLDER --year YYYY | --convert-all OLDBASE [--replace]
//   centroservizi [--data DIR] --year YYYY --to-server [--replace] | --from-server
// Each operation is one branch of Operation, read by parse() and carried
// out by run() through the same class the window uses.
namespace CommandLine {

enum ExitCode {
    Success = 0,
    Failure = 1, // the operation was refused or failed; the message says why
    Usage = 64,  // the command line is wrong; nothing was done
};

enum class Operation {
    Window, // none of ours: the program opens its main window
    Help,
    Backup,
    Restore,
    Export, // a quarter to the verification program
    Import, // the verification program's registers and records
    EInvoice, // the FatturaPA files of the year's invoices
    EInvoiceReceipts, // the exchange system's receipts of those files
    NewYear,  // a year created from the one before
    Due,      // the meters whose verification falls due in a range
    Convert,  // years of the previous program (ConvertCommand.h)
    ServerMove, // a year to or from the office's server (ServerCommand.h)
    BadUsage,
};

struct Request {
    Operation operation = Operation::Window;
    QString dataFolder; // empty: DirBase from the INI file
    QString backupFolder;
    QString restoreFile;
    QString programFolder; // of the verification program, for Export and Import
    int quarter = 0;
    QString fromYear;
    bool replace = false; // --replace: the import may replace the year's registers
    QString invoiceFolder; // for EInvoice and EInvoiceReceipts
    QDate from, to;        // for EInvoice (null: no bound) and Due
    bool again = false;    // for EInvoice: also the invoices that have their file
    QStringList years;
    QString newYear, newYearFrom; // for NewYear
    QString csvFile, lettersFile; // for Due; empty: not written
    QString problem; // for BadUsage
    QString convertFrom;     // for Convert: the old year folder, or the old data folder
    bool convertAll = false; // for Convert: every year of convertFrom
    bool toServer = false;   // for ServerMove: to the server (false: from it)
};

// `arguments` without the program name. Arguments that are not ours (Qt's
// own, such as -platform) are left to the window.
Request parse(const QStringList &arguments);

// Shared with the commands that read their own options (conversion, server):
// a refusal with its reason, the option of a word given as "--opt=value",
// and the data folder as given, with its separator.
Request bad(const QString &problem);
QString optionOf(const QString &argument);
// "--opt=value" read as "--opt value" for each option `splits` accepts;
// every other word is left as it is.
QStringList splitOptionValues(const QStringList &arguments, const std::function<bool(const QString &)> &splits);
QString dataFolderBase(const QString &folder);
int run(const Request &request, QTextStream &out, QTextStream &err);
QString usage();

} // namespace CommandLine
