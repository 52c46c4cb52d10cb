// Grabs the document register's three pages, the document window in its
// list and line states, and a printed two-page document, with the rows an
// assistance centre keeps, into files of the folder given as the first
// argument (the printout as PDF; pdftoppm turns it into pictures).

#include "InvoicingFixture.h"

#include "RecordingMessages.h"
#include "documents/Invoicing.h"
#include "documents/Telenco_docForm.h"
#include "documents/Tprn_doc.h"
#include "documents/Tprop_fatturaForm.h"
#include "ui/Application.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>

namespace {
// Lets pending events run first, so the window is laid out and painted before it is grabbed.
// Returns whether the picture file was written.
bool grab(QWidget &window, const QString &file)
{
    QApplication::processEvents();
    return window.grab().save(file);
}
} // namespace

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    // The output folder is the first argument when one is given, else the current directory. Each
    // file name below is joined to it with "/".
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    store::RecordingMessages messages;
    // The scope object takes the recording messages and lives until main returns, so every window
    // and report below runs with it.
    store::ScopedMessageService scope(&messages);
    InvoicingFixture fx;
    // Client 8 is the one that movement 11 names through ID_ESERCIZIO. Movements 10 and 12 name no
    // client.
    fx.addClient(8, "TABACCHERIA CENTRALE SNC", fx.piva(2345678901), "ROMA", "RM", "00184");
    fx.addMovement(10, {{"Rip_art_fatt", true}, {"Da_fatt1", "VERIFICA PERIODICA BIENNALE"}, {"Da_fatt4", "DIRITTO FISSO DI INTERVENTO"},
                        {"Imp_fatt", 50.0}, {"Iva_fatt", 22.0}, {"Rapp1", "SOSTITUITO ROTOLO GIORNALE"}, {"Nota1", "CLIENTE PRESENTE"}});
    // The second argument, 10, matches the movement added just above, so both articles sit with
    // the movement whose Rip_art_fatt is true.
    fx.addArticle(1, 10, "ROTOLO CARTA TERMICA 57MM", 3, 1.5, 22.0);
    fx.addArticle(2, 10, "BATTERIA TAMPONE 3,6V", 1, 12.0, 22.0);
    fx.addMovement(11, {{"ID_ESERCIZIO", 8}, {"Da_fatt1", "RIPARAZIONE STAMPANTE"}, {"Da_fatt4", "MANODOPERA"},
                        {"Imp_fatt", 35.0}, {"Iva_fatt", 22.0}, {"COMUNE", "ROMA"}, {"PROVINCIA", "RM"}, {"CAP", "00184"}});
    fx.addMovement(12, {{"Da_fatt1", "CANONE ASSISTENZA 2024"}, {"Da_fatt4", "CANONE ANNUO"}, {"Imp_fatt", 120.0}, {"Iva_fatt", 22.0}});
    // Called after every row is added and before the data module is taken, so the cursors below
    // start from these rows.
    fx.reread();
    store::Tdm &dm = fx.dm();

    {
        Telenco_docForm form;
        form.resize(1100, 700);
        form.show();
        // The register is generated and kept before any page is grabbed, so the three pictures
        // show what was made from the three movements.
        form.invoicing().generate();
        form.invoicing().keep();
        auto *pages = form.findChild<QTabWidget *>("pages");
        // Entry i is saved while tab i is current, so this order must follow the order of the
        // tabs.
        const char *names[] = {"register-documents.png", "register-detail.png", "register-movements.png"};
        for (int i = 0; i < 3; ++i) {
            pages->setCurrentIndex(i);
            grab(form, out + "/" + names[i]);
        }
        // The form is closed through its own button before the block ends and destroys it.
        form.findChild<QPushButton *>("chiudiButton")->click();
    }
    {
        dm.Tabdoc->first();
        // The first document stays in edit while the document window is open. The cancel at the
        // end of the block drops every change made through the window.
        dm.Tabdoc->edit();
        Tprop_fatturaForm w;
        w.resize(900, 620);
        w.show();
        grab(w, out + "/docwindow-list.png");
        w.nuovaRiga();
        grab(w, out + "/docwindow-line.png");
        // A 0% line with its nature, on its page and then in the list.
        store::Cursor &line = *dm.Tablinee_doc;
        // The line cursor is filled directly after nuovaRiga has opened a new line. The page then
        // shows these values before confermaRiga takes them into the list.
        line.fieldByName("Linea")->setAsString("BOLLO SU FATTURA ESENTE");
        line.fieldByName("Quantita")->setValue(1.0);
        line.fieldByName("PrezzoE")->setValue(2.0);
        line.fieldByName("Iva_riga")->setValue(0);
        line.fieldByName("Natura")->setAsString("N1");
        grab(w, out + "/docwindow-line-nature.png");
        w.confermaRiga();
        grab(w, out + "/docwindow-list-nature.png");
        // The printout below keeps the lines it had.
        w.eliminaRiga();
        // Tab 1 is the page saved as the closing picture.
        w.findChild<QTabWidget *>("tabs")->setCurrentIndex(1);
        grab(w, out + "/docwindow-closing.png");
        w.close();
        dm.Tabdoc->cancel();
    }
    // Thirty more lines: two pages.
    dm.Tabdoc->edit();
    for (int i = 1; i <= 30; ++i) {
        dm.Tablinee_doc->append();
        dm.Tablinee_doc->fieldByName("Xtotale")->setValue(true);
        dm.Tablinee_doc->fieldByName("Linea")->setAsString(QString("RICAMBIO NUMERO %1").arg(i));
        dm.Tablinee_doc->fieldByName("UM")->setAsString("PZ");
        dm.Tablinee_doc->fieldByName("Quantita")->setValue(double(i % 4 + 1));
        dm.Tablinee_doc->fieldByName("PrezzoE")->setValue(2.5 * i);
        dm.Tablinee_doc->fieldByName("ScontoP")->setValue(0.0);
        // Every third line (i = 3, 6, ... 30, ten in all) is at 10%; the other twenty are at 22%.
        dm.Tablinee_doc->fieldByName("Iva_riga")->setValue(i % 3 ? 22 : 10);
        dm.Tablinee_doc->post();
    }
    // Posts the document edited above before the settings change and before the report reads it.
    dm.Tabdoc->checkBrowseMode();
    // The centre's fiscal data, which head the printed document.
    store::Cursor &settings = *dm.Tabimpostazioni;
    settings.edit();
    const QVariantMap centre{{"Fe_denominazione", "CENTRO ASSISTENZA REGISTRATORI SRL"},
                             {"Fe_piva", fx.piva(1114601006)},
                             {"Fe_indirizzo", "VIA DEI MILLE"},
                             {"Fe_numero_civico", "12/B"},
                             {"Fe_cap", "20121"},
                             {"Fe_comune", "MILANO"},
                             {"Fe_provincia", "MI"}};
    // QVariantMap iterates in key order. The order does not matter here, because each value goes
    // into its own field.
    for (auto it = centre.begin(); it != centre.end(); ++it)
        settings.fieldByName(it.key())->setValue(it.value());
    settings.post();
    {
        Tprn_doc report(dm);
        // Each report lives only inside its block, so the second report is built after the logo is
        // stored.
        report.writePdf(out + "/document-two-pages.pdf");
    }
    // The same under a logo.
    QImage logo(600, 160, QImage::Format_RGB32);
    logo.fill(QColor(0x1f, 0x4e, 0x79));
    {
        QPainter p(&logo);
        p.setPen(Qt::white);
        p.setFont(QFont("Arial", 48, QFont::Bold));
        p.drawText(logo.rect(), Qt::AlignCenter, "CAR srl");
    }
    // The logo is encoded as PNG into memory through a QBuffer and stored as bytes in Logo_fatt.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    settings.edit();
    settings.fieldByName("Logo_fatt")->setValue(png);
    settings.post();
    {
        Tprn_doc report(dm);
        report.writePdf(out + "/document-with-logo.pdf");
    }
    return 0;
}
