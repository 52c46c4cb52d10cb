#include "MainWindowHere.h"
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "RegistryFixture.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "registries/TtipicontrattiForm.h"
#include "ui/DbEdit.h"
#include "ui/DbLabel.h"
#include "ui/DbNavigator.h"
#include "ui/DbRichEdit.h"
#include "ui/MessageBoxService.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

using namespace store;
using namespace WindowDriver;

namespace {
const QString kName = "Inserire correttamente il nome del contratto. (Es. Assistenza)";
const QString kQuestion = "question:Eliminare il tipo di contratto selezionato?";
const QString kDeleted = "information:Eliminazione eseguita.";
const QString kUsed = "warning:Impossibile eliminare. Ci sono dei contratti presenti per questo tipo.";
const char *const kMemoFields[] = {"Descr_contratto", "Prest_incluse", "Prest_escluse", "Clausole", "Obblighi"};
const char *const kListMemos[] = {"listDescr", "listPrestIncluse", "listPrestEscluse", "listClausole", "listObblighi"};
const char *const kEditMemos[] = {"editDescr", "editPrestIncluse", "editPrestEscluse", "editClausole", "editObblighi"};

// The words of a formatted text that carry a format, as "b:word", "i:word",
// "u:word" in the order they appear; the plain ones are left out.
QStringList formattedWords(const QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            const QString text = fragment.text().trimmed();
            if (text.isEmpty())
                continue;
            if (f.fontWeight() >= QFont::Bold)
                out << "b:" + text;
            if (f.fontItalic())
                out << "i:" + text;
            if (f.fontUnderline())
                out << "u:" + text;
        }
    }
    return out;
}

QStringList formattedWords(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return formattedWords(doc);
}

// Selects the first occurrence of `word` in the memo, as dragging over it would.
void selectWord(ui::DbRichEdit *memo, const QString &word)
{
    QTextCursor found = memo->document()->find(word);
    QVERIFY(!found.isNull());
    memo->setTextCursor(found);
}
} // namespace

class TestTtipicontrattiForm : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    std::unique_ptr<ScopedMessageService> m_scope;
    std::unique_ptr<RegistryFixture> m_fx;

    int runWindow(const std::function<void(TtipicontrattiForm *)> &action)
    {
        return WindowDriver::runWindow<TtipicontrattiForm>([] { return showTtipicontrattiForm(); }, action);
    }

    void addType(int id, const QString &name, const QString &description = QString())
    {
        QVariantMap row{{"Id", id}, {"Nome_contratto", name}};
        if (!description.isEmpty())
            row["Descr_contratto"] = description;
        m_fx->addRow("tipi_contratti", row);
        m_fx->dm().tab_tipicontratti->refresh();
    }

    void addContract(int id, int type)
    {
        m_fx->addRow("ele_contratti", {{"ID", id}, {"ID_CLIENTE", 1}, {"ID_CONTRATTO", type},
                                       {"VAL_DAL", QDate(2026, 1, 1)}, {"VAL_AL", QDate(2026, 12, 31)},
                                       {"DURATA", "12 MESI"}});
    }

    QVariant stored(int id, const QString &field)
    {
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("tipi_contratti");
        c.open();
        if (!c.locate("Id", id))
            return QVariant();
        return c.fieldByName(field)->value();
    }

    QStringList storedNames()
    {
        Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName("tipi_contratti");
        c.open();
        QStringList names;
        for (c.first(); !c.eof(); c.next())
            names << QString::number(c.fieldByName("Id")->asInteger()) + ":" + c.fieldByName("Nome_contratto")->asString();
        return names;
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
    }

    void cleanup()
    {
        m_fx.reset();
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
        QCOMPARE(ModalAction::abandoned(), 0);
        QCOMPARE(TtipicontrattiFormRef, nullptr);
        QCOMPARE(m_messages.textsOf("error"), QStringList());
    }

    // One type at a time: its name and its five texts, formatted, grey and
    // read-only; the sample contract's printout not there yet.
    void listPageShowsOneTypeReadOnly()
    {
        addType(1, "ASSISTENZA", "<p>Contratto di <b>assistenza</b> annuale</p>");
        runWindow([&](TtipicontrattiForm *w) {
            QCOMPARE(w->windowTitle(), QString("Elenco dei TIPI di Contratto:"));
            QCOMPARE(page(w), QString("listPage"));
            auto *name = child<ui::DbLabel>(w, "listNome");
            QCOMPARE(name->text(), QString("ASSISTENZA"));
            QCOMPARE(name->palette().color(QPalette::Window), QColor(0xc0, 0xc0, 0xc0));
            for (const char *name : kListMemos) {
                auto *memo = child<ui::DbRichEdit>(w, name);
                QVERIFY2(memo->isReadOnly(), name);
                QCOMPARE(memo->palette().color(QPalette::Base), QColor(0xc0, 0xc0, 0xc0));
            }
            auto *description = child<ui::DbRichEdit>(w, "listDescr");
            QCOMPARE(description->toPlainText(), QString("Contratto di assistenza annuale"));
            QCOMPARE(formattedWords(*description->document()), QStringList{"b:assistenza"});
            // Typing on the list page changes nothing.
            description->setFocus();
            QTest::keyClicks(description, "XYZ");
            QVERIFY(!m_fx->dm().tab_tipicontratti->isEditing());
            auto *print = child<QPushButton>(w, "stampaButton");
            QCOMPARE(print->text(), QString("stampa contratto di esempio"));
            QVERIFY(!print->isEnabled());
            click(w, "chiudiButton");
        });
        QCOMPARE(m_messages.entries().size(), 0);
        QCOMPARE(stored(1, "Descr_contratto").toString(), QString("<p>Contratto di <b>assistenza</b> annuale</p>"));
    }

    // The navigator moves through the types and shows where it can go.
    void navigator_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("enabled"); // first, prior, next, last as 1/0
        QTest::newRow("opened") << QStringList{} << "ASSISTENZA" << "0011";
        QTest::newRow("next") << QStringList{"nextButton"} << "MANUTENZIONE" << "1111";
        QTest::newRow("last") << QStringList{"lastButton"} << "VERIFICA PERIODICA" << "1100";
        QTest::newRow("last, prior") << QStringList{"lastButton", "priorButton"} << "MANUTENZIONE" << "1111";
        QTest::newRow("last, first") << QStringList{"lastButton", "firstButton"} << "ASSISTENZA" << "0011";
        QTest::newRow("next to the end") << QStringList{"nextButton", "nextButton"} << "VERIFICA PERIODICA" << "1100";
        // A type added by another cursor shows after "refresh".
        QTest::newRow("refresh, last") << QStringList{"add", "refreshButton", "lastButton"} << "NOLEGGIO" << "1100";
    }
    void navigator()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, name);
        QFETCH(QString, enabled);
        addType(1, "ASSISTENZA");
        addType(2, "MANUTENZIONE");
        addType(3, "VERIFICA PERIODICA");
        runWindow([&](TtipicontrattiForm *w) {
            auto *navigator = child<ui::DbNavigator>(w, "navigator");
            for (const QString &c : clicks) {
                if (c == "add") {
                    m_fx->addRow("tipi_contratti", {{"Id", 4}, {"Nome_contratto", "NOLEGGIO"}});
                    continue;
                }
                auto *b = navigator->findChild<QToolButton *>(c);
                QVERIFY2(b && b->isEnabled(), qPrintable(c));
                QTest::mouseClick(b, Qt::LeftButton);
            }
            QCOMPARE(child<ui::DbLabel>(w, "listNome")->text(), name);
            QString states;
            for (const char *b : {"firstButton", "priorButton", "nextButton", "lastButton"})
                states += navigator->findChild<QToolButton *>(b)->isEnabled() ? '1' : '0';
            QCOMPARE(states, enabled);
            // An edit holds the row where it is.
            click(w, "modificaButton");
            for (const char *b : {"firstButton", "priorButton", "nextButton", "lastButton", "refreshButton"})
                QVERIFY(!navigator->findChild<QToolButton *>(b)->isEnabled());
            click(w, "annullaButton");
            click(w, "chiudiButton");
        });
    }

    // "Nuovo" numbers the type one past the last, whatever the gaps; so
    // does "Modifica" on an empty register, which starts a new type too.
    void newTypeTakesTheNextId_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<int>("newId");
        QTest::newRow("empty table") << "nuovoButton" << QList<int>{} << 1;
        QTest::newRow("one type") << "nuovoButton" << QList<int>{1} << 2;
        QTest::newRow("a gap") << "nuovoButton" << QList<int>{1, 7} << 8;
        QTest::newRow("Modifica on an empty table") << "modificaButton" << QList<int>{} << 1;
    }
    void newTypeTakesTheNextId()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, ids);
        QFETCH(int, newId);
        for (int id : ids)
            addType(id, QString("TIPO %1").arg(id));
        runWindow([&](TtipicontrattiForm *w) {
            click(w, qPrintable(command));
            QCOMPARE(page(w), QString("editPage"));
            QCOMPARE(w->focusWidget(), child<QWidget>(w, "nomeContratto"));
            if (command == "nuovoButton")
                QCOMPARE(m_fx->dm().tab_tipicontratti->fieldByName("Id")->asInteger(), newId);
            type(w, "nomeContratto", "assistenza full");
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        QCOMPARE(m_messages.entries().size(), 0);
        // Typed letters become capitals.
        QCOMPARE(stored(newId, "Nome_contratto").toString(), QString("ASSISTENZA FULL"));
    }

    // "OK" without a name: refused with its words, the focus back on the
    // name, the row still on the edit page and nothing stored.
    void confirmNeedsAName_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("new, no name") << true << "" << true;
        QTest::newRow("new, a name") << true << "GARANZIA" << false;
        QTest::newRow("stored, name cleared") << false << "" << true;
        QTest::newRow("stored, renamed") << false << "GARANZIA" << false;
    }
    void confirmNeedsAName()
    {
        QFETCH(bool, isNew);
        QFETCH(QString, name);
        QFETCH(bool, refused);
        addType(1, "ASSISTENZA");
        runWindow([&](TtipicontrattiForm *w) {
            click(w, isNew ? "nuovoButton" : "modificaButton");
            type(w, "nomeContratto", name);
            // The focus is elsewhere when "OK" is pressed.
            child<QWidget>(w, "editClausole")->setFocus();
            click(w, "okButton");
            if (refused) {
                QCOMPARE(m_messages.texts(), QStringList{kName});
                QCOMPARE(page(w), QString("editPage"));
                QCOMPARE(w->focusWidget(), child<QWidget>(w, "nomeContratto"));
                QVERIFY(m_fx->dm().tab_tipicontratti->isEditing());
                // The user gives up: nothing of it stays.
                click(w, "annullaButton");
            } else {
                QCOMPARE(m_messages.texts(), QStringList());
            }
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        const QStringList expected = refused || isNew ? QStringList{"1:ASSISTENZA"} : QStringList{"1:" + name};
        QCOMPARE(storedNames(), !refused && isNew ? expected + QStringList{"2:" + name} : expected);
        QVERIFY(!m_fx->dm().tab_tipicontratti->isEditing());
    }

    // Formatted texts typed in the edit page are stored as rich text with
    // their formats, and come back formatted on both pages.
    void richTextRoundTrip()
    {
        runWindow([&](TtipicontrattiForm *w) {
            click(w, "nuovoButton");
            type(w, "nomeContratto", "ASSISTENZA");
            auto *description = child<ui::DbRichEdit>(w, "editDescr");
            description->setFocus();
            QTest::keyClicks(description, "Assistenza con garanzia totale");
            selectWord(description, "garanzia");
            QTest::mouseClick(child<QToolButton>(w, "boldButton"), Qt::LeftButton);
            auto *clauses = child<ui::DbRichEdit>(w, "editClausole");
            clauses->setFocus();
            QTest::keyClicks(clauses, "Rinnovo tacito annuale");
            selectWord(clauses, "tacito");
            QTest::mouseClick(child<QToolButton>(w, "italicButton"), Qt::LeftButton);
            selectWord(clauses, "annuale");
            QTest::mouseClick(child<QToolButton>(w, "underlineButton"), Qt::LeftButton);
            // The button shows the format at the caret.
            QVERIFY(child<QToolButton>(w, "underlineButton")->isChecked());
            QVERIFY(!child<QToolButton>(w, "boldButton")->isChecked());
            click(w, "okButton");
            QCOMPARE(page(w), QString("listPage"));
            QCOMPARE(formattedWords(*child<ui::DbRichEdit>(w, "listDescr")->document()), QStringList{"b:garanzia"});
            click(w, "chiudiButton");
        });
        QCOMPARE(m_messages.entries().size(), 0);
        const QString description = stored(1, "Descr_contratto").toString();
        QVERIFY2(Qt::mightBeRichText(description), qPrintable(description));
        QCOMPARE(formattedWords(description), QStringList{"b:garanzia"});
        QCOMPARE(formattedWords(stored(1, "Clausole").toString()), (QStringList{"i:tacito", "u:annuale"}));
        // Memos left untouched stay empty, not an empty HTML page.
        QVERIFY(stored(1, "Obblighi").toString().isEmpty());

        // Opened again: the texts read as they were typed, formats included;
        // a change of name alone leaves every text byte for byte.
        QStringList before;
        for (const char *f : kMemoFields)
            before << stored(1, f).toString();
        runWindow([&](TtipicontrattiForm *w) {
            QCOMPARE(child<ui::DbRichEdit>(w, "listClausole")->toPlainText(), QString("Rinnovo tacito annuale"));
            click(w, "modificaButton");
            auto *clauses = child<ui::DbRichEdit>(w, "editClausole");
            QCOMPARE(formattedWords(*clauses->document()), (QStringList{"i:tacito", "u:annuale"}));
            type(w, "nomeContratto", "ASSISTENZA PLUS");
            click(w, "okButton");
            click(w, "chiudiButton");
        });
        QStringList after;
        for (const char *f : kMemoFields)
            after << stored(1, f).toString();
        QCOMPARE(after, before);
        QCOMPARE(stored(1, "Nome_contratto").toString(), QString("ASSISTENZA PLUS"));
    }

    // "elimina": the contracts' filter goes off first; a type with any
    // contract is refused without the question; the others are asked about.
    void deleteType_data()
    {
        QTest::addColumn<QString>("contracts"); // whose type the one contract is: "this", "other", ""
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("unused, Yes") << "" << true << QStringList{kQuestion, kDeleted};
        QTest::newRow("unused, No") << "" << false << QStringList{kQuestion};
        QTest::newRow("another type's contract, Yes") << "other" << true << QStringList{kQuestion, kDeleted};
        QTest::newRow("used by a contract hidden by a filter") << "this" << true << QStringList{kUsed};
    }
    void deleteType()
    {
        QFETCH(QString, contracts);
        QFETCH(bool, answer);
        QFETCH(QStringList, messages);
        addType(1, "ASSISTENZA");
        addType(2, "MANUTENZIONE");
        addContract(1, 1);
        if (contracts == "this")
            addContract(2, 2);
        else if (contracts == "other")
            addContract(2, 1);
        // The contracts window left a filter that hides every contract of
        // type 2.
        Cursor *shared = m_fx->dm().Tabcontratti;
        shared->refresh();
        shared->applyFilter("[ID_CONTRATTO]='1'");
        QVERIFY(shared->filtered());
        QCOMPARE(shared->recordCount(), contracts == "other" ? 2 : 1);
        m_messages.answer(answer);
        runWindow([&](TtipicontrattiForm *w) {
            QTest::mouseClick(child<ui::DbNavigator>(w, "navigator")->findChild<QToolButton *>("lastButton"),
                              Qt::LeftButton);
            QCOMPARE(child<ui::DbLabel>(w, "listNome")->text(), QString("MANUTENZIONE"));
            m_messages.clear();
            click(w, "eliminaButton");
            QCOMPARE(page(w), QString("listPage"));
            click(w, "chiudiButton");
        });
        QCOMPARE(seen(), messages);
        const bool deleted = messages.last() == kDeleted;
        QCOMPARE(storedNames(), deleted ? QStringList{"1:ASSISTENZA"} : (QStringList{"1:ASSISTENZA", "2:MANUTENZIONE"}));
        // Every contract shows again, whatever the answer.
        QVERIFY(!shared->filtered());
        QCOMPARE(shared->recordCount(), contracts.isEmpty() ? 1 : 2);
    }

    void deleteOnAnEmptyRegisterDoesNothing()
    {
        runWindow([&](TtipicontrattiForm *w) {
            click(w, "eliminaButton");
            click(w, "chiudiButton");
        });
        QCOMPARE(m_messages.entries().size(), 0);
    }

    // No close guard: the window closes by any means, and a type being typed
    // goes as with "Annulla".
    void closesFreely_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("list, close box") << "listPage" << false;
        QTest::newRow("list, Escape") << "listPage" << true;
        QTest::newRow("edit, close box") << "editPage" << false;
        QTest::newRow("edit, Escape") << "editPage" << true;
    }
    void closesFreely()
    {
        QFETCH(QString, pageName);
        QFETCH(bool, byEscape);
        addType(1, "ASSISTENZA");
        runWindow([&](TtipicontrattiForm *w) {
            if (pageName == "editPage") {
                click(w, "nuovoButton");
                type(w, "nomeContratto", "ABBANDONATO");
                // Given up because the user says so.
                m_messages.answer(MessageService::Answer::No);
            }
            QVERIFY(!closeRefused(w, byEscape));
        });
        QCOMPARE(m_messages.texts(),
                 pageName == "editPage" ? QStringList{"Salvare le modifiche?"} : QStringList());
        QVERIFY(!m_fx->dm().tab_tipicontratti->isEditing());
        // The shared cursor moving on posts nothing.
        m_fx->dm().tab_tipicontratti->first();
        QCOMPARE(storedNames(), QStringList{"1:ASSISTENZA"});
    }

    // The main window's "Tipi di contratto" opens it over the main window.
    void openedFromTheMainWindow()
    {
        addType(1, "ASSISTENZA");
        MainWindowHere main;
        QAction *item = main.action("Tipidicontratto1");
        QVERIFY(item && item->isEnabled());
        QString name;
        WindowDriver::runWindow<TtipicontrattiForm>(
            [&] {
                item->trigger();
                return 0;
            },
            [&](TtipicontrattiForm *w) {
                QVERIFY(w);
                QCOMPARE(w->parentWidget(), main.form());
                name = child<ui::DbLabel>(w, "listNome")->text();
                click(w, "chiudiButton");
            });
        QCOMPARE(name, QString("ASSISTENZA"));
    }
};

CS_UI_TEST_MAIN(TestTtipicontrattiForm)
#include "tst_ttipicontrattiform.moc"
