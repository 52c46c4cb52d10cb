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

    // Raises a lock held shared to exclusive on the same file, for an
    // operation that replaces or deletes the year's rows under this
    // program; false, with *holder naming the program in the way, when
    // another program has the year open (the lock is then shared again).
    // While raised it is lent to this process: the shared locks this
    // process takes on the same archive meanwhile (an automatic copy) go
    // along with it instead of being refused by it. A borrowed lock is
    // already exclusive. lower() goes back to shared.
    bool tryRaise(QString *holder, QString *error = nullptr);
    void lower();
    // Lends a lock taken exclusively to this process, as tryRaise does.
    void lend();

private:
    void stopLending();

    QString m_lockPath; // canonical, while locked
    bool m_borrowed = false; // a shared lock riding on this process's exclusive one
    bool m_lent = false;
#ifdef _WIN32
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
