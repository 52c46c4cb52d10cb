#pragma once

#include <QString>

class QTextStream;

// The unattended mode, "dezovudezura --folder DIR": the same loop over the
// tables as the window, with the progress written out, for scripts.
namespace CommandLine {

// A script tells from the status alone whether anything was lost: 0 only
// when every table was rebuilt whole.
enum ExitCode {
    AllRebuilt = 0,     // every table of the list was rebuilt with all its records (or there was none)
    SomeNotRebuilt = 1, // at least one table reported "errore"; the others were done
    RunStopped = 2,     // an error of the table utility stopped the run
    BadFolder = 3,      // the folder does not exist
    RebuiltWithLosses = 4, // every table rebuilt, but records of some could not be recovered
    ArchiveInUse = 5,   // an archive was skipped because a program has it open; the others were done
    ParadoxLocked = 6,  // the engine's lock files are in the folder and --force was not given; nothing done
    Usage = 64,
};

struct Options {
    QString folder;
    bool force = false; // go on despite the engine's lock files
};

int run(const Options &options, QTextStream &out, QTextStream &err);
int run(const QString &folder, QTextStream &out, QTextStream &err);

// The usage text, for --help and for a wrong command line.
QString usage();

} // namespace CommandLine
