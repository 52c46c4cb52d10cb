/*
 * Compares the test environment variables with a point's name and either ends the process at once
 * with kCrashExitCode or sleeps. Without CS_CRASH_POINTS the call compiles to nothing.
 */
#include "store/CrashPoint.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace store {

void crashPoint([[maybe_unused]] const char *name)
{
#ifdef CS_CRASH_POINTS
    if (const char *at = std::getenv("CS_CRASH_AT"); at && std::strcmp(at, name) == 0)
        std::_Exit(kCrashExitCode);
    if (const char *at = std::getenv("CS_PAUSE_AT"); at && std::strcmp(at, name) == 0) {
        const char *ms = std::getenv("CS_PAUSE_MS");
        // A CS_PAUSE_MS that is not a number gives atoi's 0, so there is no pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms ? std::atoi(ms) : 2000));
    }
#endif
}

} // namespace store
