#include "ArchiveBackup.h"

#include "ZipFile.h"

#include "store/Archive.h"
#include "store/ArchiveFile.h"
#include "store/CrashPoint.h"
#include "store/Schema.h"
#include "store/EngineText.h"
#include "store/StoreError.h"
#include "store/YearLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace backup {

namespace {

const QString kProgram = QStringLiteral("centroservizi");
const QString kNamePrefix = QStringLiteral("copia-");
const QString kAutomaticPrefix = QStringLiteral("copia-automatica-");
// The folders of work aside, beside the year folders, and the lock inside
// each that its run holds for as long as it lives.
const QString kCopyWork = QStringLiteral("copia-in-corso-");
const QString kRestoreWork = QStringLiteral("ripristino-in-corso-");
const QString kInUse = QStringLiteral("in-uso.lock");
// A manifest is a few hundred bytes; anything far larger is not ours.
constexpr qint64 kManifestLimit = 1 << 20;

[[noreturn]] void fail(const QString &text)
{
    // SQLite's, libzip's and the system's English said in Italian (logged as it was).
    throw store::StoreError(store::italianEngineText(text));
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool isYear(const QString &text)
{
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    return fourDigits.match(text).hasMatch();
}

QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

// Puts a file's bytes (or a folder's entries) on the disk: a copy is
// called done, and a restored archive replaces the old one, only once
// what they stand on would survive a power cut.
bool syncPath(const QString &path)
{
#ifdef _WIN32
    Q_UNUSED(path);
    return true; // MoveFileEx and the zip's own flush do it there
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

QLockFile *newRunLock(const QString &path)
{
    auto *lock = new QLockFile(path);
    // A run may last as long as it needs: only a dead holder makes a lock
    // stale, never its age.
    lock->setStaleLockTime(0);
    return lock;
}

// A folder of work aside (the pages of a copy, the checked archive of a
// restore), with the lock inside that this run holds until the folder is
// removed. A later run that can take the lock knows the folder is what a
// killed run left.
class WorkFolder
{
public:
    bool create(const QString &pattern, QString *problem)
    {
        // A run that cleans up at the same moment may take the lock of a
        // folder just made and not yet locked: a new folder then.
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_lock.reset();
            m_dir = std::make_unique<QTemporaryDir>(pattern);
            if (!m_dir->isValid()) {
                *problem = m_dir->errorString();
                return false;
            }
            m_lock.reset(newRunLock(m_dir->filePath(kInUse)));
            if (m_lock->tryLock(0) && QFileInfo::exists(m_dir->filePath(kInUse)))
                return true;
        }
        *problem = QStringLiteral("cartella di lavoro contesa");
        return false;
    }
    ~WorkFolder()
    {
        m_lock.reset(); // the lock goes before its folder
    }
    QString path() const { return m_dir->path(); }
    QString filePath(const QString &name) const { return m_dir->filePath(name); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QLockFile> m_lock;
};

// libzip's file on its way into place: the copy's name and six letters.
bool isZipScratch(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^copia-.+\\.zip\\.[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

} // namespace

// The name of a copy no other run has taken or is writing: first the
// run's lock "<name>.lock", then the empty file created only if the name
// is free. Two runs within one second get different numbers, and a name a
// run holds is never given to another.
QString ArchiveBackup::reserveName(const QString &folder, const QString &base, std::unique_ptr<QLockFile> &lock)
{
    for (int n = 1; n < 1000; ++n) {
        const QString path = folder + QLatin1Char('/') + base
            + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".zip");
        if (QFileInfo::exists(path))
            continue;
        lock.reset(newRunLock(path + QStringLiteral(".lock")));
        if (!lock->tryLock(0))
            continue;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return path;
        }
        const QString why = file.errorString();
        lock.reset();
        if (!QFileInfo::exists(path))
            fail(QStringLiteral("Impossibile creare %1: %2").arg(native(path), why));
    }
    fail(QStringLiteral("Nessun nome libero per la copia nella cartella %1.").arg(native(folder)));
}

// Folders of work aside that killed runs of one kind left beside the year
// folders. A folder whose lock a live run holds is that run's and stays.
void ArchiveBackup::removeLeftoverFolders(const QString &prefix, const QString &what)
{
    const QFileInfo probe(QDir::fromNativeSeparators(m_dirBase) + prefix);
    const QString start = probe.fileName();
    const QDir dir(probe.path());
    const QStringList names = dir.entryList({start + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        if (name.size() != start.size() + 6) // QTemporaryDir's six letters
            continue;
        const QString path = dir.filePath(name);
        std::unique_ptr<QLockFile> lock(newRunLock(path + QLatin1Char('/') + kInUse));
        if (!lock->tryLock(0))
            continue;
        // Everything but the lock, then the lock, then the folder: a run
        // that made the folder and locks it only now keeps it (the folder
        // is not empty, so it stays).
        QDir folder(path);
        for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            if (entry.fileName() == kInUse)
                continue;
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        lock.reset();
        if (QDir().rmdir(path))
            reportLeftover(QStringLiteral("Eliminata la cartella %1 lasciata da %2").arg(native(path), what));
        else if (QFileInfo::exists(path) && !QFileInfo::exists(path + QLatin1Char('/') + kInUse))
            reportLeftover(QStringLiteral("Impossibile eliminare la cartella %1 lasciata da %2").arg(native(path), what));
    }
}

// What killed copies left in a copy folder: libzip's file on its way into
// place and the empty file that held the name. Each belongs to the lock
// "<copy>.lock" its run held; a lock nobody holds any more means the run
// is dead. A file the run wrote in full is a copy and stays.
void ArchiveBackup::removeLeftoverZips(const QString &folder)
{
    const QDir dir(folder);
    const QStringList locks = dir.entryList({QStringLiteral("copia-*.zip.lock")}, QDir::Files | QDir::Hidden);
    for (const QString &lockName : locks) {
        const QString copyName = lockName.chopped(5);
        std::unique_ptr<QLockFile> lock(newRunLock(dir.filePath(lockName)));
        if (!lock->tryLock(0))
            continue; // a live run's
        for (const QString &name : dir.entryList({copyName + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
            if (isZipScratch(name) && QFile::remove(dir.filePath(name)))
                reportLeftover(QStringLiteral("Eliminato il file temporaneo %1 lasciato da una copia interrotta")
                           .arg(native(dir.filePath(name))));
        }
        const QFileInfo copy(dir.filePath(copyName));
        if (copy.exists() && copy.isFile() && copy.size() == 0 && QFile::remove(copy.filePath()))
            reportLeftover(QStringLiteral("Eliminata la copia vuota %1 lasciata da una copia interrotta").arg(native(copy.filePath())));
        // the lock file goes with the lock
    }
    // Files on their way into place with no lock beside: left by a program
    // from before the locks, never by a live run of this one.
    for (const QString &name : dir.entryList({QStringLiteral("copia-*.zip.*")}, QDir::Files | QDir::Hidden)) {
        if (!isZipScratch(name))
            continue;
        const QString copyName = name.chopped(7);
        if (QFileInfo::exists(dir.filePath(copyName + QStringLiteral(".lock"))))
            continue;
        if (QFile::remove(dir.filePath(name)))
            reportLeftover(QStringLiteral("Eliminato il file temporaneo %1 lasciato da una copia interrotta").arg(native(dir.filePath(name))));
    }
}

ArchiveBackup::ArchiveBackup(QString dirBase)
    : m_dirBase(std::move(dirBase))
{
}

QString ArchiveBackup::archiveEntry(const QString &year)
{
    return year + QStringLiteral("/archivio.db");
}

void ArchiveBackup::report(const QString &line)
{
    if (m_reporter)
        m_reporter->step(line);
}

void ArchiveBackup::reportLeftover(const QString &line)
{
    if (m_reporter)
        m_reporter->leftover(line);
}

void ArchiveBackup::progress(int percent)
{
    if (m_reporter)
        m_reporter->progress(percent);
}

QStringList ArchiveBackup::years() const
{
    // Year folders are DirBase + year by plain concatenation: with DirBase
    // "C:\dati\" they are folders of "C:\dati", with "C:\dati" they are
    // "C:\dati2024" beside it.
    const QFileInfo probe(QDir::fromNativeSeparators(m_dirBase) + QStringLiteral("0000"));
    const QString prefix = probe.fileName().chopped(4);
    QStringList found;
    const QStringList names = QDir(probe.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (!name.startsWith(prefix))
            continue;
        const QString year = name.mid(prefix.size());
        if (isYear(year) && QFileInfo::exists(store::Archive::filePath(yearFolder(year))))
            found << year;
    }
    return found;
}

QString ArchiveBackup::makeCopy(const QString &destFolder, const QStringList &years)
{
    return writeCopy(destFolder, years, false);
}

QString ArchiveBackup::automaticCopy(const QString &year)
{
    const QString path = writeCopy(automaticFolder(), {year}, true);
    QList<CopyInfo> ofYear;
    for (const CopyInfo &copy : listCopies(automaticFolder()))
        if (copy.automatic && copy.years == QStringList{year})
            ofYear << copy; // newest first
    for (qsizetype i = kAutomaticKept; i < ofYear.size(); ++i) {
        if (QFile::remove(ofYear.at(i).path))
            report(QStringLiteral("Eliminata la copia automatica più vecchia %1").arg(native(ofYear.at(i).path)));
    }
    return path;
}

QString ArchiveBackup::writeCopy(const QString &destFolder, const QStringList &requested, bool automatic)
{
    QStringList years = requested;
    years.removeDuplicates();
    std::sort(years.begin(), years.end());
    if (years.isEmpty())
        fail(QStringLiteral("Nessun anno da copiare."));
    for (const QString &year : years) {
        if (!isYear(year))
            fail(QStringLiteral("\"%1\" non è un anno.").arg(year));
        if (!QFileInfo::exists(store::Archive::filePath(yearFolder(year))))
            fail(QStringLiteral("L'archivio dell'anno %1 non esiste (%2).")
                     .arg(year, native(store::Archive::filePath(yearFolder(year)))));
    }
    const QString dest = QDir::fromNativeSeparators(destFolder);
    if (dest.isEmpty() || !QDir().mkpath(dest))
        fail(QStringLiteral("Impossibile creare la cartella %1.").arg(native(destFolder)));

    // The pages are copied next to the archives (a local disk), not into
    // the destination, which is often a slow stick or a network folder
    // that should be written once.
    // What earlier copies killed half way left there goes first.
    removeLeftoverFolders(kCopyWork, QStringLiteral("una copia interrotta"));
    removeLeftoverZips(dest);
    auto work = std::make_unique<WorkFolder>();
    QString workProblem;
    if (!work->create(m_dirBase + kCopyWork + QStringLiteral("XXXXXX"), &workProblem)) {
        // Archives on read-only media: the system's own place.
        work = std::make_unique<WorkFolder>();
        if (!work->create(QDir::tempPath() + QStringLiteral("/centroservizi-") + kCopyWork + QStringLiteral("XXXXXX"),
                          &workProblem))
            fail(QStringLiteral("Impossibile preparare la copia: %1").arg(workProblem));
    }

    // The years are in the name, so that copies of different years made
    // at the same moment never compete for one; the same years within one
    // second get a number (reserveName).
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = (automatic ? kAutomaticPrefix : kNamePrefix) + years.join(QLatin1Char('-')) + QLatin1Char('-') + stamp;
    // Which run wrote the file: the check in place reads it back.
    const QString runId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // The pages take most of the time; compressing them the rest.
    constexpr double kPagesShare = 0.7;
    progress(0);
    QJsonArray yearList;
    int highestSchema = 0;
    std::vector<QString> copies;
    std::vector<qint64> sizes;
    for (qsizetype i = 0; i < years.size(); ++i) {
        const QString &year = years.at(i);
        const QString source = store::Archive::filePath(yearFolder(year));
        report(QStringLiteral("Copia dell'archivio dell'anno %1").arg(year));
        // A year being rebuilt by the repair utility is not copied half way.
        YearLock lock;
        QString holder, lockError;
        const QString canonical = QFileInfo(source).canonicalFilePath();
        if (!lock.tryLock(canonical, YearLock::Shared, kProgram, &holder, &lockError) && lockError.isEmpty())
            fail(QStringLiteral("L'archivio dell'anno %1 è in riparazione con %2: ripetere la copia al termine.")
                     .arg(year, holder.isEmpty() ? QStringLiteral("un altro programma") : holder));
        const QString copy = work->filePath(year + QStringLiteral(".db"));
        int schema = 0;
        try {
            schema = store::copyArchiveFile(source, copy, m_pagesPerStep, [&](double done) {
                progress(int(100 * kPagesShare * (double(i) + done) / double(years.size())));
            });
        } catch (const store::StoreError &e) {
            fail(QStringLiteral("Copia dell'anno %1 non riuscita: %2").arg(year, e.message()));
        }
        copies.push_back(copy);
        sizes.push_back(QFileInfo(copy).size());
        highestSchema = std::max(highestSchema, schema);
        yearList.append(QJsonObject{{QStringLiteral("anno"), year},
                                    {QStringLiteral("schema"), schema},
                                    {QStringLiteral("dimensione"), QFileInfo(copy).size()}});
    }
    store::crashPoint("copia.pagine");

    const QJsonObject manifest{{QStringLiteral("programma"), kProgram},
                               {QStringLiteral("versione"), QStringLiteral(CS_PROGRAM_VERSION)},
                               {QStringLiteral("schema"), highestSchema},
                               {QStringLiteral("data"), now.toString(Qt::ISODateWithMs)},
                               {QStringLiteral("automatica"), automatic},
                               {QStringLiteral("motore"), QStringLiteral("sqlite")},
                               {QStringLiteral("anni"), yearList},
                               {QStringLiteral("id"), runId}};
    std::unique_ptr<QLockFile> nameLock;
    const QString target = reserveName(dest, base, nameLock);
    report(QStringLiteral("Scrittura di %1").arg(native(target)));
    store::crashPoint("copia.riservata");
    try {
        ZipWriter zip(target);
        zip.addData(manifestEntry(), QJsonDocument(manifest).toJson());
        for (qsizetype i = 0; i < years.size(); ++i)
            zip.addFile(archiveEntry(years.at(i)), copies.at(size_t(i)));
        bool halfway = false;
        zip.close([&](double done) {
            progress(int(100 * (kPagesShare + (1 - kPagesShare) * done)));
            if (!halfway && done >= 0.5) {
                halfway = true;
                store::crashPoint("copia.zip");
            }
        });
    } catch (const store::StoreError &e) {
        QFile::remove(target); // the name this run reserved, never another's
        fail(QStringLiteral("Scrittura della copia non riuscita: %1").arg(e.message()));
    }
    syncPath(dest);
    store::crashPoint("copia.scritta");

    // The copy is called done only once it reads back whole from where it
    // lies: a stick pulled out, a full network folder or another run
    // writing the same name all show here.
    report(QStringLiteral("Verifica di %1").arg(native(target)));
    QString problem;
    bool ours = false;
    try {
        ZipReader zip(target);
        ours = QJsonDocument::fromJson(zip.read(manifestEntry(), kManifestLimit)).object().value(QStringLiteral("id")).toString()
            == runId;
        if (ours)
            for (qsizetype i = 0; i < years.size(); ++i)
                zip.verify(archiveEntry(years.at(i)), sizes.at(size_t(i)));
    } catch (const store::StoreError &e) {
        problem = e.message();
        ours = true; // unreadable: what this run wrote went wrong
    }
    if (!ours)
        fail(QStringLiteral("La copia %1 non è quella scritta ora: un'altra esecuzione l'ha sostituita. Ripetere la copia.")
                 .arg(native(target)));
    if (!problem.isEmpty()) {
        QFile::remove(target);
        fail(QStringLiteral("La copia scritta in %1 non si rilegge (%2): eliminata. Ripetere la copia.")
                 .arg(native(target), problem));
    }
    progress(100);
    report(QStringLiteral("Copia terminata: %1 (%2)").arg(native(target), sizeText(QFileInfo(target).size())));
    return target;
}

CopyInfo ArchiveBackup::readCopy(const QString &copyFile)
{
    CopyInfo info;
    info.path = copyFile;
    QByteArray text;
    bool hasManifest = false;
    try {
        ZipReader zip(copyFile);
        hasManifest = zip.contains(manifestEntry());
        if (hasManifest)
            text = zip.read(manifestEntry(), kManifestLimit);
    } catch (const store::StoreError &e) {
        fail(QStringLiteral("Il file %1 non è una copia di salvataggio leggibile (%2).").arg(native(copyFile), e.message()));
    }
    if (!hasManifest)
        fail(QStringLiteral("Il file %1 non è una copia di salvataggio del programma.").arg(native(copyFile)));
    const QJsonObject manifest = QJsonDocument::fromJson(text).object();
    if (manifest.value(QStringLiteral("programma")).toString() != kProgram)
        fail(QStringLiteral("Il file %1 non è una copia di salvataggio del programma.").arg(native(copyFile)));
    info.date = QDateTime::fromString(manifest.value(QStringLiteral("data")).toString(), Qt::ISODateWithMs);
    info.programVersion = manifest.value(QStringLiteral("versione")).toString();
    info.schemaVersion = manifest.value(QStringLiteral("schema")).toInt();
    info.automatic = manifest.value(QStringLiteral("automatica")).toBool();
    info.engine = manifest.value(QStringLiteral("motore")).toString(QStringLiteral("sqlite"));
    for (const QJsonValue &year : manifest.value(QStringLiteral("anni")).toArray())
        info.years << year.toObject().value(QStringLiteral("anno")).toString();
    info.size = QFileInfo(copyFile).size();
    return info;
}

QList<CopyInfo> ArchiveBackup::listCopies(const QString &folder)
{
    QList<CopyInfo> copies = listFolder(folder);
    // Other zip files may share the folder (a stick holds anything): they
    // are simply not copies.
    copies.removeIf([](const CopyInfo &copy) { return !copy.problem.isEmpty(); });
    return copies;
}

QList<CopyInfo> ArchiveBackup::listFolder(const QString &folder)
{
    QList<CopyInfo> copies;
    QList<CopyInfo> others;
    const QDir dir(QDir::fromNativeSeparators(folder));
    const QStringList names = dir.entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        try {
            copies << readCopy(path);
        } catch (const store::StoreError &e) {
            const QFileInfo file(path);
            CopyInfo other;
            other.path = path;
            other.date = file.lastModified();
            other.size = file.size();
            // Short, for one column: the file is the row itself.
            static const QRegularExpression unreadable(QStringLiteral("leggibile \\((.*)\\)\\.$"));
            const QRegularExpressionMatch why = unreadable.match(e.message());
            other.problem = why.hasMatch() ? why.captured(1) : QStringLiteral("non è una copia di questo programma");
            if (other.size == 0)
                other.problem = QStringLiteral("file vuoto: una copia in corso o interrotta");
            others << other;
        }
    }
    std::stable_sort(copies.begin(), copies.end(),
                     [](const CopyInfo &a, const CopyInfo &b) { return a.date > b.date; });
    return copies + others;
}

QString ArchiveBackup::restore(const QString &copyFile, const QString &year)
{
    if (!isYear(year))
        fail(QStringLiteral("\"%1\" non è un anno.").arg(year));
    report(QStringLiteral("Lettura della copia %1").arg(native(copyFile)));
    const CopyInfo info = readCopy(copyFile);
    if (!info.years.contains(year))
        fail(QStringLiteral("La copia %1 non contiene l'anno %2 (contiene: %3).")
                 .arg(native(copyFile), year, info.years.join(QStringLiteral(", "))));
    if (info.engine != QLatin1String("sqlite"))
        fail(QStringLiteral("La copia %1 è di anni sul server PostgreSQL: si ripristina sul server (Motore=postgresql "
                            "nella sezione Archivio del file INI), non in un archivio della cartella dei dati.")
                 .arg(native(copyFile)));

    // Everything is checked on a file aside, next to the archives so that
    // the final rename stays on one disk and is atomic; until that rename
    // the year is untouched. What restores killed half way left there goes
    // first.
    removeLeftoverFolders(kRestoreWork, QStringLiteral("un ripristino interrotto"));
    WorkFolder staging;
    QString stagingProblem;
    if (!staging.create(m_dirBase + kRestoreWork + QStringLiteral("XXXXXX"), &stagingProblem))
        fail(QStringLiteral("Impossibile preparare il ripristino: %1").arg(stagingProblem));
    const QString staged = store::Archive::filePath(staging.path());
    const auto damaged = [&](const QString &why) {
        fail(QStringLiteral("L'archivio dell'anno %1 nella copia %2 è danneggiato: %3").arg(year, native(copyFile), why));
    };
    try {
        ZipReader(copyFile).extract(archiveEntry(year), staged);
    } catch (const store::StoreError &e) {
        damaged(e.message());
    }
    store::crashPoint("ripristino.estratto");
    report(QStringLiteral("Controllo dell'archivio dell'anno %1").arg(year));
    int version = 0;
    QStringList problems;
    try {
        const store::ArchiveFileState state = store::inspectArchiveFile(staged);
        version = state.version;
        problems = state.problems;
    } catch (const store::StoreError &e) {
        damaged(e.message());
    }
    if (version > store::kSchemaVersion)
        fail(QStringLiteral("La copia %1 dell'anno %2 viene da una versione più recente del programma "
                            "(archivio versione %3, questo programma arriva alla %4): aggiornare il "
                            "programma prima di ripristinarla.")
                 .arg(native(copyFile), year)
                 .arg(version)
                 .arg(store::kSchemaVersion));
    if (problems != QStringList{QStringLiteral("ok")})
        damaged(problems.mid(0, 3).join(QStringLiteral("; ")));
    if (version < store::kSchemaVersion)
        report(QStringLiteral("Aggiornamento dell'archivio dalla versione %1 alla %2").arg(version).arg(store::kSchemaVersion));
    try {
        // Opening it as the program does brings an older archive up to date
        // and refuses a file that is no archive of ours.
        auto archive = store::Archive::open(staging.path());
        archive.reset();
    } catch (const store::StoreError &e) {
        fail(QStringLiteral("La copia %1 dell'anno %2 non si può ripristinare: %3").arg(native(copyFile), year, e.message()));
    }
    if (QFileInfo::exists(staged + QStringLiteral("-wal")))
        fail(QStringLiteral("Impossibile chiudere l'archivio ripristinato %1.").arg(native(staged)));
    if (!syncPath(staged))
        fail(QStringLiteral("Impossibile completare la scrittura di %1.").arg(native(staged)));
    store::crashPoint("ripristino.controllato");

    const QString folder = yearFolder(year);
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("Impossibile creare la cartella %1.").arg(native(folder)));
    const QString target = store::Archive::filePath(folder);
    const QString canonical = QFileInfo::exists(target)
        ? QFileInfo(target).canonicalFilePath()
        : store::Archive::filePath(QFileInfo(folder).canonicalFilePath());
    // Never under a program that has the year open: it would go on writing
    // into the replaced file.
    YearLock lock;
    QString holder, lockError;
    if (!lock.tryLock(canonical, YearLock::Exclusive, kProgram, &holder, &lockError)) {
        if (!lockError.isEmpty())
            fail(QStringLiteral("Impossibile ripristinare l'anno %1: %2").arg(year, lockError));
        fail(QStringLiteral("L'archivio dell'anno %1 è aperto da %2: chiuderlo prima di ripristinare la copia.")
                 .arg(year, holder.isEmpty() ? QStringLiteral("un altro programma") : holder));
    }

    const QString log = target + QStringLiteral("-wal");
    QString kept;
    if (QFileInfo::exists(target)) {
        // Every commit into the main file and the log closed by SQLite
        // itself: from here on the file alone is the whole year, so no step
        // below, cut short wherever, can lose a commit.
        const QString unsettled = store::settleArchiveFile(target);
        store::crashPoint("ripristino.chiuso");
        const QString base = target + QStringLiteral(".prima-del-ripristino-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        kept = base;
        for (int n = 2; QFileInfo::exists(kept); ++n)
            kept = base + QStringLiteral("-%1").arg(n);
        // Copied aside first and renamed into place whole: a kept file
        // beside the year is never a half one.
        const QString aside = staging.filePath(QStringLiteral("conservato.db"));
        const bool withLog = !unsettled.isEmpty() && QFileInfo::exists(log);
        std::error_code ec;
        bool ok = QFile::copy(target, aside) && syncPath(aside);
        if (ok) {
            std::filesystem::rename(fsPath(aside), fsPath(kept), ec);
            ok = !ec || (QFile::copy(target, kept) && syncPath(kept)); // another disk: straight there
        }
        // An archive that does not settle (damaged, most likely: the reason
        // a copy is being restored) is kept as it lies, with its log under
        // the matching name, where SQLite reads its last commits from.
        if (ok && withLog)
            ok = QFile::copy(log, kept + QStringLiteral("-wal")) && syncPath(kept + QStringLiteral("-wal"));
        if (!ok) {
            QFile::remove(kept);
            QFile::remove(kept + QStringLiteral("-wal"));
            fail(QStringLiteral("Impossibile conservare l'archivio attuale dell'anno %1 in %2: ripristino annullato.")
                     .arg(year, native(kept)));
        }
        syncPath(folder);
        if (!unsettled.isEmpty())
            report(QStringLiteral("L'archivio attuale dell'anno %1 non si chiude (%2): conservato com'è, con il suo registro")
                       .arg(year, unsettled));
        report(QStringLiteral("Archivio attuale conservato in %1").arg(native(kept)));
        store::crashPoint("ripristino.conservato");
    }
    // The old log and index must not meet the new file: SQLite would
    // replay the old archive's last pages onto it. A log that still holds
    // commits goes only when they are safe beside, in the kept file's.
    const QFileInfo logInfo(log);
    if (logInfo.exists() && logInfo.size() > 0 && !QFileInfo::exists(kept + QStringLiteral("-wal")))
        fail(QStringLiteral("Il registro %1 contiene scritture dell'archivio attuale: ripristino annullato (l'archivio "
                            "attuale è in %2).")
                 .arg(native(log), native(kept)));
    for (const QString &leftover : {log, target + QStringLiteral("-shm")}) {
        if (QFileInfo::exists(leftover) && !QFile::remove(leftover))
            fail(QStringLiteral("Impossibile eliminare %1: ripristino annullato (l'archivio attuale è in %2).")
                     .arg(native(leftover), native(kept)));
    }
    store::crashPoint("ripristino.pronto");
    std::error_code ec;
    std::filesystem::rename(fsPath(staged), fsPath(target), ec);
    if (ec)
        fail(QStringLiteral("Impossibile sostituire %1: %2").arg(native(target), QString::fromStdString(ec.message())));
    syncPath(folder);
    store::crashPoint("ripristino.sostituito");
    report(QStringLiteral("Archivio dell'anno %1 ripristinato dalla copia del %2")
               .arg(year, info.date.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
    return kept;
}

} // namespace backup
