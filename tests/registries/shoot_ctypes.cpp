// Grabs the contract types window (list and edit page) and the default
// settings window, filled with realistic rows (three contract types with
// their formatted texts, two logos), into PNG files of the folder given as
// the first argument.

#include "RegistryFixture.h"

#include "RecordingMessages.h"
#include "registries/TimpostazioniForm.h"
#include "registries/TtipicontrattiForm.h"
#include "ui/Application.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace {

QByteArray logo(int width, int height, QColor colour, const QString &text, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient band(0, 0, width, 0);
    band.setColorAt(0, colour);
    band.setColorAt(1, colour.lighter(170));
    p.fillRect(image.rect(), band);
    p.setPen(QPen(Qt::white, 6));
    p.drawEllipse(20, 20, height - 40, height - 40);
    QFont f = p.font();
    f.setPixelSize(height / 5);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(height, 0, width - height, height), Qt::AlignCenter | Qt::TextWordWrap, text);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    store::RecordingMessages messages;
    store::ScopedMessageService scope(&messages);
    RegistryFixture fx;

    fx.addRow("tipi_contratti",
              {{"Id", 1},
               {"Nome_contratto", "ASSISTENZA ANNUALE"},
               {"Descr_contratto",
                "<p>Contratto di <b>assistenza tecnica</b> sul misuratore fiscale indicato, valido per "
                "<u>dodici mesi</u> dalla data di stipula.</p>"},
               {"Prest_incluse",
                "<ul><li>Verificazione periodica biennale</li><li>Interventi di riparazione in sede</li>"
                "<li>Sostituzione del giornale elettronico</li><li>Assistenza telefonica 9-18</li></ul>"},
               {"Prest_escluse",
                "<ul><li>Parti di ricambio e <i>materiali di consumo</i></li><li>Danni da cadute o liquidi</li>"
                "<li>Interventi fuori orario</li></ul>"},
               {"Clausole",
                "<p>Il contratto si rinnova <b>tacitamente</b> salvo disdetta scritta da inviare almeno "
                "30 giorni prima della scadenza.</p><p>Il pagamento è anticipato.</p>"},
               {"Obblighi",
                "<p>Il cliente si impegna a segnalare tempestivamente ogni anomalia e a consentire "
                "l'accesso al misuratore in orario di apertura.</p>"}});
    fx.addRow("tipi_contratti", {{"Id", 2}, {"Nome_contratto", "VERIFICA PERIODICA"},
                                 {"Descr_contratto", "Verificazione periodica del misuratore fiscale."}});
    fx.addRow("tipi_contratti", {{"Id", 3}, {"Nome_contratto", "NOLEGGIO"}});
    fx.addRow("impostazioni", {{"Iva_default", 22.0},
                               {"Costo_ass", 120.0},
                               {"Logo_ca", logo(600, 200, QColor(20, 60, 140), "CENTRO ASSISTENZA REGISTRATORI", "BMP")},
                               {"Logo_fatt", logo(600, 300, QColor(140, 30, 30), "CASSE SRL - ANCONA", "PNG")}});
    fx.dm().tab_tipicontratti->refresh();
    fx.dm().Tabimpostazioni->refresh();

    bool ok = true;
    {
        TtipicontrattiForm window;
        window.show();
        QApplication::processEvents();
        ok = window.grab().save(out + "/tipicontratti_list.png") && ok;
        window.modifica();
        QApplication::processEvents();
        ok = window.grab().save(out + "/tipicontratti_edit.png") && ok;
        window.annulla();
        window.chiudi();
    }
    {
        fx.dm().Tabimpostazioni->edit();
        TimpostazioniForm window;
        window.show();
        QApplication::processEvents();
        ok = window.grab().save(out + "/impostazioni.png") && ok;
        window.annulla();
        fx.dm().Tabimpostazioni->cancel();
    }
    if (!messages.entries().isEmpty())
        for (const auto &e : messages.entries())
            qWarning("%s: %s", qPrintable(e.kind), qPrintable(e.text));
    return ok ? 0 : 1;
}
