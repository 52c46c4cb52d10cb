#include "ArchiveBackup.h"

#include "ZipFile.h"

#include "store/Archive.h"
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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <system_error>

namespace backup {

namespace {

const QString kProgram = QStringLiteral("centroservizi");
const QString kNamePrefix = QStringLiteral("copia-");
const QString kAutomaticPrefix = QStringLiteral("copia-automatica-");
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

// One SQLite connection of our own, closed whatever happens.
class Connection
{
public:
    Connection(const QString &path, int flags)
    {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            fail(why);
        }
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Connection() { sqlite3_close_v2(m_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return m_db; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(error());
    }
    // Every row's first column, as text.
    QStringList column(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            fail(error());
        QStringList values;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail(error());
        return values;
    }
    int integer(const char *sql)
    {
        const QStringList values = column(sql);
        return values.isEmpty() ? 0 : values.first().toInt();
    }

private:
    sqlite3 *m_db = nullptr;
};

// Copies one archive page by page into `target` and returns its schema
// version. One read transaction spans every step, so the copy is the
// archive as it stood when it began, whatever the program writes
// meanwhile (the write-ahead log lets both go on); without it each write
// of another connection would start the copy over.
int backupArchive(const QString &source, const QString &target, int pagesPerStep,
                  const std::function<void(double)> &done)
{
    Connection from(source, SQLITE_OPEN_READWRITE);
    from.exec("BEGIN");
    from.column("SELECT count(*) FROM sqlite_master");
    const int version = from.integer("PRAGMA user_version");
    Connection to(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A scratch file on its way into the zip: nothing to keep safe on it
    // until the zip itself is on disk.
    to.exec("PRAGMA synchronous=OFF");
    sqlite3_backup *copy = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!copy)
        fail(to.error());
    int rc;
    do {
        rc = sqlite3_backup_step(copy, pagesPerStep);
        const int total = sqlite3_backup_pagecount(copy);
        if (total > 0)
            done(double(total - sqlite3_backup_remaining(copy)) / total);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errstr(rc)));
    from.exec("COMMIT");
    return version;
}

// A name not yet taken in `folder`: runs within one second get a number.
QString freeName(const QString &folder, const QString &base)
{
    QString name = base + QStringLiteral(".zip");
    for (int n = 2; QFileInfo::exists(folder + QLatin1Char('/') + name); ++n)
        name = base + QStringLiteral("-%1.zip").arg(n);
    return folder + QLatin1Char('/') + name;
}

} // namespace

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
    auto work = std::make_unique<QTemporaryDir>(m_dirBase + QStringLiteral("copia-in-corso-XXXXXX"));
    if (!work->isValid()) // archives on read-only media: the system's own place
        work = std::make_unique<QTemporaryDir>();
    if (!work->isValid())
        fail(QStringLiteral("Impossibile preparare la copia: %1").arg(work->errorString()));

    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = automatic ? kAutomaticPrefix + years.join(QLatin1Char('-')) + QLatin1Char('-') + stamp
                                   : kNamePrefix + stamp;
    const QString target = freeName(dest, base);

    // The pages take most of the time; compressing them the rest.
    constexpr double kPagesShare = 0.7;
    progress(0);
    QJsonArray yearList;
    int highestSchema = 0;
    std::vector<QString> copies;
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
            schema = backupArchive(source, copy, m_pagesPerStep, [&](double done) {
                progress(int(100 * kPagesShare * (double(i) + done) / double(years.size())));
            });
        } catch (const store::StoreError &e) {
            fail(QStringLiteral("Copia dell'anno %1 non riuscita: %2").arg(year, e.message()));
        }
        copies.push_back(copy);
        highestSchema = std::max(highestSchema, schema);
        yearList.append(QJsonObject{{QStringLiteral("anno"), year},
                                    {QStringLiteral("schema"), schema},
                                    {QStringLiteral("dimensione"), QFileInfo(copy).size()}});
    }

    const QJsonObject manifest{{QStringLiteral("programma"), kProgram},
                               {QStringLiteral("versione"), QStringLiteral(CS_PROGRAM_VERSION)},
                               {QStringLiteral("schema"), highestSchema},
                               {QStringLiteral("data"), now.toString(Qt::ISODateWithMs)},
                               {QStringLiteral("automatica"), automatic},
                               {QStringLiteral("anni"), yearList}};
    report(QStringLiteral("Scrittura di %1").arg(native(target)));
    try {
        ZipWriter zip(target);
        zip.addData(manifestEntry(), QJsonDocument(manifest).toJson());
        for (qsizetype i = 0; i < years.size(); ++i)
            zip.addFile(archiveEntry(years.at(i)), copies.at(size_t(i)));
        zip.close([&](double done) { progress(int(100 * (kPagesShare + (1 - kPagesShare) * done))); });
    } catch (const store::StoreError &e) {
        QFile::remove(target);
        fail(QStringLiteral("Scrittura della copia non riuscita: %1").arg(e.message()));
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
    for (const QJsonValue &year : manifest.value(QStringLiteral("anni")).toArray())
        info.years << year.toObject().value(QStringLiteral("anno")).toString();
    info.size = QFileInfo(copyFile).size();
    return info;
}

QList<CopyInfo> ArchiveBackup::listCopies(const QString &folder)
{
    QList<CopyInfo> copies;
    const QDir dir(QDir::fromNativeSeparators(folder));
    const QStringList names = dir.entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        try {
            copies << readCopy(dir.filePath(name));
        } catch (const store::StoreError &) {
            // Other zip files may share the folder (a stick holds anything):
            // they are simply not copies.
        }
    }
    std::stable_sort(copies.begin(), copies.end(),
                     [](const CopyInfo &a, const CopyInfo &b) { return a.date > b.date; });
    return copies;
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

    // Everything is checked on a file aside, next to the archives so that
    // the final rename stays on one disk and is atomic; until that rename
    // the year is untouched.
    QTemporaryDir staging(m_dirBase + QStringLiteral("ripristino-in-corso-XXXXXX"));
    if (!staging.isValid())
        fail(QStringLiteral("Impossibile preparare il ripristino: %1").arg(staging.errorString()));
    const QString staged = store::Archive::filePath(staging.path());
    const auto damaged = [&](const QString &why) {
        fail(QStringLiteral("L'archivio dell'anno %1 nella copia %2 è danneggiato: %3").arg(year, native(copyFile), why));
    };
    try {
        ZipReader(copyFile).extract(archiveEntry(year), staged);
    } catch (const store::StoreError &e) {
        damaged(e.message());
    }
    report(QStringLiteral("Controllo dell'archivio dell'anno %1").arg(year));
    int version = 0;
    QStringList problems;
    try {
        Connection check(staged, SQLITE_OPEN_READWRITE);
        version = check.integer("PRAGMA user_version");
        if (version <= store::kSchemaVersion)
            problems = check.column("PRAGMA integrity_check");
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

    QString kept;
    if (QFileInfo::exists(target)) {
        const QString base = target + QStringLiteral(".prima-del-ripristino-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        kept = base;
        for (int n = 2; QFileInfo::exists(kept); ++n)
            kept = base + QStringLiteral("-%1").arg(n);
        // The log goes along under the matching name: SQLite reads a file's
        // last commits from it when the kept file is opened.
        if (!QFile::copy(target, kept)
            || (QFileInfo::exists(target + QStringLiteral("-wal"))
                && !QFile::copy(target + QStringLiteral("-wal"), kept + QStringLiteral("-wal")))) {
            QFile::remove(kept);
            fail(QStringLiteral("Impossibile conservare l'archivio attuale dell'anno %1 in %2: ripristino annullato.")
                     .arg(year, native(kept)));
        }
        report(QStringLiteral("Archivio attuale conservato in %1").arg(native(kept)));
    }
    // The old log and index must not meet the new file: SQLite would
    // replay the old archive's last pages onto it.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString leftover = target + QLatin1String(suffix);
        if (QFileInfo::exists(leftover) && !QFile::remove(leftover))
            fail(QStringLiteral("Impossibile eliminare %1: ripristino annullato (l'archivio attuale è in %2).")
                     .arg(native(leftover), native(kept)));
    }
    std::error_code ec;
    std::filesystem::rename(fsPath(staged), fsPath(target), ec);
    if (ec)
        fail(QStringLiteral("Impossibile sostituire %1: %2").arg(native(target), QString::fromStdString(ec.message())));
    report(QStringLiteral("Archivio dell'anno %1 ripristinato dalla copia del %2")
               .arg(year, info.date.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
    return kept;
}

} // namespace backup
