#include "CommandLine.h"

#include "BDEUtil.h"
#include "TableList.h"
#include "lsTableRepair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

namespace CommandLine {

namespace {
const char *const kPhaseNames[] = {"", "header", "index", "data", "rebuild"};
}

int run(const QString &folder, QTextStream &out, QTextStream &err)
{
    if (!QDir(QDir::fromNativeSeparators(folder)).exists()) {
        err << "Nessun Elemento torvato: " << folder << " does not exist\n";
        return BadFolder;
    }
    const QStringList tables = TableList::find(folder);
    if (tables.isEmpty())
        out << "Nessun Elemento torvato\n";

    TlsTableRepair repair;
    repair.setDatabaseName(folder);
    // One line a phase when it ends, so the output stays readable.
    int lastPhase = 0;
    int lastPercent = -1;
    repair.setOnProgress([&](QObject *, int phase, int percent) {
        if (phase != lastPhase)
            lastPercent = -1;
        lastPhase = phase;
        if (percent == 100 && lastPercent != 100)
            out << "  " << kPhaseNames[phase] << " 100%\n" << Qt::flush;
        lastPercent = percent;
    });

    int failures = 0;
    QElapsedTimer clock;
    clock.start();
    const qsizetype n = tables.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString &name = tables.at(i);
        out << i << '/' << (n - 1) << ' ' << name << '\n' << Qt::flush;
        if (TableList::isSkipped(name)) {
            out << "  skipped\n";
            continue;
        }
        repair.setTableName(name);
        lastPhase = 0;
        QElapsedTimer tableClock;
        tableClock.start();
        try {
            if (repair.Repair()) {
                out << "  rebuilt in " << tableClock.elapsed() << " ms\n";
            } else {
                out << "  errore\n";
                ++failures;
            }
        } catch (const EDBEngineError &e) {
            err << e.message() << '\n';
            out << "Run stopped at " << name << '\n';
            return RunStopped;
        }
    }
    const QString backups = TUBackupFolder(QDir::fromNativeSeparators(folder));
    if (QDir(backups).exists())
        out << "Backups in " << QDir::toNativeSeparators(backups) << "\n";
    if (failures > 0) {
        out << failures << " table(s) not rebuilt\n";
        return SomeNotRebuilt;
    }
    out << "Ricostruzione svolta con successo (" << clock.elapsed() << " ms)\n";
    return AllRebuilt;
}

} // namespace CommandLine
