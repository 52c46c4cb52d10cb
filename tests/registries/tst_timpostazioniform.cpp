#include "MainWindowHere.h"
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "registries/TimpostazioniForm.h"
#include "ui/DbEdit.h"
#include "ui/DbImage.h"
#include "ui/MessageBoxService.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace store;
using namespace WindowDriver;

namespace {

// A logo as a user would draw one: a coloured band with a mark on it.
QImage logo(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawEllipse(5, 5, height - 10, height - 10);
    p.drawText(QRect(height, 0, width - height, height), Qt::AlignCenter, QStringLiteral("CENTRO SERVIZI"));
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The stored settings row: whether there is one and its values.
struct StoredSettings
{
    int rows = 0;
    QVariant iva, costoAss, logoCa, logoFatt;
    bool operator==(const StoredSettings &o) const
    {
        return rows == o.rows && iva == o.iva && costoAss == o.costoAss && logoCa.toByteArray() == o.logoCa.toByteArray()
               && logoFatt.toByteArray() == o.logoFatt.toByteArray();
    }
};

} // namespace

class TestTimpostazioniForm : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;
    std::unique_ptr<MainWindowHere> m_main;
    QTemporaryDir m_files;
    // What the chooser was asked with, and what it answers.
    QStringList m_filters;
    QStringList m_answers;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.path() + "/" + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    StoredSettings stored()
    {
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("impostazioni");
        c.open();
        StoredSettings s;
        s.rows = c.recordCount();
        if (s.rows) {
            c.first();
            s.iva = c.fieldByName("Iva_default")->value();
            s.costoAss = c.fieldByName("Costo_ass")->value();
            s.logoCa = c.fieldByName("Logo_ca")->value();
            s.logoFatt = c.fieldByName("Logo_fatt")->value();
        }
        return s;
    }

    // "Impostazioni default" of the main window, with `action` driving the
    // settings window it opens.
    void openFromTheMenu(const std::function<void(TimpostazioniForm *)> &action)
    {
        QAction *item = m_main->action("Impostazionidefault1");
        QVERIFY(item && item->isEnabled());
        WindowDriver::runWindow<TimpostazioniForm>(
            [&] {
                item->trigger();
                return 0;
            },
            [&](TimpostazioniForm *w) {
                QVERIFY(w);
                QCOMPARE(w->windowTitle(), QString("finestra delle impostazioni:"));
                action(w);
            });
    }

private slots:
    void initTestCase()
    {
        TimpostazioniForm::setFileChooser([this](QWidget *, const QString &filter) {
            m_filters << filter;
            return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        });
    }
    void cleanupTestCase() { TimpostazioniForm::setFileChooser({}); }

    void init()
    {
        m_messages.clear();
        m_filters.clear();
        m_answers.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
        // Each case says whether a settings row is there before it.
        m_fx->emptyTable(QStringLiteral("impostazioni"));
        m_fx->dm().Tabimpostazioni->refresh();
        m_main = std::make_unique<MainWindowHere>();
    }

    void cleanup()
    {
        m_main.reset();
        m_fx.reset();
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        QCOMPARE(TimpostazioniFormRef, nullptr);
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    // A picture chosen for either logo reaches its field byte for byte and
    // shows in its frame; "OK" posts it, the other logo left as it was.
    void pictureStoredUnchanged_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("rowBefore");
        QTest::newRow("contract logo, BMP, empty table") << "logoCaButton" << "bmp" << "Logo_ca" << false;
        QTest::newRow("contract logo, BMP, stored row") << "logoCaButton" << "bmp" << "Logo_ca" << true;
        QTest::newRow("document logo, PNG, empty table") << "logoFattButton" << "png" << "Logo_fatt" << false;
        QTest::newRow("document logo, PNG, stored row") << "logoFattButton" << "png" << "Logo_fatt" << true;
        QTest::newRow("document logo, JPEG") << "logoFattButton" << "jpg" << "Logo_fatt" << true;
    }
    void pictureStoredUnchanged()
    {
        QFETCH(QString, button);
        QFETCH(QString, format);
        QFETCH(QString, field);
        QFETCH(bool, rowBefore);
        const QByteArray old = encoded(logo(300, 100, Qt::darkGreen), "PNG");
        if (rowBefore) {
            m_fx->addRow("impostazioni", {{"Iva_default", 22.0}, {"Costo_ass", 35.5}, {"Logo_ca", old}, {"Logo_fatt", old}});
            m_fx->dm().Tabimpostazioni->refresh();
        }
        // Taller than the 600x200 the hint asks for, so that filling the
        // frame and keeping the proportions show differently.
        const QByteArray bytes = encoded(logo(600, 300, Qt::darkBlue), qPrintable(format.toUpper()));
        QVERIFY(!bytes.isEmpty());
        m_answers << writeFile("logo." + format, bytes);
        const bool contract = field == "Logo_ca";
        openFromTheMenu([&](TimpostazioniForm *w) {
            click(w, qPrintable(button));
            auto *picture = child<ui::DbImage>(w, contract ? "logoCa" : "logoFatt");
            // The picture of the chosen file, scaled into its frame: the
            // contract logo fills it, the documents' keeps its proportions.
            QCOMPARE(picture->picture().size(), QSize(600, 300));
            QCOMPARE(picture->size(), QSize(450, 150));
            QCOMPARE(picture->pixmap().size(), contract ? QSize(450, 150) : QSize(300, 150));
            click(w, "okButton");
        });
        QCOMPARE(m_filters.size(), 1);
        if (contract) {
            QCOMPARE(m_filters.first(), QString("Bitmaps (*.bmp)"));
        } else {
            for (const char *suffix : {"*.png", "*.jpg", "*.bmp", "*.gif"})
                QVERIFY2(m_filters.first().contains(suffix), qPrintable(m_filters.first()));
        }
        const StoredSettings s = stored();
        QCOMPARE(s.rows, 1);
        const QByteArray storedBytes = (contract ? s.logoCa : s.logoFatt).toByteArray();
        QCOMPARE(storedBytes.size(), bytes.size());
        QVERIFY(storedBytes == bytes);
        const QByteArray other = (contract ? s.logoFatt : s.logoCa).toByteArray();
        QVERIFY(other == (rowBefore ? old : QByteArray()));
        if (rowBefore) {
            QCOMPARE(s.iva.toDouble(), 22.0);
            QCOMPARE(s.costoAss.toDouble(), 35.5);
        }
        QVERIFY(!m_fx->dm().Tabimpostazioni->isEditing());
    }

    // Whatever was loaded or typed, a window not confirmed leaves the row
    // exactly as it was, or the table empty.
    void notConfirmedLeavesTheRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("rowBefore");
        QTest::newRow("Annulla") << "annullaButton" << true;
        QTest::newRow("Escape") << "escape" << true;
        QTest::newRow("close box") << "close" << true;
        QTest::newRow("Annulla, empty table") << "annullaButton" << false;
    }
    void notConfirmedLeavesTheRow()
    {
        QFETCH(QString, how);
        QFETCH(bool, rowBefore);
        if (rowBefore) {
            m_fx->addRow("impostazioni", {{"Iva_default", 22.0},
                                          {"Costo_ass", 35.5},
                                          {"Logo_ca", encoded(logo(600, 200, Qt::darkRed), "BMP")},
                                          {"Logo_fatt", encoded(logo(600, 200, Qt::darkGreen), "PNG")}});
            m_fx->dm().Tabimpostazioni->refresh();
        }
        const StoredSettings before = stored();
        m_answers << writeFile("nuovo.bmp", encoded(logo(400, 100, Qt::black), "BMP"))
                  << writeFile("nuovo.png", encoded(logo(200, 200, Qt::gray), "PNG"));
        openFromTheMenu([&](TimpostazioniForm *w) {
            click(w, "logoCaButton");
            click(w, "logoFattButton");
            QCOMPARE(child<ui::DbImage>(w, "logoCa")->picture().size(), QSize(400, 100));
            QCOMPARE(child<ui::DbImage>(w, "logoFatt")->picture().size(), QSize(200, 200));
            type(w, "ivaDefault", "10");
            if (how == "escape")
                QTest::keyClick(w, Qt::Key_Escape);
            else if (how == "close")
                w->close();
            else
                click(w, qPrintable(how));
        });
        QCOMPARE(m_filters.size(), 2);
        QVERIFY(stored() == before);
        QCOMPARE(stored().rows, rowBefore ? 1 : 0);
        QVERIFY(!m_fx->dm().Tabimpostazioni->isEditing());
        // The shared cursor reads the row as stored again.
        if (rowBefore)
            QVERIFY(m_fx->dm().Tabimpostazioni->fieldByName("Logo_ca")->value().toByteArray()
                    == before.logoCa.toByteArray());
    }

    // A chooser given up changes nothing; "OK" then posts the rate typed.
    void chooserCancelledAndRateTyped()
    {
        const QByteArray bmp = encoded(logo(600, 200, Qt::darkRed), "BMP");
        m_fx->addRow("impostazioni", {{"Iva_default", 22.0}, {"Logo_ca", bmp}});
        m_fx->dm().Tabimpostazioni->refresh();
        openFromTheMenu([&](TimpostazioniForm *w) {
            QCOMPARE(child<ui::DbEdit>(w, "ivaDefault")->text(), QString("22"));
            click(w, "logoCaButton"); // the chooser answers nothing
            QCOMPARE(child<ui::DbImage>(w, "logoCa")->picture().size(), QSize(600, 200));
            typePending(w, "ivaDefault", "10");
            click(w, "okButton");
        });
        QCOMPARE(m_filters.size(), 1);
        const StoredSettings s = stored();
        QCOMPARE(s.rows, 1);
        QCOMPARE(s.iva.toDouble(), 10.0);
        QVERIFY(s.logoCa.toByteArray() == bmp);
        QVERIFY(s.logoFatt.isNull() || s.logoFatt.toByteArray().isEmpty());
    }

    // A file that cannot be read is reported and leaves the picture alone.
    // A file that cannot be read, or that holds no picture, is reported
    // and the logo already stored stays, on screen and in the row.
    void unreadableFileReported_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("rowBefore");
        QTest::newRow("missing file, empty table") << "assente.bmp" << false;
        QTest::newRow("missing file, stored logo") << "assente.bmp" << true;
        QTest::newRow("text named .bmp, stored logo") << "finto.bmp" << true;
        QTest::newRow("truncated BMP, stored logo") << "troncato.bmp" << true;
    }
    void unreadableFileReported()
    {
        QFETCH(QString, file);
        QFETCH(bool, rowBefore);
        const QByteArray old = encoded(logo(600, 200, Qt::darkRed), "BMP");
        if (rowBefore) {
            m_fx->addRow("impostazioni", {{"Iva_default", 22.0}, {"Logo_ca", old}});
            m_fx->dm().Tabimpostazioni->refresh();
        }
        if (file == "finto.bmp")
            writeFile(file, "non sono un'immagine\n");
        else if (file == "troncato.bmp")
            writeFile(file, encoded(logo(600, 200, Qt::black), "BMP").left(40));
        m_answers << m_files.path() + "/" + file;
        openFromTheMenu([&](TimpostazioniForm *w) {
            click(w, "logoCaButton");
            auto *picture = child<ui::DbImage>(w, "logoCa");
            QCOMPARE(picture->picture().isNull(), !rowBefore);
            click(w, rowBefore ? "okButton" : "annullaButton");
        });
        QCOMPARE(m_messages.textsOf("error").size(), 1);
        m_messages.clear();
        QCOMPARE(stored().rows, rowBefore ? 1 : 0);
        if (rowBefore)
            QVERIFY(stored().logoCa.toByteArray() == old);
    }
};

CS_UI_TEST_MAIN(TestTimpostazioniForm)
#include "tst_timpostazioniform.moc"
