#include "ArchiveFixture.h"
#include "ModalAction.h"
#include "UiTestMain.h"
#include "ui_promoted.h"

#include "store/Cursor.h"
#include "store/DataSource.h"
#include "RecordingMessages.h"
#include "store/Tdm.h"
#include "ui/DbCheckBox.h"
#include "ui/DbComboBox.h"
#include "ui/DbDateEdit.h"
#include "ui/DbEdit.h"
#include "ui/DbImage.h"
#include "ui/DbLookupCombo.h"
#include "ui/DbRichEdit.h"
#include "ui/DbTimeEdit.h"
#include "ui/FieldLink.h"

#include <QAction>
#include <QBuffer>
#include <QCalendarWidget>
#include <QDialog>
#include <QFormLayout>
#include <QImage>
#include <QPushButton>
#include <QTextDocument>

using namespace store;

namespace {

// A window as a register window would lay it out: one box of each kind
// bound to the data module's cursors, and a button to move the focus to.
class BoundWindow : public QDialog
{
public:
    explicit BoundWindow(Tdm &dm)
    {
        auto *form = new QFormLayout(this);
        auto add = [&](QWidget *w, const char *name) {
            w->setObjectName(QString::fromLatin1(name));
            form->addRow(QString::fromLatin1(name), w);
        };
        auto *name = new ui::DbEdit;
        name->setUpperCase(true);
        add(name, "Ragione_sociale");
        name->bind(dm.dsesercizio, "Ragione_sociale");
        auto *piva = new ui::DbEdit;
        add(piva, "Email1");
        piva->bind(dm.dsesercizio, "Email1");
        auto *cap = new ui::DbEdit;
        cap->setUpperCase(true);
        add(cap, "Cap");
        // Bound the way a .ui file does it: the field name is a property.
        cap->setDataField("Cap");
        cap->bind(dm.dsesercizio);

        auto *date = new ui::DbDateEdit;
        add(date, "Data");
        date->bind(dm.dsMOV, "Data");
        auto *time = new ui::DbTimeEdit;
        add(time, "Ora");
        time->bind(dm.dsMOV, "Ora");
        auto *done = new ui::DbCheckBox;
        add(done, "Rinnovo_sn");
        done->bind(dm.dsMOV, "Rinnovo_sn");
        auto *kind = new ui::DbComboBox;
        add(kind, "TIPO_INTERVENTO");
        kind->setCodedItems({"1=Nuova Istallazione", "2=Dismissione", "3=Defiscalizzazione", "4=Cessione",
                             "5=Verifica Annuale"});
        kind->bind(dm.dsMOV, "TIPO_INTERVENTO");
        auto *moveKind = new ui::DbLookupCombo;
        add(moveKind, "Id_tipomov");
        moveKind->setListSource(dm.dstipomov, "Id", "Descrizione");
        moveKind->bind(dm.dsMOV, "Id_tipomov");
        auto *kindName = new ui::DbEdit;
        add(kindName, "tipo_mov");
        kindName->bind(dm.dsMOV, "tipo_mov");

        auto *memo = new ui::DbRichEdit;
        add(memo, "Descr_contratto");
        memo->bind(dm.ds_tipicontratti, "Descr_contratto");
        auto *logo = new ui::DbImage;
        add(logo, "Logo_ca");
        logo->setFixedSize(120, 60);
        logo->bind(dm.dsimpostazioni, "Logo_ca");

        auto *ok = new QPushButton(QStringLiteral("OK"));
        add(ok, "okButton");
    }
};

} // namespace

class TestControls : public QObject
{
    Q_OBJECT

    std::unique_ptr<ArchiveFixture> m_fx;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<BoundWindow> m_window;
    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;

    template<class W>
    W *box(const char *name)
    {
        W *w = m_window->findChild<W *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no box %s", name);
        return w;
    }

    // Leaves the box the way a user does: the focus goes to another control.
    void leave()
    {
        QWidget *ok = box<QPushButton>("okButton");
        ok->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), ok);
    }

    void focus(QWidget *w)
    {
        w->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), w);
    }

    // The stored value as a second cursor on the same table reads it.
    QString storedText(const QString &table, const QString &keyField, const QVariant &key, const QString &field)
    {
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName(table);
        c.open();
        if (!c.locate(keyField, key))
            return QStringLiteral("<no row>");
        return c.fieldByName(field)->asString();
    }

    static void addRow(Cursor *c, const QString &keyField, int key)
    {
        c->append();
        c->fieldByName(keyField)->setValue(key);
        c->post();
    }

private slots:
    void init()
    {
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
        m_messages.clear();
        m_fx = std::make_unique<ArchiveFixture>();
        m_dm = std::make_unique<Tdm>();
        QVERIFY(m_dm->openArchive(m_fx->folder()));
        addRow(m_dm->Tabesercizio, "Id_esercizio", 1);
        addRow(m_dm->Tabmov, "Id", 1);
        addRow(m_dm->tab_tipicontratti, "Id", 1);
        addRow(m_dm->Tabimpostazioni, "Iva_default", 22);
        for (Cursor *c : {m_dm->Tabesercizio, m_dm->Tabmov, m_dm->tab_tipicontratti, m_dm->Tabimpostazioni})
            c->first();
        m_window = std::make_unique<BoundWindow>(*m_dm);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        m_dm.reset();
        m_fx.reset();
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
    }

    void typingEditsAndLeavingWrites_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::newRow("capitals") << "Ragione_sociale" << "esercizio" << "Id_esercizio" << "rossi & c. srl"
                                  << "ROSSI & C. SRL" << "ROSSI & C. SRL";
        QTest::newRow("no capitals") << "Email1" << "esercizio" << "Id_esercizio" << "info@rossi.it"
                                     << "info@rossi.it" << "info@rossi.it";
        QTest::newRow("field length") << "Cap" << "esercizio" << "Id_esercizio" << "1234567" << "12345" << "12345";
        QTest::newRow("date") << "Data" << "MOV" << "Id" << "03022024" << "03/02/2024" << "03/02/2024";
        QTest::newRow("time") << "Ora" << "MOV" << "Id" << "0930" << "09:30" << "09:30:00";
    }

    void typingEditsAndLeavingWrites()
    {
        QFETCH(QString, box);
        QFETCH(QString, table);
        QFETCH(QString, keyField);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        auto *edit = this->box<ui::DbEdit>(box.toLatin1().constData());
        Cursor *c = edit->field()->cursor();
        focus(edit);
        edit->home(false);
        QCOMPARE(c->state(), Cursor::State::Browse);

        QTest::keyClick(edit, typed.at(0).toLatin1());
        QCOMPARE(c->state(), Cursor::State::Edit);
        QTest::keyClicks(edit, typed.mid(1));
        QCOMPARE(edit->text(), shown);
        QVERIFY(edit->field()->isNull()); // nothing written while typing

        leave();
        QCOMPARE(edit->field()->asString(), stored);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(c->state(), Cursor::State::Edit);
        QCOMPARE(storedText(table, keyField, 1, box), QString()); // not posted yet
        c->post();
        QCOMPARE(storedText(table, keyField, 1, box), stored);
        QVERIFY(m_messages.entries().isEmpty());
    }

    void editBoxTakesFieldLength()
    {
        QCOMPARE(box<ui::DbEdit>("Ragione_sociale")->maxLength(), 60);
        QCOMPARE(box<ui::DbEdit>("Cap")->maxLength(), 5);
        QCOMPARE(box<ui::DbEdit>("Ragione_sociale")->property("dataField").toString(), QString("Ragione_sociale"));
    }

    void boxesFollowTheCurrentRow()
    {
        Cursor *c = m_dm->Tabesercizio;
        c->append();
        c->fieldByName("Id_esercizio")->setValue(2);
        c->fieldByName("Ragione_sociale")->setAsString("BIANCHI SPA");
        c->post();
        auto *name = box<ui::DbEdit>("Ragione_sociale");
        QCOMPARE(name->text(), QString("BIANCHI SPA"));
        c->locate("Id_esercizio", 1);
        QCOMPARE(name->text(), QString());

        // While the cursor's controls are disabled the boxes stay as they
        // were; enabling brings them to the row reached.
        c->disableControls();
        c->locate("Id_esercizio", 2);
        QCOMPARE(name->text(), QString());
        c->enableControls();
        QCOMPARE(name->text(), QString("BIANCHI SPA"));

        // Typing not yet written is dropped by a cancel.
        focus(name);
        QTest::keyClicks(name, "X");
        QCOMPARE(c->state(), Cursor::State::Edit);
        c->cancel();
        QCOMPARE(name->text(), QString("BIANCHI SPA"));
        QVERIFY(!name->hasPendingText());
    }

    // A command that does not move the focus (a function key) writes what
    // the boxes hold before it posts.
    void pendingTypingIsCommittedOnRequest()
    {
        auto *name = box<ui::DbEdit>("Ragione_sociale");
        auto *memo = box<ui::DbRichEdit>("Descr_contratto");
        focus(name);
        QTest::keyClicks(name, "neri");
        QTest::keyClicks(memo, "Manutenzione");
        QVERIFY(name->hasPendingText() && memo->hasPendingText());
        QVERIFY(m_dm->Tabesercizio->fieldByName("Ragione_sociale")->isNull());
        QVERIFY(ui::commitEditors(m_window.get()));
        QCOMPARE(QApplication::focusWidget(), name);
        QCOMPARE(m_dm->Tabesercizio->fieldByName("Ragione_sociale")->asString(), QString("NERI"));
        QVERIFY(m_dm->tab_tipicontratti->fieldByName("Descr_contratto")->asString().contains("Manutenzione"));

        // A refused text makes the request fail, and the box shows the field again.
        auto *date = box<ui::DbDateEdit>("Data");
        date->home(false);
        QTest::keyClicks(date, "3102");
        QVERIFY(!ui::commitEditors(m_window.get()));
        QCOMPARE(m_messages.entries().size(), 1);
        QCOMPARE(date->displayText(), QString("  /  /    "));
    }

    void readOnlyCursorRefusesTyping()
    {
        m_dm->Tabesercizio->setReadOnly(true);
        auto *name = box<ui::DbEdit>("Ragione_sociale");
        focus(name);
        QTest::keyClicks(name, "abc");
        QCOMPARE(m_dm->Tabesercizio->state(), Cursor::State::Browse);
        QCOMPARE(name->text(), QString());
        QVERIFY(!m_messages.entries().isEmpty());
        QCOMPARE(m_messages.entries().first().kind, QString("error"));
    }

    void emptyDateShowsBlanks()
    {
        auto *date = box<ui::DbDateEdit>("Data");
        QCOMPARE(date->displayText(), QString("  /  /    "));

        // Clearing a date writes null.
        m_dm->Tabmov->edit();
        m_dm->Tabmov->fieldByName("Data")->setAsString("14/12/2006");
        QCOMPARE(date->displayText(), QString("14/12/2006"));
        focus(date);
        date->selectAll();
        QTest::keyClick(date, Qt::Key_Delete);
        leave();
        QVERIFY(m_dm->Tabmov->fieldByName("Data")->isNull());
        QCOMPARE(date->displayText(), QString("  /  /    "));
        m_dm->Tabmov->post();
        QCOMPARE(storedText("MOV", "Id", 1, "Data"), QString());
    }

    void invalidDateIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("no such day") << "31022024";
        QTest::newRow("no such month") << "01132024";
        QTest::newRow("half typed") << "0102";
    }

    void invalidDateIsRefused()
    {
        QFETCH(QString, typed);
        auto *date = box<ui::DbDateEdit>("Data");
        m_dm->Tabmov->edit();
        m_dm->Tabmov->fieldByName("Data")->setAsString("14/12/2006");
        focus(date);
        date->selectAll();
        QTest::keyClick(date, Qt::Key_Delete);
        date->home(false);
        QTest::keyClicks(date, typed);
        leave();
        QCOMPARE(m_messages.entries().size(), 1);
        QCOMPARE(m_messages.entries().first().kind, QString("error"));
        // The field keeps its date and the box shows it again.
        QCOMPARE(m_dm->Tabmov->fieldByName("Data")->asString(), QString("14/12/2006"));
        QCOMPARE(date->displayText(), QString("14/12/2006"));
    }

    void calendarPicksADate()
    {
        auto *date = box<ui::DbDateEdit>("Data");
        date->calendarAction()->trigger();
        QCalendarWidget *calendar = date->findChild<QCalendarWidget *>("calendarPopup");
        QVERIFY(calendar);
        QVERIFY(calendar->isVisible());
        emit calendar->clicked(QDate(2024, 5, 17));
        QVERIFY(!calendar->isVisible());
        QCOMPARE(m_dm->Tabmov->state(), Cursor::State::Edit);
        QCOMPARE(date->displayText(), QString("17/05/2024"));
        m_dm->Tabmov->post();
        QCOMPARE(storedText("MOV", "Id", 1, "Data"), QString("17/05/2024"));
    }

    void timeBox()
    {
        auto *time = box<ui::DbTimeEdit>("Ora");
        QCOMPARE(time->displayText(), QString("__:__"));
        focus(time);
        time->home(false);
        QTest::keyClicks(time, "2599");
        leave();
        QCOMPARE(m_messages.entries().size(), 1);
        QVERIFY(m_dm->Tabmov->fieldByName("Ora")->isNull());

        time->home(false);
        focus(time);
        QTest::keyClicks(time, "1745");
        leave();
        QCOMPARE(m_dm->Tabmov->fieldByName("Ora")->asString(), QString("17:45:00"));
        focus(time);
        time->selectAll();
        QTest::keyClick(time, Qt::Key_Delete);
        leave();
        QVERIFY(m_dm->Tabmov->fieldByName("Ora")->isNull());
        QCOMPARE(time->displayText(), QString("__:__"));
    }

    void checkBoxWritesTheFlag()
    {
        auto *done = box<ui::DbCheckBox>("Rinnovo_sn");
        QVERIFY(m_dm->Tabmov->fieldByName("Rinnovo_sn")->value().isNull());
        QVERIFY(!done->isChecked());
        focus(done);
        QTest::keyClick(done, Qt::Key_Space);
        QCOMPARE(m_dm->Tabmov->state(), Cursor::State::Edit);
        QCOMPARE(m_dm->Tabmov->fieldByName("Rinnovo_sn")->asBoolean(), true);
        m_dm->Tabmov->post();
        QCOMPARE(storedText("MOV", "Id", 1, "Rinnovo_sn"), QString("True"));
        QTest::keyClick(done, Qt::Key_Space);
        m_dm->Tabmov->post();
        QVERIFY(!done->isChecked());
        QCOMPARE(storedText("MOV", "Id", 1, "Rinnovo_sn"), QString("False"));
    }

    void fixedComboStoresTheCode()
    {
        auto *kind = box<ui::DbComboBox>("TIPO_INTERVENTO");
        QCOMPARE(kind->currentIndex(), -1);
        focus(kind);
        QTest::keyClick(kind, Qt::Key_Down); // from none to the first item
        QTest::keyClick(kind, Qt::Key_Down);
        QCOMPARE(kind->currentText(), QString("Dismissione"));
        QCOMPARE(m_dm->Tabmov->fieldByName("TIPO_INTERVENTO")->asString(), QString("2"));
        m_dm->Tabmov->post();
        QCOMPARE(storedText("MOV", "Id", 1, "TIPO_INTERVENTO"), QString("2"));

        // A row holding a code shows its label.
        m_dm->Tabmov->append();
        m_dm->Tabmov->fieldByName("Id")->setValue(2);
        m_dm->Tabmov->fieldByName("TIPO_INTERVENTO")->setAsString("5");
        QCOMPARE(kind->currentText(), QString("Verifica Annuale"));
        m_dm->Tabmov->post();
        m_dm->Tabmov->locate("Id", 1);
        QCOMPARE(kind->currentText(), QString("Dismissione"));
    }

    void lookupComboWritesTheKey()
    {
        auto *moveKind = box<ui::DbLookupCombo>("Id_tipomov");
        QCOMPARE(moveKind->count(), 3);
        Cursor *kinds = m_dm->Tabtipomov;
        kinds->first();
        const int listRow = kinds->recNo();
        focus(moveKind);
        auto *kindName = box<ui::DbEdit>("tipo_mov");
        QVERIFY(kindName->isReadOnly()); // a lookup field is shown, not typed
        QCOMPARE(kindName->text(), QString());
        QTest::keyClick(moveKind, Qt::Key_End);
        QCOMPARE(moveKind->currentText(), QString("VENDITA"));
        QCOMPARE(kindName->text(), QString("VENDITA"));
        QCOMPARE(m_dm->Tabmov->state(), Cursor::State::Edit);
        m_dm->Tabmov->post();
        QCOMPARE(storedText("MOV", "Id", 1, "Id_tipomov"), storedText("tipo_mov", "Descrizione", "VENDITA", "Id"));
        QCOMPARE(kinds->recNo(), listRow); // the list cursor did not move
        // The data module's lookup field agrees with what the box shows.
        QCOMPARE(m_dm->Tabmov->fieldByName("tipo_mov")->asString(), QString("VENDITA"));
    }

    // A row added to the list's table by another cursor (another window, a
    // register opened from this one) is offered without restarting: when
    // the list is opened, when the box takes the focus, and when the bound
    // row names it.
    void lookupComboFollowsItsTable_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("opening the list") << "popup";
        QTest::newRow("taking the focus") << "focus";
        QTest::newRow("the row names it") << "bound";
    }

    void lookupComboFollowsItsTable()
    {
        QFETCH(QString, way);
        auto *moveKind = box<ui::DbLookupCombo>("Id_tipomov");
        QCOMPARE(moveKind->count(), 3);
        {
            // As the movement kinds' own window writes it.
            Cursor other;
            other.setFolder(m_fx->folder());
            other.setTableName("tipo_mov");
            other.open();
            other.append();
            other.fieldByName("Id")->setValue(4);
            other.fieldByName("Descrizione")->setValue("NOLEGGIO");
            other.post();
        }
        if (way == "popup") {
            moveKind->showPopup();
            moveKind->hidePopup();
        } else if (way == "focus") {
            focus(moveKind);
            // the arrows reach the new kind without the list being opened
            QTest::keyClick(moveKind, Qt::Key_End);
            QCOMPARE(moveKind->currentText(), QString("NOLEGGIO"));
        } else {
            m_dm->Tabmov->edit();
            m_dm->Tabmov->fieldByName("Id_tipomov")->setValue(4);
            QCOMPARE(moveKind->currentText(), QString("NOLEGGIO"));
            m_dm->Tabmov->cancel();
        }
        QCOMPARE(moveKind->count(), 4);
        QVERIFY(moveKind->findText("NOLEGGIO") >= 0);
        QVERIFY(m_messages.entries().isEmpty());
    }

    // Both boxes find a row's item through a map of their items; an item
    // put in by hand ahead of the others moves every item, and the box must
    // still show the row's own item, not the one at the old place.
    void boxesFindTheRowsItemAfterItemsChange_data()
    {
        QTest::addColumn<bool>("lookup");
        QTest::newRow("fixed items") << false;
        QTest::newRow("list of a table") << true;
    }
    void boxesFindTheRowsItemAfterItemsChange()
    {
        QFETCH(bool, lookup);
        QComboBox *combo = lookup ? static_cast<QComboBox *>(box<ui::DbLookupCombo>("Id_tipomov"))
                                  : box<ui::DbComboBox>("TIPO_INTERVENTO");
        const QString field = lookup ? "Id_tipomov" : "TIPO_INTERVENTO";
        const QString code = lookup ? storedText("tipo_mov", "Descrizione", "VENDITA", "Id") : QString("2");
        const QString label = lookup ? QString("VENDITA") : QString("Dismissione");
        const QString added = lookup ? QString("999") : QString("9"); // the fixed field holds one letter
        m_dm->Tabmov->edit();
        m_dm->Tabmov->fieldByName(field)->setAsString(code);
        QCOMPARE(combo->currentText(), label);
        combo->insertItem(0, "AGGIUNTA A MANO", added);
        m_dm->Tabmov->fieldByName(field)->setAsString(added);
        QCOMPARE(combo->currentIndex(), 0);
        m_dm->Tabmov->fieldByName(field)->setAsString(code);
        QCOMPARE(combo->currentText(), label);
        combo->removeItem(0);
        m_dm->Tabmov->fieldByName(field)->setAsString(added);
        QCOMPARE(combo->currentIndex(), -1);
        m_dm->Tabmov->fieldByName(field)->setAsString(code);
        QCOMPARE(combo->currentText(), label);
        m_dm->Tabmov->cancel();
    }

    void richEditStoresFormattedText()
    {
        auto *memo = box<ui::DbRichEdit>("Descr_contratto");
        focus(memo);
        QTest::keyClicks(memo, "Assistenza ");
        QCOMPARE(m_dm->tab_tipicontratti->state(), Cursor::State::Edit);
        memo->boldAction()->trigger();
        QTest::keyClicks(memo, "annuale");
        leave();
        const QString html = m_dm->tab_tipicontratti->fieldByName("Descr_contratto")->asString();
        QVERIFY(html.contains("font-weight:700") || html.contains("font-weight:600"));
        m_dm->tab_tipicontratti->post();
        QCOMPARE(storedText("tipi_contratti", "Id", 1, "Descr_contratto"), html);
        QTextDocument back;
        back.setHtml(html);
        QCOMPARE(back.toPlainText(), QString("Assistenza annuale"));
    }

    // A window's .ui file promotes the boxes and names their fields; the
    // window binds them to a data source in code.
    void promotedFromUiFile()
    {
        QWidget form;
        Ui::PromotedForm layout;
        layout.setupUi(&form);
        layout.ragioneSociale->bind(m_dm->dsesercizio);
        layout.grid->setDataSource(m_dm->dsesercizio);
        layout.grid->addColumn("Ragione_sociale", "Ragione Sociale");
        QVERIFY(layout.ragioneSociale->upperCase());
        m_dm->Tabesercizio->edit();
        m_dm->Tabesercizio->fieldByName("Ragione_sociale")->setAsString("VERDI SNC");
        QCOMPARE(layout.ragioneSociale->text(), QString("VERDI SNC"));
        m_dm->Tabesercizio->post();
        QCOMPARE(layout.grid->model()->index(0, 0).data().toString(), QString("VERDI SNC"));
    }

    void pictureViewShowsStoredImage()
    {
        auto *logo = box<ui::DbImage>("Logo_ca");
        QVERIFY(logo->picture().isNull());
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QVERIFY(logo->setPictureData(png));
        m_dm->Tabimpostazioni->post();
        QCOMPARE(logo->picture().size(), QSize(40, 20));
        QCOMPARE(logo->pixmap().size(), QSize(120, 60)); // scaled to the box, proportions kept

        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("impostazioni");
        c.open();
        QCOMPARE(c.fieldByName("Logo_ca")->value().toByteArray(), png);
    }
};

CS_UI_TEST_MAIN(TestControls)
#include "tst_controls.moc"
