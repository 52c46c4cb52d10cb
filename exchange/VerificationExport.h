#pragma once

#include "ExchangeReporter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace store {
class Cursor;
class Tdm;
}

// The quarterly hand-over to the verification program: the verification
// records of one quarter of the working year and every register they refer
// to, written over the seven tables of that program. The export window and
// the command line both come through here.
//
// All or nothing: the seven tables are written aside first and put in place
// only when all of them are written, under a journal that the next run
// completes from if a crash lands between the renames, so the verification
// program never sees the registers of one hand-over beside the records of
// another. One export per verification folder at a time: a lock in that
// folder names the run that holds it to the one that must wait. Failures
// throw store::StoreError with a message for the user.

namespace exchange {

class VerificationExport
{
public:
    // Works on the year folder the data module has open, through cursors of
    // its own: no shared cursor is filtered or moved.
    explicit VerificationExport(store::Tdm &tdm);
    ~VerificationExport();
    VerificationExport(const VerificationExport &) = delete;
    VerificationExport &operator=(const VerificationExport &) = delete;

    void setReporter(ExchangeReporter *reporter) { m_reporter = reporter; }

    // Takes the verification records of `quarter` (1-4) on a cursor of its
    // own and finds the seven tables under the typed folder for `year`. A
    // second call binds to the new folder and quarter. Throws when a table
    // is missing; the quarter's records are then already there, as the
    // window shows them.
    void bind(const QString &folderText, int year, int quarter);
    bool isBound() const { return !m_paths.isEmpty(); }
    // The seven tables as bound, in the order they are written.
    const QStringList &tablePaths() const { return m_paths; }

    // Writes the seven tables; throws, leaving them as they were, when any
    // of them cannot be written.
    void send();

    // The quarter's verification records as the last bind() took them
    // (null before), for the window to show; owned by the export.
    store::Cursor *quarterRecords() const { return m_records.get(); }

    // Under the folder's export lock, completes a hand-over a killed run
    // left half done and removes its work files; returns what was done, a
    // line each (empty when nothing). Throws store::StoreError naming the
    // run that holds the folder when another export is under way. bind()
    // and send() do this first; the export window does it on opening.
    static QStringList recoverFolder(const QString &folderText, int waitMs = 0);
    // What the last bind() found to recover, as recoverFolder() says it.
    const QStringList &recovered() const { return m_recovered; }

    // How long a second export waits for the folder before it is refused.
    static constexpr int kLockWaitMs = 3000;

    // The tables in the order they are written.
    static QStringList tableNames();

    // Called with each table's name before it is written aside; a test
    // throws from it to fail a hand-over part-way.
    void setBeforeTableHook(std::function<void(const QString &)> hook) { m_beforeTable = std::move(hook); }

private:
    // Rows of one target table, by column name.
    struct Content
    {
        QStringList names;
        QList<QVariantList> rows;
    };
    Content verificationRows();
    Content businessRows();
    Content technicianRows();
    Content meterModelRows();
    Content municipalityRows();
    Content subjectRows(Content *qualifications);

    // A cursor of the export's own on a table of the year folder.
    std::unique_ptr<store::Cursor> table(const char *name, const char *indexName = nullptr,
                                         const char *indexFields = nullptr) const;

    void step(const QString &line);
    void notice(const QString &line);
    void progress(int percent);

    QString m_folder;
    std::unique_ptr<store::Cursor> m_records;
    ExchangeReporter *m_reporter = nullptr;
    QStringList m_paths;
    QString m_root;
    QStringList m_recovered;
    std::function<void(const QString &)> m_beforeTable;
};

} // namespace exchange
