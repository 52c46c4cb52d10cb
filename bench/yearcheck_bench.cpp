// Not a test: the cost of checking a year archive when the program opens
// it, on the 100,000-movement year the other benchmarks share, beside
// SQLite's own quick check on the same file in the same run. The program
// runs the check in the background when it takes longer than 300 ms.
#include "MovementArchive.h"

#include "store/ArchiveCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("archivio.db"));
    if (!dir.isValid() || !QFile::copy(QStringLiteral(CS_TEMPLATE_DB), file)) {
        std::fprintf(stderr, "cannot copy the template archive %s\n", CS_TEMPLATE_DB);
        return 1;
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    benchdata::fillArchive(file.toStdString());
    std::printf("archive: %d movements, %lld bytes\n", benchdata::kMovements, static_cast<long long>(QFileInfo(file).size()));

    constexpr int kRuns = 7;
    std::vector<double> ours, direct;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        const store::ArchiveCheck check = store::checkArchive(file);
        ours.push_back(t.nsecsElapsed() / 1e6);
        if (check.damaged) {
            std::fprintf(stderr, "the generated archive reads as damaged\n");
            return 1;
        }
        t.restart();
        SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
        const std::string ok = db.execAndGet("PRAGMA quick_check").getString();
        direct.push_back(t.nsecsElapsed() / 1e6);
        if (ok != "ok")
            return 1;
    }
    std::sort(ours.begin(), ours.end());
    std::sort(direct.begin(), direct.end());
    const double a = ours[kRuns / 2], b = direct[kRuns / 2];
    std::printf("year check (store::checkArchive), median of %d: %.1f ms\n", kRuns, a);
    std::printf("PRAGMA quick_check directly, median of %d: %.1f ms\n", kRuns, b);
    std::printf("ratio year check / direct quick_check: %.2f\n", a / b);
    return 0;
}
