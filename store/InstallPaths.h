#pragma once

#include <QString>

// Where a program keeps its INI file and its data, and where it finds the
// empty year template. Run from the folder it was built in (or from any
// folder of its own) a program keeps all of it beside itself, as it always
// did. Installed by the package it cannot write beside itself: the INI file
// goes to the user's configuration folder (~/.config/centroservizi/), the
// default data folder is ~/.local/share/centroservizi/, and the template
// comes from the package's share folder (/usr/share/centroservizi/vuoto/).
// Installed on Windows (bin\ and share\centroservizi\vuoto\ under the
// install folder) the INI file and the data both go to
// %APPDATA%\centroservizi\.
//
// A program counts as installed when the template archive lies where the
// install puts it relative to the program file (bin/ and
// ../share/centroservizi/vuoto/archivio.db): a build folder never has that
// folder beside its bin/, and an install under another prefix still works.
// QtCore only: both programs use it.

namespace store::InstallPaths {

// The package's share folder for a program file, with a trailing '/'.
QString shareFolder(const QString &programFile);
bool isInstalled(const QString &programFile);

// The INI file of a program (its file name with ".INI"): beside it, or in
// the user's configuration folder when installed (that folder is created).
QString iniPath(const QString &programFile);

// The data folder to use when the INI file names none, with the platform's
// trailing separator: the program's folder, or the user's data folder when
// installed (created on the first call).
QString defaultDataFolder(const QString &programFile);

// The folder of the empty year template for a data folder: "vuoto" in the
// data folder when it has one (a network folder keeps its own), otherwise
// the package's when installed; without either, the data folder's "vuoto"
// (so the message that it is missing names the usual place).
QString templateFolder(const QString &dirBase, const QString &programFile);

} // namespace store::InstallPaths
