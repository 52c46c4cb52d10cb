#pragma once

#include <QString>

// How an exchange with the verification program tells what it is doing:
// the windows show the lines under a progress bar, the command line prints
// the steps on standard output and the notices on standard error.

namespace exchange {

class ExchangeReporter
{
public:
    virtual ~ExchangeReporter() = default;
    // One line a step ("Tecnici: 12 righe").
    virtual void step(const QString &line) = 0;
    // Something the user must know that does not stop the work: a text cut
    // to fit, a letter the table cannot hold.
    virtual void notice(const QString &line) = 0;
    // How far the whole run has got, 0 to 100.
    virtual void progress(int percent) { Q_UNUSED(percent); }
};

} // namespace exchange
