/*
 * Drives the document-type register window and the default-type window through their buttons, grid
 * and boxes, then checks what they show, what they store and which messages they raise. Each test
 * starts in init from a new fixture whose tipo_doc table is emptied, along with a fresh recording
 * of messages. It adds its own types and documents, then runs a window through runTypes or
 * runDefault with a lambda that acts on the window and closes it. Results are read back both
 * through the data module's cursors and through separate Cursors opened on the stored tables.
 * cleanup destroys the fixture before the message scope, then fails on a modal answer left pending
 * or abandoned, a window reference still set, or any recorded error.
 */
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "documents/TimpdocForm.h"
#include "documents/Ttipodocform.h"
#include "ui/DbComboBox.h"
#include "ui/DbEdit.h"
#include "ui/DbGrid.h"

#include <QLabel>
#include <QPoint>
#include <QToolButton>

using namespace store;
using namespace WindowDriver;

namespace {
// These are the exact texts the windows show. They are compared whole against the recorded
// messages, so any change of wording fails the tests that use them.
const QString kInUse = "IMPOSSIBILE Eliminare. Documento in uso.";
const QString kGuard = "per chiudere usare i tasti opportuni";
const QString kNoDefault = "Nessun documento impostato come default";

// A document of type `type` numbered `number`, written straight into a year
// archive (no rule runs).
void addDocument(const QString &folder, int id, int type, int number)
{
    // A separate cursor is opened for each call. The caller picks the Id, so Ids must differ
    // across calls within one test, even when the documents go to different folders.
    Cursor c;
    c.setFolder(folder);
    c.setTableName("doc");
    c.open();
    c.append();
    c.fieldByName("Id")->setValue(id);
    c.fieldByName("Id_tipodoc")->setValue(type);
    c.fieldByName("Numero_doc")->setValue(number);
    c.post();
}

// The stored types: description and whether it is the default, by Id.
QStringList storedDefaults(const QString &folder)
{
    Cursor c;
    c.setFolder(folder);
    c.setTableName("tipo_doc");
    c.open();
    // Reads the stored table through its own cursor rather than the data module, so it shows what
    // was written. Returns, in cursor order, the descriptions whose Default is true, or an empty
    // list when none is marked.
    QStringList marked;
    for (c.first(); !c.eof(); c.next())
        if (c.fieldByName("Default")->asBoolean())
            marked << c.fieldByName("Descrizione")->asString();
    return marked;
}
} // namespace

// Each _data slot feeds rows through QFETCH to the slot of the same name; the other slots are
// single cases.
class TestDocTypes : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    // Held by pointer so that init can make a new scope and fixture for each test, and cleanup can
    // end them in a set order.
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;

    int runTypes(const std::function<void(Ttipodocform *)> &action)
    {
        // Passes on the result of runWindow. The tests ignore it and check inside the lambda and
        // after it.
        return WindowDriver::runWindow<Ttipodocform>([] { return showTtipodocform(); }, action);
    }
    int runDefault(const std::function<void(TimpdocForm *)> &action)
    {
        return WindowDriver::runWindow<TimpdocForm>([] { return showTimpdocForm(); }, action);
    }

    // Types named in order (Id 1, 2, ...); `defaultName` marked.
    void addTypes(const QStringList &names, const QString &defaultName)
    {
        // Ids follow the list from 1. Default is true only for the name equal to defaultName, so
        // an empty defaultName marks none.
        for (int i = 0; i < names.size(); ++i)
            m_fx->addRow("tipo_doc", {{"Id", i + 1}, {"Descrizione", names[i]}, {"Default", names[i] == defaultName}});
        // Both type cursors are refreshed so that the windows see the rows written through the
        // fixture.
        m_fx->dm().Tab_tipodoc->refresh();
        m_fx->dm().Tabtipodoc2->refresh();
    }

    // Returns the column-0 text of each grid row whose foreground is exactly Qt::red. A row with
    // no foreground role set counts as not red.
    static QStringList redRows(QWidget *w)
    {
        auto *grid = child<ui::DbGrid>(w, "grid");
        QStringList red;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QModelIndex cell = grid->model()->index(r, 0);
            const QVariant colour = cell.data(Qt::ForegroundRole);
            if (colour.isValid() && colour.value<QColor>() == QColor(Qt::red))
                red << cell.data().toString();
        }
        return red;
    }

    static void chooseRow(QWidget *w, int row)
    {
        auto *grid = child<ui::DbGrid>(w, "grid");
        // visualRect is in viewport coordinates, so the click goes to the viewport at the cell's
        // centre. The row must be on screen for the click to land on it.
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

private slots:
    void init()
    {
        // Clearing and re-installing the recording for each test keeps one test's messages out of
        // the next test's checks.
        m_messages.clear();
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_fx = std::make_unique<RegistryFixture>();
        // The cases start from no row, not from those a new year ships.
        m_fx->emptyTable("tipo_doc");
    }

    void cleanup()
    {
        // The fixture goes before the scope, so whatever it does while closing still runs with the
        // recording installed.
        m_fx.reset();
        m_scope.reset();
        // Every queued modal answer must have been used, and none abandoned, by the end of the
        // test.
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        // Both window references must be null after every test, whichever window the test used.
        QCOMPARE(TtipodocformRef, nullptr);
        QCOMPARE(TimpdocFormRef, nullptr);
        // Only error messages fail here; each test checks the other kinds itself.
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    // "imposta di default" on the chosen line: that type alone is marked,
    // stored and drawn in red, whatever was marked before.
    void setDefaultInTheRegister_data()
    {
        QTest::addColumn<QString>("before"); // empty: none marked
        QTest::addColumn<int>("chosenRow");
        QTest::addColumn<QString>("after");
        // Chosen rows are grid rows 0 to 2: FATTURA, DDT and NOTA DI CREDITO, which addTypes gives
        // Ids 1 to 3.
        QTest::newRow("A default, choose B") << "FATTURA" << 1 << "DDT";
        QTest::newRow("none, choose the last") << QString() << 2 << "NOTA DI CREDITO";
        QTest::newRow("last default, choose the first") << "NOTA DI CREDITO" << 0 << "FATTURA";
        // Choosing the type already marked must leave it as the only one marked.
        QTest::newRow("choose the default again") << "DDT" << 1 << "DDT";
    }
    void setDefaultInTheRegister()
    {
        QFETCH(QString, before);
        QFETCH(int, chosenRow);
        QFETCH(QString, after);
        addTypes({"FATTURA", "DDT", "NOTA DI CREDITO"}, before);
        runTypes([&](Ttipodocform *w) {
            QCOMPARE(w->windowTitle(), QString("tipodocform"));
            // Before the click, only the type marked at the start may be red, and none when before
            // is empty.
            QCOMPARE(redRows(w), before.isEmpty() ? QStringList() : QStringList{before});
            chooseRow(w, chosenRow);
            click(w, "impostaDefaultButton");
            QCOMPARE(redRows(w), QStringList{after});
            // Still on the chosen type.
            QCOMPARE(m_fx->dm().Tab_tipodoc->recNo(), chosenRow);
            click(w, "chiudiButton");
        });
        // Read from the stored table after the window has closed, so it checks what was written,
        // not only what was drawn.
        QCOMPARE(storedDefaults(m_fx->folder()), QStringList{after});
        QVERIFY(m_messages.entries().isEmpty());
    }

    // A new type is stored in capitals with its identifier; renaming a type
    // renames it on the documents of that type, which refer to it by Id.
    void newAndRename()
    {
        addTypes({"FATTURA"}, "FATTURA");
        // Adds document Id 1, of type 1 and numbered 1, so the rename below has a document to
        // reach.
        addDocument(m_fx->folder(), 1, 1, 1);
        Tdm &dm = m_fx->dm();
        // Refreshed so the data module sees the document written straight into the archive.
        dm.Tabdoc->refresh();
        runTypes([&](Ttipodocform *w) {
            click(w, "nuovoButton");
            QCOMPARE(page(w), QString("editPage"));
            QCOMPARE(w->focusWidget(), child<QWidget>(w, "descrizione"));
            // Typed in lower case; the checks after the window expect it stored in capitals.
            type(w, "descrizione", "documento di trasporto");
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            // Moves the type cursor back to FATTURA before "modifica", which edits the current
            // type.
            QVERIFY(dm.Tab_tipodoc->locate("Id", 1));
            click(w, "modificaButton");
            type(w, "descrizione", "fattura immediata");
            click(w, "okButton");
            click(w, "chiudiButton");
        });
        // The new type has Id 2, one above the only Id stored before.
        QVERIFY(dm.Tab_tipodoc->locate("Id", 2));
        QCOMPARE(dm.Tab_tipodoc->fieldByName("Descrizione")->asString(), QString("DOCUMENTO DI TRASPORTO"));
        // The rename keeps the type's default mark.
        QCOMPARE(storedDefaults(m_fx->folder()), QStringList{"FATTURA IMMEDIATA"});
        // Both cursors are refreshed before descr_tipodoc is read, so the value comes from the
        // stored rename.
        dm.Tabtipodoc2->refresh();
        dm.Tabdoc->refresh();
        QCOMPARE(dm.Tabdoc->fieldByName("descr_tipodoc")->asString(), QString("FATTURA IMMEDIATA"));
        QVERIFY(m_messages.entries().isEmpty());
    }

    // "elimina": refused while a document of the working year has the type;
    // documents in another year's archive do not count. Otherwise a bare "?"
    // decides.
    void deleteType_data()
    {
        QTest::addColumn<QList<int>>("thisYearTypes");  // the types of this year's documents
        QTest::addColumn<QList<int>>("otherYearTypes"); // of the documents of another year
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<bool>("deleted");
        // An accepted delete records the bare question first, then the confirmation.
        const QStringList asked{"question:?", "information:Eliminato."};
        QTest::newRow("used this year") << QList<int>{1, 2} << QList<int>{} << true
                                        << QStringList{"information:" + kInUse} << false;
        // Type 1, on row 0, is used only by two documents of another year. This year's one
        // document has type 2, so deleting type 1 is allowed.
        QTest::newRow("used only in another year") << QList<int>{2} << QList<int>{1, 1} << true << asked << true;
        QTest::newRow("unused") << QList<int>{} << QList<int>{} << true << asked << true;
        // When No is answered, only the question is recorded and both types stay.
        QTest::newRow("unused, answered No") << QList<int>{} << QList<int>{} << false
                                             << QStringList{"question:?"} << false;
    }
    void deleteType()
    {
        QFETCH(QList<int>, thisYearTypes);
        QFETCH(QList<int>, otherYearTypes);
        QFETCH(bool, answer);
        QFETCH(QStringList, said);
        QFETCH(bool, deleted);
        addTypes({"FATTURA", "DDT"}, "FATTURA");
        // One counter runs across both archives, so every document gets a distinct Id.
        int id = 1;
        for (int type : thisYearTypes)
            addDocument(m_fx->folder(), id, type, id), ++id;
        // The other year's archive lives until the end of the test, so it exists while the window
        // runs.
        ArchiveFixture otherYear;
        for (int type : otherYearTypes)
            addDocument(otherYear.folder(), id, type, id), ++id;
        // An answer is queued only in the cases that expect the question.
        if (said.contains("question:?"))
            m_messages.answer(answer);
        runTypes([&](Ttipodocform *w) {
            // Row 0 is FATTURA, Id 1, the type every case tries to delete.
            chooseRow(w, 0);
            click(w, "eliminaButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        // Messages are flattened to "kind:text" in recorded order, the same form the data rows
        // use.
        QStringList seen;
        for (const auto &e : m_messages.entries())
            seen << e.kind + ":" + e.text;
        QCOMPARE(seen, said);
        // Two types were stored, and one goes when the delete happens.
        QCOMPARE(m_fx->storedCount("tipo_doc"), deleted ? 1 : 2);
        QCOMPARE(m_fx->dm().Tab_tipodoc->locate("Id", 1), !deleted);
    }

    // "Fattura elettronica" stores the kind chosen, or nothing for a type
    // that is no invoice; the edit page shows the kind stored and the list
    // its code. "Annulla" keeps the kind the type had.
    void electronicKind_data()
    {
        QTest::addColumn<bool>("existing");  // a stored type is edited, else a new one is made
        QTest::addColumn<QString>("before"); // its kind when edited
        QTest::addColumn<QString>("shownBefore");
        QTest::addColumn<QString>("chosen"); // "-" chooses nothing
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shownAfter");
        const QString none = "(non è una fattura)";
        // For a new type, shownBefore is the empty choice. stored is the code chosen, and
        // shownAfter is its text in the box.
        QTest::newRow("new invoice") << false << "" << none << "TD01" << "okButton" << "TD01" << "TD01 - Fattura";
        QTest::newRow("new credit note") << false << "" << none << "TD04" << "okButton" << "TD04"
                                         << "TD04 - Nota di credito";
        QTest::newRow("new type, nothing chosen") << false << "" << none << "-" << "okButton" << "" << none;
        // An empty chosen code picks the empty choice, unlike "-", which chooses nothing at all.
        QTest::newRow("invoice made no invoice") << true << "TD01" << "TD01 - Fattura" << "" << "okButton" << ""
                                                 << none;
        QTest::newRow("no invoice made a parcel") << true << "" << none << "TD06" << "okButton" << "TD06"
                                                  << "TD06 - Parcella";
        // TD05 is chosen and then Annulla drops it, so TD01 stays both stored and shown.
        QTest::newRow("Annulla keeps the kind") << true << "TD01" << "TD01 - Fattura" << "TD05" << "annullaButton"
                                                << "TD01" << "TD01 - Fattura";
    }
    void electronicKind()
    {
        QFETCH(bool, existing);
        QFETCH(QString, before);
        QFETCH(QString, shownBefore);
        QFETCH(QString, chosen);
        QFETCH(QString, button);
        QFETCH(QString, stored);
        QFETCH(QString, shownAfter);
        // In the new-type cases, the checks after the window still look for Id 1, the first Id in
        // the table that init emptied.
        if (existing) {
            m_fx->addRow("tipo_doc", {{"Id", 1}, {"Descrizione", "FATTURA"}, {"Tipo_fe", before}});
            m_fx->dm().Tab_tipodoc->refresh();
        }
        runTypes([&](Ttipodocform *w) {
            auto *kind = child<ui::DbComboBox>(w, "tipoFe");
            click(w, existing ? "modificaButton" : "nuovoButton");
            QCOMPARE(page(w), QString("editPage"));
            if (!existing)
                type(w, "descrizione", "fattura");
            // Read before any choice is made: it shows the stored kind, or the empty choice for a
            // new type.
            QCOMPARE(kind->currentText(), shownBefore);
            // The empty choice, then the six kinds in their order.
            QCOMPARE(kind->count(), 7);
            QCOMPARE(kind->itemText(0), QString("(non è una fattura)"));
            QCOMPARE(kind->itemText(4), QString("TD04 - Nota di credito"));
            if (chosen != "-")
                QVERIFY(chooseCode(w, "tipoFe", chosen));
            click(w, qPrintable(button));
            QCOMPARE(page(w), QString("listPage"));
            auto *grid = child<ui::DbGrid>(w, "grid");
            QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QString("Fatt. elettr."));
            // Row 0 is the only type, so column 1 shows its stored code.
            QCOMPARE(grid->model()->index(0, 1).data().toString(), stored);
            // Reopening the type shows the stored kind in the box. Annulla then leaves the type
            // untouched.
            click(w, "modificaButton");
            QCOMPARE(kind->currentText(), shownAfter);
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
        QCOMPARE(m_fx->storedText("tipo_doc", "Id", 1, "Tipo_fe"), stored);
        // In the new-type cases the description is typed in lower case and must still be stored as
        // FATTURA.
        QCOMPARE(m_fx->storedText("tipo_doc", "Id", 1, "Descrizione"), QString("FATTURA"));
        QCOMPARE(m_messages.entries().size(), 0);
    }

    void closeGuard_data()
    {
        QTest::addColumn<bool>("onEditPage");
        QTest::addColumn<bool>("byEscape");
        // Each way of closing is tried from the list page and from the edit page of a new type.
        QTest::newRow("list, Escape") << false << true;
        QTest::newRow("list, close box") << false << false;
        QTest::newRow("edit, Escape") << true << true;
        QTest::newRow("edit, close box") << true << false;
    }
    void closeGuard()
    {
        QFETCH(bool, onEditPage);
        QFETCH(bool, byEscape);
        runTypes([&](Ttipodocform *w) {
            // Activated first so that the Escape key reaches the window.
            QVERIFY(activate(w));
            if (onEditPage)
                click(w, "nuovoButton");
            // closeRefused is true when the window is still open after the attempt. byEscape
            // chooses Escape rather than the close box.
            QVERIFY(closeRefused(w, byEscape));
            // The refusal records only the guard text.
            QCOMPARE(m_messages.texts(), QStringList{kGuard});
            // On the edit page, the new type is given up before the close button, so nothing is
            // stored.
            if (onEditPage)
                click(w, "annullaButton");
            click(w, "chiudiButton");
        });
        // Nothing is stored: init emptied the table and any new type was cancelled.
        QCOMPARE(m_fx->storedCount("tipo_doc"), 0);
    }

    // The default-type window opens on the type marked as default, or says
    // there is none and stays on the current type.
    void defaultWindowOpensOnTheDefault_data()
    {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("the second marked") << "DDT" << "DDT" << QStringList();
        // With none marked, the window stays on FATTURA, the first type, and records the
        // no-default text.
        QTest::newRow("none marked") << QString() << "FATTURA" << QStringList{kNoDefault};
    }
    void defaultWindowOpensOnTheDefault()
    {
        QFETCH(QString, marked);
        QFETCH(QString, shown);
        QFETCH(QStringList, said);
        addTypes({"FATTURA", "DDT", "NOTA DI CREDITO"}, marked);
        runDefault([&](TimpdocForm *w) {
            QCOMPARE(w->windowTitle(), QString("impdocForm"));
            // The box shows the description of the type the window opened on.
            QCOMPARE(child<ui::DbEdit>(w, "descrizione")->text(), shown);
            QCOMPARE(m_messages.texts(), said);
            click(w, "chiudiButton");
        });
    }

    // The navigator steps through the types; "imposta" marks the one shown.
    void defaultWindowSetsTheShownType()
    {
        addTypes({"FATTURA", "DDT", "NOTA DI CREDITO"}, "FATTURA");
        runDefault([&](TimpdocForm *w) {
            auto *box = child<ui::DbEdit>(w, "descrizione");
            QCOMPARE(box->text(), QString("FATTURA"));
            // Last, then prior, reaches DDT, the middle of the three types.
            QTest::mouseClick(child<QToolButton>(w, "lastButton"), Qt::LeftButton);
            QCOMPARE(box->text(), QString("NOTA DI CREDITO"));
            QTest::mouseClick(child<QToolButton>(w, "priorButton"), Qt::LeftButton);
            QCOMPARE(box->text(), QString("DDT"));
            // "imposta" must not move the window off the type it marks.
            click(w, "impostaButton");
            QCOMPARE(box->text(), QString("DDT"));
            // First, then next, lands on DDT again, so the navigator still steps after the mark.
            QTest::mouseClick(child<QToolButton>(w, "firstButton"), Qt::LeftButton);
            QTest::mouseClick(child<QToolButton>(w, "nextButton"), Qt::LeftButton);
            QCOMPARE(box->text(), QString("DDT"));
            click(w, "chiudiButton");
        });
        // Marking DDT clears the mark FATTURA had, so only one description is stored as default.
        QCOMPARE(storedDefaults(m_fx->folder()), QStringList{"DDT"});
        QVERIFY(m_messages.entries().isEmpty());
    }

    // The default window closes however the user closes it, keeping a name
    // typed into its box, in capitals as type names are.
    void defaultWindowClosesFreely()
    {
        addTypes({"FATTURA"}, "FATTURA");
        runDefault([&](TimpdocForm *w) {
            // The name is typed with typePending, and closing through the close box is tried right
            // after.
            typePending(w, "descrizione", "fattura accompagnatoria");
            // Passing false picks the close box, as byEscape does in closeGuard. Here the window
            // must close.
            QVERIFY(!closeRefused(w, false));
        });
        // The type cursor must not be left editing once the window has closed.
        QVERIFY(!m_fx->dm().Tab_tipodoc->isEditing());
        // The typed name replaced FATTURA, the type shown on opening. It is stored in capitals and
        // still marked.
        QCOMPARE(storedDefaults(m_fx->folder()), QStringList{"FATTURA ACCOMPAGNATORIA"});
    }

    // A new document's number counts within its type and its year: one more
    // than the highest of that type in the working year's archive, 1 for none.
    void numbering_data()
    {
        QTest::addColumn<QList<QPoint>>("thisYear");  // (type, number) of the stored documents
        QTest::addColumn<QList<QPoint>>("otherYear"); // the same in another year's archive
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("expected");
        // Type 1 is numbered 1, 2 and 7, so the highest, 7, gives 8.
        const QList<QPoint> oneTwoSeven{{1, 1}, {1, 2}, {1, 7}};
        QTest::newRow("first of a type") << QList<QPoint>{} << QList<QPoint>{} << 1 << 1;
        QTest::newRow("after 1, 2 and 7") << oneTwoSeven << QList<QPoint>{} << 1 << 8;
        // Storage order does not matter: the highest of type 1 is still 7.
        QTest::newRow("stored out of order") << QList<QPoint>{{1, 7}, {1, 1}, {1, 2}} << QList<QPoint>{} << 1 << 8;
        // Type 2's highest number is 50, not the last stored 3, so it gets 51.
        QTest::newRow("another type's documents")
            << (oneTwoSeven + QList<QPoint>{{2, 50}, {2, 3}}) << QList<QPoint>{} << 2 << 51;
        // Type 3 has no document, so it starts at 1 whatever the other types hold.
        QTest::newRow("a type with none, among others") << (oneTwoSeven + QList<QPoint>{{2, 50}}) << QList<QPoint>{}
                                                        << 3 << 1;
        // Only another year holds documents, and they do not count, so the number is 1.
        QTest::newRow("new year archive") << QList<QPoint>{} << oneTwoSeven << 1 << 1;
        // This year's highest of type 1 is 3, giving 4. The other year's 40 is ignored.
        QTest::newRow("this year only") << QList<QPoint>{{1, 3}} << (oneTwoSeven + QList<QPoint>{{1, 40}}) << 1 << 4;
    }
    void numbering()
    {
        QFETCH(QList<QPoint>, thisYear);
        QFETCH(QList<QPoint>, otherYear);
        QFETCH(int, type);
        QFETCH(int, expected);
        int id = 1;
        // One Id counter across both archives keeps the Ids distinct.
        for (const QPoint &d : thisYear)
            addDocument(m_fx->folder(), id++, d.x(), d.y());
        ArchiveFixture other;
        for (const QPoint &d : otherYear)
            addDocument(other.folder(), id++, d.x(), d.y());
        Cursor *doc = m_fx->dm().Tabdoc;
        // Refreshed so the documents written straight into the archive are seen.
        doc->refresh();
        doc->append();
        // The number is read after the type is set and before posting, so it must be filled as
        // soon as the type is set.
        doc->fieldByName("Id_tipodoc")->setValue(type);
        QCOMPARE(doc->fieldByName("Numero_doc")->asInteger(), expected);
        doc->post();
        // The number is stored with the document.
        Cursor stored;
        stored.setFolder(m_fx->folder());
        stored.setTableName("doc");
        stored.open();
        QVERIFY(stored.locate("Id", doc->fieldByName("Id")->value()));
        QCOMPARE(stored.fieldByName("Numero_doc")->asInteger(), expected);
    }

    // Two types of one electronic kind numbering with the same series are
    // warned of above the list, as soon as the second is stored, until a
    // series tells them apart.
    void sharedNumberingWarned_data()
    {
        QTest::addColumn<QString>("kind");   // of the new type
        QTest::addColumn<QString>("series"); // typed for it
        QTest::addColumn<QString>("warning"); // empty: none
        // The new type shares TD01 and an empty series with FATTURA, so the warning names both,
        // with the kind and "senza serie".
        QTest::newRow("same kind, no series")
            << "TD01" << "" << "FATTURA, FATTURA B (TD01, senza serie)";
        // Series b tells the two types apart, so no warning appears.
        QTest::newRow("same kind, a series") << "TD01" << "b" << "";
        // A different kind does not clash, even without a series.
        QTest::newRow("another kind") << "TD04" << "" << "";
    }
    void sharedNumberingWarned()
    {
        QFETCH(QString, kind);
        QFETCH(QString, series);
        QFETCH(QString, warning);
        // FATTURA is TD01 without a series. DDT has no kind, so it never clashes.
        m_fx->addRow("tipo_doc", {{"Id", 1}, {"Descrizione", "FATTURA"}, {"Tipo_fe", "TD01"}});
        m_fx->addRow("tipo_doc", {{"Id", 2}, {"Descrizione", "DDT"}});
        m_fx->dm().Tab_tipodoc->refresh();
        runTypes([&](Ttipodocform *w) {
            auto *label = child<QLabel>(w, "avvisoNumerazione");
            // The warning is hidden while only one TD01 type exists.
            QVERIFY(label->isHidden());
            click(w, "nuovoButton");
            type(w, "descrizione", "fattura b");
            QVERIFY(chooseCode(w, "tipoFe", kind));
            type(w, "serie", series);
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            // The warning is shown only in the cases that expect one, right after the second type
            // is stored.
            QCOMPARE(label->isHidden(), warning.isEmpty());
            if (!warning.isEmpty()) {
                QVERIFY2(label->text().contains(warning), qPrintable(label->text()));
                // Besides the names, the label must also contain "duplicata".
                QVERIFY(label->text().contains("duplicata"));
                // a series on the new type settles it
                click(w, "modificaButton");
                // The new type is current after storing, so "modifica" opens FATTURA B.
                QCOMPARE(child<ui::DbEdit>(w, "descrizione")->text(), QString("FATTURA B"));
                type(w, "serie", "b");
                click(w, "okButton");
                QVERIFY(label->isHidden());
            }
            click(w, "chiudiButton");
        });
        // The series is stored in capitals: a typed b becomes B and an empty one stays empty.
        // Warned cases end with B, set during the edit.
        QCOMPARE(m_fx->storedText("tipo_doc", "Descrizione", "FATTURA B", "Serie"), warning.isEmpty() ? series.toUpper() : QString("B"));
    }
};

CS_UI_TEST_MAIN(TestDocTypes)
#include "tst_doctypes.moc"
