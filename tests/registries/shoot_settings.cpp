// Grabs the settings window with both logos and the centre's electronic
// invoice data filled in, into a PNG file of the folder given as the first
// argument.

#include "RegistryFixture.h"

#include "RecordingMessages.h"
#include "registries/TimpostazioniForm.h"
#include "ui/Application.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

QByteArray logo(int width, int height, QColor colour, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Sans"), height / 5));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("CENTRO SERVIZI ROSSI"));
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
    fx.emptyTable(QStringLiteral("impostazioni"));
    fx.addRow("impostazioni", {{"Iva_default", 22.0},
                               {"Logo_ca", logo(600, 200, QColor(0x20, 0x40, 0x80), "BMP")},
                               {"Logo_fatt", logo(600, 200, QColor(0x30, 0x70, 0x30), "PNG")},
                               {"Fe_denominazione", "Centro Servizi Registratori di Cassa Rossi S.r.l."},
                               {"Fe_piva", RegistryFixture::piva(1234567890)},
                               {"Fe_codice_fiscale", RegistryFixture::piva(1234567890)},
                               {"Fe_indirizzo", "Via Giuseppe Garibaldi"},
                               {"Fe_numero_civico", "112/B"},
                               {"Fe_cap", "60121"},
                               {"Fe_comune", "Ancona"},
                               {"Fe_provincia", "AN"},
                               {"Fe_regime_fiscale", "RF01"},
                               {"Fe_iban", "IT60X0542811101000000123456"},
                               {"Fe_natura_default", "N2.2"}});
    fx.dm().Tabimpostazioni->refresh();
    fx.dm().Tabimpostazioni->edit();

    TimpostazioniForm window;
    window.show();
    QApplication::processEvents();
    const bool ok = window.grab().save(out + "/impostazioni.png");
    window.annulla();
    fx.dm().Tabimpostazioni->cancel();
    return ok ? 0 : 1;
}
