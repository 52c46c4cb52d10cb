#include "Commands.h"

#include "TMainForm.h"
#include "documents/TimpdocForm.h"
#include "documents/Ttipodocform.h"
#include "registries/TesercizioForm.h"
#include "registries/Tsoggettoform.h"
#include "registries/TtecnicoForm.h"

void installCommands(TMainForm &mainForm)
{
    TMainForm *form = &mainForm;
    form->setCommand(TMainForm::Clients, [form] { return showTesercizioForm(form); });
    form->setCommand(TMainForm::Technicians, [form] { return showTtecnicoForm(form); });
    form->setCommand(TMainForm::ObligatedSubject, [form] { return showTsoggettoform(form); });

    // Document types and the default type.
    form->setCommand(TMainForm::DocumentTypes, [form] { return showTtipodocform(form); });
    form->setCommand(TMainForm::DefaultDocumentType, [form] { return showTimpdocForm(form); });
}
