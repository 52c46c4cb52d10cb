/*
 * Draws the shell's windows into PNG files in the given folder, or with --screen saves the whole
 * primary screen to one file. Modal windows are caught by ModalAction callbacks that are
 * registered before each one opens; each callback saves the picture and closes the window so the
 * next step can run. After the splash and the year chooser, year 2026 is made from the template
 * and filled with three movements and a contract, so the main window's pages have rows to show.
 * Messages go to a recorder that is uninstalled before exit.
 */
#include "ShellFixture.h"
#include "store/DataModule.h"

#include "shell/TAboutBox.h"
#include "shell/TAboutForm.h"
#include "shell/TSVUOTA_ARCHIVIForm.h"
#include "shell/Tprimi_passiForm.h"
#include "RecordingMessages.h"
#include "ui/Application.h"
#include "ui/ModalWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QScreen>

// Pictures of the shell's windows, to look at them: run under Xvfb with a
// folder to write into. Not a test; it asserts nothing.
//   shell_shots <folder>            every window, drawn by itself
//   shell_shots --screen <file>     the whole screen, e.g. with the program running
int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    // Dates and numbers are drawn in the Italian format.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "--screen")
        return QGuiApplication::primaryScreen()->grabWindow(0).save(args[2]) ? 0 : 1;
    if (args.size() < 2)
        return 2;
    const QString out = args[1] + "/";
    store::RecordingMessages messages;
    store::MessageService::setInstance(&messages);

    ShellFixture fx;
    TMainForm *form = fx.form();
    auto save = [&](QWidget *w, const QString &name) { w->grab().save(out + name + ".png"); };

    ModalAction::whenShown(
        [&](QWidget *w) {
            save(w, "splash");
            static_cast<TAboutForm *>(w)->accept();
        },
        "TAboutForm");
    ui::showModal(AboutForm, form);
    ModalAction::whenShown(
        [&](QWidget *w) {
            save(w, "year_chooser");
            static_cast<TSel_annoForm *>(w)->annulla();
        },
        "TSel_annoForm");
    // Set before the chooser opens, so the do-nothing version is in force when annulla runs in the
    // callback above.
    TSel_annoForm::terminateProgram = [] {};
    ui::showModal(Sel_annoForm, form);

    fx.openYear("2026");
    form->showStatusPanels();
    const QDate day = QDate::currentDate();
    // Finds the movement type by its description and copies its Id into a new movement dated
    // today.
    auto addMovement = [&](const char *kind, const QString &time) {
        store::dm()->Tabtipomov->locate("Descrizione", QString::fromLatin1(kind));
        store::dm()->Tabmov->append();
        store::dm()->Tabmov->fieldByName("Id_tipomov")->setValue(store::dm()->Tabtipomov->fieldByName("Id")->value());
        store::dm()->Tabmov->fieldByName("Data")->setValue(day);
        store::dm()->Tabmov->fieldByName("Data_app")->setValue(day);
        store::dm()->Tabmov->fieldByName("Ora")->setAsString(time);
        store::dm()->Tabmov->post();
    };
    addMovement("INTERVENTO", "09:30");
    addMovement("INTERVENTO", "11:00");
    addMovement("RIPARAZIONE", "15:15");
    store::dm()->Tabcontratti->append();
    store::dm()->Tabcontratti->fieldByName("ID")->setValue(1);
    store::dm()->Tabcontratti->fieldByName("VAL_DAL")->setValue(day.addYears(-1));
    store::dm()->Tabcontratti->fieldByName("VAL_AL")->setValue(day);
    store::dm()->Tabcontratti->fieldByName("DURATA")->setValue(QStringLiteral("12 MESI"));
    store::dm()->Tabcontratti->post();

    form->show();
    QCoreApplication::processEvents();
    save(form, "main_1_start");
    form->showInterventions();
    save(form, "main_2_interventi");
    form->showRepairs();
    save(form, "main_3_riparazioni");
    form->showAppointments();
    save(form, "main_4_appuntamenti");
    form->showContracts();
    save(form, "main_5_contratti");
    form->showPage(TMainForm::StartPage);

    ModalAction::whenShown(
        [&](QWidget *w) {
            auto *e = static_cast<TSVUOTA_ARCHIVIForm *>(w);
            // Ticks the fifth box, so the picture shows a ticked one.
            e->boxes.at(4)->setChecked(true);
            save(w, "emptying");
            e->reject();
        },
        "TSVUOTA_ARCHIVIForm");
    form->findChild<QAction *>("svuotaarchivi1")->trigger();
    ModalAction::whenShown(
        [&](QWidget *w) {
            save(w, "about_box");
            static_cast<QDialog *>(w)->done(1);
        },
        "TAboutBox");
    form->findChild<QAction *>("Informazionisu1")->trigger();
    ModalAction::whenShown(
        [&](QWidget *w) {
            save(w, "primi_passi");
            static_cast<QDialog *>(w)->accept();
        },
        "Tprimi_passiForm");
    form->findChild<QAction *>("Primipassi1")->trigger();
    // The recorder is uninstalled before it goes out of scope.
    store::MessageService::setInstance(nullptr);
    return 0;
}
