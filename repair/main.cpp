#include "CommandLine.h"
#include "RepairForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char **argv)
{
    // With --folder no window is made, so the mode runs without a display.
    int folderArg = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--folder") == 0)
            folderArg = i;
    }
    if (folderArg > 0) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (folderArg + 1 >= argc) {
            err << "usage: dezovudezura [--folder DIR]\n";
            return CommandLine::Usage;
        }
        const int code = CommandLine::run(QString::fromLocal8Bit(argv[folderArg + 1]), out, err);
        out.flush();
        err.flush();
        return code;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dezovudezura DB"));
    // Qt's own dialogs (the folder chooser) speak Italian.
    QTranslator qtItalian;
    if (qtItalian.load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qt"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtItalian);
    TRepairForm form;
    form.show();
    return app.exec();
}
