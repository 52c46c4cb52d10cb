#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include <QProgressBar>

// The repair component: verifies and rebuilds one table of a folder through
// the table-utility layer and shows the four phases of the work on up to
// four progress bars (header, index, data, rebuild).
class TlsTableRepair : public QObject
{
    Q_OBJECT
public:
    // ProgressType: 1 header, 2 index, 3 data, 4 rebuild; APosition 0-100.
    using TProgressEvent = std::function<void(QObject *Sender, int ProgressType, int APosition)>;

    explicit TlsTableRepair(QObject *parent = nullptr);

    // The bars are held weakly: one destroyed while assigned is forgotten.
    QProgressBar *ProgressHeader() const { return m_bars[0]; }
    QProgressBar *ProgressIndex() const { return m_bars[1]; }
    QProgressBar *ProgressData() const { return m_bars[2]; }
    QProgressBar *ProgressBuild() const { return m_bars[3]; }
    void setProgressHeader(QProgressBar *bar) { m_bars[0] = bar; }
    void setProgressIndex(QProgressBar *bar) { m_bars[1] = bar; }
    void setProgressData(QProgressBar *bar) { m_bars[2] = bar; }
    void setProgressBuild(QProgressBar *bar) { m_bars[3] = bar; }

    QString TableName() const { return m_tableName; }
    void setTableName(const QString &name) { m_tableName = name; }
    QString DatabaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name) { m_databaseName = name; }
    TProgressEvent OnProgress() const { return m_onProgress; }
    void setOnProgress(TProgressEvent event) { m_onProgress = std::move(event); }

    // Verifies and rebuilds TableName; true when the table was rebuilt,
    // false when it could not be described or rebuilt. An error that stops
    // the run (session, verification, callback registration) is thrown as
    // EDBEngineError, after the callback is unregistered and the session
    // closed.
    bool Repair();

    // What the last Repair did, beyond rebuilt or not: an archive held open
    // by another program is skipped (never replaced under it), and a
    // rebuilt table says how many of its records it kept.
    struct Outcome {
        enum Kind { NotRun, Rebuilt, NotRebuilt, InUse };
        Kind kind = NotRun;
        QString holder;         // InUse: the program holding the archive
        QString lockError;      // InUse: why the archive's lock could not even be tried
        qint64 kept = 0;        // Rebuilt: records (rows) in the fresh table
        qint64 total = 0;       // Rebuilt: records the damaged table held (at least, when totalIsLowerBound)
        bool totalIsLowerBound = false;
        qint64 emptied = 0;     // Rebuilt: records kept with unreadable fields left empty
        QString mended;         // Rebuilt: what of the structure was put right
        QStringList listedIn;   // tables listing the records left out or emptied
        QString keptIn;         // the folder holding the table as it was
        QStringList details;    // Rebuilt archive: per table, what was lost and what came back in part
        QString failure;        // NotRebuilt: why, in the table utility's words
        bool lostSome() const { return kind == Rebuilt && (kept < total || emptied > 0); }
    };
    const Outcome &LastOutcome() const { return m_outcome; }
    // The outcome in words, for the window and the command line: for a
    // rebuilt table "N record recuperati su M" and where the lost ones are
    // listed; for a skipped archive, who holds it and what to do.
    QString OutcomeText() const;

    // DatabaseName + separator + TableName when DatabaseName is a folder
    // (empty, or holding ":" or a separator); otherwise DatabaseName is an
    // alias, resolved through the [Alias] section of the INI file given by
    // setAliasFile, and the alias's folder takes its place.
    QString FullTablePath() const;
    void setAliasFile(const QString &iniPath) { m_aliasFile = iniPath; }

    // The progress callback registered with the layer (client data: the
    // component). Public so that reports can be fed to it directly.
    static quint16 ProgressCallBack(quint16 cbType, quintptr clientData, void *cbInfo);

private:
    void progressReport(const quint8 *report);

    QPointer<QProgressBar> m_bars[4];
    QString m_tableName;
    QString m_databaseName;
    QString m_aliasFile;
    TProgressEvent m_onProgress;
    Outcome m_outcome;
};
