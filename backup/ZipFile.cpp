/*
 * Wraps libzip to write and read the backup zip files, turning every libzip failure into a
 * store::StoreError whose text the user reads in Italian while libzip's own wording goes to the
 * log. ZipWriter opens its target, queues entries from files on disk or from bytes in memory, and
 * writes them only in close, which can report progress and then forces the file onto the medium. A
 * writer dropped before close discards its queued entries. ZipReader opens an existing zip with
 * consistency checks, then lists entries, finds them by exact name, and reads one into memory
 * under a size cap. It can also extract an entry to a file in fixed blocks, or read one through to
 * check its checksum and length.
 */
#include "ZipFile.h"

#include "store/Log.h"
#include "store/EngineText.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <zip.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace backup {

namespace {

// Why a zip file could not be opened, in the user's words; libzip's own
// go to the log.
QString openError(int code)
{
    // libzip's message is built from the bare code and logged. Known codes get a fixed Italian
    // phrase, and any other code falls back to libzip's English text, which fail then passes
    // through italianEngineText.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    qCInfo(lcStore) << "libzip:" << text;
    switch (code) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("non è un file zip");
    case ZIP_ER_INCONS:
        return QStringLiteral("zip incoerente, danneggiato o troncato");
    case ZIP_ER_NOENT:
        return QStringLiteral("il file non esiste");
    case ZIP_ER_EXISTS:
        return QStringLiteral("il file esiste già");
    case ZIP_ER_OPEN:
        return QStringLiteral("impossibile aprire il file");
    case ZIP_ER_READ:
        return QStringLiteral("errore di lettura");
    case ZIP_ER_CRC:
        return QStringLiteral("dati danneggiati (somma di controllo errata)");
    default:
        return text;
    }
}

QString lastError(zip_t *archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

[[noreturn]] void fail(const QString &text)
{
    // libzip speaks English; the user reads Italian (the original is logged).
    throw store::StoreError(store::italianEngineText(text));
}

// Puts the finished file on the medium before the copy is called done: a
// stick is often pulled out as soon as the program says so.
bool syncToDisk(const QString &path)
{
#ifdef _WIN32
    // FlushFileBuffers needs a handle with write access, so the existing file is reopened for
    // writing only to flush it.
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = FlushFileBuffers(h);
    CloseHandle(h);
    return ok;
#else
    // fsync on a read-only descriptor still flushes the file's data. A failed open or sync returns
    // false, so close reports the copy as not completed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

} // namespace

ZipWriter::ZipWriter(const QString &path)
    : m_path(path)
{
    int code = 0;
    // ZIP_TRUNCATE means any existing file at path is not read as an archive; what is on disk is
    // replaced only when close writes.
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!m_zip)
        fail(QStringLiteral("impossibile creare %1: %2").arg(QDir::toNativeSeparators(path), openError(code)));
}

ZipWriter::~ZipWriter()
{
    // m_zip is null after a successful close. Otherwise, for example after an exception,
    // zip_discard drops every queued entry without writing.
    if (m_zip)
        zip_discard(m_zip);
}

void ZipWriter::addFile(const QString &entryName, const QString &sourceFile)
{
    // Offset 0 and length 0 take the whole file. libzip reads it only in close, so sourceFile must
    // still exist until then.
    zip_source_t *source = zip_source_file(m_zip, QFile::encodeName(sourceFile).constData(), 0, 0);
    if (!source)
        fail(QStringLiteral("impossibile leggere %1: %2").arg(QDir::toNativeSeparators(sourceFile), lastError(m_zip)));
    const zip_int64_t index = zip_file_add(m_zip, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // A source that zip_file_add rejects still belongs to the caller, so it is freed here
        // before throwing.
        zip_source_free(source);
        fail(QStringLiteral("impossibile aggiungere %1: %2").arg(entryName, lastError(m_zip)));
    }
    // The fastest deflate: an archive's pages shrink almost as much as with
    // the default level, in a fraction of the time.
    zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
}

void ZipWriter::addData(const QString &entryName, const QByteArray &data)
{
    // zip_source_buffer with freep 0 neither copies nor frees the bytes and reads them only in
    // close. A copy is kept in m_buffers for the writer's life.
    m_buffers.push_back(data);
    const QByteArray &kept = m_buffers.back();
    zip_source_t *source = zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0);
    if (!source)
        fail(QStringLiteral("impossibile aggiungere %1: %2").arg(entryName, lastError(m_zip)));
    if (zip_file_add(m_zip, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        fail(QStringLiteral("impossibile aggiungere %1: %2").arg(entryName, lastError(m_zip)));
    }
}

void ZipWriter::onProgress(zip *, double done, void *self)
{
    // self is the writer registered in close.
    auto *writer = static_cast<ZipWriter *>(self);
    if (writer->m_progress)
        writer->m_progress(done);
}

void ZipWriter::close(const std::function<void(double)> &progress)
{
    m_progress = progress;
    if (progress)
        zip_register_progress_callback_with_state(m_zip, 0.01, &ZipWriter::onProgress, nullptr, this);
    // zip_close writes every queued entry. On failure m_zip stays set, so the destructor discards
    // it.
    if (zip_close(m_zip) < 0)
        fail(QStringLiteral("impossibile scrivere %1: %2").arg(QDir::toNativeSeparators(m_path), lastError(m_zip)));
    // A successful zip_close has freed the handle. Clearing it keeps the destructor from
    // discarding it again.
    m_zip = nullptr;
    if (!syncToDisk(m_path))
        fail(QStringLiteral("impossibile completare la scrittura di %1").arg(QDir::toNativeSeparators(m_path)));
}

ZipReader::ZipReader(const QString &path)
    : m_path(path)
{
    int code = 0;
    // ZIP_CHECKCONS makes a truncated or damaged file fail here with ZIP_ER_INCONS, before any
    // entry is read.
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_zip)
        fail(openError(code));
}

ZipReader::~ZipReader()
{
    if (m_zip)
        zip_discard(m_zip);
}

QStringList ZipReader::entries() const
{
    QStringList names;
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char *name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            names << QString::fromUtf8(name);
    return names;
}

bool ZipReader::contains(const QString &entryName) const
{
    return zip_name_locate(m_zip, entryName.toUtf8().constData(), ZIP_FL_ENC_GUESS) >= 0;
}

QByteArray ZipReader::read(const QString &entryName, qint64 limit) const
{
    const zip_int64_t index = zip_name_locate(m_zip, entryName.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        fail(QStringLiteral("manca %1").arg(entryName));
    zip_stat_t st;
    zip_stat_init(&st);
    // The uncompressed size must be known before the buffer is allocated.
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) < 0 || !(st.valid & ZIP_STAT_SIZE))
        fail(QStringLiteral("%1 illeggibile: %2").arg(entryName, lastError(m_zip)));
    // The cap is checked before allocating. For example, with a limit of 1048576, an entry stating
    // 2000000 bytes is refused before any byte is read.
    if (st.size > zip_uint64_t(limit))
        fail(QStringLiteral("%1 troppo grande").arg(entryName));
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        fail(QStringLiteral("%1 illeggibile: %2").arg(entryName, lastError(m_zip)));
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file, data.data(), st.size);
    QString problem;
    // A short read counts as a failure. Its message is taken before zip_fclose frees the file
    // handle.
    if (got < 0 || zip_uint64_t(got) != st.size)
        problem = QString::fromUtf8(zip_file_strerror(file));
    zip_fclose(file);
    if (!problem.isEmpty())
        fail(QStringLiteral("%1 illeggibile: %2").arg(entryName, problem));
    return data;
}

void ZipReader::extract(const QString &entryName, const QString &targetFile) const
{
    zip_file_t *file = zip_fopen(m_zip, entryName.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (!file)
        fail(QStringLiteral("%1 illeggibile: %2").arg(entryName, lastError(m_zip)));
    QFile out(targetFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        zip_fclose(file);
        fail(QStringLiteral("impossibile creare %1: %2").arg(QDir::toNativeSeparators(targetFile), out.errorString()));
    }
    // Blocks of 1 MiB keep memory use fixed whatever the entry's size.
    QByteArray block(1 << 20, Qt::Uninitialized);
    QString problem;
    for (;;) {
        // The checksum is compared when the last block has been read: a
        // damaged entry fails here, not later in SQLite.
        const zip_int64_t got = zip_fread(file, block.data(), zip_uint64_t(block.size()));
        if (got < 0) {
            problem = QString::fromUtf8(zip_file_strerror(file));
            break;
        }
        // zip_fread returns 0 at the end of the entry.
        if (got == 0)
            break;
        if (out.write(block.constData(), got) != got) {
            problem = out.errorString();
            break;
        }
    }
    zip_fclose(file);
    // The flush runs only when no earlier error was found, so the first problem is the one
    // reported.
    if (problem.isEmpty() && !out.flush())
        problem = out.errorString();
    out.close();
    if (!problem.isEmpty()) {
        // A partly written target is removed so that no half-extracted file is left behind.
        QFile::remove(targetFile);
        fail(QStringLiteral("%1 illeggibile: %2").arg(entryName, problem));
    }
}

void ZipReader::verify(const QString &entryName, qint64 expectedSize) const
{
    zip_file_t *file = zip_fopen(m_zip, entryName.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (!file)
        fail(QStringLiteral("%1 illeggibile: %2").arg(entryName, lastError(m_zip)));
    // The entry is decompressed in full and thrown away. This makes libzip check its checksum at
    // the end, as in extract, without writing anything.
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    QString problem;
    for (;;) {
        const zip_int64_t got = zip_fread(file, block.data(), zip_uint64_t(block.size()));
        if (got < 0) {
            problem = QString::fromUtf8(zip_file_strerror(file));
            break;
        }
        if (got == 0)
            break;
        total += got;
    }
    zip_fclose(file);
    if (!problem.isEmpty())
        fail(QStringLiteral("%1 illeggibile: %2").arg(entryName, problem));
    // The length is compared only after a clean read. An entry 10 bytes shorter than expectedSize
    // fails here even when its checksum is correct.
    if (total != expectedSize)
        fail(QStringLiteral("%1 ha %2 byte invece di %3").arg(entryName).arg(total).arg(expectedSize));
}

} // namespace backup
