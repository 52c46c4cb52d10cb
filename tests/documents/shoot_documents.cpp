// Grabs the document-type register, the default-type window, the payment
// terms (list and edit page) and two text lists, filled with the rows an
// assistance centre keeps, into PNG files of the folder given as the first
// argument.

#include "RegistryFixture.h"

#include "RecordingMessages.h"
#include "documents/TextListForm.h"
#include "documents/TimpdocForm.h"
#include "documents/Ttipo_pagForm.h"
#include "documents/Ttipodocform.h"
#include "ui/Application.h"

#include <QDir>
#include <QPixmap>

namespace {
// Processing pending events first lets layout and painting run, so the grab shows the window as
// laid out. The result is whether the PNG was saved.
bool grab(QWidget &window, const QString &file)
{
    QApplication::processEvents();
    return window.grab().save(file);
}
} // namespace

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    // Shots go to the folder in the first argument, or to the current folder if none is given.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // While scope lives, messages are recorded instead of shown, so no box blocks the run.
    store::RecordingMessages messages;
    store::ScopedMessageService scope(&messages);
    RegistryFixture fx;

    // The default is index 1, FATTURA ACCOMPAGNATORIA. The first two types get TD01, NOTA DI
    // CREDITO (index 3) gets TD04, and the rest get an empty code.
    const QStringList types{"FATTURA", "FATTURA ACCOMPAGNATORIA", "DOCUMENTO DI TRASPORTO", "NOTA DI CREDITO",
                            "RICEVUTA FISCALE", "PREVENTIVO"};
    // Richer lists than a new year's, in their place.
    fx.emptyTable("tipo_doc");
    // Both lists are emptied so the shots show only the rows below.
    fx.emptyTable("tipi_pagamento");
    for (int i = 0; i < types.size(); ++i)
        fx.addRow("tipo_doc", {{"Id", i + 1}, {"Descrizione", types[i]}, {"Default", i == 1},
                               {"Tipo_fe", i < 2 ? "TD01" : i == 3 ? "TD04" : ""}});
    // The three-instalment term splits 33.33, 33.33 and 33.34, which adds up to 100.
    const QList<QVariantMap> terms{
        {{"Descrizione", "RIMESSA DIRETTA"}, {"N_rate", 1}, {"Rata1", 100.0}, {"Ng1", 0.0}},
        {{"Descrizione", "BONIFICO BANCARIO 30 GG DATA FATTURA"}, {"N_rate", 1}, {"Rata1", 100.0}, {"Ng1", 30.0}},
        {{"Descrizione", "RI.BA. 30/60/90 GG FINE MESE"},
         {"N_rate", 3},
         {"Rata1", 33.33},
         {"Ng1", 30.0},
         {"Rata2", 33.33},
         {"Ng2", 60.0},
         {"Rata3", 33.34},
         {"Ng3", 90.0}},
        {{"Descrizione", "CONTRASSEGNO"}, {"N_rate", 1}, {"Rata1", 100.0}},
        {{"Descrizione", "CANONE ASSISTENZA IN 12 RATE MENSILI"}, {"N_rate", 12}},
    };
    for (int i = 0; i < terms.size(); ++i) {
        QVariantMap row = terms[i];
        row.insert("Id", i + 1);
        // The twelve-instalment term gets Rata1 to Rata12 at 8.33 each, due on days 30, 60 and so
        // on up to 360.
        if (row["N_rate"].toInt() == 12)
            for (int n = 1; n <= 12; ++n)
                row.insert({{QString("Rata%1").arg(n), 8.33}, {QString("Ng%1").arg(n), 30.0 * n}});
        fx.addRow("tipi_pagamento", row);
    }
    const QStringList carriers{"MITTENTE", "DESTINATARIO", "BARTOLINI S.P.A. - CORRIERE ESPRESSO",
                               "SDA EXPRESS COURIER", "TNT GLOBAL EXPRESS", "POSTE ITALIANE PACCO ORDINARIO"};
    for (int i = 0; i < carriers.size(); ++i)
        fx.addRow("vettore", {{"Id", i + 1}, {"Descrizione", carriers[i]}});
    const QStringList typical{"INTERVENTO TECNICO PRESSO IL CLIENTE", "VERIFICAZIONE PERIODICA BIENNALE",
                              "SOSTITUZIONE GIORNALE DI FONDO ELETTRONICO", "DIRITTO DI CHIAMATA",
                              "MANODOPERA ORARIA", "SOSTITUZIONE BATTERIA TAMPONE", "PROGRAMMAZIONE REPARTI E IVA"};
    for (int i = 0; i < typical.size(); ++i)
        fx.addRow("diciture_tipiche", {{"Id", i + 1}, {"Descrizione", typical[i]}});
    // Refreshed so the windows' cursors show the rows just written.
    for (store::Cursor *c : {fx.dm().Tab_tipodoc, fx.dm().tabtipo_pag, fx.dm().Tabvettore, fx.dm().Tabdiciture})
        c->refresh();

    // grab sits on the left of "&& ok", so every shot is still taken after one fails.
    bool ok = true;
    {
        Ttipodocform window;
        window.show();
        ok = grab(window, out + "/tipodoc_list.png") && ok;
        // The edit page of the current type is grabbed, then cancelled so nothing is saved.
        window.editRecord();
        ok = grab(window, out + "/tipodoc_edit.png") && ok;
        window.cancelRecord();
        window.closeWindow();
    }
    {
        TimpdocForm window;
        window.show();
        ok = grab(window, out + "/impdoc.png") && ok;
        window.accept();
    }
    {
        Ttipo_pagForm window;
        window.show();
        ok = grab(window, out + "/tipo_pag_list.png") && ok;
        // Id 3 is the RI.BA. term, so the edit page shows three instalments.
        fx.dm().tabtipo_pag->locate("Id", 3);
        window.editRecord();
        ok = grab(window, out + "/tipo_pag_edit.png") && ok;
        window.cancelRecord();
        window.closeWindow();
    }
    {
        TextListForm window(documents::TextList::Vettore);
        window.show();
        ok = grab(window, out + "/vettore_list.png") && ok;
        // newRecord shows the empty edit page. cancelRecord then discards it.
        window.newRecord();
        ok = grab(window, out + "/vettore_edit.png") && ok;
        window.cancelRecord();
        window.closeWindow();
    }
    {
        TextListForm window(documents::TextList::DicitureTipiche);
        window.show();
        ok = grab(window, out + "/diciture_tipiche_list.png") && ok;
        window.closeWindow();
    }
    // Exit 0 only if every PNG was saved.
    return ok ? 0 : 1;
}
