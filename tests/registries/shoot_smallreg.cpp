// Grabs the meter models, municipalities, suppliers and movement kinds
// windows, each on its list and (where it has one) its edit page, with
// realistic rows, into PNG files of the folder given as the first argument.

#include "RegistryFixture.h"

#include "RecordingMessages.h"
#include "registries/TcomuniForm.h"
#include "registries/TfornitoriForm.h"
#include "registries/TmisuratoriForm.h"
#include "registries/TtipomovForm.h"
#include "ui/Application.h"
#include "ui/DbEdit.h"

#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

namespace {

bool grab(QWidget &window, const QString &file)
{
    QApplication::processEvents();
    return window.grab().save(file);
}

void click(QWidget &window, const char *button)
{
    window.findChild<QPushButton *>(QLatin1String(button))->click();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    store::RecordingMessages messages;
    store::ScopedMessageService scope(&messages);
    RegistryFixture fx;

    const struct { const char *brand, *model, *logo; } models[] = {
        {"OLIVETTI", "NETTUN@ 7000", "OL"}, {"OLIVETTI", "FORM 200 PLUS", "OL"}, {"RCH", "ONDA", "RC"},
        {"RCH", "PRINT!F", "RC"}, {"EPSON", "FP-81 II RT", "EP"}, {"CUSTOM", "K3 KUBE II", "CU"},
        {"DITRON", "ZIP MINI RT", "DI"}, {"SAREMA", "X1 PLUS", "SA"}, {"MICRELEC", "HYDRA", "MI"},
        {"SIGMA", "PICO RT", "SG"}};
    int id = 0;
    for (const auto &m : models)
        fx.addRow("ms", {{"Id_ms", ++id}, {"Marchio_ms", m.brand}, {"Denominazione_ms", m.model}, {"Logotipo_ms", m.logo}});

    const struct { const char *name, *comune, *prov, *cap, *address, *email; } suppliers[] = {
        {"ALFA RICAMBI REGISTRATORI SRL", "ROMA", "RM", "00118", "VIA TIBURTINA 1020", "ordini@alfaricambi.it"},
        {"BETA CARTA E ROTOLI SNC", "MILANO", "MI", "20121", "VIALE MONZA 45", "info@betacarta.com"},
        {"DISTRIBUZIONE MISURATORI FISCALI DEL CENTRO ITALIA SPA", "PERUGIA", "PG", "06121", "VIA DELLA PALLOTTA 7",
         "Commerciale@DMFCentro.it"},
        {"ELETTRONICA GAMMA DI ROSSI MARIO", "SAN GIOVANNI IN PERSICETO", "BO", "40017", "VIA CASTAGNOLO 3", ""},
        {"OMEGA SERVICE SAS", "BARI", "BA", "70121", "CORSO CAVOUR 88", "assistenza@omegaservice.it"},
        {"TECNO POS ITALIA SRL", "NAPOLI", "NA", "80121", "VIA TOLEDO 256", "vendite@tecnopos.it"}};
    id = 0;
    for (const auto &s : suppliers)
        fx.addRow("fornitori", {{"Id_fornitore", ++id}, {"Ragione_sociale", s.name},
                                {"Piva", RegistryFixture::piva(1234567000 + id * 37)}, {"Comune", s.comune},
                                {"Provincia", s.prov}, {"Cap", s.cap}, {"Indirizzo", s.address},
                                {"Tel1", "06 5551234"}, {"Cell1", "333 1234567"}, {"Cognome_nome", "ROSSI MARIO"},
                                {"Email1", s.email}, {"Fax1", "06 5554321"}, {"Commenti", "PAGAMENTO 30 GG D.F."}});
    fx.addRow("tipo_mov", {{"Id", 4}, {"Descrizione", "NOLEGGIO"}, {"Readonly", false}});
    fx.addRow("tipo_mov", {{"Id", 5}, {"Descrizione", "SOPRALLUOGO"}, {"Readonly", false}});
    fx.addRow("tipo_mov", {{"Id", 6}, {"Descrizione", "INSTALLAZIONE SOFTWARE"}, {"Readonly", false}});
    fx.dm().Tabms->refresh();
    fx.dm().TabFornitori->refresh();
    fx.dm().Tabtipomov->refresh();

    bool ok = true;
    {
        TmisuratoriForm w;
        w.show();
        ok = grab(w, out + "/misuratori_list.png") && ok;
        click(w, "modificaButton");
        ok = grab(w, out + "/misuratori_edit.png") && ok;
        click(w, "annullaButton");
        click(w, "chiudiButton");
    }
    {
        TcomuniForm w;
        w.show();
        QApplication::processEvents();
        QTest::keyClicks(w.findChild<QLineEdit *>("searchText"), "san giov");
        ok = grab(w, out + "/comuni_list.png") && ok;
        click(w, "modificaButton");
        ok = grab(w, out + "/comuni_edit.png") && ok;
        click(w, "annullaButton");
        click(w, "chiudiButton");
    }
    {
        TfornitoriForm w;
        w.show();
        ok = grab(w, out + "/fornitori_list.png") && ok;
        fx.dm().TabFornitori->locate("Ragione_sociale", "DISTRIBUZIONE MISURATORI FISCALI DEL CENTRO ITALIA SPA");
        click(w, "modificaButton");
        ok = grab(w, out + "/fornitori_edit.png") && ok;
        click(w, "annullaButton");
        click(w, "chiudiButton");
    }
    {
        TtipomovForm w;
        w.show();
        ok = grab(w, out + "/tipimovimenti_list.png") && ok;
        click(w, "chiudiButton");
    }
    return ok ? 0 : 1;
}
