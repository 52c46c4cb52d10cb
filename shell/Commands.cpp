#include "Commands.h"

#include "Globals.h"
#include "TBackupForm.h"
#include "TMainForm.h"
#include "registries/TesercizioForm.h"
#include "registries/Tsoggettoform.h"
#include "registries/TtecnicoForm.h"
#include "ui/ModalWindow.h"

void installCommands(TMainForm &mainForm)
{
    TMainForm *form = &mainForm;
    form->setCommand(TMainForm::Clients, [form] { return showTesercizioForm(form); });
    form->setCommand(TMainForm::Technicians, [form] { return showTtecnicoForm(form); });
    form->setCommand(TMainForm::ObligatedSubject, [form] { return showTsoggettoform(form); });

    // Copies of the year archives and their restore.
    form->setCommand(TMainForm::Backup, [form] { return ui::showModal(BackupForm, form); });
}
