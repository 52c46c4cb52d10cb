#pragma once

#include "CommandLine.h"

// A year moved between the data folder and the office's PostgreSQL server
// (the INI file's section "Archivio"):
//   centroservizi [--data DIR] --year YYYY --to-server [--replace]
//   centroservizi [--data DIR] --year YYYY --from-server
// Kept apart from the other operations' options, as the conversion is: it
// reads only its own, --data and --year, and refuses any other.
namespace ServerCommand {

bool isFor(const QStringList &arguments);
CommandLine::Request parse(const QStringList &arguments);
int run(const CommandLine::Request &request, QTextStream &out, QTextStream &err);

// With Motore=postgresql in the INI file, the program's years open on the
// office's server from now on: every year folder the program opens
// (DirBase + year) reaches that year's schema there. Nothing to do for
// SQLite. Returns the Italian reason when the INI file's section cannot be
// used (the program must not then write its years elsewhere).
QString useServerYears();

} // namespace ServerCommand
