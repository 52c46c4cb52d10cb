#include "EngineText.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#endif

Q_LOGGING_CATEGORY(lcEngineText, "centroservizi.store")

namespace store {

namespace {

// English phrase and its Italian words. Longer phrases come before the
// shorter ones they contain ("No such file or directory" before "No such
// file"), so each text is replaced whole.
const std::pair<const char *, const char *> kPhrases[] = {
    // SQLite (sqlite3_errstr and the usual sqlite3_errmsg texts)
    {"database disk image is malformed", "l'archivio è danneggiato"},
    {"file is not a database", "il file non è un archivio leggibile"},
    {"database table is locked", "una tabella dell'archivio è bloccata da un'altra operazione"},
    {"database is locked", "l'archivio è bloccato da un altro programma"},
    {"disk I/O error", "errore di lettura o scrittura sul disco"},
    {"attempt to write a readonly database", "l'archivio è in sola lettura"},
    {"database or disk is full", "il disco è pieno"},
    {"unable to open database file", "impossibile aprire il file dell'archivio"},
    {"database schema has changed", "la struttura dell'archivio è cambiata"},
    {"access permission denied", "accesso negato"},
    {"out of memory", "memoria esaurita"},
    // libzip (zip_error_strerror)
    {"Not a zip archive", "non è un archivio zip"},
    {"Zip archive inconsistent", "l'archivio zip è incoerente"},
    {"Closing zip archive failed", "chiusura dell'archivio zip non riuscita"},
    {"Renaming temporary file failed", "impossibile rinominare il file temporaneo"},
    {"Failure to create temporary file", "impossibile creare il file temporaneo"},
    {"Containing zip archive was closed", "l'archivio zip che lo conteneva è stato chiuso"},
    {"Compressed data invalid", "dati compressi non validi"},
    {"Compression method not supported", "metodo di compressione non supportato"},
    {"Encryption method not supported", "metodo di cifratura non supportato"},
    {"Premature end of file", "fine del file inattesa"},
    {"Multi-disk zip archives not supported", "archivi zip su più dischi non supportati"},
    {"Zip archive was modified", "l'archivio zip è stato modificato"},
    {"Entry has been changed", "la voce è stata modificata"},
    {"Entry has been deleted", "la voce è stata eliminata"},
    {"Resource still in use", "risorsa ancora in uso"},
    {"Operation not supported", "operazione non supportata"},
    {"File already exists", "il file esiste già"},
    {"Can't open file", "impossibile aprire il file"},
    {"Read-only archive", "archivio in sola lettura"},
    {"Malloc failure", "memoria esaurita"},
    {"Invalid argument", "argomento non valido"},
    {"Internal error", "errore interno"},
    {"CRC error", "errore di controllo (CRC)"},
    {"Compression error", "errore di compressione"},
    {"Seek error", "errore di posizionamento nel file"},
    {"Read error", "errore di lettura"},
    {"Write error", "errore di scrittura"},
    {"Tell error", "errore di posizionamento nel file"},
    {"Zlib error", "errore di decompressione"},
    // the system's own (strerror), which libzip and Qt's files pass on
    {"No such file or directory", "file o cartella inesistente"},
    {"No space left on device", "spazio esaurito sul disco"},
    {"Read-only file system", "disco in sola lettura"},
    {"Permission denied", "permesso negato"},
    {"Is a directory", "è una cartella"},
    {"Input/output error", "errore di lettura o scrittura sul disco"},
    {"Device or resource busy", "dispositivo o risorsa occupati"},
    {"Too many open files", "troppi file aperti"},
    {"No such file", "file inesistente"},
};

} // namespace

QString italianEngineText(const QString &text)
{
    QString italian = text;
    for (const auto &[english, words] : kPhrases)
        italian.replace(QLatin1String(english), QString::fromUtf8(words), Qt::CaseInsensitive);
    if (italian != text)
        qCWarning(lcEngineText).noquote() << "messaggio originale:" << text;
    return italian;
}

void useItalianSystemDates()
{
#ifndef Q_OS_WIN
    // The first of these that is set decides the date format, as in C.
    for (const char *name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty())
            continue;
        if (value.startsWith("it"))
            return;
        if (qstrcmp(name, "LC_ALL") == 0) {
            // It overrides every other: the program speaks only Italian anyway.
            qputenv("LC_ALL", "it_IT.UTF-8");
            return;
        }
        break;
    }
    qputenv("LC_TIME", "it_IT.UTF-8");
#endif
}

void useParentConsole()
{
#ifdef _WIN32
    const auto missing = [](DWORD which) {
        const HANDLE h = GetStdHandle(which);
        return h == nullptr || h == INVALID_HANDLE_VALUE;
    };
    const bool out = missing(STD_OUTPUT_HANDLE);
    const bool err = missing(STD_ERROR_HANDLE);
    if ((out || err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (out)
            std::freopen("CONOUT$", "w", stdout);
        if (err)
            std::freopen("CONOUT$", "w", stderr);
        SetConsoleOutputCP(CP_UTF8);
    }
#endif
}

} // namespace store
