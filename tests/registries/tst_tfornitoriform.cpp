/*
 * Drives the supplier registry window through its list and edit pages against a fixture table,
 * checking what the user sees, what the message service records and what ends up stored. Each test
 * slot opens a new window with runWindow, acts inside the callback, closes it with "Chiudi", then
 * reads the fornitori table back through a fresh cursor. init builds a fresh fixture holding one
 * supplier with id 1 and routes messages to a recorder. cleanup tears both down and asserts that
 * no modal action is left pending or abandoned, that the global window reference is null and that
 * no error was recorded. Each data-driven slot pairs a _data table with the test of the same name.
 */
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "registries/TfornitoriForm.h"
#include "ui/DbEdit.h"
#include "ui/DbGrid.h"
#include "ui/MessageBoxService.h"
#include "ui/WindowRegistry.h"

#include <QPushButton>

using namespace store;
using namespace WindowDriver;

namespace {
// Words expected when the window refuses a close while on the list page.
const QString kClose = QStringLiteral("Per chiudere usare il tasto chiudi.");
// Warning expected when the partita IVA box is left holding a wrong number.
const QString kPivaError = QStringLiteral("Errore P. Iva");
// Warning expected when the municipality box is left holding a town the list does not know.
const QString kComuneError = QStringLiteral("Errore Sul Comune inserito");
} // namespace

class TestTfornitoriForm : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    // Installed in init after the recorder is cleared, so every message shown during a test lands
    // in m_messages.
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;

    // Returns the window's dialog result; closeGuard compares it with QDialog::Accepted after a
    // close by "Chiudi".
    int runWindow(const std::function<void(TfornitoriForm *)> &action)
    {
        return WindowDriver::runWindow<TfornitoriForm>([] { return showTfornitoriForm(); }, action);
    }

    // Opens its own cursor on the fixture folder rather than TabFornitori, so it reads what was
    // posted, not what the form is still holding.
    QVariant stored(int id, const QString &field)
    {
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("fornitori");
        c.open();
        if (!c.locate("Id_fornitore", id))
            return QStringLiteral("absent");
        return c.fieldByName(field)->value();
    }

    // Formats each recorded message as "kind:text", e.g. "warning:Errore P. Iva", the same shape
    // as the expected lists in the data tables.
    QStringList seen() const
    {
        QStringList out;
        for (const auto &e : m_messages.entries())
            out << e.kind + ":" + e.text;
        return out;
    }

    static bool shows(QWidget *w, const char *button) { return child<QPushButton>(w, button)->isVisible(); }

private slots:
    void init()
    {
        m_messages.clear();
        // Messages are cleared before the new scope starts, so nothing from an earlier test is
        // counted.
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
        m_fx->addRow("fornitori", {{"Id_fornitore", 1}, {"Ragione_sociale", "ALFA FORNITURE SRL"},
                                   {"Piva", RegistryFixture::piva(1234567890)}, {"Comune", "ROMA"},
                                   {"Provincia", "RM"}, {"Indirizzo", "VIA TIBURTINA 100"}, {"Cap", "00118"},
                                   {"Email1", "Ordini@Alfa.it"}});
        // The row was added straight to the fixture, so the dataset is refreshed to show it.
        m_fx->dm().TabFornitori->refresh();
    }

    void cleanup()
    {
        // The fixture goes before the message scope, so anything said while it closes is still
        // recorded and checked below.
        m_fx.reset();
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        QCOMPARE(TfornitoriFormRef, nullptr);
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    // The list's columns, and one strip of buttons under the pages that
    // follows the page: "Nuovo", "Modifica", "Chiudi" or "Ok", "Annulla".
    void listAndButtonStrips()
    {
        runWindow([&](TfornitoriForm *w) {
            QCOMPARE(w->windowTitle(), QString("Elenco fornitori:"));
            QCOMPARE(page(w), QString("listPage"));
            auto *grid = child<ui::DbGrid>(w, "grid");
            QStringList titles;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                titles << grid->model()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(titles, (QStringList{"Ragione sociale", "P.IVA", "Comune", "Provincia", "Indirizzo", "CAP"}));
            QCOMPARE(grid->model()->index(0, 0).data().toString(), QString("ALFA FORNITURE SRL"));
            // The list offers no delete button at all.
            QVERIFY(!w->findChild<QPushButton *>("eliminaButton"));
            QCOMPARE(child<QPushButton>(w, "chiudiButton")->text(), QString("Chiudi"));
            QCOMPARE(child<QPushButton>(w, "okButton")->text(), QString("Ok"));
            // The first pass checks the list page as opened; the second enters the edit page with
            // "Modifica"; the third leaves it with "Annulla", so the strip is checked both ways
            // and on the way back.
            for (bool edit : {false, true, false}) {
                if (edit)
                    click(w, "modificaButton");
                else if (page(w) == "editPage")
                    click(w, "annullaButton");
                QCOMPARE(page(w), edit ? QString("editPage") : QString("listPage"));
                for (const char *b : {"nuovoButton", "modificaButton", "chiudiButton"})
                    QVERIFY2(shows(w, b) == !edit, b);
                for (const char *b : {"okButton", "annullaButton"})
                    QVERIFY2(shows(w, b) == edit, b);
            }
            // Province and CAP are shown, grey, and only the rule fills them.
            for (const char *box : {"provincia", "cap"}) {
                QVERIFY(child<ui::DbEdit>(w, box)->isReadOnly());
                // Read-only boxes are painted grey (0xc0 in each channel), while "comune" stays
                // editable.
                QCOMPARE(child<ui::DbEdit>(w, box)->palette().color(QPalette::Base), QColor(0xc0, 0xc0, 0xc0));
            }
            QVERIFY(!child<ui::DbEdit>(w, "comune")->isReadOnly());
            click(w, "chiudiButton");
        });
        // Moving between pages and closing with "Chiudi" shows no message at all.
        QVERIFY(m_messages.entries().isEmpty());
    }

    // Leaving the municipality box fills province and CAP from the list of
    // municipalities; an unknown one empties them, with the rule's warning.
    void provinceAndCapFromTheMunicipality_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("provincia");
        QTest::addColumn<QString>("cap");
        QTest::addColumn<QStringList>("said");
        // Typed in lower case; the stored check upper-cases it, so "milano" is expected back as
        // "MILANO".
        QTest::newRow("another town") << "milano" << "MI" << "20121" << QStringList();
        QTest::newRow("a small town") << "Zungri" << "VV" << "89867" << QStringList();
        QTest::newRow("the same town") << "ROMA" << "RM" << "00118" << QStringList();
        // An unknown town leaves both boxes empty and raises exactly one warning.
        QTest::newRow("not in the list") << "ROMA CAPUT MUNDI" << "" << "" << QStringList{"warning:" + kComuneError};
    }

    void provinceAndCapFromTheMunicipality()
    {
        QFETCH(QString, typed);
        QFETCH(QString, provincia);
        QFETCH(QString, cap);
        QFETCH(QStringList, said);
        runWindow([&](TfornitoriForm *w) {
            click(w, "modificaButton");
            // Cleared after entering the edit page, so only what typing into the box causes is
            // compared.
            m_messages.clear();
            type(w, "comune", typed);
            QCOMPARE(seen(), said);
            QCOMPARE(child<ui::DbEdit>(w, "provincia")->text(), provincia);
            QCOMPARE(child<ui::DbEdit>(w, "cap")->text(), cap);
            // The window checks nothing: even an unknown town is posted.
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        // The box stores capitals whatever the case typed, including the unknown town.
        QCOMPARE(stored(1, "Comune").toString(), typed.toUpper());
        QCOMPARE(stored(1, "Provincia").toString(), provincia);
        QCOMPARE(stored(1, "Cap").toString(), cap);
    }

    // A wrong partita IVA is reported as the box is left and the focus is
    // sent back to it; the value stays and "Ok" still posts it.
    void wrongVatNumberReported_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("wrong");
        const QString good = RegistryFixture::piva(987654321);
        QString badDigit = good;
        // Raises the last digit by one, wrapping 9 to 0, so the number differs from a valid one in
        // its check position only.
        badDigit[10] = QChar('0' + (good[10].digitValue() + 1) % 10);
        QTest::newRow("valid") << good << false;
        QTest::newRow("wrong check digit") << badDigit << true;
        // Seven digits, too few for a partita IVA.
        QTest::newRow("too short") << "1234567" << true;
        QTest::newRow("letters") << "ABCDEFGHILM" << true;
    }

    void wrongVatNumberReported()
    {
        QFETCH(QString, typed);
        QFETCH(bool, wrong);
        runWindow([&](TfornitoriForm *w) {
            click(w, "modificaButton");
            m_messages.clear();
            type(w, "piva", typed);
            // A wrong number gives the warning first, then a focus request naming the window and
            // the field.
            const QStringList said{"warning:" + kPivaError, "focus:TfornitoriForm.Piva"};
            QCOMPARE(seen(), wrong ? said : QStringList());
            // The focus the rule asks for reaches this window's box.
            QCOMPARE(ui::WindowRegistry::findEditor(ui::WindowRegistry::find("TfornitoriForm"), "Piva"),
                     child<QWidget>(w, "piva"));
            QCOMPARE(child<ui::DbEdit>(w, "piva")->text(), typed);
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        // Wrong numbers are stored as typed, just as a valid one is.
        QCOMPARE(stored(1, "Piva").toString(), typed);
    }

    // Every box turns letters into capitals but the two e-mail addresses,
    // stored as typed.
    void lettersAsStored_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // The two e-mail rows expect the text back with its case unchanged.
        QTest::newRow("Email1") << "email1" << "Email1" << "Mario.Rossi@Example.it" << "Mario.Rossi@Example.it";
        QTest::newRow("Email2") << "email2" << "Email2" << "info@beta-forniture.com" << "info@beta-forniture.com";
        QTest::newRow("Ragione sociale") << "ragioneSociale" << "Ragione_sociale" << "beta forniture snc"
                                         << "BETA FORNITURE SNC";
        QTest::newRow("Indirizzo") << "indirizzo" << "Indirizzo" << "via appia 12" << "VIA APPIA 12";
        QTest::newRow("Cognome nome") << "cognomeNome" << "Cognome_nome" << "Rossi Mario" << "ROSSI MARIO";
        QTest::newRow("Tel1") << "tel1" << "Tel1" << "06 1234 int. 5" << "06 1234 INT. 5";
        QTest::newRow("Cell2") << "cell2" << "Cell2" << "333 1234567 (sera)" << "333 1234567 (SERA)";
        QTest::newRow("Fax1") << "fax1" << "Fax1" << "06 5678 uff." << "06 5678 UFF.";
        QTest::newRow("Commenti") << "commenti" << "Commenti" << "consegna il lunedi'" << "CONSEGNA IL LUNEDI'";
    }

    void lettersAsStored()
    {
        QFETCH(QString, box);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        runWindow([&](TfornitoriForm *w) {
            click(w, "nuovoButton");
            // "Nuovo" opens the edit page with the focus on the business name box.
            QCOMPARE(w->focusWidget(), child<QWidget>(w, "ragioneSociale"));
            type(w, qPrintable(box), typed);
            QCOMPARE(child<ui::DbEdit>(w, qPrintable(box))->text(), expected);
            // "Ok" checks nothing: a supplier with one box filled is posted.
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
        // The fixture row plus the one just posted; the new supplier is expected under id 2.
        QCOMPARE(m_fx->storedCount("fornitori"), 2);
        QCOMPARE(stored(2, field).toString(), expected);
    }

    // Only "Chiudi" closes: any other close, on either page, is refused with
    // the same words, and a supplier being typed keeps its typing.
    void closeGuard_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("list, close box") << "listPage" << false;
        QTest::newRow("list, Escape") << "listPage" << true;
        QTest::newRow("edit, close box") << "editPage" << false;
        QTest::newRow("edit, Escape") << "editPage" << true;
    }

    void closeGuard()
    {
        QFETCH(QString, pageName);
        QFETCH(bool, byEscape);
        const int result = runWindow([&](TfornitoriForm *w) {
            if (pageName == "editPage") {
                click(w, "modificaButton");
                // Puts unsaved changes in two boxes, so a refused close has typing to keep.
                type(w, "indirizzo", "VIA NOMENTANA 5");
                typePending(w, "commenti", "PAGA A 30 GIORNI");
            }
            m_messages.clear();
            // byEscape chooses between pressing Escape and the window's close box.
            QVERIFY(closeRefused(w, byEscape));
            QCOMPARE(page(w), pageName);
            // A supplier being edited: the question first, "Annulla" stays.
            const QStringList said{pageName == "editPage" ? QString("Salvare le modifiche?") : kClose};
            QCOMPARE(m_messages.texts(), said);
            if (pageName == "editPage") {
                // The refused close neither posted nor cancelled: the table is still in edit state
                // and the typing is still in the box.
                QCOMPARE(m_fx->dm().TabFornitori->state(), Cursor::State::Edit);
                QCOMPARE(child<ui::DbEdit>(w, "commenti")->text(), QString("PAGA A 30 GIORNI"));
                // "Ok" posts the changes and returns to the list, where "Chiudi" is shown again.
                click(w, "okButton");
                QCOMPARE(page(w), QString("listPage"));
            }
            click(w, "chiudiButton");
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // After the window has closed the recorder holds only that one message, so "Ok" and
        // "Chiudi" add none.
        QCOMPARE(m_messages.texts(),
                 QStringList{pageName == "editPage" ? QString("Salvare le modifiche?") : kClose});
        if (pageName == "editPage") {
            // Both changed boxes reach the table after "Ok", including the one that was still
            // being typed.
            QCOMPARE(stored(1, "Indirizzo").toString(), QString("VIA NOMENTANA 5"));
            QCOMPARE(stored(1, "Commenti").toString(), QString("PAGA A 30 GIORNI"));
        }
    }
};

CS_UI_TEST_MAIN(TestTfornitoriForm)
#include "tst_tfornitoriform.moc"
