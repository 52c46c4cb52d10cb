#pragma once

#include <QLoggingCategory>

// Logging categories of the program. An error that a routine ignores on
// purpose (a message box that could not be shown, a best-effort cleanup) is
// written here instead of vanishing; QT_LOGGING_RULES turns them on or off.

Q_DECLARE_LOGGING_CATEGORY(lcStore)   // table engine and record rules
Q_DECLARE_LOGGING_CATEGORY(lcUi)      // windows and the window kit
Q_DECLARE_LOGGING_CATEGORY(lcReports) // printouts, preview and PDF
