#pragma once

#include <QString>

// Where the verification program keeps its tables: the folder typed by the
// user (written the Windows way, "c:\programmi\marvento"), its year folders
// holding misurazioni.db and its "dati" folder holding the registers. The
// tables are found whatever the letter case of their names.

namespace exchange {

class VerificationFolder
{
public:
    explicit VerificationFolder(const QString &typed);

    // The typed text with every backslash taken as a separator.
    const QString &path() const { return m_path; }
    QString yearFolder(int year) const;
    QString dataFolder() const;

    // Path of misurazioni.db of a year, or of a table of "dati"; throws
    // store::StoreError naming what is missing.
    QString yearTable(int year) const;
    QString dataTable(const QString &name) const;

private:
    QString m_path;
};

} // namespace exchange
