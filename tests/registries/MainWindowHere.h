#pragma once

#include "shell/Commands.h"
#include "shell/Config.h"
#include "shell/TMainForm.h"

#include <QAction>
#include <QTemporaryDir>
#include <memory>

// The program's main window over the archive a test already opened in the
// data module, without its start-up, with every window built so far wired
// in: for tests that open a register from the menus as the user does. Its
// configuration file goes to a folder of its own.
class MainWindowHere
{
public:
    MainWindowHere()
    {
        shell::Config::setProgramPath(m_dir.path() + QStringLiteral("/centroservizi"));
        m_form = std::make_unique<TMainForm>();
        m_form->setStartOnShow(false);
        installCommands(*m_form);
    }
    ~MainWindowHere()
    {
        m_form.reset();
        shell::Config::setProgramPath(QString());
    }

    TMainForm *form() const { return m_form.get(); }
    // A menu item or toolbar button by its object name.
    QAction *action(const char *name) const { return m_form->findChild<QAction *>(QLatin1String(name)); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TMainForm> m_form;
};
