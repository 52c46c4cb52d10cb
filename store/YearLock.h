#pragma once

#include <QString>

// The lock that keeps a year archive from being replaced under a program
// that has it open. centroservizi holds it shared for as long as a year is
// open; whatever rewrites or replaces the archive (dezovudezura) needs it
// exclusively. The operating system drops it when the holder dies, so a
// crash never leaves a stale lock behind; the file itself stays (removing
// a lock file races with a process that has just opened it).
//
// The file also says who holds it ("centroservizi", "dezovudezura"), so
// that the program that cannot get it can name the one in the way.
class YearLock
{
public:
    enum Mode { Shared, Exclusive };

    YearLock() = default;
    ~YearLock();
    YearLock(const YearLock &) = delete;
    YearLock &operator=(const YearLock &) = delete;

    // The lock file of an archive: beside it, its name + ".lock" (not a
    // "*.DB" name, so the repair utility never lists it as a table, and not
    // ".LCK", which is Paradox's).
    static QString lockPathFor(const QString &archivePath);

    // Takes the lock without waiting. On failure *holder names the program
    // that holds it (empty when unknown) or *error says why the file could
    // not be used; either may be null.
    bool tryLock(const QString &archivePath, Mode mode, const QString &program, QString *holder,
                 QString *error = nullptr);
    void unlock();
    bool isLocked() const;

private:
#ifdef _WIN32
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
