/*
 * Drives the settings window, opened from the main window's menu, and checks what reaches the
 * single settings row. Each case empties the table, optionally seeds a row and queues file paths
 * for the stubbed file chooser. It then runs the window through a callback and reads the stored
 * row back with a cursor of its own. The chooser stub records every filter it is shown and answers
 * with the queued paths in order, or with an empty string once they run out. `init` and `cleanup`
 * rebuild the fixture, message recorder and main window around every case, and `cleanup` fails on
 * any leftover modal action, open form or recorded error.
 */
#include "MainWindowHere.h"
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "registries/TimpostazioniForm.h"
#include "ui/DbCheckBox.h"
#include "ui/DbComboBox.h"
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
    // The image is 32-bit RGB, so a format without an alpha channel such as BMP or JPEG can encode
    // it as drawn; the circle is inset 5 pixels, and the text fills the band to the right of the
    // circle's square.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawEllipse(5, 5, height - 10, height - 10);
    p.drawText(QRect(height, 0, width - height, height), Qt::AlignCenter, QStringLiteral("CENTRO SERVIZI"));
    return image;
}

// The bytes come from an in-memory buffer; if the format cannot be written, `save` fails and the
// array stays empty, which the callers check before using it.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The electronic invoice's fields the window edits, in the order of its boxes.
const QStringList kFeFields{"Fe_denominazione", "Fe_cognome",  "Fe_nome",          "Fe_piva", "Fe_codice_fiscale",
                            "Fe_indirizzo",     "Fe_numero_civico", "Fe_comune",   "Fe_cap",  "Fe_provincia",
                            "Fe_regime_fiscale", "Fe_iban",    "Fe_natura_default"};
// The expected warning texts must match the window's character for character, because the checks
// compare whole message lists.
const QString kPivaWrong = "Partita IVA errata: servono 11 cifre con la cifra di controllo giusta";
const QString kCapWrong = "CAP errato: servono 5 cifre";
const QString kProvinceWrong = "Provincia errata: servono 2 lettere";
const QString kIbanWrong =
    "IBAN errato: 2 lettere del paese, 2 cifre di controllo e da 11 a 30 lettere o cifre, senza spazi";

// The stored settings row: whether there is one and its values.
struct StoredSettings
{
    // Zero or one in practice, since the cursor is read only at its first record; a second row
    // would still count here and fail the `rows` comparisons.
    int rows = 0;
    QVariant iva, costoAss, logoCa, logoFatt;
    QStringList fe; // kFeFields' values as text
    bool operator==(const StoredSettings &o) const
    {
        // Logos are compared as byte arrays, so a null field and an empty blob count as equal;
        // this lets an empty table and a row without a logo match the expectations.
        return rows == o.rows && iva == o.iva && costoAss == o.costoAss && logoCa.toByteArray() == o.logoCa.toByteArray()
               && logoFatt.toByteArray() == o.logoFatt.toByteArray() && fe == o.fe;
    }
};

} // namespace

class TestTimpostazioniForm : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    // Declared before the fixture and the main window, and reset after them in `cleanup`, so
    // messages raised while those are destroyed are still recorded.
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;
    std::unique_ptr<MainWindowHere> m_main;
    QTemporaryDir m_files;
    // What the chooser was asked with, and what it answers.
    QStringList m_filters;
    // Consumed front first by the chooser stub; in `notConfirmedLeavesTheRow`, for example, the
    // BMP path answers the first button clicked and the PNG path the second.
    QStringList m_answers;

    // A failed or short write stops the whole run with `qFatal` instead of letting a case go on
    // with a missing file.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.path() + "/" + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Reads through a new cursor rather than the shared one the window edits, so what it returns
    // is the table's stored state and not the window's unposted changes.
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
            for (const QString &f : kFeFields)
                s.fe << c.fieldByName(f)->asString();
        }
        return s;
    }

    // "Impostazioni default" of the main window, with `action` driving the
    // settings window it opens.
    void openFromTheMenu(const std::function<void(TimpostazioniForm *)> &action)
    {
        // Fails the case if the menu entry is missing or disabled, before any window is run.
        QAction *item = m_main->action("Impostazionidefault1");
        QVERIFY(item && item->isEnabled());
        WindowDriver::runWindow<TimpostazioniForm>(
            [&] {
                item->trigger();
                return 0;
            },
            [&](TimpostazioniForm *w) {
                QVERIFY(w);
                // The title check confirms that the window driven is the one the menu opens before
                // the callback acts on it.
                QCOMPARE(w->windowTitle(), QString("finestra delle impostazioni:"));
                action(w);
            });
    }

private slots:
    void initTestCase()
    {
        // Installed once for every case and removed in `cleanupTestCase`; the stub records each
        // filter, so a case can count how many times the chooser was opened.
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
        // Each case gets a new fixture, so rows added by one case never reach the next.
        m_fx = std::make_unique<RegistryFixture>();
        // Each case says whether a settings row is there before it.
        m_fx->emptyTable(QStringLiteral("impostazioni"));
        // The shared cursor is refreshed after emptying the table so it does not keep showing a
        // row from the previous case.
        m_fx->dm().Tabimpostazioni->refresh();
        m_main = std::make_unique<MainWindowHere>();
    }

    void cleanup()
    {
        // Torn down in reverse order of creation: the window first, then the fixture it reads,
        // then the message scope.
        m_main.reset();
        m_fx.reset();
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        QCOMPARE(TimpostazioniFormRef, nullptr);
        // Only errors are checked here, so a case that expects one must clear the recorder before
        // it ends, as `unreadableFileReported` does.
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
        // Only this row writes JPEG; rows are paired so that each logo is tried both on an empty
        // table and over a stored row.
        QTest::newRow("document logo, JPEG") << "logoFattButton" << "jpg" << "Logo_fatt" << true;
    }
    void pictureStoredUnchanged()
    {
        QFETCH(QString, button);
        QFETCH(QString, format);
        QFETCH(QString, field);
        QFETCH(bool, rowBefore);
        // Both logos of a seeded row hold these PNG bytes, so the logo not chosen can be checked
        // against them afterwards.
        const QByteArray old = encoded(logo(300, 100, Qt::darkGreen), "PNG");
        if (rowBefore) {
            m_fx->addRow("impostazioni", {{"Iva_default", 22.0}, {"Costo_ass", 35.5}, {"Logo_ca", old}, {"Logo_fatt", old}});
            m_fx->dm().Tabimpostazioni->refresh();
        }
        // Taller than the 600x200 the hint asks for, so that filling the
        // frame and keeping the proportions show differently.
        const QByteArray bytes = encoded(logo(600, 300, Qt::darkBlue), qPrintable(format.toUpper()));
        // An empty array would mean the format could not be encoded, and the byte-for-byte checks
        // below would then prove nothing.
        QVERIFY(!bytes.isEmpty());
        m_answers << writeFile("logo." + format, bytes);
        const bool contract = field == "Logo_ca";
        openFromTheMenu([&](TimpostazioniForm *w) {
            click(w, qPrintable(button));
            auto *picture = child<ui::DbImage>(w, contract ? "logoCa" : "logoFatt");
            // The picture of the chosen file, scaled into its frame: the
            // contract logo fills it, the documents' keeps its proportions.
            QCOMPARE(picture->picture().size(), QSize(600, 300));
            // Worked numbers: the 600x300 picture in a 450x150 frame is stretched to 450x150 when
            // filling, but scaled by the smaller factor, 150/300 = 0.5, to 300x150 when the
            // proportions are kept.
            QCOMPARE(picture->size(), QSize(450, 150));
            QCOMPARE(picture->pixmap().size(), contract ? QSize(450, 150) : QSize(300, 150));
            click(w, "okButton");
        });
        // Exactly one chooser call: the button opened it once, and the single queued path answered
        // it.
        QCOMPARE(m_filters.size(), 1);
        if (contract) {
            QCOMPARE(m_filters.first(), QString("Bitmaps (*.bmp)"));
        } else {
            // The document logo's filter must offer each of these four suffixes; any other text
            // around them is left free.
            for (const char *suffix : {"*.png", "*.jpg", "*.bmp", "*.gif"})
                QVERIFY2(m_filters.first().contains(suffix), qPrintable(m_filters.first()));
        }
        const StoredSettings s = stored();
        QCOMPARE(s.rows, 1);
        const QByteArray storedBytes = (contract ? s.logoCa : s.logoFatt).toByteArray();
        QCOMPARE(storedBytes.size(), bytes.size());
        // Sizes are compared first so that a mismatch reports two numbers before the plain byte
        // check.
        QVERIFY(storedBytes == bytes);
        const QByteArray other = (contract ? s.logoFatt : s.logoCa).toByteArray();
        // With no row before, the logo not chosen must be empty, so `OK` must not write anything
        // into it.
        QVERIFY(other == (rowBefore ? old : QByteArray()));
        if (rowBefore) {
            QCOMPARE(s.iva.toDouble(), 22.0);
            QCOMPARE(s.costoAss.toDouble(), 35.5);
        }
        // After `OK` the shared cursor must have left edit mode, so posting really ended the edit.
        QVERIFY(!m_fx->dm().Tabimpostazioni->isEditing());
    }

    // Whatever was loaded or typed, a window not confirmed leaves the row
    // exactly as it was, or the table empty.
    void notConfirmedLeavesTheRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("rowBefore");
        // The three ways of leaving must all behave alike, and the empty-table row shows that
        // cancelling creates no row.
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
                                          {"Fe_denominazione", "Centro Servizi Rossi srl"},
                                          {"Fe_regime_fiscale", "RF01"},
                                          {"Logo_ca", encoded(logo(600, 200, Qt::darkRed), "BMP")},
                                          {"Logo_fatt", encoded(logo(600, 200, Qt::darkGreen), "PNG")}});
            m_fx->dm().Tabimpostazioni->refresh();
        }
        // Read before the window opens, so the comparison after it covers every field, logos
        // included.
        const StoredSettings before = stored();
        // Two answers for the two logo buttons, consumed in click order: BMP for the contract
        // logo, PNG for the document logo.
        m_answers << writeFile("nuovo.bmp", encoded(logo(400, 100, Qt::black), "BMP"))
                  << writeFile("nuovo.png", encoded(logo(200, 200, Qt::gray), "PNG"));
        openFromTheMenu([&](TimpostazioniForm *w) {
            click(w, "logoCaButton");
            click(w, "logoFattButton");
            // The pictures do load on screen, so any change afterwards in the row could only have
            // come from a post.
            QCOMPARE(child<ui::DbImage>(w, "logoCa")->picture().size(), QSize(400, 100));
            QCOMPARE(child<ui::DbImage>(w, "logoFatt")->picture().size(), QSize(200, 200));
            type(w, "ivaDefault", "10");
            type(w, "feDenominazione", "Centro Annullato srl");
            type(w, "fePiva", RegistryFixture::piva(1234567890));
            type(w, "feIban", "IT60X0542811101000000123456");
            QVERIFY(chooseCode(w, "feRegimeFiscale", "RF19"));
            QVERIFY(chooseCode(w, "feNaturaDefault", "N4"));
            if (how == "escape")
                QTest::keyClick(w, Qt::Key_Escape);
            else if (how == "close")
                w->close();
            else
                click(w, qPrintable(how));
        });
        // Both chooser calls happened, so the lack of changes is not caused by a picture that was
        // never loaded.
        QCOMPARE(m_filters.size(), 2);
        QVERIFY(stored() == before);
        // Besides equality, confirms no row was created when the table started empty.
        QCOMPARE(stored().rows, rowBefore ? 1 : 0);
        QVERIFY(!m_fx->dm().Tabimpostazioni->isEditing());
        // The shared cursor reads the row as stored again.
        if (rowBefore)
            QVERIFY(m_fx->dm().Tabimpostazioni->fieldByName("Logo_ca")->value().toByteArray()
                    == before.logoCa.toByteArray());
    }

    // Each box of the electronic invoice's group shows what the row holds
    // and stores what is typed (codes in capitals, names as typed), the
    // two lists their codes; the next opening shows it all again.
    void invoiceDataStoredAndShown()
    {
        // Two different valid numbers, so the stored value proves that the typed one replaced the
        // old one.
        const QString oldPiva = RegistryFixture::piva(555000111);
        const QString newPiva = RegistryFixture::piva(1234567890);
        m_fx->addRow("impostazioni",
                     {{"Iva_default", 22.0},      {"Fe_denominazione", "Centro Servizi Rossi srl"},
                      {"Fe_piva", oldPiva},       {"Fe_codice_fiscale", "01234560789"},
                      {"Fe_indirizzo", "Via Roma"}, {"Fe_numero_civico", "12/B"},
                      {"Fe_cap", "00184"},        {"Fe_comune", "Roma"},
                      {"Fe_provincia", "RM"},     {"Fe_regime_fiscale", "RF01"},
                      {"Fe_iban", ""},            {"Fe_natura_default", "N2.2"}});
        m_fx->dm().Tabimpostazioni->refresh();
        // The ten text boxes in `kFeFields` order; with the regime list, the IBAN box and the
        // nature list after them, `shown` lines up index by index with `stored().fe`.
        const QStringList boxes{"feDenominazione", "feCognome",   "feNome",   "fePiva",      "feCodiceFiscale",
                                "feIndirizzo",     "feNumeroCivico", "feComune", "feCap", "feProvincia"};
        // What the boxes, then the lists, show of the stored row.
        auto shown = [&](TimpostazioniForm *w) {
            QStringList texts;
            for (const QString &b : boxes)
                texts << child<ui::DbEdit>(w, qPrintable(b))->text();
            texts << child<ui::DbComboBox>(w, "feRegimeFiscale")->currentText() << child<ui::DbEdit>(w, "feIban")->text()
                  << child<ui::DbComboBox>(w, "feNaturaDefault")->currentText();
            return texts;
        };
        openFromTheMenu([&](TimpostazioniForm *w) {
            // The lists show each code with its description, while the row holds only the code, as
            // `expected` shows.
            QCOMPARE(shown(w), (QStringList{"Centro Servizi Rossi srl", "", "", oldPiva, "01234560789", "Via Roma",
                                            "12/B", "Roma", "00184", "RM", "RF01 - Ordinario", "",
                                            "N2.2 - Non soggette - altri casi"}));
            // Every regime; no nature first, then every nature.
            QCOMPARE(child<ui::DbComboBox>(w, "feRegimeFiscale")->count(), 18);
            // 22 items: one empty item, then 21 natures; the empty one lets a row keep no nature.
            QCOMPARE(child<ui::DbComboBox>(w, "feNaturaDefault")->count(), 22);
            QCOMPARE(child<ui::DbComboBox>(w, "feNaturaDefault")->itemText(0), QString());
            // Typing an empty string checks that a box emptied by hand is stored empty, not kept
            // from before.
            type(w, "feDenominazione", "");
            type(w, "feCognome", "D'Amico");
            type(w, "feNome", "Nicola");
            type(w, "fePiva", newPiva);
            // The fiscal code, province and IBAN are typed in small letters, so the stored
            // capitals prove the conversion; the town and names are stored as typed.
            type(w, "feCodiceFiscale", "dlanco70a01h501x");
            type(w, "feIndirizzo", "Piazza Garibaldi");
            type(w, "feNumeroCivico", "3");
            type(w, "feComune", "Reggio nell'Emilia");
            type(w, "feCap", "42121");
            type(w, "feProvincia", "re");
            type(w, "feIban", "it60x0542811101000000123456");
            QVERIFY(chooseCode(w, "feRegimeFiscale", "RF19"));
            // Choosing the empty item clears the stored nature.
            QVERIFY(chooseCode(w, "feNaturaDefault", ""));
            click(w, "okButton");
        });
        const StoredSettings s = stored();
        QCOMPARE(s.rows, 1);
        const QStringList expected{"",      "D'Amico",       "Nicola",   newPiva, "DLANCO70A01H501X",
                                   "Piazza Garibaldi", "3", "Reggio nell'Emilia", "42121", "RE",
                                   "RF19", "IT60X0542811101000000123456", ""};
        QCOMPARE(s.fe, expected);
        QCOMPARE(s.iva.toDouble(), 22.0);
        // No message at all, not even a warning, so none of these values tripped a check.
        QVERIFY(m_messages.entries().isEmpty());
        openFromTheMenu([&](TimpostazioniForm *w) {
            QCOMPARE(shown(w), (QStringList{"", "D'Amico", "Nicola", newPiva, "DLANCO70A01H501X", "Piazza Garibaldi", "3",
                                            "Reggio nell'Emilia", "42121", "RE", "RF19 - Regime forfettario",
                                            "IT60X0542811101000000123456", ""}));
            // The second opening is cancelled, and the row afterwards must still equal what the
            // first `OK` stored.
            click(w, "annullaButton");
        });
        QCOMPARE(stored().fe, expected);
    }

    // A row without a regime (a new one, or one written empty) proposes the
    // ordinary regime, which "OK" stores; a regime already chosen stays.
    void ordinaryRegimeProposed_data()
    {
        QTest::addColumn<bool>("rowBefore");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty table") << false << "" << "RF01";
        QTest::newRow("row without a regime") << true << "" << "RF01";
        QTest::newRow("flat-rate regime") << true << "RF19" << "RF19";
    }
    void ordinaryRegimeProposed()
    {
        QFETCH(bool, rowBefore);
        QFETCH(QString, before);
        // Named `stored` like the member function, so the function has to be reached through
        // `this->` below.
        QFETCH(QString, stored);
        if (rowBefore) {
            m_fx->addRow("impostazioni", {{"Iva_default", 22.0}, {"Fe_regime_fiscale", before}});
            m_fx->dm().Tabimpostazioni->refresh();
        }
        openFromTheMenu([&](TimpostazioniForm *w) {
            auto *regime = child<ui::DbComboBox>(w, "feRegimeFiscale");
            // `currentData` holds the code alone, whatever description the list shows.
            QCOMPARE(regime->currentData().toString(), stored);
            click(w, "okButton");
        });
        QCOMPARE(this->stored().fe.at(kFeFields.indexOf("Fe_regime_fiscale")), stored);
    }

    // "OK" refuses a code of fixed form that the exchange system would
    // refuse: a warning naming the box, the focus on it, the window open
    // and nothing stored; a right one, or an empty box, is stored.
    void invoiceDataChecks_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("stored");  // when accepted
        // A valid number built by the fixture; `wrongDigit` changes only its last character, the
        // check digit.
        const QString good = RegistryFixture::piva(1234567890);
        QString wrongDigit = good;
        // The digit is raised by one with wrap-around, so a 9 becomes 0 and it always differs from
        // the right digit.
        wrongDigit[10] = QChar('0' + (wrongDigit[10].digitValue() + 1) % 10);
        QTest::newRow("P.IVA right") << "fePiva" << good << "" << good;
        QTest::newRow("P.IVA empty") << "fePiva" << "" << "" << "";
        QTest::newRow("P.IVA short") << "fePiva" << "1234567890" << kPivaWrong << "";
        QTest::newRow("P.IVA check digit") << "fePiva" << wrongDigit << kPivaWrong << "";
        QTest::newRow("P.IVA letters") << "fePiva" << "IT123456789" << kPivaWrong << "";
        QTest::newRow("CAP right") << "feCap" << "00184" << "" << "00184";
        QTest::newRow("CAP short") << "feCap" << "0018" << kCapWrong << "";
        QTest::newRow("CAP with a letter") << "feCap" << "0018A" << kCapWrong << "";
        QTest::newRow("province right, typed small") << "feProvincia" << "rm" << "" << "RM";
        QTest::newRow("province one letter") << "feProvincia" << "r" << kProvinceWrong << "";
        QTest::newRow("province with a digit") << "feProvincia" << "R1" << kProvinceWrong << "";
        QTest::newRow("IBAN right, typed small") << "feIban" << "it60x0542811101000000123456" << ""
                                                 << "IT60X0542811101000000123456";
        // Worked number: after the country and check digits there are 20 characters, within the
        // allowed 11 to 30, while the too-short row below has only 10.
        QTest::newRow("IBAN shortest") << "feIban" << "SE3550000000054910000003" << "" << "SE3550000000054910000003";
        QTest::newRow("IBAN with blanks") << "feIban" << "IT60 X054 2811 1010 0000 0123 456" << kIbanWrong << "";
        QTest::newRow("IBAN letters for check digits") << "feIban" << "ITXX0542811101000000123456" << kIbanWrong << "";
        QTest::newRow("IBAN too short") << "feIban" << "IT60X054281110" << kIbanWrong << "";
        QTest::newRow("IBAN without country") << "feIban" << "6060X0542811101000000123456" << kIbanWrong << "";
    }
    void invoiceDataChecks()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        // The row already holds a regime, so the regime check cannot be the one that refuses `OK`
        // here.
        m_fx->addRow("impostazioni", {{"Iva_default", 22.0}, {"Fe_regime_fiscale", "RF01"}});
        m_fx->dm().Tabimpostazioni->refresh();
        const StoredSettings before = this->stored();
        QString field;
        openFromTheMenu([&](TimpostazioniForm *w) {
            auto *edit = child<ui::DbEdit>(w, qPrintable(box));
            // The field is read from the box itself, so the check below finds its value without a
            // separate table of box names.
            field = edit->dataField();
            type(w, qPrintable(box), typed);
            // The name is typed in every row as well, so an accepted case also shows that the
            // whole row was posted, not only the box under test.
            type(w, "feDenominazione", "Centro Servizi");
            click(w, "okButton");
            if (message.isEmpty()) {
                // Refused by mistake: closed here, and the stored values below tell.
                if (w->isVisible())
                    click(w, "annullaButton");
                return;
            }
            // Exactly one warning, with the expected text, so a single wrong box does not produce
            // several messages.
            QCOMPARE(m_messages.textsOf("warning"), QStringList{message});
            QVERIFY(w->isVisible());
            QCOMPARE(w->focusWidget(), static_cast<QWidget *>(edit));
            // Checked while the window is still open, so a refused `OK` has written nothing yet.
            QVERIFY(this->stored() == before);
            click(w, "annullaButton");
        });
        const StoredSettings after = this->stored();
        if (message.isEmpty()) {
            QVERIFY(m_messages.entries().isEmpty());
            QCOMPARE(after.fe.at(kFeFields.indexOf(field)), stored);
            QCOMPARE(after.fe.at(kFeFields.indexOf("Fe_denominazione")), QString("Centro Servizi"));
        } else {
            QVERIFY(after == before);
            // Warnings would not fail `cleanup`; the recorder is cleared so each case starts with
            // nothing recorded.
            m_messages.clear();
        }
    }

    // A chooser given up changes nothing; "OK" then posts the rate typed.
    void chooserCancelledAndRateTyped()
    {
        const QByteArray bmp = encoded(logo(600, 200, Qt::darkRed), "BMP");
        m_fx->addRow("impostazioni", {{"Iva_default", 22.0}, {"Logo_ca", bmp}});
        m_fx->dm().Tabimpostazioni->refresh();
        openFromTheMenu([&](TimpostazioniForm *w) {
            // The stored 22.0 is shown without decimals.
            QCOMPARE(child<ui::DbEdit>(w, "ivaDefault")->text(), QString("22"));
            // No answer is queued, so the stub returns an empty string, as a chooser closed
            // without a choice would.
            click(w, "logoCaButton"); // the chooser answers nothing
            // The stored 600x200 picture is still shown, so the refused choice did not clear it.
            QCOMPARE(child<ui::DbImage>(w, "logoCa")->picture().size(), QSize(600, 200));
            typePending(w, "ivaDefault", "10");
            click(w, "okButton");
        });
        QCOMPARE(m_filters.size(), 1);
        const StoredSettings s = stored();
        QCOMPARE(s.rows, 1);
        QCOMPARE(s.iva.toDouble(), 10.0);
        QVERIFY(s.logoCa.toByteArray() == bmp);
        // Either form of "no document logo" passes, since the row was created without one.
        QVERIFY(s.logoFatt.isNull() || s.logoFatt.toByteArray().isEmpty());
    }

    // A file that cannot be read is reported and leaves the picture alone.
    // A file that cannot be read, or that holds no picture, is reported
    // and the logo already stored stays, on screen and in the row.
    void unreadableFileReported_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("rowBefore");
        // The missing file is never written, so its path points at nothing in the temporary
        // directory.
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
            // With a row before, the stored logo must still be shown; on an empty table nothing
            // was ever loaded.
            QCOMPARE(picture->picture().isNull(), !rowBefore);
            // `OK` over a stored row proves posting keeps the old logo; on an empty table the
            // window is cancelled, so no row is created.
            click(w, rowBefore ? "okButton" : "annullaButton");
        });
        // Exactly one error for the failed load; it is then cleared so that the check in `cleanup`
        // passes.
        QCOMPARE(m_messages.textsOf("error").size(), 1);
        m_messages.clear();
        QCOMPARE(stored().rows, rowBefore ? 1 : 0);
        if (rowBefore)
            QVERIFY(stored().logoCa.toByteArray() == old);
    }

    // The stamp duty's settings beside the other electronic-invoice data:
    // shown from the row, stored by "OK".
    void stampDutySettings()
    {
        m_fx->addRow("impostazioni", {{"Iva_default", 22.0},
                                      {"Fe_regime_fiscale", "RF01"},
                                      {"Fe_bollo_soglia", 77.47},
                                      {"Fe_bollo_importo", 2.0},
                                      {"Fe_bollo_natura", "N1"}});
        m_fx->dm().Tabimpostazioni->refresh();
        openFromTheMenu([&](TimpostazioniForm *w) {
            // The comma is replaced before converting, so the check holds whether the box shows a
            // comma or a point as decimal separator.
            QCOMPARE(child<ui::DbEdit>(w, "feBolloSoglia")->text().replace(',', '.').toDouble(), 77.47);
            QCOMPARE(child<ui::DbEdit>(w, "feBolloImporto")->text().replace(',', '.').toDouble(), 2.0);
            auto *charged = child<ui::DbCheckBox>(w, "feBolloAddebito");
            // The seeded row does not set this flag, so the box starts cleared.
            QVERIFY(!charged->isChecked());
            QCOMPARE(child<ui::DbComboBox>(w, "feBolloNatura")->currentText(), QString("N1 - Escluse ex art. 15"));
            // The stamp-duty boxes sit inside the same group as the other electronic-invoice
            // boxes.
            QVERIFY(child<ui::DbEdit>(w, "feBolloSoglia")->parentWidget() == child<QWidget>(w, "feGroup"));
            type(w, "feBolloSoglia", "100");
            type(w, "feBolloImporto", "3");
            // Clicked 5 pixels from the left edge, halfway down, so the click lands on the box's
            // indicator.
            QTest::mouseClick(charged, Qt::LeftButton, {}, QPoint(5, charged->height() / 2));
            QVERIFY(charged->isChecked());
            QVERIFY(chooseCode(w, "feBolloNatura", "N2.2"));
            click(w, "okButton");
        });
        // These fields are outside `StoredSettings`, so they are read here through a cursor of
        // their own.
        store::Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("impostazioni");
        c.open();
        c.first();
        QCOMPARE(c.fieldByName("Fe_bollo_soglia")->asFloat(), 100.0);
        QCOMPARE(c.fieldByName("Fe_bollo_importo")->asFloat(), 3.0);
        QVERIFY(c.fieldByName("Fe_bollo_addebito")->asBoolean());
        QCOMPARE(c.fieldByName("Fe_bollo_natura")->asString(), QString("N2.2"));
        QVERIFY(m_messages.entries().isEmpty());
    }
};

CS_UI_TEST_MAIN(TestTimpostazioniForm)
#include "tst_timpostazioniform.moc"
