#include "YearLock.h"

#include <QFile>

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
    if (::pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size())
        (void)::ftruncate(fd, text.size());
    m_fd = fd;
    return true;
#endif
}

void YearLock::unlock()
{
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
    return m_handle != nullptr;
#else
    return m_fd >= 0;
#endif
}
