#pragma once

#include <QString>

class QTextStream;

// The unattended mode, "dezovudezura --folder DIR": the same loop over the
// tables as the window, with the progress written out, for scripts.
namespace CommandLine {

enum ExitCode {
    AllRebuilt = 0,     // every table of the list was rebuilt (or there was none)
    SomeNotRebuilt = 1, // at least one table reported "errore"; the others were done
    RunStopped = 2,     // an error of the table utility stopped the run
    BadFolder = 3,      // the folder does not exist
    Usage = 64,
};

int run(const QString &folder, QTextStream &out, QTextStream &err);

} // namespace CommandLine
