#pragma once

#include <QString>

// The INI file of the program (program file name with ".INI"; beside it, or
// in the user's configuration folder when installed): section "Directory",
// key "DirBase", the data folder with a trailing separator.

namespace shell {

class Config
{
public:
    // The program file the INI file and the default data folder follow; the
    // running executable unless a test points it elsewhere.
    static QString programPath();
    static void setProgramPath(const QString &path);

    static QString iniPath();
    // The program's folder with the platform's trailing separator.
    static QString programFolder();

    // DirBase from the INI file; when the file or the key is missing, the
    // program's folder, or the user's data folder when installed.
    static QString readDirBase();
    static void writeDirBase(const QString &dirBase);

    // The folder the last copy of the archives went to (section "Copie",
    // key "Cartella"); empty until a copy has been made.
    static QString readBackupFolder();
    static void writeBackupFolder(const QString &folder);
};

} // namespace shell
