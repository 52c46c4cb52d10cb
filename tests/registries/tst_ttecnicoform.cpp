/*
 * Drives the technician register (TtecnicoForm) through WindowDriver, with every message captured
 * by RecordingMessages. The tests check the list columns and row colours, the required fields on
 * OK by the qualified flag Vf_sn, switching kind with cambiaTipo, the Ttipo_tecnicoForm question
 * asked by Nuovo, the tax-code lock, the delete checks against verifications and movements, and
 * the close guard. init also stores one subject with one qualification whose seal is AB123456, and
 * that seal appears in the grid for qualified technicians. Cleanup asserts that no modal action
 * was left, both form references are cleared and no error message was recorded.
 */
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "registries/TtecnicoForm.h"
#include "registries/Ttipo_tecnicoForm.h"
#include "ui/DbCheckBox.h"
#include "ui/DbComboBox.h"
#include "ui/DbDateEdit.h"
#include "ui/DbEdit.h"
#include "ui/DbGrid.h"
#include "ui/DbLookupCombo.h"
#include "ui/MessageBoxService.h"

#include <QFrame>
#include <QHeaderView>
#include <QPushButton>

using namespace store;
using namespace WindowDriver;

namespace {
// These two carry the "kind:" prefix to match seen(). The two reference texts are bare and get
// "warning:" added in the data rows.
const QString kQuestion = "question:Sei sicuro di volere cancellare il tecnico selezionato?";
const QString kDeleted = "information:Tecnico eliminato correttamente.";
const QString kVerificationRef = "Eliminazione impossibile. Eliminare prima le verificazioni fatte da questo tecnico.";
const QString kMovementRef = "Eliminazione impossibile. Eliminare prima i movimenti fatti da questo tecnico.";
// The background expected on rows whose end date has passed.
const QColor kGrey(128, 128, 128);

// Every field a qualified technician needs, filled.
QVariantMap fullTechnician(int id)
{
    // Vf_sn is true, and every field in both confirmChecks lists is present, so OK accepts this
    // row as it stands.
    return {{"Id_tecnico", id},
            {"Cf", "RSSMRA80A01H501U"},
            {"Cognome", "ROSSI"},
            {"Nome", "MARIO"},
            {"Cogn_nome", "ROSSI MARIO"},
            {"Sesso", "M"},
            {"Comune_nascita", "ROMA"},
            {"Prov_nascita", "RM"},
            {"Id_nu_sigillo", "12"},
            {"Responsabile", "1"},
            {"Titolo_studio", "4"},
            {"Data_inizio", QDate(2020, 1, 1)},
            {"Data_nascita", QDate(1980, 1, 1)},
            {"Id_sogg", 1},
            {"Vf_sn", true}};
}

QColor colourOf(const QVariant &v)
{
    // An unset role maps to a default QColor, so a cell with no colour compares equal to QColor()
    // in the data rows.
    return v.isValid() ? v.value<QColor>() : QColor();
}
} // namespace

class TestTtecnicoForm : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;

    // Opens the window with showTtecnicoForm, runs the action against it and returns the dialog
    // result.
    int runWindow(const std::function<void(TtecnicoForm *)> &action)
    {
        return WindowDriver::runWindow<TtecnicoForm>([] { return showTtecnicoForm(); }, action);
    }

    void addTechnician(const QVariantMap &values)
    {
        m_fx->addRow("tecnici", values);
        // Refreshed so that the list page shows the row just written.
        m_fx->dm().Tabtecnico->refresh();
    }

    // Reads through a fresh Cursor, unaffected by the shared cursor's position or filter. It
    // returns an invalid QVariant when no row has that id, which is how deleteChecksReferences
    // detects a deletion.
    QVariant stored(int id, const QString &field)
    {
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("tecnici");
        c.open();
        if (!c.locate("Id_tecnico", id))
            return QVariant();
        return c.fieldByName(field)->value();
    }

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
        // The obligated subject with one qualification, whose seal the
        // qualified technicians work under.
        m_fx->addRow("soggetto_obbligato", {{"Id_sogg_obbl", 1}, {"Piva", RegistryFixture::piva(1234567890)},
                                            {"PG_PF", "0"}, {"PG_denominazione", "LABORATORIO SRL"}});
        // Qualification 1 of subject 1 carries the seal that the grid's column 2 shows for
        // technicians with Id_sogg 1.
        m_fx->addRow("Lsoggetto_obbligato",
                     {{"Id_Lsogg", 1}, {"Id_sogg", 1}, {"Tipo_abilitazione", "3"}, {"Id_al_sigillo", "AB123456"}});
        m_fx->dm().Tabsoggetto->refresh();
        m_fx->dm().TabLsogg->refresh();
    }

    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        QCOMPARE(TtecnicoFormRef, nullptr);
        QCOMPARE(Ttipo_tecnicoFormRef, nullptr);
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    void opensOnTheListWithItsColumns()
    {
        addTechnician(fullTechnician(1));
        runWindow([&](TtecnicoForm *w) {
            QCOMPARE(w->windowTitle(), QString("Elenco dei tecnici abilitati alle verifiche e non abilitati:"));
            QCOMPARE(page(w), QString("listPage"));
            auto *grid = child<ui::DbGrid>(w, "grid");
            QStringList titles;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                titles << grid->model()->headerData(c, Qt::Horizontal).toString();
            // Twelve columns, so index 11 is "Data fine".
            QCOMPARE(titles, (QStringList{"Cognome e nome", "Codice Fiscale", "Id alfanumerico del sigillo",
                                          "Id numerico del sigillo", "Sesso", "Data di nascita", "Comune di nascita",
                                          "Provincia di nascita", "Responsabile", "Titolo di studio", "Data inizio",
                                          "Data fine"}));
            // The seal is the one of the technician's qualification.
            QCOMPARE(grid->model()->index(0, 2).data().toString(), QString("AB123456"));
            click(w, "chiudiButton");
        });
        QVERIFY(m_messages.entries().isEmpty());
    }

    void rowColours_data()
    {
        QTest::addColumn<QVariant>("dataFine");
        QTest::addColumn<bool>("qualified");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        const QDate today = QDate::currentDate();
        // Only an end date before today greys the row; today and tomorrow do not. A qualified
        // technician gets blue text whatever the end date is.
        QTest::newRow("ended yesterday") << QVariant(today.addDays(-1)) << false << kGrey << QColor();
        QTest::newRow("ends today") << QVariant(today) << false << QColor() << QColor();
        QTest::newRow("ends tomorrow") << QVariant(today.addDays(1)) << false << QColor() << QColor();
        QTest::newRow("no end date") << QVariant() << false << QColor() << QColor();
        // This end date gets no colours, the same as a row with no end date.
        QTest::newRow("zero date") << QVariant(QDate(1899, 12, 30)) << false << QColor() << QColor();
        QTest::newRow("qualified, still working") << QVariant() << true << QColor() << QColor(Qt::blue);
        QTest::newRow("qualified and ended") << QVariant(today.addDays(-30)) << true << kGrey << QColor(Qt::blue);
    }

    void rowColours()
    {
        QFETCH(QVariant, dataFine);
        QFETCH(bool, qualified);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        QVariantMap row = fullTechnician(1);
        row["Vf_sn"] = qualified;
        // With no end date, the key is left out entirely, so Data_fine is never written.
        if (dataFine.isValid())
            row["Data_fine"] = dataFine;
        addTechnician(row);
        runWindow([&](TtecnicoForm *w) {
            auto *grid = child<ui::DbGrid>(w, "grid");
            // The whole line takes the colours, whatever the column.
            for (int c : {0, 11}) {
                const QModelIndex cell = grid->model()->index(0, c);
                QCOMPARE(colourOf(cell.data(Qt::BackgroundRole)), background);
                QCOMPARE(colourOf(cell.data(Qt::ForegroundRole)), text);
            }
            click(w, "chiudiButton");
        });
    }

    // "OK" on a stored technician lacking one value: refused with the usual
    // words, or accepted when that kind of technician does not need it.
    void confirmChecks_data()
    {
        QTest::addColumn<bool>("qualified");
        QTest::addColumn<QString>("missing"); // the field left out of the stored row
        QTest::addColumn<bool>("refused");
        const QStringList always{"Cognome", "Nome", "Comune_nascita", "Prov_nascita", "Cf", "Sesso"};
        const QStringList qualifiedOnly{"Id_sogg", "Id_nu_sigillo", "Responsabile", "Titolo_studio", "Data_inizio",
                                        "Data_nascita"};
        // Gives 26 rows. Fields in "always" are refused for both kinds. Fields in "qualifiedOnly"
        // are refused only when qualified, so "not qualified, no Data_inizio" expects the OK to be
        // accepted.
        for (bool qualified : {true, false}) {
            const char *kind = qualified ? "qualified" : "not qualified";
            QTest::addRow("%s, complete", kind) << qualified << QString() << false;
            for (const QString &f : always)
                QTest::addRow("%s, no %s", kind, qPrintable(f)) << qualified << f << true;
            for (const QString &f : qualifiedOnly)
                QTest::addRow("%s, no %s", kind, qPrintable(f)) << qualified << f << qualified;
        }
    }

    void confirmChecks()
    {
        QFETCH(bool, qualified);
        QFETCH(QString, missing);
        QFETCH(bool, refused);
        QVariantMap row = fullTechnician(1);
        row["Vf_sn"] = qualified;
        row.remove(missing);
        addTechnician(row);
        runWindow([&](TtecnicoForm *w) {
            click(w, "modificaButton");
            QCOMPARE(page(w), QString("editPage"));
            // The qualified panel follows the stored Vf_sn.
            QCOMPARE(w->isQualifiedPanelShown(), qualified);
            m_messages.clear();
            click(w, "okButton");
            if (refused) {
                QCOMPARE(m_messages.texts(), QStringList{kRequired});
                QCOMPARE(page(w), QString("editPage"));
                click(w, "annullaButton");
            } else {
                QCOMPARE(m_messages.texts(), QStringList());
                QCOMPARE(page(w), QString("listPage"));
            }
            click(w, "chiudiButton");
        });
        // Neither a refused OK followed by Annulla nor an accepted OK may leave Tabtecnico in edit
        // mode.
        QVERIFY(!m_fx->dm().Tabtecnico->isEditing());
    }

    // The kind switches back and forth; the seal data stay stored throughout.
    void changeKindKeepsTheSealData()
    {
        QVariantMap row = fullTechnician(1);
        row.remove("Data_inizio"); // a qualified technician cannot be confirmed so
        addTechnician(row);
        runWindow([&](TtecnicoForm *w) {
            click(w, "modificaButton");
            QVERIFY(w->isQualifiedPanelShown());
            click(w, "okButton");
            QCOMPARE(m_messages.texts(), QStringList{kRequired});
            QCOMPARE(page(w), QString("editPage"));
            m_messages.clear();
            // cambiaTipo makes the technician not qualified. Data_inizio is then no longer
            // required, so the same OK that was just refused is now accepted.
            click(w, "cambiaTipoButton");
            QVERIFY(!w->isQualifiedPanelShown());
            click(w, "okButton");
            QCOMPARE(m_messages.texts(), QStringList());
            QCOMPARE(page(w), QString("listPage"));
            // Back again: the panel shows the seal data as stored.
            click(w, "modificaButton");
            QVERIFY(!w->isQualifiedPanelShown());
            click(w, "cambiaTipoButton");
            QVERIFY(w->isQualifiedPanelShown());
            // After switching back, the seal values 12 and AB123456 are still shown; switching
            // kind does not clear them.
            QCOMPARE(child<ui::DbEdit>(w, "idNuSigillo")->text(), QString("12"));
            QCOMPARE(child<ui::DbLookupCombo>(w, "alSigillo")->currentText(), QString("AB123456"));
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
        QCOMPARE(stored(1, "Vf_sn").toBool(), false);
        QCOMPARE(stored(1, "Id_nu_sigillo").toString(), QString("12"));
        QCOMPARE(stored(1, "Id_sogg").toInt(), 1);
        QCOMPARE(stored(1, "Responsabile").toString(), QString("1"));
    }

    // "Nuovo" asks the kind first; the box starts ticked.
    void newAsksTheKind_data()
    {
        QTest::addColumn<bool>("untick");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("pageAfter");
        QTest::addColumn<bool>("panel");
        QTest::newRow("qualified") << false << "okButton" << "editPage" << true;
        QTest::newRow("not qualified") << true << "okButton" << "editPage" << false;
        QTest::newRow("Annulla") << false << "annullaButton" << "listPage" << false;
    }

    void newAsksTheKind()
    {
        QFETCH(bool, untick);
        QFETCH(QString, answer);
        QFETCH(QString, pageAfter);
        QFETCH(bool, panel);
        addTechnician(fullTechnician(1));
        bool startedTicked = false;
        runWindow([&](TtecnicoForm *w) {
            ModalAction::whenShown(
                [&](QWidget *question) {
                    // The question window is matched by the class name Ttipo_tecnicoForm, and its
                    // title is "tipo_tecnicoForm".
                    QCOMPARE(question->windowTitle(), QString("tipo_tecnicoForm"));
                    auto *box = child<ui::DbCheckBox>(question, "vfSn");
                    QCOMPARE(box->text(), QString("abilitato alle verifiche"));
                    startedTicked = box->isChecked();
                    if (untick)
                        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
                    QVERIFY(ModalAction::clickButton(question, answer));
                },
                "Ttipo_tecnicoForm");
            click(w, "nuovoButton");
            QCOMPARE(page(w), pageAfter);
            if (pageAfter == "editPage") {
                QCOMPARE(w->isQualifiedPanelShown(), panel);
                QCOMPARE(w->focusWidget(), child<QWidget>(w, "cognome"));
                // The new record's Vf_sn takes the state of the box in the question, and the focus
                // starts on cognome.
                QCOMPARE(m_fx->dm().Tabtecnico->fieldByName("Vf_sn")->asBoolean(), panel);
                click(w, "annullaButton");
            }
            click(w, "chiudiButton");
        });
        QVERIFY(startedTicked);
        // Annulla in every row drops the new record, so only technician 1 remains stored.
        QCOMPARE(m_fx->storedCount("tecnici"), 1);
        QVERIFY(!m_fx->dm().Tabtecnico->isEditing());
    }

    // The tax code is shown as computed; "Sblocca" lets the user type over it.
    void taxCodeLockedUntilUnlocked()
    {
        addTechnician(fullTechnician(1));
        runWindow([&](TtecnicoForm *w) {
            auto *cf = child<ui::DbEdit>(w, "cf");
            click(w, "modificaButton");
            QVERIFY(cf->isReadOnly());
            // While locked, the box is read-only with a grey base; after Sblocca it is editable
            // with a white base.
            QCOMPARE(cf->palette().color(QPalette::Base), QColor(0xc0, 0xc0, 0xc0));
            click(w, "sbloccaButton");
            QVERIFY(!cf->isReadOnly());
            QCOMPARE(cf->palette().color(QPalette::Base), QColor(Qt::white));
            click(w, "annullaButton");
            // The next edit starts locked again.
            click(w, "modificaButton");
            // The unlock lasts only for that edit; the next Modifica starts locked again.
            QVERIFY(cf->isReadOnly());
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
    }

    void deleteChecksReferences_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("no reference") << "" << true << QStringList{kQuestion, kDeleted};
        QTest::newRow("answered No") << "" << false << QStringList{kQuestion};
        QTest::newRow("verification hidden by a filter")
            << "verification" << true << QStringList{kQuestion, "warning:" + kVerificationRef};
        QTest::newRow("movement hidden by a filter")
            << "movement" << true << QStringList{kQuestion, "warning:" + kMovementRef};
        // When both references exist, only the verification warning is shown, so verifications are
        // checked before movements.
        QTest::newRow("verification before movement")
            << "both" << true << QStringList{kQuestion, "warning:" + kVerificationRef};
        // The references belong to technician 1 while technician 2 is deleted, so the deletion
        // goes ahead.
        QTest::newRow("another technician's references") << "other" << true << QStringList{kQuestion, kDeleted};
    }

    void deleteChecksReferences()
    {
        QFETCH(QString, reference);
        QFETCH(bool, answer);
        QFETCH(QStringList, messages);
        addTechnician(fullTechnician(1));
        QVariantMap second = fullTechnician(2);
        second["Cognome"] = "BIANCHI";
        second["Cogn_nome"] = "BIANCHI MARIO";
        addTechnician(second);
        // For "other", the references point at technician 1; in every other row they point at
        // technician 2, the one being deleted.
        const int technician = reference == "other" ? 1 : 2;
        if (reference == "verification" || reference == "both" || reference == "other") {
            m_fx->addRow("misurazioni", {{"ID_MISURAZIONI", 1}, {"ID_ESERCIZIO", 1}, {"ID_MS", 1},
                                         {"ID_TECNICO", technician}});
            Cursor *verifications = m_fx->dm().Tabmisurazioni;
            // No row matches '999', which isEmpty confirms. The reference check must therefore
            // find rows that the shared cursor's filter hides.
            verifications->setFilter("[ID_TECNICO]='999'");
            verifications->setFiltered(true);
            QVERIFY(verifications->isEmpty());
        }
        if (reference == "movement" || reference == "both" || reference == "other") {
            m_fx->addRow("MOV", {{"Id", 1}, {"ID_TECNICO", technician}, {"Data", QDate(2024, 3, 1)}});
            Cursor *movements = m_fx->dm().Tabmov;
            movements->setFilter("[ID_TECNICO]='999'");
            movements->setFiltered(true);
            QVERIFY(movements->isEmpty());
        }
        m_messages.answer(answer);
        runWindow([&](TtecnicoForm *w) {
            // Technician 2 is selected on the shared cursor so that Elimina acts on that row.
            QVERIFY(m_fx->dm().Tabtecnico->locate("Id_tecnico", 2));
            m_messages.clear();
            click(w, "eliminaButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        QCOMPARE(seen(), messages);
        // Technician 2 counts as deleted only when the last message is kDeleted. It must then be
        // gone from the table, leaving one stored row.
        const bool deleted = messages.last() == kDeleted;
        QCOMPARE(stored(2, "Id_tecnico").isValid(), !deleted);
        QCOMPARE(m_fx->storedCount("tecnici"), deleted ? 1 : 2);
    }

    void deleteOnAnEmptyRegister()
    {
        runWindow([&](TtecnicoForm *w) {
            click(w, "eliminaButton");
            click(w, "chiudiButton");
        });
        // On an empty register, Elimina says "Nulla da eliminare" without asking the question.
        QCOMPARE(m_messages.texts(), QStringList{"Nulla da eliminare"});
    }

    void closeGuard_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<QString>("message");
        QTest::newRow("list, close box") << "listPage" << false << kOnOther;
        QTest::newRow("list, Escape") << "listPage" << true << kOnOther;
        QTest::newRow("edit, close box") << "editPage" << false << kOnEdit;
        QTest::newRow("edit, Escape") << "editPage" << true << kOnEdit;
    }

    void closeGuard()
    {
        QFETCH(QString, pageName);
        QFETCH(bool, byEscape);
        QFETCH(QString, message);
        addTechnician(fullTechnician(1));
        const int result = runWindow([&](TtecnicoForm *w) {
            if (pageName == "editPage")
                click(w, "modificaButton");
            QCOMPARE(page(w), pageName);
            m_messages.clear();
            // The refused close keeps the page that was showing and gives exactly one message.
            QVERIFY(closeRefused(w, byEscape));
            QCOMPARE(page(w), pageName);
            QCOMPARE(m_messages.texts(), QStringList{message});
            if (pageName == "editPage")
                click(w, "annullaButton");
            click(w, "chiudiButton");
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // Still only that one message after the run, so Annulla and Chiudi add none.
        QCOMPARE(m_messages.texts(), QStringList{message});
    }
};

CS_UI_TEST_MAIN(TestTtecnicoForm)
#include "tst_ttecnicoform.moc"
