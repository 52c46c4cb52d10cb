/*
 * Drives the subject-and-qualifications window (Tsoggettoform) through WindowDriver, with every
 * message captured by RecordingMessages. The tests check the view and edit pages, which boxes
 * unlock for each subject kind, the required-field checks on OK, adding and deleting
 * qualifications through the Tlsogg_form entry, and the close guard. Each test gets a fresh
 * RegistryFixture and message scope from init. Rows are written to the fixture's tables and the
 * shared cursors are refreshed before the window opens. Modal entries are answered by callbacks
 * registered with ModalAction::whenShown before the click that opens them, and cleanup asserts
 * that nothing was left behind.
 */
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "registries/Tlsogg_form.h"
#include "registries/Tsoggettoform.h"
#include "ui/BoxLock.h"
#include "ui/DbComboBox.h"
#include "ui/DbDateEdit.h"
#include "ui/DbEdit.h"
#include "ui/DbGrid.h"
#include "ui/MessageBoxService.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

using namespace store;
using namespace WindowDriver;

namespace {
// kNoSubject has no "kind:" prefix because it is compared against texts(). The other three carry
// the prefix so they match the strings that seen() builds.
const QString kNoSubject = "Inserire prima i dati generali sul soggetto obbligato tramite il bottone modifica in alto.";
const QString kQuestion = "question:Sei sicuro di volere cancellare l'abilitazione selezionata?";
const QString kUsed = "warning:Eliminazione impossibile. Eliminare prima i tecnici legati a questa abilitazione.";
const QString kDeleted = "information:Abilitazione eliminata correttamente.";
} // namespace

class TestTsoggettoform : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    // Points the message service at m_messages for the length of one test; cleanup resets it after
    // the fixture.
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;

    // Opens the window with showTsoggettoform, runs the action against it and returns the dialog
    // result, which closeGuard compares with QDialog::Accepted.
    int runWindow(const std::function<void(Tsoggettoform *)> &action)
    {
        return WindowDriver::runWindow<Tsoggettoform>([] { return showTsoggettoform(); }, action);
    }

    // Both cursors are refreshed so that the window reads the new subject and its qualification
    // list from the rows just written.
    void addSubject(const QVariantMap &values)
    {
        m_fx->addRow("soggetto_obbligato", values);
        m_fx->dm().Tabsoggetto->refresh();
        m_fx->dm().TabLsogg->refresh();
    }
    // Each qualification belongs to subject 1 with kind "3". Only TabLsogg needs refreshing
    // because the subject row is unchanged.
    void addQualification(int id, const QString &seal)
    {
        m_fx->addRow("Lsoggetto_obbligato",
                     {{"Id_Lsogg", id}, {"Id_sogg", 1}, {"Tipo_abilitazione", "3"}, {"Id_al_sigillo", seal}});
        m_fx->dm().TabLsogg->refresh();
    }
    // Holds every field that confirmChecks treats as required for kind "0", so removing any single
    // one of them makes OK refuse.
    static QVariantMap legalPerson()
    {
        return {{"Id_sogg_obbl", 1}, {"Piva", RegistryFixture::piva(1234567890)}, {"PG_PF", "0"},
                {"PG_denominazione", "LABORATORIO SRL"}, {"PG_comune_fiscale", "ROMA"}, {"PG_prov_fiscale", "RM"}};
    }
    // The kind "1" counterpart of legalPerson, with every field a natural person needs.
    static QVariantMap naturalPerson()
    {
        return {{"Id_sogg_obbl", 1}, {"Piva", RegistryFixture::piva(1234567890)}, {"PG_PF", "1"},
                {"PF_cognome", "ROSSI"}, {"PF_nome", "MARIO"}, {"PF_sesso", "M"},
                {"Pf_data_nascita", QDate(1970, 5, 4)}, {"Pf_comune_nascita", "ROMA"}, {"Pf_prov_nascita", "RM"}};
    }
    // Joins kind and text, so a confirmation question appears as "question:Sei sicuro…" and
    // compares equal to kQuestion.
    QStringList seen() const
    {
        QStringList out;
        for (const auto &e : m_messages.entries())
            out << e.kind + ":" + e.text;
        return out;
    }

private slots:
    void init()
    {
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
    }

    // Fails a test that leaves a modal action pending or abandoned, leaves either form reference
    // set, or records any "error" message.
    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        QCOMPARE(TsoggettoformRef, nullptr);
        QCOMPARE(Tlsogg_formRef, nullptr);
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    // The group of the subject's kind shows on the view page; a subject of no
    // kind leaves both as they are.
    void viewShowsTheGroupOfTheKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("legalShown");
        QTest::addColumn<bool>("naturalShown");
        QTest::newRow("legal person") << "0" << true << false;
        QTest::newRow("natural person") << "1" << false << true;
        QTest::newRow("no kind") << "" << true << true;
    }
    void viewShowsTheGroupOfTheKind()
    {
        QFETCH(QString, kind);
        QFETCH(bool, legalShown);
        QFETCH(bool, naturalShown);
        QVariantMap subject = legalPerson();
        // An empty row value becomes a null QVariant rather than "", so the stored field has no
        // kind at all.
        subject["PG_PF"] = kind.isEmpty() ? QVariant() : QVariant(kind);
        addSubject(subject);
        runWindow([&](Tsoggettoform *w) {
            QCOMPARE(w->windowTitle(), QString("Dati sul Soggetto Obbligato e relative abilitazioni"));
            QCOMPARE(page(w), QString("viewPage"));
            QCOMPARE(!child<QGroupBox>(w, "legalGroup")->isHidden(), legalShown);
            QCOMPARE(!child<QGroupBox>(w, "naturalGroup")->isHidden(), naturalShown);
            click(w, "chiudiButton");
        });
    }

    // Which boxes take typing on the edit page, by the kind.
    void kindRule_data()
    {
        QTest::addColumn<QString>("kind"); // stored, or "click 0"/"click 1" from no kind
        QTest::addColumn<QStringList>("open");
        const QStringList legal{"denominazione", "comuneFiscale"};
        const QStringList natural{"cognome", "nome", "comuneNascita", "sesso", "dataNascita"};
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("0") << "0" << legal;
        QTest::newRow("1") << "1" << natural;
        QTest::newRow("empty, then Persona Giuridica") << "click 0" << legal;
        QTest::newRow("empty, then Persona Fisica") << "click 1" << natural;
    }
    void kindRule()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, open);
        QVariantMap subject = legalPerson();
        // The "click" rows also start from a null kind and set it later through a radio button
        // inside the window.
        subject["PG_PF"] = kind.isEmpty() || kind.startsWith("click") ? QVariant() : QVariant(kind);
        addSubject(subject);
        runWindow([&](Tsoggettoform *w) {
            click(w, "modificaButton");
            QCOMPARE(page(w), QString("editPage"));
            // Modifica puts the focus on the piva box.
            QCOMPARE(w->focusWidget(), child<QWidget>(w, "piva"));
            if (kind == "click 0")
                QTest::mouseClick(child<QRadioButton>(w, "personaGiuridica"), Qt::LeftButton, {}, QPoint(5, 5));
            if (kind == "click 1")
                QTest::mouseClick(child<QRadioButton>(w, "personaFisica"), Qt::LeftButton, {}, QPoint(5, 5));
            for (const char *name : {"denominazione", "comuneFiscale", "provFiscale", "cognome", "nome",
                                     "comuneNascita", "provNascita", "sesso", "dataNascita"}) {
                QWidget *box = child<QWidget>(w, name);
                // The box name is passed as the failure text so a failure identifies the box. A
                // box must be locked exactly when it is missing from the open list, so the "empty"
                // row expects all nine boxes locked.
                QVERIFY2(ui::isBoxLocked(box) == !open.contains(name), name);
            }
            // mid(6) strips "click " and leaves "0" or "1". Clicking a radio button writes PG_PF
            // into Tabsoggetto straight away, before OK is pressed.
            if (kind.startsWith("click"))
                QCOMPARE(m_fx->dm().Tabsoggetto->fieldByName("PG_PF")->asString(), kind.mid(6));
            // Annulla returns to the view page first, because closeGuard shows that closing is
            // refused while the edit page is showing.
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
    }

    // "OK" with one required box empty says why and keeps the edit page.
    void confirmChecks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<bool>("refused");
        QTest::newRow("legal, complete") << "0" << "" << false;
        // The rows remove Piva and each legal field one at a time; every such row must be refused.
        for (const char *f : {"Piva", "PG_denominazione", "PG_comune_fiscale", "PG_prov_fiscale"})
            QTest::addRow("legal, no %s", f) << "0" << f << true;
        QTest::newRow("natural, complete") << "1" << "" << false;
        for (const char *f : {"Piva", "PF_cognome", "PF_nome", "Pf_comune_nascita", "Pf_prov_nascita", "PF_sesso"})
            QTest::addRow("natural, no %s", f) << "1" << f << true;
        // The date box always shows its separators.
        QTest::newRow("natural, no birth date") << "1" << "Pf_data_nascita" << false;
    }
    void confirmChecks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, missing);
        QFETCH(bool, refused);
        QVariantMap subject = kind == "0" ? legalPerson() : naturalPerson();
        // Removing "" leaves the "complete" rows untouched.
        subject.remove(missing);
        addSubject(subject);
        runWindow([&](Tsoggettoform *w) {
            click(w, "modificaButton");
            // Cleared after Modifica so that only the messages from OK are compared.
            m_messages.clear();
            click(w, "okButton");
            QCOMPARE(m_messages.texts(), refused ? QStringList{kRequired} : QStringList());
            QCOMPARE(page(w), refused ? QString("editPage") : QString("viewPage"));
            if (refused)
                click(w, "annullaButton");
            click(w, "chiudiButton");
        });
    }

    // The first "Modifica" on an empty table starts the one record; before
    // it, qualifications cannot be added.
    void firstModificaCreatesTheSubject()
    {
        // The table starts empty, so no subject exists yet.
        QCOMPARE(m_fx->storedCount("soggetto_obbligato"), 0);
        runWindow([&](Tsoggettoform *w) {
            // Both qualification buttons are refused while there is no subject, and each click
            // gives its own kNoSubject.
            click(w, "nuovaAbilitazioneButton");
            click(w, "modificaAbilitazioneButton");
            QCOMPARE(m_messages.texts(), (QStringList{kNoSubject, kNoSubject}));
            m_messages.clear();
            click(w, "modificaButton");
            QCOMPARE(page(w), QString("editPage"));
            type(w, "piva", RegistryFixture::piva(1234567890));
            QTest::mouseClick(child<QRadioButton>(w, "personaGiuridica"), Qt::LeftButton, {}, QPoint(5, 5));
            type(w, "denominazione", "LABORATORIO SRL");
            type(w, "comuneFiscale", "ROMA");
            // The province comes from the municipalities table when it knows
            // the town; the test gives it straight.
            m_fx->dm().Tabsoggetto->fieldByName("PG_prov_fiscale")->setAsString("RM");
            // Saving a new subject gives no information message and returns to the view page.
            click(w, "okButton");
            QCOMPARE(m_messages.textsOf("information"), QStringList());
            QCOMPARE(page(w), QString("viewPage"));
            // The saved kind is "0", so the natural-person group is hidden.
            QVERIFY(child<QGroupBox>(w, "naturalGroup")->isHidden());
            m_messages.clear();
            // Now a qualification can be added.
            ModalAction::whenShown(
                [&](QWidget *entry) {
                    QCOMPARE(entry->windowTitle(), QString("Dati abilitazione:"));
                    auto *kind = child<ui::DbComboBox>(entry, "tipoAbilitazione");
                    kind->setCurrentIndex(2);
                    emit kind->activated(2);
                    type(entry, "idAlSigillo", "ab123456");
                    QVERIFY(ModalAction::clickButton(entry, "okButton"));
                },
                "Tlsogg_form");
            click(w, "nuovaAbilitazioneButton");
            // Saving the qualification raises no message of any kind.
            QCOMPARE(seen(), QStringList());
            QCOMPARE(child<ui::DbGrid>(w, "qualificationsGrid")->model()->rowCount(), 1);
            click(w, "chiudiButton");
        });
        QCOMPARE(m_fx->storedCount("soggetto_obbligato"), 1);
        QCOMPARE(m_fx->storedCount("Lsoggetto_obbligato"), 1);
        // A separate Cursor reads straight from the fixture folder, so the check does not depend
        // on the shared cursors.
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("Lsoggetto_obbligato");
        c.open();
        QCOMPARE(c.fieldByName("Id_al_sigillo")->asString(), QString("AB123456"));
        QCOMPARE(c.fieldByName("Tipo_abilitazione")->asString(), QString("3"));
        // The new qualification is linked to the subject created by the first Modifica.
        QCOMPARE(c.fieldByName("Id_sogg")->asInteger(), m_fx->dm().Tabsoggetto->fieldByName("Id_sogg_obbl")->asInteger());
    }

    // The qualification entry wants both values; "Annulla" drops the new one.
    void qualificationEntry_data()
    {
        QTest::addColumn<QString>("seal");
        QTest::addColumn<bool>("chooseKind");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("stored");
        // The "no seal" and "no kind" rows each refuse with kRequired and store nothing. Annulla
        // stores nothing and says nothing.
        QTest::newRow("both") << "X1" << true << "okButton" << QStringList() << 1;
        QTest::newRow("no seal") << "" << true << "okButton" << QStringList{kRequired} << 0;
        QTest::newRow("no kind") << "X1" << false << "okButton" << QStringList{kRequired} << 0;
        QTest::newRow("Annulla") << "X1" << true << "annullaButton" << QStringList() << 0;
    }
    void qualificationEntry()
    {
        QFETCH(QString, seal);
        QFETCH(bool, chooseKind);
        QFETCH(QString, button);
        QFETCH(QStringList, messages);
        QFETCH(int, stored);
        addSubject(legalPerson());
        QStringList said;
        runWindow([&](Tsoggettoform *w) {
            ModalAction::whenShown(
                [&](QWidget *entry) {
                    if (chooseKind) {
                        auto *kind = child<ui::DbComboBox>(entry, "tipoAbilitazione");
                        // Index 0 is enough here because the test only needs some kind chosen, not
                        // a particular one.
                        kind->setCurrentIndex(0);
                        emit kind->activated(0);
                    }
                    if (!seal.isEmpty())
                        type(entry, "idAlSigillo", seal);
                    QVERIFY(ModalAction::clickButton(entry, button));
                    // Captured right after the button is clicked, before the refused branch clears
                    // the messages.
                    said = m_messages.texts();
                    // If the entry is still visible, OK was refused. Closing it directly is then
                    // refused with kOnOther, and only Annulla dismisses it.
                    if (entry->isVisible()) {
                        // Refused: only its buttons close it.
                        m_messages.clear();
                        QVERIFY(!entry->close());
                        QCOMPARE(m_messages.texts(), QStringList{kOnOther});
                        QVERIFY(ModalAction::clickButton(entry, "annullaButton"));
                    }
                },
                "Tlsogg_form");
            click(w, "nuovaAbilitazioneButton");
            click(w, "chiudiButton");
        });
        QCOMPARE(said, messages);
        QCOMPARE(m_fx->storedCount("Lsoggetto_obbligato"), stored);
        // TabLsogg must not be left in edit mode, whether Annulla was pressed directly or after a
        // refused OK.
        QVERIFY(!m_fx->dm().TabLsogg->isEditing());
    }

    void deleteQualification_data()
    {
        QTest::addColumn<bool>("used");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("messages");
        // Answering No gives only the question. A qualification that is in use gives the question
        // and then the warning, and the row stays.
        QTest::newRow("unused") << false << true << QStringList{kQuestion, kDeleted};
        QTest::newRow("answered No") << false << false << QStringList{kQuestion};
        QTest::newRow("used by a technician") << true << true << QStringList{kQuestion, kUsed};
    }
    void deleteQualification()
    {
        QFETCH(bool, used);
        QFETCH(bool, answer);
        QFETCH(QStringList, messages);
        addSubject(legalPerson());
        addQualification(1, "AB1");
        if (used) {
            // The technician row has Id_sogg 1.
            m_fx->addRow("tecnici", {{"Id_tecnico", 1}, {"Cognome", "ROSSI"}, {"Id_sogg", 1}});
            // Another window's filter hides him from the shared technicians.
            m_fx->dm().Tabtecnico->setFilter("[Cognome]='NESSUNO'");
            m_fx->dm().Tabtecnico->setFiltered(true);
        }
        // The answer is set before the window opens so that it is ready for the confirmation
        // question.
        m_messages.answer(answer);
        runWindow([&](Tsoggettoform *w) {
            click(w, "eliminaButton");
            click(w, "chiudiButton");
        });
        QCOMPARE(seen(), messages);
        // The qualification row is gone only when the last message is kDeleted.
        QCOMPARE(m_fx->storedCount("Lsoggetto_obbligato"), messages.last() == kDeleted ? 0 : 1);
    }

    void deleteWithoutQualifications()
    {
        addSubject(legalPerson());
        runWindow([&](Tsoggettoform *w) {
            click(w, "eliminaButton");
            click(w, "chiudiButton");
        });
        // With no qualification rows, Elimina says "Nulla da eliminare" and asks no question.
        QCOMPARE(m_messages.texts(), QStringList{"Nulla da eliminare"});
    }

    void closeGuard_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<QString>("message");
        // The view page refuses closing with kOnOther and the edit page with kOnEdit, whether the
        // close box or Escape is used.
        QTest::newRow("view, close box") << "viewPage" << false << kOnOther;
        QTest::newRow("view, Escape") << "viewPage" << true << kOnOther;
        QTest::newRow("edit, close box") << "editPage" << false << kOnEdit;
        QTest::newRow("edit, Escape") << "editPage" << true << kOnEdit;
    }
    void closeGuard()
    {
        QFETCH(QString, pageName);
        QFETCH(bool, byEscape);
        QFETCH(QString, message);
        addSubject(legalPerson());
        const int result = runWindow([&](Tsoggettoform *w) {
            if (pageName == "editPage")
                click(w, "modificaButton");
            QCOMPARE(page(w), pageName);
            m_messages.clear();
            // Attempts a close by the close box or by Escape and expects it refused, with exactly
            // one message that depends on the page.
            QVERIFY(closeRefused(w, byEscape));
            QCOMPARE(m_messages.texts(), QStringList{message});
            if (pageName == "editPage")
                click(w, "annullaButton");
            click(w, "chiudiButton");
        });
        // Closing with Chiudi ends the dialog as Accepted.
        QCOMPARE(result, int(QDialog::Accepted));
    }
};

CS_UI_TEST_MAIN(TestTsoggettoform)
#include "tst_tsoggettoform.moc"
