// Grabs the contracts window (its list, and the edit page of a contract
// with its machine) with realistic contracts into PNG files of the folder
// given as the first argument, and writes both printouts there as PDFs.

#include "RegistryFixture.h"

#include "RecordingMessages.h"
#include "contracts/TELENCO_CONTRATTIFORM.h"
#include "contracts/Tprn_contratto.h"
#include "ui/Application.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPixmap>

namespace {
// Pending events are processed first, so layout and painting catch up before the grab. Returns
// whether the PNG was written.
bool grab(QWidget &window, const QString &file)
{
    QApplication::processEvents();
    return window.grab().save(file);
}

// Builds a 1900 by 410 white PNG with a bold blue centred title, stored as the settings row's
// Logo_ca so the printouts have an image to place.
QByteArray logo()
{
    QImage image(1900, 410, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor(20, 60, 140));
    QFont f("Arial");
    f.setPixelSize(150);
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, "CENTRO ASSISTENZA RT");
    // The painter ends before the image is saved, so all drawing is in it.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    // Without an argument, every file goes to the current folder.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    store::RecordingMessages messages;
    // Messages are recorded rather than shown, so no box halts the unattended run.
    store::ScopedMessageService scope(&messages);
    RegistryFixture fx;

    // The settings row is replaced, leaving this one with the logo as the only settings row.
    fx.emptyTable("impostazioni");
    fx.addRow("impostazioni", {{"Iva_default", 22.0}, {"Costo_ass", 80.0}, {"Logo_ca", logo()}});
    const char *const models[] = {"NETTUNA 7000", "FORM 200 PLUS", "FP-81 II RT", "ZIP MINI RT"};
    for (int m = 0; m < 4; ++m)
        fx.addRow("ms", {{"Id_ms", m + 1}, {"Marchio_ms", "MARCA"}, {"Denominazione_ms", models[m]}});
    fx.addRow("tipi_contratti",
              {{"Id", 1}, {"Nome_contratto", "ASSISTENZA ANNUALE"},
               {"Descr_contratto", "<p>Il presente contratto di <b>assistenza tecnica</b> riguarda il misuratore "
                                   "fiscale indicato sopra, installato presso la sede del cliente.</p>"},
               {"Prest_incluse", "<ul><li>Verificazione periodica biennale</li><li>Interventi su chiamata entro "
                                 "<b>24 ore</b></li><li>Manodopera</li></ul>"},
               {"Prest_escluse", "<ul><li>Carta termica e <i>materiali di consumo</i></li><li>Danni da "
                                 "sovratensione</li></ul>"},
               {"Obblighi", "<p>Il cliente segnala i guasti per telefono e conserva il libretto fiscale.</p>"},
               {"Clausole", "<p>Il contratto <u>non</u> si rinnova tacitamente. Foro competente: Milano.</p>"}});
    fx.addRow("tipi_contratti", {{"Id", 2}, {"Nome_contratto", "MANUTENZIONE SEMESTRALE"}});
    const char *const shops[] = {"BAR", "TABACCHI", "PANIFICIO", "MACELLERIA", "FERRAMENTA", "FARMACIA"};
    const char *const names[] = {"ROSSI", "BIANCHI", "RUSSO", "FERRARI", "ESPOSITO", "COLOMBO"};
    // Client c takes shops[c % 6], names[(c * 5) % 6] and names[c % 6], plus one machine of model
    // 1 + c % 4. For example, c = 1 gives TABACCHI COLOMBO DI BIANCHI, VAT number 1000007919,
    // model 2 (FORM 200 PLUS) and serial 99MC00001.
    for (int c = 1; c <= 12; ++c) {
        fx.addClient(c, QStringLiteral("%1 %2 DI %3").arg(shops[c % 6], names[(c * 5) % 6], names[c % 6]),
                     RegistryFixture::piva(1000000000 + c * 7919), "MILANO", "MI", "20121");
        fx.addRow("articoli", {{"Id", c}, {"Id_esercizio", c}, {"Id_ms", 1 + c % 4},
                               {"Matricola", QStringLiteral("99MC%1").arg(c, 5, 10, QLatin1Char('0'))},
                               {"Indirizzo", QStringLiteral("VIA GARIBALDI %1").arg(c)}, {"Assistenza_sn", true},
                               {"Giacenza_sn", false}, {"VF", false}});
    }
    const char *const durations[] = {"12 MESI", "6 MESI", "24 MESI", "3 MESI"};
    const int months[] = {12, 6, 24, 3};
    // Contract k belongs to client k, has type 1 + k % 2 and starts in month 1 + (k * 7) % 12 on
    // day 1 + (k * 3) % 28. For k = 1 that is type 2, from 4 August 2026, 6 MESI, to 4 February
    // 2027, amount 90 + 30 = 120, and PAGATA because 1 % 3 is not zero. Every third contract is
    // NON PAGATA.
    for (int k = 1; k <= 12; ++k) {
        const QDate from(2026, 1 + (k * 7) % 12, 1 + (k * 3) % 28);
        fx.addRow("ele_contratti", {{"ID", k}, {"ID_CLIENTE", k}, {"ID_CONTRATTO", 1 + k % 2}, {"VAL_DAL", from},
                                    {"VAL_AL", from.addMonths(months[k % 4])}, {"DURATA", durations[k % 4]},
                                    {"IMPORTO", 90.0 + 30 * (k % 5)}, {"IVA", 22.0},
                                    {"STATO_PAG", k % 3 ? "PAGATA" : "NON PAGATA"}});
        // Contracts 4, 8 and 12 get no line. For the others, Id_ms 1 + k % 4 and models[k % 4]
        // name the same model, matching the client's own machine.
        if (k % 4)
            fx.addRow("LINEE_CONTRATTI", {{"ID", k}, {"ID_ELENCO", k}, {"Id_ms", 1 + k % 4},
                                          {"MATRICOLA", QStringLiteral("99MC%1").arg(k, 5, 10, QLatin1Char('0'))},
                                          {"DESCRIZIONE", models[k % 4]},
                                          {"Indirizzo", QStringLiteral("VIA GARIBALDI %1").arg(k)}});
    }
    store::Tdm &dm = fx.dm();
    for (store::Cursor *c : {dm.Tabesercizio, dm.Tabms, dm.Tabimpostazioni, dm.Tabarticoli, dm.tab_tipicontratti,
                             dm.Tabcontratti, dm.Tablcontratti})
        c->refresh();

    // Each grab and PDF result is ANDed into ok, so the exit code is 1 if any file failed.
    bool ok = true;
    {
        TELENCO_CONTRATTIFORM w;
        w.resize(980, 680);
        w.show();
        ok &= grab(w, out + "/contracts-list.png");
        // A contract with its machine, on the edit page.
        dm.Tabcontratti->locate("ID", 1);
        w.mostraTelefono();
        ok &= grab(w, out + "/contracts-list-phones.png");
        w.modifica();
        ok &= grab(w, out + "/contracts-edit.png");
        w.annulla();
        // The printouts of an ASSISTENZA ANNUALE contract (the type with its
        // texts) and of the list.
        Tprn_contratto contract(dm.Tabcontratti->folder(), 2);
        ok &= contract.writePdf(out + "/contract.pdf");
        Tprn_elecontratti list(dm);
        ok &= list.writePdf(out + "/contract-list.pdf");
        w.chiudi();
    }
    return ok ? 0 : 1;
}
