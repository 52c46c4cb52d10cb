#include "YearLock.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

// Who holds the lock, written after it is taken. Shared holders are all
// the same program and write the same text, so they never disagree.
QString readHolder(const QString &lockPath)
{
    QFile f(lockPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(256)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Lock files this process holds exclusively for an operation of its own.
QSet<QString> &lentPaths()
{
    static QSet<QString> paths;
    return paths;
}

QString canonicalLock(const QString &lockPath)
{
    const QString canonical = QFileInfo(lockPath).canonicalFilePath();
    return canonical.isEmpty() ? lockPath : canonical;
}

#ifdef _WIN32
// The locked range lies far past the text, so that the holder's name can
// still be read while the lock is held (Windows locks are mandatory).
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
#endif

} // namespace

YearLock::~YearLock()
{
    unlock();
}

QString YearLock::lockPathFor(const QString &archivePath)
{
    return archivePath + QStringLiteral(".lock");
}

bool YearLock::tryLock(const QString &archivePath, Mode mode, const QString &program, QString *holder,
                       QString *error)
{
    unlock();
    const QString lockPath = lockPathFor(archivePath);
    const QByteArray text = program.toUtf8() + '\n';
    if (mode == Shared && QFileInfo::exists(lockPath) && lentPaths().contains(canonicalLock(lockPath))) {
        m_lockPath = canonicalLock(lockPath);
        m_borrowed = true;
        return true;
    }
#ifdef _WIN32
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(lockPath.utf16()), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error)
            *error = QStringLiteral("impossibile aprire %1 (errore %2)").arg(lockPath).arg(GetLastError());
        return false;
    }
    OVERLAPPED where {};
    where.OffsetHigh = kLockOffsetHigh;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!LockFileEx(h, flags, 0, 1, 0, &where)) {
        CloseHandle(h);
        if (holder)
            *holder = readHolder(lockPath);
        return false;
    }
    DWORD written = 0;
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    WriteFile(h, text.constData(), DWORD(text.size()), &written, nullptr);
    SetEndOfFile(h);
    m_handle = h;
    m_lockPath = canonicalLock(lockPath);
    return true;
#else
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("impossibile aprire %1: %2").arg(lockPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // flock, not fcntl: its locks belong to this open file, so closing some
    // other descriptor of the same file elsewhere in the process does not
    // drop it, and two shared holders do not disturb each other.
    int rc;
    do {
        rc = ::flock(fd, (mode == Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK) {
            if (holder)
                *holder = readHolder(lockPath);
        } else if (error) {
            *error = QStringLiteral("impossibile bloccare %1: %2").arg(lockPath, QString::fromLocal8Bit(std::strerror(why)));
        }
        return false;
    }
    if (::pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size()) {
        // Only the holder's name, for a second program's message: a failed
        // truncation leaves the lock held all the same. (A (void) cast does
        // not quiet the fortified ftruncate of the package build.)
        [[maybe_unused]] const int truncated = ::ftruncate(fd, text.size());
    }
    m_fd = fd;
    m_lockPath = canonicalLock(lockPath);
    return true;
#endif
}

void YearLock::unlock()
{
    stopLending();
    m_borrowed = false;
    m_lockPath.clear();
#ifdef _WIN32
    if (m_handle) {
        OVERLAPPED where {};
        where.OffsetHigh = kLockOffsetHigh;
        UnlockFileEx(m_handle, 0, 1, 0, &where);
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
#else
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
#endif
}

bool YearLock::isLocked() const
{
#ifdef _WIN32
    return m_borrowed || m_handle != nullptr;
#else
    return m_borrowed || m_fd >= 0;
#endif
}

void YearLock::lend()
{
    if (!isLocked() || m_borrowed || m_lent)
        return;
    lentPaths().insert(m_lockPath);
    m_lent = true;
}

void YearLock::stopLending()
{
    if (m_lent)
        lentPaths().remove(m_lockPath);
    m_lent = false;
}

bool YearLock::tryRaise(QString *holder, QString *error)
{
    if (m_borrowed || m_lent)
        return true;
    if (!isLocked()) {
        if (error)
            *error = QStringLiteral("l'archivio non è bloccato");
        return false;
    }
#ifdef _WIN32
    OVERLAPPED where {};
    where.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(m_handle, 0, 1, 0, &where);
    if (!LockFileEx(m_handle, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where)) {
        if (holder)
            *holder = readHolder(m_lockPath);
        OVERLAPPED again {};
        again.OffsetHigh = kLockOffsetHigh;
        if (!LockFileEx(m_handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &again) && error)
            *error = QStringLiteral("impossibile bloccare di nuovo %1").arg(m_lockPath);
        return false;
    }
#else
    // flock changes a lock held on this open file in place; a refusal has
    // already dropped the shared one, which is taken again at once (the
    // program in the way keeps anyone else from the exclusive lock).
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int why = errno;
        if (holder && why == EWOULDBLOCK)
            *holder = readHolder(m_lockPath);
        if (error && why != EWOULDBLOCK)
            *error = QStringLiteral("impossibile bloccare %1: %2").arg(m_lockPath, QString::fromLocal8Bit(std::strerror(why)));
        int back;
        do {
            back = ::flock(m_fd, LOCK_SH | LOCK_NB);
        } while (back != 0 && errno == EINTR);
        if (back != 0 && error && error->isEmpty())
            *error = QStringLiteral("impossibile bloccare di nuovo %1").arg(m_lockPath);
        return false;
    }
#endif
    lend();
    return true;
}

void YearLock::lower()
{
    if (m_borrowed || !m_lent)
        return;
    stopLending();
#ifdef _WIN32
    OVERLAPPED where {};
    where.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(m_handle, 0, 1, 0, &where);
    LockFileEx(m_handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where);
#else
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
#endif
}
