#pragma once

// Named points inside long writes (a copy, a restore, the export's swap, a
// batch of electronic invoices) where a test can end the process as a crash
// or a power cut would, or hold it for a while so that a second run meets it
// half-way. Only builds with CS_CRASH_POINTS (the test builds) look at the
// environment; elsewhere the call does nothing.
//
//   CS_CRASH_AT=<name>            ends the process at once (exit status 86):
//                                 no destructor, no flush, no clean-up runs
//   CS_PAUSE_AT=<name> CS_PAUSE_MS=<ms>
//                                 sleeps there (default 2000 ms)

namespace store {

constexpr int kCrashExitCode = 86;

void crashPoint(const char *name);

} // namespace store
