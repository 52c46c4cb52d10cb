#include "Log.h"

Q_LOGGING_CATEGORY(lcStore, "centroservizi.store")
Q_LOGGING_CATEGORY(lcUi, "centroservizi.ui")
Q_LOGGING_CATEGORY(lcReports, "centroservizi.reports")
