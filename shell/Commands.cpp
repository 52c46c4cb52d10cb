#include "Commands.h"

#include "TMainForm.h"
#include "registries/TesercizioForm.h"

void installCommands(TMainForm &mainForm)
{
    TMainForm *form = &mainForm;
    form->setCommand(TMainForm::Clients, [form] { return showTesercizioForm(form); });
}
