// "Fattura elettronica..." in the document register and in the document
// window, through their real widgets: offered only on invoices, the folder
// asked and remembered, the file written from what is stored, a refused
// document told what to mend with nothing asked or written.
#include "EInvoiceFixture.h"
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "documents/EInvoice.h"
#include "documents/EInvoiceCommand.h"
#include "documents/Telenco_docForm.h"
#include "documents/Tprop_fatturaForm.h"
#include "store/DataModule.h"
#include "ui/DbGrid.h"
#include "ui/DbLookupCombo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

using namespace WindowDriver;
using store::RecordingMessages;

class TestEInvoiceWindows : public QObject
{
    Q_OBJECT

    RecordingMessages m_messages;
    std::unique_ptr<store::ScopedMessageService> m_scope;
    QStringList m_starts; // where each folder question started
    QString m_answer;     // the folder chosen

    static void inRegister(const std::function<void(Telenco_docForm *)> &action)
    {
        runWindow<Telenco_docForm>([] { return showTelenco_docForm(); },
                                   [&](Telenco_docForm *form) {
                                       action(form);
                                       click(form, "chiudiButton");
                                   });
    }

    static QPushButton *button(QWidget *w)
    {
        return child<QPushButton>(w, "fatturaElettronicaButton");
    }

    static QStringList filesIn(const QString &folder)
    {
        return QDir(folder).entryList({"*.xml"}, QDir::Files);
    }

    static int columnTitled(ui::DbGrid *grid, const QString &title)
    {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        return -1;
    }

    // The grid's text in `column` on the row of document `id` (the rows
    // follow the register's order: type, then number).
    static QString cellOf(ui::DbGrid *grid, int id, int column)
    {
        store::Cursor docs;
        docs.setFolder(store::dm()->Tabdoc->folder());
        docs.setTableName("doc");
        docs.setIndexFieldNames("Id_tipodoc;Numero_doc");
        docs.open();
        int row = 0;
        for (docs.first(); !docs.eof() && docs.fieldByName("Id")->asInteger() != id; docs.next())
            ++row;
        return grid->model()->index(row, column).data().toString();
    }

private slots:
    void init()
    {
        m_messages = RecordingMessages();
        m_scope = std::make_unique<store::ScopedMessageService>(&m_messages);
        m_starts.clear();
        documents::setEInvoiceFolderChooser([this](QWidget *, const QString &, const QString &start) {
            m_starts << start;
            return m_answer;
        });
        // the folder is remembered in the INI file beside the program
        const QFileInfo program(QCoreApplication::applicationFilePath());
        QFile::remove(program.path() + "/" + program.completeBaseName() + ".INI");
    }
    void cleanup()
    {
        m_scope.reset();
        QCOMPARE(ModalAction::pending(), 0);
    }

    void offeredOnlyOnInvoices()
    {
        Office office;
        const int transport = office.makeDocument({{"CONSEGNA", true, 1, 1}}, office.transport);
        const int invoice = office.makeDocument({{"RIPARAZIONE", true, 1, 10}});
        const int credit = office.makeDocument({{"STORNO", true, 1, 10}}, office.creditNote);
        inRegister([&](Telenco_docForm *form) {
            for (auto [id, offered] : {std::pair{transport, false}, {invoice, true}, {credit, true}}) {
                QVERIFY(office.dm().Tabdoc->locate("Id", id));
                QCOMPARE(button(form)->isEnabled(), offered);
            }
            // the document window follows the type chosen in it
            QVERIFY(office.dm().Tabdoc->locate("Id", transport));
            ModalAction::whenShown(
                [&](QWidget *modal) {
                    QVERIFY(!button(modal)->isEnabled());
                    auto *types = child<ui::DbLookupCombo>(modal, "tipoDoc");
                    const int at = types->findText("FATTURA");
                    QVERIFY(at >= 0);
                    types->setCurrentIndex(at);
                    emit types->activated(at);
                    QVERIFY(button(modal)->isEnabled());
                    click(modal, "annullaButton");
                },
                "Tprop_fatturaForm");
            click(form, "proprietaButton");
        });
    }

    // Opening on a register whose only document is no invoice (or with none
    // at all) offers nothing before any row is moved to.
    void notOfferedOnOpeningWithoutAnInvoice_data()
    {
        QTest::addColumn<bool>("withTransportDocument");
        QTest::newRow("a transport document") << true;
        QTest::newRow("no document") << false;
    }
    void notOfferedOnOpeningWithoutAnInvoice()
    {
        QFETCH(bool, withTransportDocument);
        Office office;
        if (withTransportDocument)
            office.makeDocument({{"CONSEGNA", true, 1, 1}}, office.transport);
        inRegister([&](Telenco_docForm *form) { QVERIFY(!button(form)->isEnabled()); });
    }

    void theRegisterWritesTheCurrentDocument()
    {
        Office office;
        const int doc = office.makeDocument({{"RIPARAZIONE", true, 1, 61}});
        QTemporaryDir out;
        m_answer = out.path() + "/fatture d'aprile";
        QVERIFY(QDir().mkpath(m_answer));
        m_messages.answer(true); // the second time: yes, write it again
        inRegister([&](Telenco_docForm *form) {
            QVERIFY(office.dm().Tabdoc->locate("Id", doc));
            click(form, "fatturaElettronicaButton");
            click(form, "fatturaElettronicaButton");
        });
        QCOMPARE(filesIn(m_answer).size(), 2);
        QCOMPARE(m_messages.textsOf("question").size(), 1);
        QCOMPARE(m_starts.size(), 2);
        QCOMPARE(m_starts[0], QDir::homePath());
        QCOMPARE(m_starts[1], m_answer); // remembered
        const QStringList told = m_messages.textsOf("information");
        QCOMPARE(told.size(), 2);
        QVERIFY2(told[0].startsWith("La fattura elettronica di Fattura n. 1 del 15/03/2026 è stata scritta nel file\n"),
                 qPrintable(told[0]));
        QVERIFY(told[0].endsWith(QDir::toNativeSeparators(m_answer + "/" + filesIn(m_answer).first())));
    }

    // A document that already has its file is written again only when the
    // user says so; the register shows each document's file.
    void aDocumentWithItsFileAsksBeforeWritingAgain()
    {
        Office office;
        const int doc = office.makeDocument({{"RIPARAZIONE", true, 1, 61}});
        const int other = office.makeDocument({{"CAVO", true, 1, 5}});
        QTemporaryDir out;
        m_answer = out.path();
        QString name;
        inRegister([&](Telenco_docForm *form) {
            auto *grid = child<ui::DbGrid>(form, "docGrid");
            const int column = columnTitled(grid, "Fattura elettronica");
            QVERIFY(column >= 0);
            QVERIFY(office.dm().Tabdoc->locate("Id", doc));
            QCOMPARE(cellOf(grid, doc, column), QString());
            click(form, "fatturaElettronicaButton");
            QCOMPARE(filesIn(out.path()).size(), 1);
            name = filesIn(out.path()).first();
            // the list shows the file at once, on that document only
            QCOMPARE(cellOf(grid, doc, column), name);
            QCOMPARE(cellOf(grid, other, column), QString());
            // asked again: No (the default) keeps the file it has
            QVERIFY(office.dm().Tabdoc->locate("Id", doc));
            click(form, "fatturaElettronicaButton");
            QCOMPARE(filesIn(out.path()).size(), 1);
            QCOMPARE(cellOf(grid, doc, column), name);
            // Yes writes a new one, which becomes the document's
            m_messages.answer(true);
            click(form, "fatturaElettronicaButton");
            QCOMPARE(filesIn(out.path()).size(), 2);
            QCOMPARE(cellOf(grid, doc, column), filesIn(out.path()).last());
        });
        const QString question = "Il documento ha già il file " + name + " del " +
                                 QDate::currentDate().toString("dd/MM/yyyy") + ": scriverlo di nuovo?";
        QCOMPARE(m_messages.textsOf("question"), QStringList({question, question}));
        QCOMPARE(m_starts.size(), 2); // no folder asked when the answer was No
    }

    // A document stored with the lines' taxes added up (an earlier version)
    // is refused with what mends it; opened and saved, it goes out.
    void aDocumentSavedAgainIsComputedAgain()
    {
        Office office;
        QList<L> lines;
        for (int i = 0; i < 10; ++i)
            lines << L{"ROTOLO", true, 1, 1.07, 22};
        const int doc = office.makeDocument(lines);
        office.setRow("doc", "Id", doc, {{"Iva1", 2.40}, {"Iva_docE", 2.40}, {"Totale_docE", 13.10}});
        office.dm().Tabdoc->refresh();
        QTemporaryDir out;
        m_answer = out.path();
        inRegister([&](Telenco_docForm *form) {
            QVERIFY(office.dm().Tabdoc->locate("Id", doc));
            click(form, "fatturaElettronicaButton");
            QCOMPARE(filesIn(out.path()), QStringList());
            ModalAction::whenShown([&](QWidget *modal) { click(modal, "okButton"); }, "Tprop_fatturaForm");
            click(form, "proprietaButton");
            QVERIFY(office.dm().Tabdoc->locate("Id", doc));
            click(form, "fatturaElettronicaButton");
        });
        const QStringList warned = m_messages.textsOf("warning");
        QCOMPARE(warned.size(), 1);
        QVERIFY2(warned[0].contains("Riepilogo IVA 22%: l'imposta memorizzata 2,40 non è quella dell'imponibile 10,70 "
                                    "× 22% (2,35)"),
                 qPrintable(warned[0]));
        QVERIFY(warned[0].contains("Aprire il documento (\"Proprietà Doc...\") e confermarlo con \"Ok\""));
        QCOMPARE(filesIn(out.path()).size(), 1);
        store::Cursor docs;
        docs.setFolder(office.folder());
        docs.setTableName("doc");
        docs.open();
        QCOMPARE(docs.fieldByName("Iva_docE")->asFloat(), 2.35);
        QCOMPARE(docs.fieldByName("Totale_docE")->asFloat(), 13.05);
    }

    // Deleting a document deletes the record of its files with it: a later
    // document given its identifier has none.
    void aDeletedDocumentTakesItsRecordAlong()
    {
        Office office;
        const int doc = office.makeDocument({{"RIPARAZIONE", true, 1, 61}});
        QTemporaryDir out;
        m_answer = out.path();
        inRegister([&](Telenco_docForm *form) {
            QVERIFY(office.dm().Tabdoc->locate("Id", doc));
            click(form, "fatturaElettronicaButton");
            m_messages.answer(true);
            click(form, "eliminaButton");
        });
        QCOMPARE(filesIn(out.path()).size(), 1); // the file itself stays where it went
        store::Cursor files;
        files.setFolder(office.folder());
        files.setTableName("file_fe");
        files.open();
        QCOMPARE(files.recordCount(), 0);
        const int next = office.makeDocument({{"CAVO", true, 1, 5}});
        QCOMPARE(next, doc);
        QVERIFY(!documents::EInvoice(office.folder()).fileOf(next).exists());
    }

    void aRefusedDocumentIsToldWhatToMend()
    {
        Office office;
        office.setSettings({{"Fe_piva", ""}});
        const int doc = office.makeDocument({{"RIPARAZIONE", true, 1, 10}, {"BOLLO", true, 1, 2, 0}});
        QTemporaryDir out;
        m_answer = out.path();
        inRegister([&](Telenco_docForm *form) {
            QVERIFY(office.dm().Tabdoc->locate("Id", doc));
            click(form, "fatturaElettronicaButton");
        });
        QCOMPARE(m_starts, QStringList()); // no folder asked
        QCOMPARE(filesIn(out.path()), QStringList());
        const QStringList warned = m_messages.textsOf("warning");
        QCOMPARE(warned.size(), 1);
        QVERIFY2(warned[0].startsWith("La fattura elettronica di Fattura n. 1 del 15/03/2026 non è stata scritta. "
                                      "Da correggere:\n\n- La partita IVA del centro manca o non è valida"),
                 qPrintable(warned[0]));
        QVERIFY(warned[0].contains("\n- Riga 2 (\"BOLLO\"): è allo 0% e non ha la natura IVA"));
    }

    void noFolderChosenWritesNothing()
    {
        Office office;
        const int doc = office.makeDocument({{"RIPARAZIONE", true, 1, 10}});
        m_answer.clear();
        inRegister([&](Telenco_docForm *form) {
            QVERIFY(office.dm().Tabdoc->locate("Id", doc));
            click(form, "fatturaElettronicaButton");
        });
        QCOMPARE(m_starts.size(), 1);
        QCOMPARE(m_messages.texts(), QStringList());
        QCOMPARE(office.storedCounter(), 0);
    }

    // From the document window the document is kept as "&Ok" keeps it, then
    // written: a new document is in the archive and in its file.
    void theDocumentWindowKeepsThenWrites()
    {
        Office office;
        QTemporaryDir out;
        m_answer = out.path();
        inRegister([&](Telenco_docForm *form) {
            ModalAction::whenShown(
                [&](QWidget *modal) {
                    auto *types = child<ui::DbLookupCombo>(modal, "tipoDoc");
                    types->setCurrentIndex(types->findText("FATTURA"));
                    emit types->activated(types->currentIndex());
                    auto *clients = child<ui::DbLookupCombo>(modal, "cliente");
                    clients->setCurrentIndex(clients->findText("BAR SPORT DI ROSSI"));
                    emit clients->activated(clients->currentIndex());
                    type(modal, "dataDoc", "16/12/2026");
                    click(modal, "nuovaRigaButton");
                    type(modal, "linea", "RIPARAZIONE STAMPANTE");
                    type(modal, "quantita", "2");
                    type(modal, "prezzoE", "30,5");
                    type(modal, "ivaRiga", "22");
                    // a line still open goes with the document, through its
                    // checks: an empty price keeps the window open on it
                    type(modal, "prezzoE", "");
                    click(modal, "fatturaElettronicaButton");
                    QVERIFY(modal->isVisible());
                    type(modal, "prezzoE", "30,5");
                    click(modal, "fatturaElettronicaButton");
                },
                "Tprop_fatturaForm");
            click(form, "nuovoButton");
        });
        QCOMPARE(m_messages.textsOf("warning"), QStringList{"campo prezzo vuoto"});
        QCOMPARE(m_messages.textsOf("information").value(0).left(61),
                 QString("La fattura elettronica di Fattura n. 1 del 16/12/2026 è stata"));
        const QStringList files = filesIn(out.path());
        QCOMPARE(files.size(), 1);
        QFile f(out.path() + "/" + files.first());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        QVERIFY(xml.contains("<Descrizione>RIPARAZIONE STAMPANTE</Descrizione>"));
        QVERIFY(xml.contains("<ImportoTotaleDocumento>74.42</ImportoTotaleDocumento>"));
        // the document was kept
        store::Cursor docs;
        docs.setFolder(office.folder());
        docs.setTableName("doc");
        docs.open();
        QCOMPARE(docs.recordCount(), 1);
        QCOMPARE(docs.fieldByName("Totale_docE")->asFloat(), 74.42);
    }
    // The stamp charged to the client, through the document window: with the
    // type chosen first it appears among the lines as soon as the line that
    // makes it due is confirmed; with the type chosen last, keeping the
    // document places it. Either way the document kept and its file carry it.
    void theDocumentWindowChargesTheStamp_data()
    {
        QTest::addColumn<bool>("typeFirst");
        QTest::newRow("type chosen first") << true;
        QTest::newRow("type chosen last") << false;
    }
    void theDocumentWindowChargesTheStamp()
    {
        QFETCH(bool, typeFirst);
        Office office;
        office.setSettings({{"Fe_bollo_addebito", true}});
        QTemporaryDir out;
        m_answer = out.path();
        int linesWhileTyping = -1;
        inRegister([&](Telenco_docForm *form) {
            ModalAction::whenShown(
                [&](QWidget *modal) {
                    auto chooseType = [&] {
                        auto *types = child<ui::DbLookupCombo>(modal, "tipoDoc");
                        types->setCurrentIndex(types->findText("FATTURA"));
                        emit types->activated(types->currentIndex());
                    };
                    if (typeFirst)
                        chooseType();
                    auto *clients = child<ui::DbLookupCombo>(modal, "cliente");
                    clients->setCurrentIndex(clients->findText("BAR SPORT DI ROSSI"));
                    emit clients->activated(clients->currentIndex());
                    type(modal, "dataDoc", "16/12/2026");
                    click(modal, "nuovaRigaButton");
                    type(modal, "linea", "CERTIFICAZIONE");
                    type(modal, "quantita", "1");
                    type(modal, "prezzoE", "100");
                    type(modal, "ivaRiga", "0");
                    QVERIFY(chooseCode(modal, "natura", "N4"));
                    click(modal, "rigaOkButton");
                    linesWhileTyping = child<ui::DbGrid>(modal, "linesGrid")->model()->rowCount();
                    if (!typeFirst)
                        chooseType();
                    click(modal, "fatturaElettronicaButton");
                },
                "Tprop_fatturaForm");
            click(form, "nuovoButton");
        });
        QCOMPARE(linesWhileTyping, typeFirst ? 2 : 1);
        const QStringList files = filesIn(out.path());
        QCOMPARE(files.size(), 1);
        QFile f(out.path() + "/" + files.first());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        QCOMPARE(xml.count("<Descrizione>Imposta di bollo</Descrizione>"), 1);
        QVERIFY(xml.contains("<ImportoBollo>2.00</ImportoBollo>"));
        QVERIFY(xml.contains("<ImportoTotaleDocumento>102.00</ImportoTotaleDocumento>"));
        store::Cursor docs;
        docs.setFolder(office.folder());
        docs.setTableName("doc");
        docs.open();
        QCOMPARE(docs.recordCount(), 1);
        QCOMPARE(docs.fieldByName("Totale_docE")->asFloat(), 102.0);
        QCOMPARE(office.storedCount("linee_doc"), 2);
    }
};

CS_UI_TEST_MAIN(TestEInvoiceWindows)
#include "tst_einvoice_windows.moc"
