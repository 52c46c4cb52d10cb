/*
 * Qt Test cases for the evasion window that "Segna Evasa" opens from the register's general page.
 * init gives each test a fresh message recorder and fixture and pins TMOVForm::today to 14 March
 * 2006. Each test writes its movements, then evade opens the register, registers a handler with
 * ModalAction::whenShown, clicks the button and lets the test drive the modal. Results are read
 * back from the archive with the fixture's stored, and through the colour of the first grid row.
 * The data-driven cases pair each test with its _data method.
 */
#include "MovementFixture.h"
#include "RecordingMessages.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "movements/MovListPage.h"
#include "movements/TMOVForm.h"
#include "movements/TsegnaevasaForm.h"
#include "ui/DbEdit.h"
#include "ui/DbGrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>

using namespace store;
using namespace WindowDriver;

namespace {
const QDate kToday(2006, 3, 14);
// Foreground colours of a list row: savedOrDiscarded expects green after a movement is saved as
// done and to invoice, and red when the changes were thrown away.
const QColor kRed(0xFF, 0, 0), kGreen(0, 0x80, 0);

QTabWidget *pages(QWidget *w)
{
    return child<QTabWidget>(w, "pages");
}
} // namespace

// The evasion window opened by "Segna Evasa" of the register's list pages.
class TestEvasion : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    // Held by pointer so that init can build a new scope and fixture for each test and cleanup can
    // destroy them, fixture first.
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<MovementFixture> m_fx;

    // Opens the register, presses "Segna Evasa" on its first page and lets
    // `inside` drive the evasion window; `after` then sees the register.
    void evade(const std::function<void(TsegnaevasaForm *)> &inside,
               const std::function<void(TMOVForm *)> &after = {})
    {
        // The handler is registered before the click and sets `ran`, so a modal that never opened
        // fails the test. If `inside` left the window open, reject closes it so the click can
        // return. `after` then runs with the register still open, and chiudi closes it.
        runWindow<TMOVForm>([] { return showTMOVForm(); },
                            [&](TMOVForm *w) {
                                bool ran = false;
                                ModalAction::whenShown(
                                    [&](QWidget *modal) {
                                        ran = true;
                                        auto *e = qobject_cast<TsegnaevasaForm *>(modal);
                                        QVERIFY(e);
                                        inside(e);
                                        if (e->isVisible())
                                            e->reject();
                                    },
                                    "TsegnaevasaForm");
                                click(w->generalPage(), "segnaEvasaButton");
                                QVERIFY(ran);
                                if (after)
                                    after(w);
                                w->chiudi();
                            });
    }

    // Reads the foreground role of cell (0, 0) of the general grid; the tests that use it have a
    // single movement, so this is that movement's row.
    QColor rowColour(TMOVForm *w)
    {
        ui::DbGrid *grid = w->generalPage()->grid();
        return grid->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>();
    }

    // Ticks the boxes and fills the invoicing page as a user would.
    void markDoneToInvoice(TsegnaevasaForm *e)
    {
        // The window opens on the report page.
        QCOMPARE(pages(e)->currentWidget()->objectName(), QStringLiteral("rapportoPage"));
        QTest::mouseClick(child<QCheckBox>(e, "evasaSn"), Qt::LeftButton);
        QTest::mouseClick(child<QCheckBox>(e, "daFattSn"), Qt::LeftButton);
        // Ticking "Da Fatturare" brings the invoicing page forward.
        QCOMPARE(pages(e)->currentWidget()->objectName(), QStringLiteral("fatturaPage"));
        type(e, "impFatt", QStringLiteral("100"));
        type(e, "ivaFatt", QStringLiteral("20"));
        type(e, "daFatt1", QStringLiteral("RIPARAZIONE MISURATORE"));
        // Back to the first tab, where the report lines are typed.
        pages(e)->setCurrentIndex(0);
        type(e, "rapp1", QStringLiteral("SOSTITUITA STAMPANTE"));
    }

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<MovementFixture>();
        // A fixed date keeps any date-dependent behaviour of the register the same from run to
        // run.
        TMOVForm::today = [] { return kToday; };
    }
    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
    }

    // With no movement in the list, the button shows only an information message and no modal
    // opens, so evade is not used.
    void emptyListRefuses()
    {
        runWindow<TMOVForm>([] { return showTMOVForm(); },
                            [&](TMOVForm *w) {
                                click(w->generalPage(), "segnaEvasaButton");
                                w->chiudi();
                            });
        QCOMPARE(m_messages.textsOf(QStringLiteral("information")),
                 QStringList{QStringLiteral("Nessun movimento da completare")});
    }

    // "OK" saves every page's changes, "Annulla" and the close box none.
    void savedOrDiscarded_data()
    {
        // `way` is the object name of the button to click; an empty name means the window is
        // closed with close(), as the close box does.
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("saved");
        QTest::newRow("OK") << "okButton" << true;
        QTest::newRow("Annulla") << "annullaButton" << false;
        QTest::newRow("close box") << "" << false;
    }
    void savedOrDiscarded()
    {
        QFETCH(QString, way);
        QFETCH(bool, saved);
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        QColor before, afterColour;
        evade(
            [&](TsegnaevasaForm *e) {
                markDoneToInvoice(e);
                if (way.isEmpty())
                    e->close();
                else
                    click(e, way.toLatin1().constData());
                QVERIFY(!e->isVisible());
            },
            [&](TMOVForm *w) {
                // Whichever way the window was left, the movement cursor must no longer be in
                // edit.
                QVERIFY(!m_fx->dm().Tabmov->isEditing());
                afterColour = rowColour(w);
            });
        const auto stored = [&](const char *f) { return m_fx->stored("MOV", "Id", 1, QLatin1String(f)); };
        QCOMPARE(stored("Evasa_sn").toBool(), saved);
        QCOMPARE(stored("Da_fatt_sn").toBool(), saved);
        QCOMPARE(stored("Imp_fatt").toDouble(), saved ? 100.0 : 0.0);
        QCOMPARE(stored("Iva_fatt").toDouble(), saved ? 20.0 : 0.0);
        QCOMPARE(stored("Da_fatt1").toString(), saved ? QStringLiteral("RIPARAZIONE MISURATORE") : QString());
        QCOMPARE(stored("Rapp1").toString(), saved ? QStringLiteral("SOSTITUITA STAMPANTE") : QString());
        QCOMPARE(afterColour, saved ? kGreen : kRed);
    }

    // "Iva%" starts at the settings' ordinary rate, as a new document line
    // does, unless the movement has its own; an amount typed with the fourth
    // text line empty is saved with that rate (the invoice then bills it).
    void amountToInvoiceAndItsRate_data()
    {
        QTest::addColumn<QVariant>("settingsRate");
        QTest::addColumn<QVariant>("movementRate");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("stored");
        // Cases: the settings rate is shown and stored; a changed settings rate follows; a rate
        // already on the movement wins over the settings; a null settings rate shows an empty box
        // and stores 0.
        QTest::newRow("the ordinary 22") << QVariant(22.0) << QVariant() << "22" << 22.0;
        QTest::newRow("a rate changed in the settings") << QVariant(10.0) << QVariant() << "10" << 10.0;
        QTest::newRow("the movement's own rate stays") << QVariant(22.0) << QVariant(4.0) << "4" << 4.0;
        QTest::newRow("no rate in the settings") << QVariant() << QVariant() << "" << 0.0;
    }
    void amountToInvoiceAndItsRate()
    {
        QFETCH(QVariant, settingsRate);
        QFETCH(QVariant, movementRate);
        QFETCH(QString, shown);
        QFETCH(double, stored);
        // The settings row is posted before the movement exists, so the window reads the new
        // Iva_default when it opens.
        store::Cursor &settings = *m_fx->dm().Tabimpostazioni;
        settings.edit();
        settings.fieldByName("Iva_default")->setValue(settingsRate);
        settings.post();
        QVariantMap more;
        if (movementRate.isValid())
            more.insert("Iva_fatt", movementRate);
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday, more);
        evade([&](TsegnaevasaForm *e) {
            QTest::mouseClick(child<QCheckBox>(e, "evasaSn"), Qt::LeftButton);
            QTest::mouseClick(child<QCheckBox>(e, "daFattSn"), Qt::LeftButton);
            QCOMPARE(pages(e)->currentWidget()->objectName(), QStringLiteral("fatturaPage"));
            QCOMPARE(child<ui::DbEdit>(e, "ivaFatt")->text(), shown);
            // The amount is typed with a decimal comma, "85,00", and must be stored as 85.0.
            type(e, "impFatt", QStringLiteral("85,00"));
            QVERIFY(child<ui::DbEdit>(e, "daFatt4")->text().isEmpty());
            click(e, "okButton");
            QVERIFY(!e->isVisible());
        });
        const auto value = [&](const char *f) { return m_fx->stored("MOV", "Id", 1, QLatin1String(f)); };
        QCOMPARE(value("Imp_fatt").toDouble(), 85.0);
        QCOMPARE(value("Iva_fatt").toDouble(), stored);
        QCOMPARE(value("Da_fatt_sn").toBool(), true);
    }

    // Unticking "Da Fatturare" leaves the page where it is.
    void untickingKeepsPage()
    {
        // Da_fatt_sn starts true, so the box is ticked when the window opens and the click unticks
        // it.
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday, {{"Da_fatt_sn", true}});
        evade([&](TsegnaevasaForm *e) {
            QVERIFY(child<QCheckBox>(e, "daFattSn")->isChecked());
            QTest::mouseClick(child<QCheckBox>(e, "daFattSn"), Qt::LeftButton);
            QCOMPARE(pages(e)->currentWidget()->objectName(), QStringLiteral("rapportoPage"));
            // With "Da Fatturare" unticked, giaFattSn is disabled.
            QVERIFY(!child<QCheckBox>(e, "giaFattSn")->isEnabled());
        });
    }

    // The "diciture" button N keeps its slot while the typical texts are open
    // and hands the slot to them; -1 otherwise.
    void dicitureSlots_data()
    {
        QTest::addColumn<int>("line");
        for (int n = 1; n <= 4; ++n)
            QTest::newRow(qPrintable(QStringLiteral("Da_fatt%1").arg(n))) << n;
    }
    void dicitureSlots()
    {
        QFETCH(int, line);
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        // The hook is replaced by a stub that records the slot it was given and the slot that
        // segnaevasaForm reports during the call. The stub returns 0, and the hook is restored
        // once the register has closed.
        auto saved = TsegnaevasaForm::openInvoiceTexts;
        int given = 0, during = 0;
        TsegnaevasaForm::openInvoiceTexts = [&](int slot, QWidget *) {
            given = slot;
            during = segnaevasaForm->dicitureSlot();
            return 0;
        };
        evade([&](TsegnaevasaForm *e) {
            // -1 before the button is pressed and again once the stub has returned; only during
            // the call does dicitureSlot equal the line.
            QCOMPARE(e->dicitureSlot(), -1);
            // Index 1 is the tab that holds the four diciture buttons.
            pages(e)->setCurrentIndex(1);
            click(e, qPrintable(QStringLiteral("diciture%1Button").arg(line)));
            QCOMPARE(e->dicitureSlot(), -1);
        });
        TsegnaevasaForm::openInvoiceTexts = saved;
        QCOMPARE(given, line);
        QCOMPARE(during, line);
    }

    // The typical-texts window itself writes the chosen text into the slot's
    // line of the movement.
    void dicitureWritesTheSlot()
    {
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday);
        m_fx->addRow("diciture_tipiche", {{"Id", 1}, {"Descrizione", "CANONE ASSISTENZA"}});
        // The texts window reads Tabdiciture, so that cursor is refreshed to see the row just
        // written.
        m_fx->dm().cursor("Tabdiciture")->refresh();
        evade([&](TsegnaevasaForm *e) {
            pages(e)->setCurrentIndex(1);
            bool chosen = false;
            // The only typical text is the current one, so "selezionaButton" picks "CANONE
            // ASSISTENZA".
            ModalAction::whenShown([&](QWidget *texts) { chosen = ModalAction::clickButton(texts, "selezionaButton"); },
                                   "TextListForm");
            click(e, "diciture3Button");
            QVERIFY(chosen);
            QCOMPARE(child<ui::DbEdit>(e, "daFatt3")->text(), QStringLiteral("CANONE ASSISTENZA"));
            click(e, "okButton");
        });
        QCOMPARE(m_fx->stored("MOV", "Id", 1, "Da_fatt3").toString(), QStringLiteral("CANONE ASSISTENZA"));
    }

    void contractOfTheSerial_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");
        QTest::newRow("on a contract line")
            << "AB1234567" << "Trovato contratto per la matricola AB1234567 descrizione: NETTUNA 200" << "31/12/2006";
        QTest::newRow("line of a missing contract")
            << "ORPHAN" << "Trovato contratto per la matricola ORPHAN descrizione: ERA 100" << "";
        QTest::newRow("on no line") << "ZZ9" << "NON ESISTE ALCUN CONTRATTO CON QUESTA MATRICOLA" << "";
        QTest::newRow("no serial") << "" << "NON ESISTE ALCUN CONTRATTO CON QUESTA MATRICOLA" << "";
    }
    void contractOfTheSerial()
    {
        QFETCH(QString, serial);
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        // Contract 7 of kAlfa for 2006 and its single line for AB1234567.
        m_fx->addRow("ele_contratti", {{"ID", 7}, {"ID_CLIENTE", MovementFixture::kAlfa},
                                       {"VAL_DAL", QDate(2006, 1, 1)}, {"VAL_AL", QDate(2006, 12, 31)}});
        m_fx->addRow("LINEE_CONTRATTI", {{"ID", 1}, {"ID_ELENCO", 7}, {"MATRICOLA", "AB1234567"},
                                         {"DESCRIZIONE", "NETTUNA 200"}});
        // A line whose ID_ELENCO names no contract row.
        m_fx->addRow("LINEE_CONTRATTI", {{"ID", 2}, {"ID_ELENCO", 99}, {"MATRICOLA", "ORPHAN"},
                                         {"DESCRIZIONE", "ERA 100"}});
        m_fx->addMovement(1, MovementFixture::kIntervento, kToday, {{"MATRICOLA_MS", serial}});
        m_fx->refreshAll();
        evade([&](TsegnaevasaForm *e) {
            pages(e)->setCurrentWidget(child<QWidget>(e, "rinnovoPage"));
            QCOMPARE(child<QLabel>(e, "contratto1")->text(), line1);
            QCOMPARE(child<QLabel>(e, "contratto2")->text(), line2);
            // Annulla leaves the movement as stored.
            click(e, "annullaButton");
        });
    }
};

CS_UI_TEST_MAIN(TestEvasion)
#include "tst_evasion.moc"
