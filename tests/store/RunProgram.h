#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a program of ours as a script would, with no display and no Qt
// platform (a window program would stop there), and keeps what it said.

struct ProgramResult {
    int code = -1; // -1: did not finish in time; -2: crashed
    QString out, err;
};

// The environment of such a run: no display, no Qt platform, no crash or
// pause point left over from the test's own environment, and `extra` on top
// (a crash point to stop at, for instance).
inline QProcessEnvironment scriptEnvironment(const QMap<QString, QString> &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("CS_CRASH_AT"));
    env.remove(QStringLiteral("CS_PAUSE_AT"));
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

inline ProgramResult runProgram(const QString &program, const QStringList &arguments,
                                const QMap<QString, QString> &extra = {})
{
    QProcess process;
    process.setProcessEnvironment(scriptEnvironment(extra));
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {};
    ProgramResult r;
    r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}
