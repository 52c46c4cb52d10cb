#pragma once

#include <QString>

// SQLite, libzip and the system speak English; the user reads Italian. Every
// engine message known to reach a window is said in Italian here, in one
// place, and the original text goes to the log so that a support call can
// still find it. Shared by both programs; QtCore only.

namespace store {

// The text with every known English engine phrase in it said in Italian;
// a text with none comes back as it is. When something was changed the
// original is written to the log (category "centroservizi.store").
QString italianEngineText(const QString &text);

// Makes the system's own date format Italian for this process, where the
// environment chooses it (Linux): Qt's file chooser shows each file's date
// in that format, whatever QLocale::setDefault says. The system locale is
// read once, so this runs before the application object is made. An
// Italian environment, and Windows (the user's own settings), are left alone.
void useItalianSystemDates();

// A window program on Windows has no console of its own: started from one
// (cmd, PowerShell) with its output not redirected, what it answers on the
// command line goes to that console, in UTF-8 as everywhere else. Nothing
// changes elsewhere, nor when the output goes to a file or a pipe.
void useParentConsole();

} // namespace store
