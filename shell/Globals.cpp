#include "Globals.h"
#include "store/DataModule.h"

#include "TMainForm.h"

TMainForm *MainForm = nullptr;
TAboutBox *AboutBox = nullptr;
TAboutForm *AboutForm = nullptr;
TSel_annoForm *Sel_annoForm = nullptr;
TSVUOTA_ARCHIVIForm *SVUOTA_ARCHIVIForm = nullptr;
Tprimi_passiForm *primi_passiForm = nullptr;

namespace shell {

QString &workingYear()
{
    static QString year;
    return year;
}

QString &lastFilterText()
{
    static QString text;
    return text;
}

QString yearFolder()
{
    // Plain concatenation: a DirBase written without its trailing separator
    // names folders like "dati2007", as users of the INI file expect.
    return (MainForm ? MainForm->DirBase : QString()) + workingYear();
}

} // namespace shell
