// Build-time tool: runs a program with --help and writes its manual page
// (ManPage.h), so the page follows the help as options come and go.
//
//   makemanpage PROGRAM NAME SUMMARY VERSION DATE EXTRA.roff OUTPUT.1
#include "ManPage.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 8) {
        err << "uso: makemanpage PROGRAMMA NOME SOMMARIO VERSIONE DATA EXTRA.roff USCITA.1\n";
        return 64;
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(args.at(1), {QStringLiteral("--help")});
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
        err << args.at(1) << " --help non riuscito: " << program.errorString() << '\n'
            << QString::fromUtf8(program.readAllStandardError());
        return 1;
    }
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    QFile extra(args.at(6));
    if (!extra.open(QIODevice::ReadOnly)) {
        err << "impossibile leggere " << args.at(6) << ": " << extra.errorString() << '\n';
        return 1;
    }
    const ManPageInfo info{args.at(2), args.at(3), args.at(4), args.at(5), QString::fromUtf8(extra.readAll())};
    const QString page = manPage(help, info);
    if (!page.contains(QStringLiteral(".SH OPZIONI"))) {
        err << args.at(1) << " --help non ha opzioni riconoscibili\n";
        return 1;
    }
    QSaveFile out(args.at(7));
    if (!out.open(QIODevice::WriteOnly) || out.write(page.toUtf8()) < 0 || !out.commit()) {
        err << "impossibile scrivere " << args.at(7) << ": " << out.errorString() << '\n';
        return 1;
    }
    return 0;
}
