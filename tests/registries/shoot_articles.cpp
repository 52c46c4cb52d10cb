// Grabs the article window with a few hundred articles (its list, under a
// filter, and both edit layouts) into PNG files of the folder given as the
// first argument, and writes the article list printout there as a PDF.

#include "RegistryFixture.h"

#include "RecordingMessages.h"
#include "registries/TarticoliForm.h"
#include "reports/TPrn_articoli.h"
#include "ui/Application.h"

#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <random>

namespace {

bool grab(QWidget &window, const QString &file)
{
    QApplication::processEvents();
    return window.grab().save(file);
}

} // namespace

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    store::RecordingMessages messages;
    store::ScopedMessageService scope(&messages);
    RegistryFixture fx;
    std::mt19937 rng(7);

    const char *const models[] = {"NETTUN@ 7000", "FORM 200 PLUS", "ONDA", "PRINT!F", "FP-81 II RT",
                                  "K3 KUBE II", "ZIP MINI RT", "X1 PLUS", "HYDRA", "PICO RT"};
    int id = 0;
    for (const char *m : models)
        fx.addRow("ms", {{"Id_ms", ++id}, {"Marchio_ms", "MARCA"}, {"Denominazione_ms", m}});
    const char *const suppliers[] = {"ALFA RICAMBI REGISTRATORI SRL", "BETA CARTA E ROTOLI SNC", "OMEGA SERVICE SAS",
                                     "TECNO POS ITALIA SRL"};
    id = 0;
    for (const char *s : suppliers)
        fx.addRow("fornitori", {{"Id_fornitore", ++id}, {"Ragione_sociale", s}});
    const char *const shops[] = {"BAR", "TABACCHI", "PANIFICIO", "MACELLERIA", "FERRAMENTA", "PROFUMERIA",
                                 "FARMACIA", "EDICOLA"};
    const char *const names[] = {"ROSSI", "BIANCHI", "RUSSO", "FERRARI", "ESPOSITO", "ROMANO", "COLOMBO", "RICCI"};
    for (int c = 1; c <= 40; ++c)
        fx.addClient(c, QStringLiteral("%1 %2 DI %3").arg(shops[c % 8], names[(c * 3) % 8], names[c % 8]),
                     RegistryFixture::piva(1000000000 + c * 7919), "MILANO", "MI", "20121");
    fx.addRow("impostazioni", {{"Iva_default", 22.0}, {"Costo_ass", 80.0}});
    const char *const items[] = {"ROTOLO CARTA TERMICA 57MM", "CASSETTO PORTADENARO", "ALIMENTATORE 24V",
                                 "TESTINA DI STAMPA", "DISPLAY CLIENTE", "TASTIERA 40 TASTI", "BATTERIA TAMPONE",
                                 "MANODOPERA ORARIA", "USCITA TECNICO", "CAVO SERIALE"};
    for (int a = 1; a <= 300; ++a) {
        QVariantMap row{{"Id", a}, {"Id_fornitore", int(1 + rng() % 4)}, {"VF", false}};
        if (a % 3 == 0) {
            row["Descrizione"] = QStringLiteral("%1 COD.%2").arg(items[rng() % 10]).arg(100 + rng() % 900);
            row["Barcode"] = QStringLiteral("80%1").arg(qulonglong(rng() % 100000000000ULL), 11, 10, QChar('0'));
            row["Qta"] = int(1 + rng() % 50);
            row["Giacenza_sn"] = true;
            row["Assistenza_sn"] = false;
            row["Id_esercizio"] = -1;
        } else {
            const bool owned = rng() % 3 != 0;
            row["Id_ms"] = int(1 + rng() % 10);
            row["Matricola"] = QStringLiteral("%1%2").arg(QChar(char('A' + rng() % 6))).arg(rng() % 100000000, 8, 10, QChar('0'));
            row["Qta"] = 1;
            row["Giacenza_sn"] = !owned;
            row["Assistenza_sn"] = owned && rng() % 2;
            row["Id_esercizio"] = owned ? int(1 + rng() % 40) : -1;
            row["N_azzeramenti"] = int(rng() % 30);
            if (owned) {
                row["Piva"] = RegistryFixture::piva(1000000000 + row["Id_esercizio"].toInt() * 7919);
                row["Indirizzo"] = "VIA ROMA 1";
                row["Cap"] = "20121";
                row["Comune"] = "MILANO";
                row["Provincia"] = "MI";
            }
        }
        fx.addRow("articoli", row);
    }
    store::Tdm &dm = fx.dm();
    for (store::Cursor *c : {dm.Tabesercizio, dm.Tab_ese2, dm.Tabms, dm.Tabforn2, dm.Tabimpostazioni, dm.Tabarticoli})
        c->refresh();

    bool ok = true;
    {
        TarticoliForm w;
        w.resize(1100, 680);
        w.show();
        ok = grab(w, out + "/articoli_list.png") && ok;
        w.findChild<QRadioButton *>("inGiacenzaRadio")->click();
        w.findChild<QComboBox *>("filtroTipoMisuratore")->setEditText("ONDA");
        ok = grab(w, out + "/articoli_list_filtered.png") && ok;
        // The printout of that list.
        ok = TPrn_articoli(dm).writePdf(out + "/articoli_printout_filtered.pdf") && ok;
        w.annullaFiltro();
        ok = TPrn_articoli(dm).writePdf(out + "/articoli_printout.pdf") && ok;
        // A meter in a client's possession, then a simple article.
        dm.Tabarticoli->first();
        while (!dm.Tabarticoli->eof() && dm.Tabarticoli->fieldByName("Id_esercizio")->asInteger() <= 0)
            dm.Tabarticoli->next();
        w.modificaArticolo();
        ok = grab(w, out + "/articoli_edit_serial.png") && ok;
        w.modificaOwner();
        ok = grab(w, out + "/articoli_edit_serial_unlocked.png") && ok;
        dm.Tabarticoli->cancel();
        w.findChild<QPushButton *>("annullaButton")->click();
        dm.Tabarticoli->locate("Id", 3);
        w.modificaArticolo();
        ok = grab(w, out + "/articoli_edit_simple.png") && ok;
        w.findChild<QPushButton *>("annullaButton")->click();
        w.close();
    }
    return ok ? 0 : 1;
}
