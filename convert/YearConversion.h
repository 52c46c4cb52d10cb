#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Brings a year kept by the previous program (a folder of Paradox tables)
// into a new archive of this program: every table of a year archive that the
// folder holds, matched by name whatever the letter case, field by field by
// name; texts through each table's code page, blobs byte for byte, a damaged
// table through the repair's salvage. Everything is written in one
// transaction on a work file that becomes the year's archive only once it
// is complete. The old tables are only read: nothing is written into their
// folder unless it is the year's own folder, where the archive belongs.
// Used by the year chooser, the conversion window and the command line.

namespace store {
class ArchiveBuilder;
}

namespace convert {

// What became of one table.
struct TableReport {
    QString table;       // the archive's name
    QString file;        // the old .DB file, empty when the folder has none
    bool readable = true;
    QString problem;     // why it could not be read, or what the salvage mended
    qint64 read = 0;     // records taken from the file
    qint64 written = 0;  // rows written into the archive
    qint64 lost = 0;     // records the file held that could not be taken
    QStringList missingInOld;     // archive fields the old table lacks (left empty)
    QStringList missingInArchive; // old fields the archive has no place for
    qint64 unmappedTexts = 0;     // texts with bytes their code page does not define
    qint64 unfitValues = 0;       // values that did not fit their field, left empty
    int codePage = 0;

    // One line for the report, in Italian.
    QString line() const;
};

class ConversionReporter
{
public:
    virtual ~ConversionReporter() = default;
    // A table begins (number from 1 to count).
    virtual void table(const QString &name, int number, int count) = 0;
    // How far the table at hand is, 0..100; every table ends at 100.
    virtual void progress(int percent) = 0;
};

class YearConversion
{
public:
    // `oldFolder`: the previous program's year folder; the archive goes to
    // dirBase + year (dirBase ends with the separator, as the program builds
    // its paths).
    YearConversion(QString oldFolder, QString dirBase, QString year);

    void setReporter(ConversionReporter *reporter) { m_reporter = reporter; }
    // A year that already has an archive is refused unless replacing is
    // allowed; the archive is then copied first, as before every work that
    // overwrites a year.
    void setReplace(bool replace) { m_replace = replace; }

    // Throws store::StoreError with an Italian message (nothing changed)
    // when the folder holds no table, the year has an archive and may not
    // be replaced, the year is in use, or a write fails.
    QList<TableReport> run();

    QString targetFolder() const { return m_dirBase + m_year; }
    // The automatic copy made before replacing, empty when none was made.
    const QString &automaticCopy() const { return m_copy; }

    // Whether a folder holds any table of a year archive as the previous
    // program kept them (a .DB file of one of its names, any case).
    static bool holdsOldTables(const QString &folder);
    // The four-digit year folders of an old data folder that hold tables,
    // ascending.
    static QStringList oldYears(const QString &oldDirBase);
    // The tables of a year archive that the previous program kept.
    static const QStringList &oldTableNames();
    // The work file beside the archive while it is built.
    static QString workFileFor(const QString &archiveFile);

private:
    TableReport convertTable(store::ArchiveBuilder *builder, const QString &table, const QString &dbPath);

    QString m_oldFolder;
    QString m_dirBase;
    QString m_year;
    bool m_replace = false;
    QString m_copy;
    ConversionReporter *m_reporter = nullptr;
};

} // namespace convert
