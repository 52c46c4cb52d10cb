#include "TableStaging.h"

#include "paradox/TableFiles.h"
#include "paradox/TableWriter.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace exchange {

namespace {

[[noreturn]] void fail(const QString &table, const QString &why)
{
    throw store::StoreError(QStringLiteral("Impossibile scrivere la tabella %1: %2")
                                .arg(QDir::toNativeSeparators(table), why));
}

} // namespace

TableStaging::~TableStaging()
{
    discard();
}

void TableStaging::write(const QString &dbPath, const QList<paradox::Record> &records)
{
    const QFileInfo info(dbPath);
    QDir work(info.absolutePath());
    if (!work.mkpath(workFolderName()) || !work.cd(workFolderName()))
        fail(dbPath, QStringLiteral("la cartella di lavoro non si può creare"));
    const QString copy = work.filePath(info.fileName());
    QFile::remove(copy);
    m_staged.append({dbPath, copy});
    if (!QFile::copy(dbPath, copy))
        fail(dbPath, QStringLiteral("la copia di lavoro non si può creare"));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner);

    QString error;
    if (!paradox::TableWriter::empty(copy, &error) || !paradox::TableWriter::append(copy, records, &error))
        fail(dbPath, error);
}

void TableStaging::commit()
{
    // Each table is first renamed aside, so that a failed rename later in
    // the set can put back every table already replaced.
    QList<QString> asides;
    auto putBack = [&] {
        for (qsizetype i = asides.size() - 1; i >= 0; --i) {
            QFile::remove(m_staged.at(i).target);
            QFile::rename(asides.at(i), m_staged.at(i).target);
        }
    };
    for (const Staged &s : std::as_const(m_staged)) {
        const QString aside = s.copy + QStringLiteral(".prima");
        QFile::remove(aside);
        if (!QFile::rename(s.target, aside)) {
            putBack();
            fail(s.target, QStringLiteral("la tabella è in uso o la cartella è protetta"));
        }
        asides.append(aside);
        if (!QFile::rename(s.copy, s.target)) {
            QFile::rename(aside, s.target);
            asides.removeLast();
            putBack();
            fail(s.target, QStringLiteral("la tabella nuova non si può mettere al suo posto"));
        }
    }
    for (qsizetype i = 0; i < m_staged.size(); ++i) {
        QFile::remove(asides.at(i));
        // Secondary indexes describe the rows that were there before; the
        // codec drops them on every write and so must the swap.
        for (const QString &index : paradox::TableFiles::secondaryIndexes(m_staged.at(i).target))
            QFile::remove(index);
    }
    discard();
}

void TableStaging::discard()
{
    QStringList folders;
    for (const Staged &s : std::as_const(m_staged)) {
        const QFileInfo copy(s.copy);
        const QString folder = copy.absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString &folder : std::as_const(folders))
        QDir(folder).removeRecursively();
    m_staged.clear();
}

} // namespace exchange
