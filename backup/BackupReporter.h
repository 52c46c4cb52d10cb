#pragma once

#include <QString>

// How a copy or a restore tells what it is doing: the window shows the
// lines under a progress bar, the command line prints them.

namespace backup {

class BackupReporter
{
public:
    virtual ~BackupReporter() = default;
    // One line a step ("Copia dell'anno 2024...").
    virtual void step(const QString &line) = 0;
    // What a run killed half way had left and this one removed (or could
    // not): a window shows these once the work is over, not only in passing.
    virtual void leftover(const QString &line) { step(line); }
    // How far the whole run has got, 0 to 100.
    virtual void progress(int percent) { Q_UNUSED(percent); }
};

} // namespace backup
