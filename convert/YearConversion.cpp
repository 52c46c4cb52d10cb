/*
 * Converts one year's tables from the previous program into a new archive. run first checks the
 * old folder, the template and any existing archive, and makes the year's folder if needed. It
 * then takes the year's exclusive lock and backs up any archive it will replace. Next it builds a
 * work file from the template one table at a time and finally puts that file in place of the
 * archive. For each table, convertTable salvages the old rows, matches fields to the archive's by
 * name, decodes and normalizes each value and inserts the records. It tallies what was read,
 * written and lost into a TableReport, whose line() gives a one-line summary. A reporter, when
 * set, receives each table's name and its progress.
 */
#include "YearConversion.h"

#include "backup/ArchiveBackup.h"
#include "paradox/BlobReader.h"
#include "paradox/CodePage.h"
#include "paradox/Rebuilder.h"
#include "paradox/TableFiles.h"
#include "paradox/ValueCodec.h"
#include "store/Archive.h"
#include "store/ArchiveBuilder.h"
#include "store/CrashPoint.h"
#include "store/Log.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Values.h"
#include "store/YearLock.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace convert {

using store::StoreError;

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A byte the code page leaves undefined decodes to a C1 control: no text of
// the previous program's windows could hold one, so it stands for a
// character that was lost.
bool hasUnmapped(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F)
            return true;
    return false;
}

// Records a lost block held, from its slots that are not all zeros.
qint64 recordsIn(const QByteArray &block, int recordSize)
{
    // Counts slots up to the last one with any nonzero byte, including blank slots before it;
    // slots begin 6 bytes into the block. For example, with a record size of 10 and a 36-byte
    // block, the slots are at 6, 16 and 26; if only the one at 16 holds data, records is (16 − 6)
    // / 10 + 1 = 2. A record size of zero counts none.
    qint64 records = 0;
    for (qint64 at = 6; recordSize > 0 && at + recordSize <= block.size(); at += recordSize) {
        bool blank = true;
        for (qint64 i = at; blank && i < at + recordSize; ++i)
            blank = block.at(i) == 0;
        if (!blank)
            records = (at - 6) / recordSize + 1;
    }
    return records;
}

// One old field read into one archive field.
struct Mapping {
    // Index into the archive table's fields.
    int archiveField = 0;
    paradox::Field old;
    // Byte position of the old field within an old record.
    int offset = 0;
};

} // namespace

QString TableReport::line() const
{
    // An absent or unreadable table returns at once, since the template's table stays. Otherwise
    // the counts come first, then one clause for each nonempty list or nonzero tally, and the
    // collected notes last.
    if (file.isEmpty())
        return QStringLiteral("%1: tabella assente, resta quella del modello").arg(table);
    if (!readable)
        return QStringLiteral("%1: tabella illeggibile (%2), resta quella del modello").arg(table, problem);
    QString text = QStringLiteral("%1: letti %2, scritti %3, persi %4").arg(table).arg(read).arg(written).arg(lost);
    if (!missingInOld.isEmpty())
        text += QStringLiteral("; campi assenti nella tabella vecchia: %1").arg(missingInOld.join(QLatin1String(", ")));
    if (!missingInArchive.isEmpty())
        text += QStringLiteral("; campi senza posto nell'archivio: %1").arg(missingInArchive.join(QLatin1String(", ")));
    if (unmappedTexts > 0)
        text += QStringLiteral("; testi con caratteri non previsti dalla code page %1: %2").arg(codePage).arg(unmappedTexts);
    if (unfitValues > 0)
        text += QStringLiteral("; valori che non entrano nel campo: %1").arg(unfitValues);
    if (!problem.isEmpty())
        text += QStringLiteral("; ") + problem;
    return text;
}

YearConversion::YearConversion(QString oldFolder, QString dirBase, QString year)
    : m_oldFolder(std::move(oldFolder))
    , m_dirBase(std::move(dirBase))
    , m_year(std::move(year))
{
}

const QStringList &YearConversion::oldTableNames()
{
    // Tables are converted in this order; a name with no file in the old folder still gets its
    // report.
    static const QStringList names{
        QStringLiteral("impostazioni"),      QStringLiteral("tipi_pagamento"),    QStringLiteral("tipo_doc"),
        QStringLiteral("COMUNI"),            QStringLiteral("esercizio"),         QStringLiteral("fornitori"),
        QStringLiteral("ms"),                QStringLiteral("soggetto_obbligato"), QStringLiteral("Lsoggetto_obbligato"),
        QStringLiteral("tecnici"),           QStringLiteral("tipo_mov"),          QStringLiteral("MOV"),
        QStringLiteral("Mov_articoli"),      QStringLiteral("articoli"),          QStringLiteral("misurazioni"),
        QStringLiteral("doc"),               QStringLiteral("linee_doc"),         QStringLiteral("tipi_contratti"),
        QStringLiteral("ele_contratti"),     QStringLiteral("LINEE_CONTRATTI"),   QStringLiteral("stringa_finale"),
        QStringLiteral("trasporto_mezzo"),   QStringLiteral("aspetto_esteriore"), QStringLiteral("causale_trasporto"),
        QStringLiteral("varie_annotazioni"), QStringLiteral("vettore"),           QStringLiteral("diciture_tipiche")};
    return names;
}

bool YearConversion::holdsOldTables(const QString &folder)
{
    // One file is enough: any name ending in .db, in any case, whose base matches an old table
    // case-insensitively. For example, "MOV.DB" matches "MOV" and "Doc.db" matches "doc".
    const QStringList files = QDir(folder).entryList(QDir::Files);
    for (const QString &file : files) {
        if (!file.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
            continue;
        const QString base = file.chopped(3);
        for (const QString &name : oldTableNames())
            if (base.compare(name, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

QStringList YearConversion::oldYears(const QString &oldDirBase)
{
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    QStringList years;
    const QDir dir(oldDirBase);
    // Only subfolders named with exactly four digits count, listed by name, and each must hold at
    // least one old table.
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (fourDigits.match(name).hasMatch() && holdsOldTables(dir.filePath(name)))
            years << name;
    return years;
}

QString YearConversion::workFileFor(const QString &archiveFile)
{
    // The work file sits beside the archive under an extra suffix, so a conversion never writes
    // into the archive itself.
    return archiveFile + QStringLiteral(".conversione");
}

QList<TableReport> YearConversion::run()
{
    const QString target = targetFolder();
    const QString archive = store::Archive::filePath(target);
    // Every check before the folder is made throws a message for the user and leaves the disk as
    // it was.
    if (!QFileInfo(m_oldFolder).isDir())
        throw StoreError(QStringLiteral("La cartella %1 non esiste.").arg(native(m_oldFolder)));
    if (!holdsOldTables(m_oldFolder))
        throw StoreError(QStringLiteral("Nella cartella %1 non c'è nessuna tabella del programma precedente.")
                             .arg(native(m_oldFolder)));
    const QString templateFile = store::Archive::filePath(m_dirBase + QStringLiteral("vuoto"));
    if (!QFileInfo::exists(templateFile))
        throw StoreError(QStringLiteral("Manca l'archivio modello %1.").arg(native(templateFile)));
    if (QFileInfo::exists(archive) && !m_replace)
        throw StoreError(QStringLiteral("L'anno %1 ha già un archivio (%2): non viene toccato.").arg(m_year, native(archive)));

    // A folder made here goes again when the conversion does not end.
    struct MadeFolder {
        QString path;
        bool keep = false;
        // Runs on every exit, thrown or not. Unless keep was set, it removes the lock file of the
        // year's archive and the folder; rmdir removes the folder only while it is empty.
        ~MadeFolder()
        {
            if (!path.isEmpty() && !keep) {
                QFile::remove(YearLock::lockPathFor(store::Archive::filePath(path)));
                if (!QDir().rmdir(path))
                    qCWarning(lcStore) << "could not remove the folder of an unfinished conversion" << path;
            }
        }
    } made;
    if (!QFileInfo(target).isDir()) {
        if (!QDir().mkpath(target))
            throw StoreError(QStringLiteral("Impossibile creare la cartella %1.").arg(native(target)));
        // Set only for a folder made here, so an existing folder is never removed.
        made.path = target;
    }

    // The year is held as every work that replaces an archive holds it: no
    // program has it open meanwhile, and a second conversion waits its turn.
    YearLock lock;
    QString holder, lockError;
    // When the lock is busy, holder names whoever has the year; a lock error text means the lock
    // itself could not be taken.
    if (!lock.tryLock(archive, YearLock::Exclusive, QStringLiteral("centroservizi"), &holder, &lockError))
        throw StoreError(lockError.isEmpty()
                             ? QStringLiteral("L'anno %1 è in uso da %2.")
                                   .arg(m_year, holder.isEmpty() ? QStringLiteral("un altro programma") : holder)
                             : QStringLiteral("Impossibile riservare l'anno %1: %2").arg(m_year, lockError));
    // Checked again under the lock, because an archive may have appeared since the first check.
    if (QFileInfo::exists(archive)) {
        if (!m_replace)
            throw StoreError(QStringLiteral("L'anno %1 ha già un archivio (%2): non viene toccato.").arg(m_year, native(archive)));
        // The copy reads the archive under a shared lock of its own, which
        // rides on this one.
        lock.lend();
        m_copy = backup::ArchiveBackup(m_dirBase).automaticCopy(m_year);
    }

    QList<TableReport> reports;
    {
        // The builder's scope closes after finish and before putInPlace, so the work file is
        // complete before it replaces the archive.
        store::ArchiveBuilder builder(templateFile, workFileFor(archive));
        const QStringList &names = oldTableNames();
        for (int i = 0; i < names.size(); ++i) {
            if (m_reporter)
                m_reporter->table(names.at(i), i + 1, int(names.size()));
            const QString dbPath = paradox::TableFiles::find(m_oldFolder, names.at(i) + QStringLiteral(".DB"));
            TableReport report;
            report.table = names.at(i);
            // A table with no file keeps a report holding only its name: file stays empty, so
            // line() calls it absent.
            if (!dbPath.isEmpty())
                report = convertTable(&builder, names.at(i), dbPath);
            reports << report;
            // Every table ends full, the missing ones too.
            if (m_reporter)
                m_reporter->progress(100);
            store::crashPoint("conversione.tabella");
        }
        builder.finish();
    }
    store::crashPoint("conversione.completa");
    store::ArchiveBuilder::putInPlace(workFileFor(archive), archive);
    // Set only once the archive is in place, so any exception before it removes a folder made
    // here.
    made.keep = true;
    return reports;
}

TableReport YearConversion::convertTable(store::ArchiveBuilder *builder, const QString &name, const QString &dbPath)
{
    TableReport report;
    report.table = name;
    report.file = dbPath;
    const store::TableDef *table = store::findTable(name);
    // Every old table name must have an archive table; otherwise the whole conversion stops with
    // an error.
    if (!table)
        throw StoreError(QStringLiteral("La tabella %1 non è dell'archivio.").arg(name));

    // Through the repair's salvage, which takes every record that can be
    // read and says what it left out; it writes nothing.
    paradox::SalvagedTable old;
    // An unreadable table is reported and skipped before startTable, and the template's table
    // stays as it is.
    if (!paradox::Rebuilder::salvage(dbPath, &old)) {
        report.readable = false;
        report.problem = old.result.error;
        return report;
    }
    const paradox::TableHeader &header = old.header;
    report.codePage = header.codePage;
    const paradox::CodePage codePage(header.codePage);
    QStringList notes;
    if (!old.result.geometryMended.isEmpty())
        notes << old.result.geometryMended;
    if (!paradox::CodePage::isSupported(header.codePage))
        notes << QStringLiteral("code page %1 sconosciuta, letta come 1252").arg(header.codePage);
    if (!old.result.emptied.isEmpty())
        notes << QStringLiteral("%1 record tenuti con un campo blob vuoto perché illeggibile").arg(old.result.emptied.size());

    // Fields by name, whatever the case.
    QList<Mapping> mappings;
    QList<int> archiveFields;
    // Marks old fields already matched, so two archive fields never read the same old field, and
    // the old fields left unmarked are the ones reported without a place.
    QList<bool> used(header.fields.size(), false);
    for (int f = 0; f < table->fields.size(); ++f) {
        const QString &fieldName = table->fields.at(f).name;
        // offset sums the sizes of the old fields before each one; for example, fields of 4, 20
        // and 8 bytes start at 0, 4 and 24.
        int offset = 0;
        bool found = false;
        for (int o = 0; o < header.fields.size(); ++o) {
            const paradox::Field &field = header.fields.at(o);
            if (!found && !used.at(o) && field.name.compare(fieldName, Qt::CaseInsensitive) == 0) {
                mappings.append({f, field, offset});
                archiveFields << f;
                used[o] = true;
                found = true;
            }
            offset += field.recordSize();
        }
        // An unmatched archive field stays out of archiveFields, so startTable gets only the
        // fields that will receive values, in the same order as mappings.
        if (!found)
            report.missingInOld << fieldName;
    }
    for (int o = 0; o < header.fields.size(); ++o)
        if (!used.at(o))
            report.missingInArchive << header.fields.at(o).name;

    const int size = header.recordSize;
    // Kept records are the whole records in the salvaged bytes; a record size of zero gives none.
    const qint64 kept = size > 0 ? old.records.size() / size : 0;
    // Read counts every record the salvage met, whether kept, unreadable or a key violation;
    // records inside lost blocks are not among them.
    report.read = kept + old.result.unreadable.size() + old.result.keyViolations.size();
    qint64 lostInBlocks = 0;
    for (const paradox::LeftOutRecord &block : std::as_const(old.result.lostBlocks))
        lostInBlocks += recordsIn(block.raw, size);
    report.lost = old.result.unreadable.size() + old.result.keyViolations.size() + lostInBlocks;
    // Blocks past the end of a file cut short leave no bytes to count: the
    // header's count, as far as the blocks the header declares could hold
    // it, says how many records there were.
    const qint64 declared = qMin<qint64>(header.recordCount, qint64(header.fileBlocks) * header.recordsPerBlock());
    // Example: with a record count of 500 and 3 blocks of 100, declared is 300; with 250 read,
    // lost becomes at least 50 even if nothing else was counted.
    report.lost = qMax(report.lost, declared - report.read);
    if (!old.result.keyViolations.isEmpty())
        notes << QStringLiteral("%1 record con una chiave già usata").arg(old.result.keyViolations.size());

    builder->startTable(*table, archiveFields);
    const paradox::BlobReader blobs(old.mb);
    // One slot per mapping, reused for each record; every slot is assigned on each pass, so no
    // value carries over from the previous record.
    QVariantList values(mappings.size());
    int lastPercent = -1;
    qint64 clashes = 0; // records whose identifier an earlier record had
    for (qint64 r = 0; r < kept; ++r) {
        const char *raw = old.records.constData() + r * size;
        for (qsizetype m = 0; m < mappings.size(); ++m) {
            const Mapping &mapping = mappings.at(m);
            const store::FieldDef &target = table->fields.at(mapping.archiveField);
            const char *data = raw + mapping.offset;
            QVariant value;
            if (paradox::isBlobType(mapping.old.type)) {
                QByteArray bytes;
                QString error;
                // A blob that cannot be read counts as unfit and leaves the value null; an empty
                // blob also stays null without being counted.
                if (!blobs.read(mapping.old, data, &bytes, &error))
                    ++report.unfitValues;
                else if (!bytes.isEmpty())
                    value = bytes;
            } else if (paradox::ValueCodec::decode(mapping.old, data, codePage, &value) == paradox::DecodeStatus::Invalid) {
                ++report.unfitValues;
                value = QVariant();
            }
            if (value.isValid()) {
                // Blob bytes are text for a text field (memos, rich text)
                // and stay bytes for a picture; a BCD number is a decimal
                // text with a point, never read as a typed Italian number.
                const bool textTarget = target.type == store::FieldType::String
                    || target.type == store::FieldType::FormattedMemo;
                if (value.typeId() == QMetaType::QByteArray && textTarget)
                    value = codePage.decode(value.toByteArray());
                else if (value.typeId() == QMetaType::QString && target.type == store::FieldType::Graphic)
                    value = codePage.encode(value.toString());
                else if (mapping.old.type == paradox::FieldType::Bcd)
                    value = value.toString().toDouble();
                if (value.typeId() == QMetaType::QString && hasUnmapped(value.toString()))
                    ++report.unmappedTexts;
                try {
                    // An overlong string is counted as unfit but is still passed on to
                    // normalizeValue.
                    if (target.type == store::FieldType::String && value.typeId() == QMetaType::QString
                        && value.toString().size() > target.size)
                        ++report.unfitValues;
                    value = store::normalizeValue(target, value);
                } catch (const StoreError &) {
                    ++report.unfitValues;
                    value = QVariant();
                }
            }
            values[m] = std::move(value);
        }
        // When insert refuses a record whose identifier an earlier record had, that record is not
        // written and counts as a clash.
        if (builder->insert(values))
            ++report.written;
        else
            ++clashes;
        if (m_reporter) {
            // kept is at least 1 inside the loop. With 3 records, 33, 66 and 100 are each sent
            // once; on larger tables a repeated percentage is not sent again.
            const int percent = int((r + 1) * 100 / kept);
            if (percent != lastPercent) {
                m_reporter->progress(percent);
                lastPercent = percent;
            }
        }
    }
    if (clashes > 0) {
        // Clashes are added after the loop, on top of the losses the salvage reported.
        report.lost += clashes;
        notes << QStringLiteral("%1 record con un identificativo già usato da un record precedente").arg(clashes);
    }
    report.problem = notes.join(QStringLiteral("; "));
    return report;
}

} // namespace convert
