#include "Commands.h"

#include "Globals.h"
#include "TBackupForm.h"
#include "TMainForm.h"
#include "contracts/TELENCO_CONTRATTIFORM.h"
#include "contracts/Tprn_contratto.h"
#include "documents/Telenco_docForm.h"
#include "documents/TimpdocForm.h"
#include "documents/Ttipodocform.h"
#include "exchange/Texport_inverifForm.h"
#include "exchange/Timporta_da_verifForm.h"
#include "movements/TMOVForm.h"
#include "movements/TsegnaevasaForm.h"
#include "registries/Openers.h"
#include "registries/OpenersArticoli.h"
#include "registries/TarticoliForm.h"
#include "registries/TesercizioForm.h"
#include "registries/TimpostazioniForm.h"
#include "registries/Tsoggettoform.h"
#include "registries/TtecnicoForm.h"
#include "store/Log.h"
#include "ui/ModalWindow.h"
#include "verifications/DueList.h"
#include "verifications/TdatimisuratoreForm.h"
#include "verifications/TscadenzeForm.h"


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

    // The articles and the machine park (the window switches the articles'
    // filter off as it closes).
    form->setCommand(TMainForm::Articles, [form] { return showTarticoliForm(form); });

    // Copies of the year archives and their restore.
    form->setCommand(TMainForm::Backup, [form] { return ui::showModal(BackupForm, form); });

    // Document types and the default type.
    form->setCommand(TMainForm::DocumentTypes, [form] { return showTtipodocform(form); });
    form->setCommand(TMainForm::DefaultDocumentType, [form] { return showTimpdocForm(form); });

    // The movement register, on the list the main window is opening; the
    // filters it builds become the program's last filter text.
    TMOVForm::lastFilterText = &shell::lastFilterText();
    form->setCommand(TMainForm::MovementRegister, [form] {
        using Mode = TMOVForm::Mode;
        const Mode mode = form->interventionsMode ? Mode::Interventions
            : form->repairsMode                   ? Mode::Repairs
            : form->salesMode                     ? Mode::Sales
                                                  : Mode::WholeRegister;
        return showTMOVForm(form, {mode});
    });

    // Exchange with the verification program: the quarterly export and the
    // import of its registers and records.
    form->setCommand(TMainForm::Export, [form] { return ui::showModal(export_inverifForm, form); });
    form->setCommand(TMainForm::Import, [form] { return ui::showModal(importa_da_verifForm, form); });

    // The document register, from the toolbar and from "Documenti" > "Elenco documenti".
    form->setCommand(TMainForm::DocumentRegister, [form] { return showTelenco_docForm(form); });

    // The contracts: their list and entry, with the printouts.
    form->setCommand(TMainForm::Contracts, [form] { return showTELENCO_CONTRATTIFORM(form); });
    contracts::installSamplePrint();
    // The evasion window's "Elenco Contratti" opens the same window.
    TsegnaevasaForm::openContracts = [](QWidget *parent) { return showTELENCO_CONTRATTIFORM(parent); };

    // The periodic verifications: the due list (menu and F9), each meter's
    // own data from the articles window, and the month's count in the day view.
    form->setCommand(TMainForm::DueVerifications, [form] { return showTscadenzeForm(form); });
    TarticoliForm::openMeterData = [](QWidget *parent, int articleId) {
        return showTdatimisuratoreForm(parent, articleId);
    };
    form->dueSummary = [](const QDate &day) -> QString {
        if (shell::workingYear().isEmpty())
            return {};
        try {
            verifications::DueList list(shell::yearFolder());
            list.load();
            return QStringLiteral("Verifiche in scadenza nel mese: %1").arg(list.countInMonth(day));
        } catch (const std::exception &e) {
            // The day view goes on without the count; the year's own
            // opening tells the user what is wrong with the archive.
            qCWarning(lcUi) << "due count not read:" << e.what();
            return {};
        }
    };
}
