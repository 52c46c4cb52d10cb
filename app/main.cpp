#include "shell/Globals.h"
#include "store/DataModule.h"
#include "shell/Commands.h"
#include "shell/TMainForm.h"

#include "store/Messages.h"
#include "store/Tdm.h"
#include "ui/Application.h"
#include "ui/MessageBoxService.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// centroservizi: the main window reads the data folder, then, on its first
// showing, the splash window and the year chooser open the working year.
int main(int argc, char *argv[])
{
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
