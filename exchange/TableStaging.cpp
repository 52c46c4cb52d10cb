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
