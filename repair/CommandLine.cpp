#include "CommandLine.h"

#include "BDEUtil.h"
#include "TableList.h"
#include "lsTableRepair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

namespace CommandLine {

namespace {
const char *const kPhaseNames[] = {"", "intestazione", "indice", "dati", "ricostruzione"};
}

QString usage()
{
    return QStringLiteral(
        "uso: dezovudezura [--folder CARTELLA [--force]] [--help]\n"
        "\n"
        "Senza argomenti apre la finestra \"Utility di ricostruzione della Marvento\".\n"
        "  --folder CARTELLA  verifica e ricostruisce ogni tabella \"*.DB\" della cartella,\n"
        "                     senza finestra\n"
        "  --force            procede anche se nella cartella ci sono file di blocco \".LCK\"\n"
        "  --help             mostra questo testo\n"
        "\n"
        "Stato di uscita: 0 tutte le tabelle ricostruite senza perdite; 1 qualche tabella non\n"
        "ricostruita (\"errore\"); 2 un errore ha fermato la ricostruzione; 3 la cartella non\n"
        "esiste; 4 tabelle ricostruite con record persi; 5 un archivio aperto da un altro\n"
        "programma non è stato toccato; 6 file di blocco \".LCK\" presenti, nulla è stato fatto;\n"
        "64 argomenti errati.\n");
}

int run(const QString &folder, QTextStream &out, QTextStream &err)
{
    return run(Options{folder, false}, out, err);
}

int run(const Options &options, QTextStream &out, QTextStream &err)
{
    const QString &folder = options.folder;
    if (!QDir(QDir::fromNativeSeparators(folder)).exists()) {
        err << "Nessun Elemento torvato: la cartella " << folder << " non esiste\n";
        return BadFolder;
    }
    const QStringList locks = TableList::lockFiles(folder);
    if (!locks.isEmpty() && !options.force) {
        err << "Nella cartella ci sono file di blocco di Paradox (" << locks.join(QStringLiteral(", "))
            << "): un programma potrebbe usare le tabelle. Chiuderlo e ripetere, oppure usare --force.\n";
        return ParadoxLocked;
    }
    const QStringList tables = TableList::find(folder);
    if (tables.isEmpty())
        out << "Nessun Elemento torvato\n";

    TlsTableRepair repair;
    repair.setDatabaseName(folder);
    // One line a phase when it ends, so the output stays readable.
    int lastPhase = 0;
    int lastPercent = -1;
    repair.setOnProgress([&](QObject *, int phase, int percent) {
        if (phase != lastPhase)
            lastPercent = -1;
        lastPhase = phase;
        if (percent == 100 && lastPercent != 100)
            out << "  " << kPhaseNames[phase] << " 100%\n" << Qt::flush;
        lastPercent = percent;
    });

    int failures = 0;
    int inUse = 0;
    int withLosses = 0;
    QElapsedTimer clock;
    clock.start();
    const qsizetype n = tables.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString &name = tables.at(i);
        out << i << '/' << (n - 1) << ' ' << name << '\n' << Qt::flush;
        if (TableList::isSkipped(name)) {
            out << "  saltata\n";
            continue;
        }
        repair.setTableName(name);
        lastPhase = 0;
        QElapsedTimer tableClock;
        tableClock.start();
        try {
            if (repair.Repair()) {
                out << "  ricostruita in " << tableClock.elapsed() << " ms\n";
                out << "  " << repair.OutcomeText() << '\n';
                if (repair.LastOutcome().lostSome())
                    ++withLosses;
            } else if (repair.LastOutcome().kind == TlsTableRepair::Outcome::InUse) {
                out << "  " << repair.OutcomeText() << '\n';
                err << repair.OutcomeText() << '\n';
                ++inUse;
            } else {
                out << "  errore\n";
                if (!repair.LastOutcome().failure.isEmpty())
                    err << repair.OutcomeText() << '\n';
                ++failures;
            }
        } catch (const EDBEngineError &e) {
            err << e.message() << '\n';
            out << "Ricostruzione interrotta a " << name << '\n';
            return RunStopped;
        }
    }
    const QString backups = TUBackupFolder(QDir::fromNativeSeparators(folder));
    if (QDir(backups).exists())
        out << "Copie degli originali in " << QDir::toNativeSeparators(backups) << "\n";
    if (failures > 0) {
        out << failures << " tabelle non ricostruite\n";
        return SomeNotRebuilt;
    }
    if (inUse > 0) {
        out << inUse << " archivi non toccati perché aperti da un altro programma\n";
        return ArchiveInUse;
    }
    if (withLosses > 0) {
        out << "Ricostruzione svolta con perdite: " << withLosses << " tabelle hanno record non recuperati ("
            << clock.elapsed() << " ms)\n";
        return RebuiltWithLosses;
    }
    out << "Ricostruzione svolta con successo (" << clock.elapsed() << " ms)\n";
    return AllRebuilt;
}

} // namespace CommandLine
