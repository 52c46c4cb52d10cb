#include "TableStaging.h"

#include "paradox/TableFiles.h"
#include "paradox/TableWriter.h"
#include "store/CrashPoint.h"
#include "store/StoreError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace exchange {

namespace {

[[noreturn]] void fail(const QString &table, const QString &why)
{
    throw store::StoreError(QStringLiteral("Impossibile scrivere la tabella %1: %2")
                                .arg(QDir::toNativeSeparators(table), why));
}

// Down to the disk: the journal promises that every copy is whole, and a
// rename is only as durable as the folder that records it.
void syncToDisk(const QString &path)
{
#ifdef _WIN32
    QFile f(path);
    if (f.open(QIODevice::ReadWrite))
        _commit(f.handle());
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
#endif
}

constexpr const char *kJournalHeading = "centroservizi invio 1";

// The journal's entries: each table, its new copy and the name it is moved
// aside to, relative to the root so that a folder reached by another path
// (a drive letter changed) is still recovered.
struct Entry
{
    QString target, copy, aside;
};

QString asideOf(const QString &copy)
{
    return copy + QStringLiteral(".prima");
}

// The work folders a run may have left: the root's and the one beside each
// folder of tables (a year, "dati").
QStringList workFolders(const QString &root)
{
    QStringList folders;
    const QDir base(root);
    if (base.exists(TableStaging::workFolderName()))
        folders << base.filePath(TableStaging::workFolderName());
    for (const QString &sub : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (sub == TableStaging::workFolderName())
            continue;
        const QDir dir(base.filePath(sub));
        if (dir.exists(TableStaging::workFolderName()))
            folders << dir.filePath(TableStaging::workFolderName());
    }
    return folders;
}

int fileCount(const QString &folder)
{
    int n = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

} // namespace

TableStaging::TableStaging(QString root)
    : m_root(QDir::cleanPath(std::move(root)))
{
}

TableStaging::~TableStaging()
{
    discard();
}

QString TableStaging::journalPath(const QString &root)
{
    return QDir(root).filePath(workFolderName() + QStringLiteral("/giornale-scambio.txt"));
}

void TableStaging::write(const QString &dbPath, const paradox::TableHeader &header,
                         const QList<paradox::Record> &records)
{
    const QFileInfo info(dbPath);
    QDir work(info.absolutePath());
    if (!work.mkpath(workFolderName()) || !work.cd(workFolderName()))
        fail(dbPath, QStringLiteral("la cartella di lavoro non si può creare"));
    const QString copy = work.filePath(info.fileName());
    QFile::remove(copy);
    m_staged.append({dbPath, copy});

    // One write of the whole table under its own header: its code page,
    // block size and format level stay as the verification program made them.
    QByteArray raw(header.recordSize * records.size(), '\0');
    QString error;
    for (qsizetype i = 0; i < records.size(); ++i)
        if (!paradox::TableWriter::encodeRecord(header, records.at(i), nullptr, raw.data() + i * header.recordSize,
                                                &error))
            fail(dbPath, QStringLiteral("riga %1: %2").arg(i + 1).arg(error));
    if (!paradox::TableWriter::writeRaw(copy, header, std::move(raw), nullptr, &error))
        fail(dbPath, error);
    store::crashPoint("export-staged-table");
}

void TableStaging::writeJournal()
{
    const QDir root(m_root);
    if (!root.mkpath(workFolderName()))
        fail(m_root, QStringLiteral("la cartella di lavoro non si può creare"));
    QByteArray text = QByteArray(kJournalHeading) + '\n';
    for (const Staged &s : std::as_const(m_staged))
        text += root.relativeFilePath(s.target).toUtf8() + '\t' + root.relativeFilePath(s.copy).toUtf8() + '\t'
            + root.relativeFilePath(asideOf(s.copy)).toUtf8() + '\n';
    text += "fine\n"; // a journal cut short by a crash has no last line
    const QString path = journalPath(m_root);
    const QString temporary = path + QStringLiteral(".nuovo");
    QFile f(temporary);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size() || !f.flush()) {
        f.close();
        QFile::remove(temporary);
        fail(path, QStringLiteral("il giornale dello scambio non si può scrivere"));
    }
    f.close();
    syncToDisk(temporary);
    QFile::remove(path);
    if (!QFile::rename(temporary, path))
        fail(path, QStringLiteral("il giornale dello scambio non si può scrivere"));
    syncToDisk(QFileInfo(path).absolutePath());
}

void TableStaging::commit()
{
    // Every copy whole on the disk before the journal says so.
    for (const Staged &s : std::as_const(m_staged)) {
        syncToDisk(s.copy);
        syncToDisk(QFileInfo(s.copy).absolutePath());
    }
    writeJournal();
    store::crashPoint("export-journal");

    // Each table is first renamed aside, so that a failed rename later in
    // the set can put back every table already replaced.
    QList<QString> asides;
    auto putBack = [&] {
        for (qsizetype i = asides.size() - 1; i >= 0; --i) {
            QFile::remove(m_staged.at(i).target);
            QFile::rename(asides.at(i), m_staged.at(i).target);
        }
        // Put back by hand: the journal would carry the swap forward.
        QFile::remove(journalPath(m_root));
    };
    int number = 0;
    for (const Staged &s : std::as_const(m_staged)) {
        ++number;
        const QString aside = asideOf(s.copy);
        QFile::remove(aside);
        if (!QFile::rename(s.target, aside)) {
            putBack();
            fail(s.target, QStringLiteral("la tabella è in uso o la cartella è protetta"));
        }
        asides.append(aside);
        store::crashPoint(QStringLiteral("export-aside-%1").arg(number).toLatin1().constData());
        if (!QFile::rename(s.copy, s.target)) {
            QFile::rename(aside, s.target);
            asides.removeLast();
            putBack();
            fail(s.target, QStringLiteral("la tabella nuova non si può mettere al suo posto"));
        }
        store::crashPoint(QStringLiteral("export-placed-%1").arg(number).toLatin1().constData());
    }
    for (const Staged &s : std::as_const(m_staged))
        syncToDisk(QFileInfo(s.target).absolutePath());
    store::crashPoint("export-swapped");
    for (qsizetype i = 0; i < m_staged.size(); ++i) {
        QFile::remove(asides.at(i));
        // Secondary indexes describe the rows that were there before; the
        // codec drops them on every write and so must the swap.
        for (const QString &index : paradox::TableFiles::secondaryIndexes(m_staged.at(i).target))
            QFile::remove(index);
    }
    store::crashPoint("export-cleaned");
    QFile::remove(journalPath(m_root));
    discard();
}

void TableStaging::discard()
{
    // A journal still there means the swap must go forward: its copies
    // are what the next run puts in place.
    if (QFileInfo::exists(journalPath(m_root))) {
        m_staged.clear();
        return;
    }
    QStringList folders;
    for (const Staged &s : std::as_const(m_staged)) {
        const QFileInfo copy(s.copy);
        const QString folder = copy.absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    folders << QDir(m_root).filePath(workFolderName());
    for (const QString &folder : std::as_const(folders))
        QDir(folder).removeRecursively();
    m_staged.clear();
}

QStringList TableStaging::recover(const QString &rootPath)
{
    const QString root = QDir::cleanPath(rootPath);
    const QDir base(root);
    QStringList said;
    QFile journal(journalPath(root));
    if (journal.exists() && journal.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = journal.readAll().split('\n');
        journal.close();
        QList<Entry> entries;
        bool whole = !lines.isEmpty() && lines.first() == kJournalHeading;
        bool ended = false;
        for (qsizetype i = 1; whole && i < lines.size(); ++i) {
            if (lines.at(i) == "fine") {
                ended = true;
                break;
            }
            const QList<QByteArray> parts = lines.at(i).split('\t');
            if (parts.size() != 3) {
                whole = false;
                break;
            }
            Entry e{base.filePath(QString::fromUtf8(parts.at(0))), base.filePath(QString::fromUtf8(parts.at(1))),
                    base.filePath(QString::fromUtf8(parts.at(2)))};
            for (QString *p : {&e.target, &e.copy, &e.aside}) {
                *p = QDir::cleanPath(*p);
                if (!p->startsWith(root + QLatin1Char('/')))
                    whole = false;
            }
            entries << e;
        }
        // The journal is renamed into place only once written whole, so a
        // damaged one is not ours to act on: the tables are left alone.
        if (!whole || !ended)
            throw store::StoreError(QStringLiteral("Il giornale dello scambio %1 è illeggibile: controllare le "
                                                   "tabelle della cartella %2 ed eliminarlo a mano.")
                                        .arg(QDir::toNativeSeparators(journal.fileName()),
                                             QDir::toNativeSeparators(root)));
        int placed = 0;
        int number = 0;
        for (const Entry &e : std::as_const(entries)) {
            ++number;
            const bool copy = QFileInfo::exists(e.copy);
            const bool target = QFileInfo::exists(e.target);
            const bool aside = QFileInfo::exists(e.aside);
            if (copy) {
                if (target) {
                    QFile::remove(e.aside);
                    if (!QFile::rename(e.target, e.aside))
                        fail(e.target, QStringLiteral("l'invio interrotto non si può completare"));
                }
                if (!QFile::rename(e.copy, e.target))
                    fail(e.target, QStringLiteral("l'invio interrotto non si può completare"));
                ++placed;
            } else if (!target) {
                // Neither the new copy nor the table: the old one goes back.
                if (!aside || !QFile::rename(e.aside, e.target))
                    fail(e.target, QStringLiteral("la tabella manca e non c'è una copia da rimettere"));
            }
            store::crashPoint(QStringLiteral("export-recovered-%1").arg(number).toLatin1().constData());
        }
        for (const Entry &e : std::as_const(entries))
            syncToDisk(QFileInfo(e.target).absolutePath());
        for (const Entry &e : std::as_const(entries)) {
            QFile::remove(e.aside);
            for (const QString &index : paradox::TableFiles::secondaryIndexes(e.target))
                QFile::remove(index);
        }
        QFile::remove(journal.fileName());
        said << (placed > 0 ? QStringLiteral("Completato l'invio interrotto: %1 tabelle nuove messe al loro posto, "
                                             "le %2 tabelle sono di nuovo un insieme intero.")
                                  .arg(placed)
                                  .arg(entries.size())
                            : QStringLiteral("Completato l'invio interrotto: le %1 tabelle erano già al loro posto.")
                                  .arg(entries.size()));
    }

    int files = 0;
    for (const QString &folder : workFolders(root)) {
        files += fileCount(folder);
        QDir(folder).removeRecursively();
    }
    if (files > 0)
        said << QStringLiteral("Rimossi %1 file di lavoro lasciati da un invio interrotto.").arg(files);
    return said;
}

} // namespace exchange
