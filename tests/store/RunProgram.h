#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a program of ours as a script would, with no display and no Qt
// platform (a window program would stop there), and keeps what it said.

struct ProgramResult {
    int code = -1; // -1: did not finish in time; -2: crashed
    QString out, err;
};

inline ProgramResult runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {};
    ProgramResult r;
    r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}
