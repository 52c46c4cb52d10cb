#include "CommandLine.h"
#include "ServerCommand.h"
#include "shell/Globals.h"
#include "store/DataModule.h"
#include "shell/Commands.h"
#include "shell/TMainForm.h"

#include "store/EngineText.h"
#include "store/Messages.h"
#include "store/Tdm.h"
#include "ui/Application.h"
#include "ui/MessageBoxService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>
#include <memory>

// centroservizi: the main window reads the data folder, then, on its first
// showing, the splash window and the year chooser open the working year.
int main(int argc, char *argv[])
{
    // The command line is read before any application object exists: the
    // operations without a window need no display, so they get a core
    // application only.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Request request = CommandLine::parse(arguments);
    if (request.operation != CommandLine::Operation::Window) {
        // Letters are painted, and fonts want a GUI application: the
        // offscreen platform gives one without a display.
        std::unique_ptr<QCoreApplication> app;
        if (request.operation == CommandLine::Operation::Due && !request.lettersFile.isEmpty()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            app = std::make_unique<QGuiApplication>(argc, argv);
        } else {
            app = std::make_unique<QCoreApplication>(argc, argv);
        }
        app->setApplicationName(QStringLiteral("centroservizi"));
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        store::useParentConsole();
        QTextStream out(stdout);
        QTextStream err(stderr);
        // The moves to and from the server open the SQLite file themselves.
        if (!ServerCommand::isFor(arguments)) {
            const QString problem = ServerCommand::useServerYears();
            if (!problem.isEmpty()) {
                err << problem << '\n';
                return CommandLine::Failure;
            }
        }
        const int code = CommandLine::run(request, out, err);
        out.flush();
        err.flush();
        return code;
    }

    // Qt's file chooser shows the files' dates in the system's format.
    store::useItalianSystemDates();
    ui::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("centroservizi"));
    // Dates are typed, shown and filtered the Italian way whatever the
    // machine's own settings.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // Qt's own dialogs (the folder chooser, the print preview) speak Italian.
    QTranslator qtItalian;
    if (qtItalian.load(QLocale(), QStringLiteral("qt"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtItalian);

    ui::MessageBoxService messages;
    store::MessageService::setInstance(&messages);

    // A desk set to work on the office's server opens its years there; with
    // an unusable section it stops rather than write its years elsewhere.
    if (const QString problem = ServerCommand::useServerYears(); !problem.isEmpty()) {
        messages.error(problem);
        store::MessageService::setInstance(nullptr);
        return 1;
    }

    store::Tdm tdm;
    store::setDm(&tdm);
    int result = 0;
    {
        TMainForm mainForm;
        installCommands(mainForm);
        mainForm.show();
        result = app.exec();
    }
    store::setDm(nullptr);
    store::MessageService::setInstance(nullptr);
    return result;
}
