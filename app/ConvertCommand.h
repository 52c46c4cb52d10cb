#pragma once

#include "CommandLine.h"

// The conversion of the previous program's years on the command line:
//   centroservizi [--data DIR] --convert OLDFOLDER --year YYYY [--replace]
//   centroservizi [--data DIR] --convert-all OLDBASE [--replace]
// Kept apart from the other operations' options: it reads only its own and
// --data, and refuses any other.
namespace ConvertCommand {

// Whether the arguments ask for a conversion.
bool isFor(const QStringList &arguments);
CommandLine::Request parse(const QStringList &arguments);
int run(const CommandLine::Request &request, QTextStream &out, QTextStream &err);

} // namespace ConvertCommand
