#include "Commands.h"

#include "Globals.h"
#include "TBackupForm.h"
#include "TMainForm.h"
#include "documents/Telenco_docForm.h"
#include "documents/TimpdocForm.h"
#include "documents/Ttipodocform.h"
#include "registries/Openers.h"
#include "registries/TesercizioForm.h"
#include "registries/TimpostazioniForm.h"
#include "registries/Tsoggettoform.h"
#include "registries/TtecnicoForm.h"
#include "ui/ModalWindow.h"

#include <QAction>

void installCommands(TMainForm &mainForm)
{
    TMainForm *form = &mainForm;
    form->setCommand(TMainForm::Clients, [form] { return showTesercizioForm(form); });
    form->setCommand(TMainForm::Technicians, [form] { return showTtecnicoForm(form); });
    form->setCommand(TMainForm::ObligatedSubject, [form] { return showTsoggettoform(form); });

    // The small registries: meter models, municipalities, suppliers and
    // movement kinds (both "Tipi movimenti" and "Tipi di movimento").
    form->setCommand(TMainForm::MeterModels, [form] { return showTmisuratoriForm(form); });
    form->setCommand(TMainForm::Municipalities, [form] { return showTcomuniForm(form); });
    form->setCommand(TMainForm::Suppliers, [form] { return showTfornitoriForm(form); });
    form->setCommand(TMainForm::MovementKinds, [form] { return showTtipomovForm(form); });

    // Contract types and the default settings (the main window edits,
    // posts or cancels the settings row around its window).
    form->setCommand(TMainForm::ContractTypes, [form] { return showTtipicontrattiForm(form); });
    form->setCommand(TMainForm::Settings, [form] { return showTimpostazioniForm(form); });

    // Copies of the year archives and their restore.
    form->setCommand(TMainForm::Backup, [form] { return ui::showModal(BackupForm, form); });

    // Document types and the default type.
    form->setCommand(TMainForm::DocumentTypes, [form] { return showTtipodocform(form); });
    form->setCommand(TMainForm::DefaultDocumentType, [form] { return showTimpdocForm(form); });

    // The document register, from the toolbar and from "Documenti" > "Elenco documenti".
    form->setCommand(TMainForm::DocumentRegister, [form] { return showTelenco_docForm(form); });
    if (QAction *list = form->findChild<QAction *>(QStringLiteral("Elencodocumenti1")))
        QObject::connect(list, &QAction::triggered, form, [form] { showTelenco_docForm(form); });
}
