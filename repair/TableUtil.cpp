/*
 * Implements the table-utility calls (sessions, verify, describe, rebuild, progress callback,
 * error text) over one process-wide Engine that holds the open sessions, the registered progress
 * buffer, the last failure detail, the run's backup stamp and the last rebuild report. Each table
 * call first checks its session, then asks archiverepair::isArchive and takes either the archive
 * path or the paradox path through readHeader. The usual order is TUInit, TUGetCRTblDescCount to
 * size a CRTblDesc, TUFillCRTblDesc to fill it, TUVerifyTable or TURebuildTable with it, then
 * TUExit. TUErrorText and TULastRebuildReport read what the last call left in the engine. Backups
 * and auxiliary tables of a run go into one dated folder per table folder, stamped at its first
 * use.
 */
#include "TableUtil.h"

#include "ArchiveRepair.h"

#include <paradox/HeaderCodec.h>
#include <paradox/Rebuilder.h>
#include <paradox/TableFiles.h>
#include <paradox/TableWriter.h>
#include <paradox/Verifier.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cstring>

namespace {

// What TURegisterCallBack stored; clientData and buffer are handed back unchanged to callback on
// each progress report, and a default one, with no callback, turns reporting off.
struct Registration {
    quintptr clientData = 0;
    quint16 length = 0;
    void *buffer = nullptr;
    pfTUCallBack callback = nullptr;
};

// One table-utility "engine" a process, as the engine it stands for.
struct Engine {
    // Open session handles; only membership counts, the value is always true.
    QHash<hTUses, bool> sessions;
    // Next handle to try; TUInit skips 0 and any handle still open.
    hTUses nextHandle = 1;
    Registration progress;
    // Detail of the most recent failure, appended by TUErrorText; the table calls clear it on
    // entry.
    QString lastDetail;
    QString runStamp; // of the backup folder, fixed at its first use
    // Reset at the start of every TURebuildTable and filled as it goes, so it describes the last
    // rebuild even when that one failed partway.
    TURebuildReport lastRebuild;
};

// Function-local static built on first call; every function here shares this one instance.
Engine &engine()
{
    static Engine e;
    return e;
}

// Cap on sessions open at once; TUInit refuses the next one.
constexpr int kMaxSessions = 64;

// Records the detail for TUErrorText and passes the status through, so callers can write return
// fail(...).
TUStatus fail(TUStatus status, const QString &detail)
{
    engine().lastDetail = detail;
    return status;
}

bool sessionOpen(hTUses handle)
{
    return engine().sessions.contains(handle);
}

// Writes the clamped percent as a little-endian 16-bit value and the phase as a 32-bit value into
// the caller's buffer, then calls back; e.g. percent 150 is stored as 100, bytes 0x64 0x00. Does
// nothing until a callback with a buffer is registered.
void report(int percent, quint8 phase)
{
    const Registration &r = engine().progress;
    if (!r.callback || !r.buffer)
        return;
    auto *buffer = static_cast<quint8 *>(r.buffer);
    const quint16 p = quint16(qBound(0, percent, 100));
    buffer[kProgressPercentOffset] = quint8(p & 0xFF);
    buffer[kProgressPercentOffset + 1] = quint8(p >> 8);
    const quint32 code = quint32(phase) << 24; // little-endian: the phase lands at offset 263
    for (int i = 0; i < 4; ++i)
        buffer[kProgressPhaseOffset + i] = quint8(code >> (8 * i));
    r.callback(cbGENPROGRESS, r.clientData, r.buffer);
}

// Maps the paradox layer's phases onto the TU phase codes; a value outside the enum falls back to
// the header phase.
quint8 phaseCode(paradox::Phase phase)
{
    switch (phase) {
    case paradox::Phase::Header: return TU_PHASE_HEADER;
    case paradox::Phase::Index: return TU_PHASE_INDEX;
    case paradox::Phase::Data: return TU_PHASE_DATA;
    case paradox::Phase::Rebuild: return TU_PHASE_REBUILD;
    }
    return TU_PHASE_HEADER;
}

void paradoxProgress(int percent, paradox::Phase phase)
{
    report(percent, phaseCode(phase));
}

// The archive layer's phase number is passed on as the phase byte as it is, with no mapping.
void archiveProgress(int percent, int phase)
{
    report(percent, quint8(phase));
}

// Table names arrive in the local 8-bit encoding; null gives an empty path, which every caller
// rejects as a missing parameter.
QString pathOf(const char *name)
{
    return name ? QString::fromLocal8Bit(name) : QString();
}

// Null, empty or PARADOX in any letter case are accepted; any other driver name makes the call
// fail as an invalid parameter.
bool driverAccepted(const char *driver)
{
    // Our archives are taken under the same driver name: the program passes
    // "PARADOX" for every table of the folder and the file's bytes decide.
    return !driver || !*driver || qstricmp(driver, "PARADOX") == 0;
}

// Zero-fills the fixed-size field, then copies at most size-1 bytes, so the result is always
// terminated; with size 32 a 40-byte name keeps its first 31 bytes.
void copyName(char *to, int size, const QString &from)
{
    const QByteArray bytes = from.toLocal8Bit();
    std::memset(to, 0, size_t(size));
    std::memcpy(to, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), size - 1)));
}

// Keeps only secondary index files whose extension starts with X in any case; these are the ones
// counted as indexes in the descriptor.
QStringList secondaryIndexFiles(const QString &dbPath)
{
    QStringList xs;
    for (const QString &file : paradox::TableFiles::secondaryIndexes(dbPath)) {
        if (QFileInfo(file).suffix().startsWith(QLatin1Char('X'), Qt::CaseInsensitive))
            xs.append(file);
    }
    return xs;
}

// Returns true with header filled for a readable data table, otherwise sets status through fail. A
// header that does not parse, or parses as a non-data table, gets a second try through
// Rebuilder::readHeader; the first parse error is the one reported if both fail.
bool readHeader(const QString &path, paradox::TableHeader *header, TUStatus *status)
{
    QByteArray db;
    QString error;
    if (!QFileInfo::exists(path) || !paradox::TableFiles::readWhole(path, &db, &error)) {
        *status = fail(TU_ERR_NOSUCHTABLE, QStringLiteral("%1: %2").arg(path, error.isEmpty() ? QStringLiteral("file inesistente") : error));
        return false;
    }
    // A header one flipped bit keeps from being read is taken as the
    // rebuild will mend it, when the table's blocks prove the mending right.
    if ((!paradox::HeaderCodec::parse(db, header, &error) || !header->isData())
        && !(paradox::Rebuilder::readHeader(path, header, nullptr) && header->isData())) {
        *status = fail(TU_ERR_NOTATABLE, QStringLiteral("%1: %2").arg(path, error.isEmpty() ? QStringLiteral("non è una tabella di dati") : error));
        return false;
    }
    return true;
}

// The folder for a table's backup in this run; another one when the same
// table was already backed up in this run, so no backup is ever replaced.
QString backupFolderFor(const QString &tablePath)
{
    const QFileInfo info(tablePath);
    const QString base = TUBackupFolder(info.absolutePath());
    QString folder = base;
    // Tries base, then base-2, base-3 and so on until a folder holds no file of the table's name;
    // e.g. with MOV.DB already in backup-S and backup-S-2 the result is backup-S-3.
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(info.fileName())); ++n)
        folder = base + QStringLiteral("-%1").arg(n);
    return folder;
}

// Tables of what the utility met, named after the table they are about
// (MOV_VERIFY.DB...), so that two tables of one run never share one.
QString auxiliaryPath(const QString &folder, const QString &tablePath, const char *name)
{
    // completeBaseName drops only the last extension, so A.B.DB with name X.DB gives A.B_X.DB.
    return QDir(folder).filePath(QFileInfo(tablePath).completeBaseName() + QLatin1Char('_') + QString::fromLatin1(name));
}

// Columns of the verify problem table; the File, Campo and Messaggio widths match the left() cuts
// TUVerifyTable applies (80, 40, 255).
paradox::TableLayout verifyLayout(const QString &name)
{
    using paradox::FieldType;
    paradox::TableLayout layout;
    layout.name = name;
    layout.fields = {{QStringLiteral("Tipo"), FieldType::Alpha, 20},
                     {QStringLiteral("File"), FieldType::Alpha, 80},
                     {QStringLiteral("Blocco"), FieldType::Long, 0},
                     {QStringLiteral("Record"), FieldType::Long, 0},
                     {QStringLiteral("Campo"), FieldType::Alpha, 40},
                     {QStringLiteral("Messaggio"), FieldType::Alpha, 255}};
    return layout;
}

// Columns of the key-violation and problem tables; Posizione is a Long, so positions are capped at
// INT_MAX, and the raw record goes into the blob.
paradox::TableLayout leftOutLayout(const QString &name)
{
    using paradox::FieldType;
    paradox::TableLayout layout;
    layout.name = name;
    layout.fields = {{QStringLiteral("Blocco"), FieldType::Long, 0},
                     {QStringLiteral("Posizione"), FieldType::Long, 0},
                     {QStringLiteral("Motivo"), FieldType::Alpha, 255},
                     {QStringLiteral("Record"), FieldType::Blob, 10}};
    return layout;
}

// Removes any earlier table of that name, companions first, then creates and appends; on failure
// only lastDetail is set, and callers use the result only to decide whether to list the table.
bool writeTable(const QString &path, const paradox::TableLayout &layout, const QList<paradox::Record> &records)
{
    QString error;
    for (const QString &ext : {QStringLiteral(".MB"), QStringLiteral(".PX")}) {
        const QString companion = paradox::TableFiles::companion(path, ext);
        if (!companion.isEmpty())
            QFile::remove(companion);
    }
    QFile::remove(path);
    if (!paradox::TableWriter::create(path, layout, &error) || !paradox::TableWriter::append(path, records, &error)) {
        engine().lastDetail = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

// Label for the Tipo column; a kind outside the enum gives an empty label.
QString kindName(paradox::Problem::Kind kind)
{
    using K = paradox::Problem::Kind;
    switch (kind) {
    case K::MissingFile: return QStringLiteral("file mancante");
    case K::BadHeader: return QStringLiteral("intestazione");
    case K::BlockChain: return QStringLiteral("catena blocchi");
    case K::RecordCount: return QStringLiteral("numero record");
    case K::BadValue: return QStringLiteral("valore");
    case K::BadBlob: return QStringLiteral("blob");
    case K::KeyOrder: return QStringLiteral("ordine chiave");
    case K::IndexOutOfDate: return QStringLiteral("indice");
    }
    return {};
}

// Turns left-out records into rows in leftOutLayout's column order, cutting the reason to 255
// characters and the position to INT_MAX.
QList<paradox::Record> leftOutRecords(const QList<paradox::LeftOutRecord> &list)
{
    QList<paradox::Record> records;
    for (const paradox::LeftOutRecord &r : list)
        records.append({r.block, int(qMin<qint64>(r.position, INT_MAX)), r.reason.left(255), r.raw});
    return records;
}

} // namespace

// A copy of what the last TURebuildTable recorded, including one that failed partway.
TURebuildReport TULastRebuildReport()
{
    return engine().lastRebuild;
}

// The stamp is taken once per process, so every table of the run shares one backup-yyyyMMdd-HHmmss
// name; a first call at 14:05:09 fixes a name ending in -140509 for all later calls.
QString TUBackupFolder(const QString &tableFolder)
{
    QString &stamp = engine().runStamp;
    if (stamp.isEmpty())
        stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QDir(tableFolder).filePath(QStringLiteral("backup-") + stamp);
}

// Hands out the first free handle at or after nextHandle, never 0; fails on a null out-pointer or
// when kMaxSessions are already open.
TUStatus TUInit(hTUses *phTUSession)
{
    if (!phTUSession)
        return fail(TU_ERR_INVALIDPARAM, QStringLiteral("manca dove scrivere la sessione"));
    Engine &e = engine();
    if (e.sessions.size() >= kMaxSessions)
        return fail(TU_ERR_TOOMANYSESSIONS, QStringLiteral("%1 sessioni già aperte").arg(e.sessions.size()));
    while (e.nextHandle == 0 || e.sessions.contains(e.nextHandle))
        ++e.nextHandle;
    *phTUSession = e.nextHandle++;
    e.sessions.insert(*phTUSession, true);
    return TU_OK;
}

// Only an open handle can be closed; closing the same handle twice fails the second time.
TUStatus TUExit(hTUses hTUSession)
{
    if (!engine().sessions.remove(hTUSession))
        return fail(TU_ERR_NOSESSION, QStringLiteral("la sessione %1 non è aperta").arg(hTUSession));
    return TU_OK;
}

// Sets *piErrorLevel to the highest level found and returns TU_OK even when problems were found; a
// failing status means the table could not be examined at all. Password and options take no part.
TUStatus TUVerifyTable(hTUses hTUSession, const char *pszTableName, const char *pszDriverType,
                       const char *pszErrTableName, const char *pszPassword, quint32 iOptions,
                       quint16 *piErrorLevel)
{
    // Cleared first so a detail from an earlier call never shows with this call's result.
    engine().lastDetail.clear();
    Q_UNUSED(pszPassword);
    Q_UNUSED(iOptions);
    if (!sessionOpen(hTUSession))
        return fail(TU_ERR_NOSESSION, QStringLiteral("la sessione %1 non è aperta").arg(hTUSession));
    const QString path = pathOf(pszTableName);
    if (path.isEmpty() || !piErrorLevel || !driverAccepted(pszDriverType))
        return fail(TU_ERR_INVALIDPARAM, QStringLiteral("manca il nome della tabella, il driver o il livello di errore"));
    if (!QFileInfo(path).isFile())
        return fail(TU_ERR_NOSUCHTABLE, QStringLiteral("%1: no such file").arg(path));
    {
        // Opening read-only proves the file can be read before any layer parses it, so an
        // unreadable file fails with the system's reason.
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            return fail(TU_ERR_NOSUCHTABLE, QStringLiteral("%1: %2").arg(path, probe.errorString()));
    }

    // Archives go through archiverepair: a verify that could not run counts as a header-level
    // failure, otherwise any problem counts as data-level.
    if (archiverepair::isArchive(path)) {
        QStringList problems;
        const bool ran = archiverepair::verify(path, archiveProgress, &problems);
        *piErrorLevel = !ran ? TU_VERIFY_HEADER : problems.isEmpty() ? TU_VERIFY_CLEAN : TU_VERIFY_DATA;
        // The problem table is written only when a name was given; its rows leave the block,
        // record and field columns empty.
        if (!problems.isEmpty() && pszErrTableName && *pszErrTableName) {
            QList<paradox::Record> rows;
            for (const QString &p : std::as_const(problems))
                rows.append({QStringLiteral("sqlite"), QFileInfo(path).fileName(), QVariant(), QVariant(), QVariant(), p.left(255)});
            // The run's backup folder may not exist yet when verify comes before any rebuild,
            // hence the mkpath.
            const QString folder = backupFolderFor(path);
            QDir().mkpath(folder);
            writeTable(auxiliaryPath(folder, path, pszErrTableName), verifyLayout(QString::fromLatin1(pszErrTableName)), rows);
        }
        return TU_OK;
    }

    const paradox::VerifyReport verdict = paradox::Verifier::verifyFile(path, paradoxProgress);
    using K = paradox::Problem::Kind;
    // Each problem is ranked and the highest code wins: a bad header or a missing .DB ranks as
    // header, an out-of-date index as index, anything else as data; e.g. IndexOutOfDate plus
    // BadValue yields qMax(TU_VERIFY_INDEX, TU_VERIFY_DATA).
    quint16 level = TU_VERIFY_CLEAN;
    for (const paradox::Problem &p : verdict.problems) {
        const quint16 l = (p.kind == K::BadHeader || (p.kind == K::MissingFile && p.file.endsWith(QLatin1String(".DB"), Qt::CaseInsensitive)))
            ? TU_VERIFY_HEADER
            : p.kind == K::IndexOutOfDate ? TU_VERIFY_INDEX : TU_VERIFY_DATA;
        level = qMax(level, l);
    }
    *piErrorLevel = level;
    // Rows cut each text to its column width and the record number to INT_MAX.
    if (!verdict.isClean() && pszErrTableName && *pszErrTableName) {
        QList<paradox::Record> rows;
        for (const paradox::Problem &p : verdict.problems)
            rows.append({kindName(p.kind), p.file.left(80), p.block, int(qMin<qint64>(p.record, INT_MAX)), p.field.left(40), p.message.left(255)});
        const QString folder = backupFolderFor(path);
        QDir().mkpath(folder);
        writeTable(auxiliaryPath(folder, path, pszErrTableName), verifyLayout(QString::fromLatin1(pszErrTableName)), rows);
    }
    return TU_OK;
}

// Gives the counts a caller needs to allocate a CRTblDesc for TUFillCRTblDesc; on success the
// other five counts are zero. For an archive the field count is its number of tables and the index
// count its number of indexes; for a paradox table the index count is one for a primary key plus
// each X secondary index.
TUStatus TUGetCRTblDescCount(hTUses hTUSession, const char *pszTableName, quint16 *piFldCount,
                             quint16 *piIdxCount, quint16 *piSecRecCount, quint16 *piValChkCount,
                             quint16 *piRintCount, quint16 *piOptParams, quint16 *piOptDataLen)
{
    engine().lastDetail.clear();
    if (!sessionOpen(hTUSession))
        return fail(TU_ERR_NOSESSION, QStringLiteral("la sessione %1 non è aperta").arg(hTUSession));
    const QString path = pathOf(pszTableName);
    if (path.isEmpty() || !piFldCount || !piIdxCount || !piSecRecCount || !piValChkCount || !piRintCount
        || !piOptParams || !piOptDataLen)
        return fail(TU_ERR_INVALIDPARAM, QStringLiteral("manca il nome della tabella o dove scrivere i conteggi"));
    *piSecRecCount = *piValChkCount = *piRintCount = *piOptParams = *piOptDataLen = 0;

    if (archiverepair::isArchive(path)) {
        archiverepair::Schema schema;
        QString error;
        if (!archiverepair::readSchema(path, &schema, &error))
            return fail(TU_ERR_NOTATABLE, QStringLiteral("%1: %2").arg(path, error));
        *piFldCount = quint16(schema.tables.size());
        *piIdxCount = quint16(schema.indexes.size());
        return TU_OK;
    }
    paradox::TableHeader header;
    TUStatus status = TU_OK;
    if (!readHeader(path, &header, &status))
        return status;
    *piFldCount = quint16(header.fieldCount);
    *piIdxCount = quint16((header.keyFieldCount > 0 ? 1 : 0) + secondaryIndexFiles(path).size());
    return TU_OK;
}

// Fills caller-owned arrays sized by TUGetCRTblDescCount; the counts in the descriptor must match
// exactly, or DESCMISMATCH is returned before anything is written.
TUStatus TUFillCRTblDesc(hTUses hTUSession, CRTblDesc *pTblDesc, const char *pszTableName,
                         const char *pszPassword)
{
    engine().lastDetail.clear();
    Q_UNUSED(pszPassword);
    if (!sessionOpen(hTUSession))
        return fail(TU_ERR_NOSESSION, QStringLiteral("la sessione %1 non è aperta").arg(hTUSession));
    const QString path = pathOf(pszTableName);
    if (path.isEmpty() || !pTblDesc || (pTblDesc->iFldCount && !pTblDesc->pfldDesc)
        || (pTblDesc->iIdxCount && !pTblDesc->pidxDesc))
        return fail(TU_ERR_INVALIDPARAM, QStringLiteral("manca il descrittore o uno dei suoi elenchi"));
    CRTblDesc &d = *pTblDesc;

    if (archiverepair::isArchive(path)) {
        archiverepair::Schema schema;
        QString error;
        if (!archiverepair::readSchema(path, &schema, &error))
            return fail(TU_ERR_NOTATABLE, QStringLiteral("%1: %2").arg(path, error));
        if (d.iFldCount != schema.tables.size() || d.iIdxCount != schema.indexes.size())
            return fail(TU_ERR_DESCMISMATCH, QStringLiteral("%1: il descrittore è dimensionato per un altro archivio").arg(path));
        // An archive's tables stand as fields and its indexes as indexes, numbered from 1, with
        // only the name set.
        for (int i = 0; i < d.iFldCount; ++i) {
            d.pfldDesc[i] = FLDDesc();
            d.pfldDesc[i].iFldNum = quint16(i + 1);
            copyName(d.pfldDesc[i].szName, kDescNameSize, schema.tables.at(i));
        }
        for (int i = 0; i < d.iIdxCount; ++i) {
            d.pidxDesc[i] = IDXDesc();
            d.pidxDesc[i].iIndexId = quint16(i + 1);
            copyName(d.pidxDesc[i].szName, kDescNameSize, schema.indexes.at(i));
        }
        return TU_OK;
    }
    paradox::TableHeader header;
    TUStatus status = TU_OK;
    if (!readHeader(path, &header, &status))
        return status;
    const QStringList secondaries = secondaryIndexFiles(path);
    const int indexes = (header.keyFieldCount > 0 ? 1 : 0) + int(secondaries.size());
    if (d.iFldCount != header.fieldCount || d.iIdxCount != indexes)
        return fail(TU_ERR_DESCMISMATCH, QStringLiteral("%1: il descrittore è dimensionato per un'altra tabella").arg(path));
    // Each field keeps its type code, its size in iUnits1 and its in-record length in iLen, the
    // two values TURebuildTable later checks against the header.
    for (int i = 0; i < header.fieldCount; ++i) {
        const paradox::Field &f = header.fields.at(i);
        FLDDesc &fd = d.pfldDesc[i];
        fd = FLDDesc();
        fd.iFldNum = quint16(i + 1);
        copyName(fd.szName, kDescNameSize, f.name);
        fd.iFldType = quint16(f.type);
        fd.iUnits1 = quint16(f.size);
        fd.iLen = quint16(f.recordSize());
    }
    int n = 0;
    // The primary index, when the table has key fields, takes slot 0, named after the .PX the
    // table has or would have; secondaries follow in the order secondaryIndexFiles gives.
    if (header.keyFieldCount > 0) {
        IDXDesc &id = d.pidxDesc[n++];
        id = IDXDesc();
        copyName(id.szName, kDescNameSize, QFileInfo(paradox::TableFiles::companionToCreate(path, QStringLiteral(".PX"))).fileName());
        id.bPrimary = id.bUnique = true;
        id.iFldsInKey = quint16(header.keyFieldCount);
    }
    for (const QString &x : secondaries) {
        IDXDesc &id = d.pidxDesc[n];
        id = IDXDesc();
        // Each secondary's iIndexId is its slot in pidxDesc.
        id.iIndexId = quint16(n++);
        copyName(id.szName, kDescNameSize, QFileInfo(x).fileName());
    }
    return TU_OK;
}

// Rebuilds a table in place, keeping the originals in the run's backup folder and filling
// lastRebuild with counts, that folder and the auxiliary tables written. The descriptor must
// describe the table's present structure; the key-violation and problem tables are written only
// when named.
TUStatus TURebuildTable(hTUses hTUSession, const char *pszTableName, const char *pszDriverType,
                        const char *pszBackupTableName, const char *pszKeyviolName,
                        const char *pszProblemTableName, CRTblDesc *pTblDesc)
{
    engine().lastDetail.clear();
    // Reset before any check, so a call that fails early leaves an empty report.
    TURebuildReport &report = engine().lastRebuild;
    report = TURebuildReport();
    // pszBackupTableName names the backup the engine would write in the
    // table's own folder; we keep each table's original under its own name
    // in the run's dated folder instead (see TUBackupFolder), since one
    // shared name would let each table's backup replace the one before.
    Q_UNUSED(pszBackupTableName);
    if (!sessionOpen(hTUSession))
        return fail(TU_ERR_NOSESSION, QStringLiteral("la sessione %1 non è aperta").arg(hTUSession));
    const QString path = pathOf(pszTableName);
    if (path.isEmpty() || !pTblDesc || !driverAccepted(pszDriverType))
        return fail(TU_ERR_INVALIDPARAM, QStringLiteral("manca il nome della tabella, il driver o il descrittore"));
    if (!QFileInfo(path).isFile())
        return fail(TU_ERR_NOSUCHTABLE, QStringLiteral("%1: no such file").arg(path));
    const CRTblDesc &d = *pTblDesc;
    // Chosen before the rebuild so the report names it even when the rebuild fails.
    const QString folder = backupFolderFor(path);
    report.keptIn = folder;

    if (archiverepair::isArchive(path)) {
        archiverepair::Schema schema;
        QString error;
        if (!archiverepair::readSchema(path, &schema, &error))
            return fail(TU_ERR_NOTATABLE, QStringLiteral("%1: %2").arg(path, error));
        if (d.iFldCount != schema.tables.size() || (d.iFldCount && !d.pfldDesc))
            return fail(TU_ERR_DESCMISMATCH, QStringLiteral("%1: il descrittore descrive un altro archivio").arg(path));
        // Each descriptor name must equal the schema's table name cut to kDescNameSize-1
        // characters, the same limit copyName applies when TUFillCRTblDesc writes it.
        for (int i = 0; i < d.iFldCount; ++i) {
            if (QString::fromLocal8Bit(d.pfldDesc[i].szName) != schema.tables.at(i).left(kDescNameSize - 1))
                return fail(TU_ERR_DESCMISMATCH, QStringLiteral("%1: la tabella %2 non è nel descrittore").arg(path, schema.tables.at(i)));
        }
        // The archive layer backs up into folder itself; its counts go straight into the report.
        const archiverepair::RebuildOutcome out = archiverepair::rebuild(path, folder, archiveProgress);
        report.kept = out.rowsCopied;
        report.total = out.rowsTotal;
        report.totalIsLowerBound = out.totalIsLowerBound;
        report.emptied = out.rowsPartial;
        report.details = out.summary;
        // Missing page, rowid or record become null cells; a rowid above INT_MAX is left null, as
        // the column is a Long.
        if (!out.problems.isEmpty() && pszProblemTableName && *pszProblemTableName) {
            QList<paradox::Record> rows;
            for (const archiverepair::Problem &p : out.problems)
                rows.append({p.page > 0 ? QVariant(p.page) : QVariant(),
                             p.rowid > 0 && p.rowid <= INT_MAX ? QVariant(int(p.rowid)) : QVariant(), p.reason.left(255),
                             p.record.isEmpty() ? QVariant() : QVariant(p.record)});
            const QString listed = auxiliaryPath(folder, path, pszProblemTableName);
            if (writeTable(listed, leftOutLayout(QString::fromLatin1(pszProblemTableName)), rows))
                report.listedIn.append(listed);
        }
        // An outcome with no backup path is reported as a backup failure, any other failure as a
        // rebuild failure.
        if (!out.ok)
            return fail(out.backup.isEmpty() ? TU_ERR_BACKUP : TU_ERR_REBUILD, QStringLiteral("%1: %2").arg(path, out.error));
        return TU_OK;
    }

    paradox::TableHeader header;
    TUStatus status = TU_OK;
    if (!readHeader(path, &header, &status))
        return status;
    // Only the structure the table has can be rebuilt: a descriptor with
    // other fields would be a restructure, which this layer does not do.
    if (d.iFldCount != header.fieldCount || (d.iFldCount && !d.pfldDesc))
        return fail(TU_ERR_DESCMISMATCH, QStringLiteral("%1: il descrittore descrive un'altra tabella").arg(path));
    // Fields are compared by type code and in-record length only; names may differ.
    for (int i = 0; i < header.fieldCount; ++i) {
        const paradox::Field &f = header.fields.at(i);
        if (d.pfldDesc[i].iFldType != quint16(f.type) || d.pfldDesc[i].iLen != f.recordSize())
            return fail(TU_ERR_DESCMISMATCH, QStringLiteral("%1: il campo %2 è diverso dal descrittore").arg(path, f.name));
    }

    // The rebuild moves the .DB, .MB and .PX aside and deletes the
    // secondary indexes, so those are copied into the backup first.
    if (!QDir().mkpath(folder))
        return fail(TU_ERR_BACKUP, QStringLiteral("impossibile creare %1").arg(folder));
    // The .VAL file, when present, is copied along with the secondary indexes.
    QStringList extras = paradox::TableFiles::secondaryIndexes(path);
    const QString val = paradox::TableFiles::companion(path, QStringLiteral(".VAL"));
    if (!val.isEmpty())
        extras.append(val);
    // An older file of the same name in the folder is removed first, as QFile::copy does not
    // overwrite; the first failed copy stops the call before the table is touched.
    for (const QString &file : std::as_const(extras)) {
        const QString target = QDir(folder).filePath(QFileInfo(file).fileName());
        QFile::remove(target);
        if (!QFile::copy(file, target))
            return fail(TU_ERR_BACKUP, QStringLiteral("impossibile copiare %1 in %2").arg(file, folder));
    }

    // Taken before the rebuild rewrites the file, for the capacity check below.
    const qint64 originalSize = QFileInfo(path).size();
    const paradox::RebuildResult result = paradox::Rebuilder::rebuild(path, paradoxProgress);
    // The originals were renamed beside the table ("MOV.DB.bak"); they go
    // into the dated folder under their own names.
    static const QRegularExpression bakSuffix(QStringLiteral("\\.bak\\d*$"));
    QStringList stuck;
    // A backup that cannot be renamed stays beside the table and, when the rebuild succeeded, is
    // named in lastDetail.
    for (const QString &backup : result.backups) {
        QString original = QFileInfo(backup).fileName();
        original.remove(bakSuffix);
        const QString target = QDir(folder).filePath(original);
        QFile::remove(target);
        if (!QFile::rename(backup, target))
            stuck.append(backup);
    }
    report.kept = result.recordsWritten;
    // The records met, or the count the header gives when more were lost
    // than met (whole blocks gone) and the file could have held them.
    const qint64 met = result.recordsWritten + result.keyViolations.size() + result.unreadable.size();
    // "Could have held": by the file's bytes, or by the blocks the header
    // says the file had (a file cut short still had them).
    const qint64 room = qMax<qint64>(header.recordSize > 0 ? qMax<qint64>(0, originalSize - header.headerSize) / header.recordSize : 0,
                                     qint64(header.fileBlocks) * header.recordsPerBlock());
    // e.g. recordCount 1000, recordSize 100, headerSize 2048 and a 52048-byte file give room 500
    // by bytes; if fileBlocks times recordsPerBlock is also under 1000 the count is distrusted and
    // total falls back to met.
    const bool countUsable = header.recordCount <= room;
    report.total = qMax<qint64>(met, countUsable ? qint64(header.recordCount) : 0);
    // A block that gave no record held at least one: when the header's
    // count cannot tell how many, the total is a lower bound, said as such.
    if (!result.lostBlocks.isEmpty() && report.total < met + result.lostBlocks.size()) {
        report.total = met + result.lostBlocks.size();
        report.totalIsLowerBound = true;
    }
    // Writes one left-out list to its own table in folder and adds it to the report only when
    // written; an empty list or an unnamed table writes nothing.
    auto writeLeftOut = [&](const char *name, const QList<paradox::LeftOutRecord> &list) {
        if (list.isEmpty() || !name || !*name)
            return;
        const QString listed = auxiliaryPath(folder, path, name);
        if (writeTable(listed, leftOutLayout(QString::fromLatin1(name)), leftOutRecords(list)))
            report.listedIn.append(listed);
    };
    writeLeftOut(pszKeyviolName, result.keyViolations);
    // Records kept with fields emptied are counted here and also listed in the problem table
    // below.
    report.emptied = result.emptied.size();
    report.mended = result.geometryMended;
    // Each block that gave no record is named with why, beside each record
    // that could not be read or was kept with fields emptied.
    writeLeftOut(pszProblemTableName, result.lostBlocks + result.unreadable + result.emptied);
    // Only a failure with no backup and an error beginning with that wording counts as a backup
    // failure; the counts and tables above stay in the report either way.
    if (!result.ok) {
        const bool keptNothing = result.backups.isEmpty() && result.error.startsWith(QLatin1String("impossibile conservare"));
        return fail(keptNothing ? TU_ERR_BACKUP : TU_ERR_REBUILD, QStringLiteral("%1: %2").arg(path, result.error));
    }
    // Stuck copies do not fail the call; they show only in the detail text.
    if (!stuck.isEmpty())
        engine().lastDetail = QStringLiteral("copie rimaste accanto alla tabella: %1").arg(stuck.join(QStringLiteral(", ")));
    return TU_OK;
}

// Only the general progress type is taken; a null callback unregisters, otherwise the buffer must
// hold at least kProgressReportSize bytes. The buffer stays the caller's and must outlive the
// registration, as report writes into it on every progress step.
TUStatus TURegisterCallBack(quint16 cbType, quintptr clientData, quint16 iCbBufLen, void *pCbBuf,
                            pfTUCallBack pfCb)
{
    if (cbType != cbGENPROGRESS)
        return fail(TU_ERR_CALLBACK, QStringLiteral("tipo di callback %1 non gestito").arg(cbType));
    Registration &r = engine().progress;
    if (!pfCb) {
        r = Registration();
        return TU_OK;
    }
    if (!pCbBuf || iCbBufLen < kProgressReportSize)
        return fail(TU_ERR_CALLBACK, QStringLiteral("il buffer di avanzamento deve contenere %1 byte").arg(kProgressReportSize));
    r = {clientData, iCbBufLen, pCbBuf, pfCb};
    return TU_OK;
}

// Builds the message for a status: fixed text, the numeric code in brackets and the engine's last
// detail on a new line; TU_OK returns without code or detail. The detail matches the status only
// when this is called right after the call that failed.
QString TUErrorText(TUStatus status)
{
    QString text;
    switch (status) {
    case TU_OK: return QStringLiteral("Operazione riuscita.");
    case TU_ERR_NOSESSION: text = QStringLiteral("Sessione dell'utility tabelle non valida."); break;
    case TU_ERR_TOOMANYSESSIONS: text = QStringLiteral("Troppe sessioni dell'utility tabelle."); break;
    case TU_ERR_NOSUCHTABLE: text = QStringLiteral("La tabella non esiste o non è leggibile."); break;
    case TU_ERR_NOTATABLE: text = QStringLiteral("La struttura della tabella non è leggibile."); break;
    case TU_ERR_INVALIDPARAM: text = QStringLiteral("Parametro non valido."); break;
    case TU_ERR_DESCMISMATCH: text = QStringLiteral("Il descrittore non corrisponde alla tabella."); break;
    case TU_ERR_BACKUP: text = QStringLiteral("Impossibile conservare una copia della tabella; la tabella non è stata modificata."); break;
    case TU_ERR_REBUILD: text = QStringLiteral("Impossibile scrivere la tabella ricostruita; l'originale è stato rimesso al suo posto."); break;
    case TU_ERR_CALLBACK: text = QStringLiteral("Registrazione della callback non valida."); break;
    default: text = QStringLiteral("Stato sconosciuto dell'utility tabelle."); break;
    }
    text += QStringLiteral(" (%1)").arg(status);
    if (!engine().lastDetail.isEmpty())
        text += QStringLiteral("\n") + engine().lastDetail;
    return text;
}
