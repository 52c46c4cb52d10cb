#include "CommandLine.h"
#include "RepairForm.h"

#include "store/EngineText.h"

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
    // The command line is read before any application object is made: with
    // --folder or --help no window is made, so both work without a display.
    int folderArg = -1;
    bool force = false;
    bool help = false;
    bool unknown = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--folder") == 0) {
            folderArg = i++;
        } else if (std::strcmp(argv[i], "--force") == 0) {
            force = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            help = true;
        } else if (std::strncmp(argv[i], "--", 2) == 0) {
            unknown = true;
        }
    }
    if (help || unknown || folderArg > 0 || force) {
        QCoreApplication app(argc, argv);
        store::useParentConsole();
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (help) {
            out << CommandLine::usage();
            return 0;
        }
        if (unknown || folderArg < 0 || folderArg + 1 >= argc) {
            err << CommandLine::usage();
            return CommandLine::Usage;
        }
        const int code = CommandLine::run(CommandLine::Options{QString::fromLocal8Bit(argv[folderArg + 1]), force}, out, err);
        out.flush();
        err.flush();
        return code;
    }
    // Qt's file chooser shows the files' dates in the system's format, and
    // the rest of the program in Italian.
    store::useItalianSystemDates();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dezovudezura DB"));
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // Qt's own dialogs (the folder chooser) speak Italian.
    QTranslator qtItalian;
    if (qtItalian.load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qt"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtItalian);
    TRepairForm form;
    form.show();
    return app.exec();
}
