// The exchange system's receipts read back: each kind of receipt matched to
// its file and document by the file name, the invoice's standing in the
// archive and in the document register ("Stato SDI"), a rejection's codes in
// words, files that are no receipt of ours listed and left alone, and a
// rejected invoice written again under a new progressive. The receipts are
// made here in the exchange system's receipt format and validated with
// xmllint against the receipt schema below before they are read.
#include "EInvoiceFixture.h"
#include "ModalAction.h"
#include "RecordingMessages.h"
#include "UiTestMain.h"
#include "WindowDriver.h"

#include "documents/EInvoice.h"
#include "documents/EInvoiceCommand.h"
#include "documents/EInvoiceReceipts.h"
#include "documents/Telenco_docForm.h"
#include "store/Cursor.h"
#include "store/DataModule.h"
#include "ui/DbGrid.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamWriter>

using documents::EInvoice;
using documents::EInvoiceReceipts;
using namespace WindowDriver;

namespace {

const QString kMessages = QStringLiteral("http://www.fatturapa.gov.it/sdi/messaggi/v1.0");

// The receipt schema the receipts made here are validated against (see
// the file for what it holds and leaves out).

QString g_schema;

QString schemaProblems(const QString &file)
{
    QProcess lint;
    // xmllint is given --noout so it prints nothing on success and reports only problems on
    // stderr; g_schema must already hold the schema's path, which initTestCase sets before any
    // test runs.
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), g_schema, file});
    // waitForFinished returns false both on timeout and when the process never ran, so either case
    // gives this fixed sentence, which still differs from the empty string the callers compare
    // with.
    if (!lint.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    // Only a normal exit with code zero counts as valid; a crash or a nonzero code falls through
    // and returns the stderr text, which the tests print through QCOMPARE.
    if (lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0)
        return {};
    return QString::fromUtf8(lint.readAllStandardError()).trimmed();
}

// One receipt: its kind (RC NS MC NE DT AT), the invoice file it speaks
// of, and what it says.
struct Receipt {
    // Picks the root element through the roots table in writeReceipt and decides which optional
    // elements are written.
    QString kind{};
    // In data rows this may hold the placeholder "FILE", replaced by the real name before writing;
    // a ".p7m" suffix is allowed and is dropped when the receipt's own name is derived.
    QString invoiceFile{};
    QStringList errors{};  // NS: "code|words"
    // Written only inside the NE block, as Esito.
    QString outcome{};     // NE: EC01 / EC02
    // Left out of the XML when empty, so a receipt with no Descrizione can be built.
    QString words{};       // NE, MC, DT: Descrizione
};

// Writes the receipt as the exchange system names and lays it out
// (IT..._26001_RC_001.xml), returns its path; validated by the caller.
QString writeReceipt(const QString &folder, const Receipt &r, int sequence)
{
    // Maps each kind to its root element name; a kind missing from the table gives an empty name
    // from value().
    static const QHash<QString, QString> roots{{"RC", "RicevutaConsegna"},       {"NS", "NotificaScarto"},
                                               {"MC", "NotificaMancataConsegna"}, {"NE", "NotificaEsito"},
                                               {"DT", "NotificaDecorrenzaTermini"},
                                               {"AT", "AttestazioneTrasmissioneFattura"}};
    // Keeps the text before the first dot of the complete base name, so
    // "IT01234567890_26001.xml.p7m" and "IT01234567890_26001.xml" both give "IT01234567890_26001",
    // and a signed file's receipt is named like a plain one's.
    const QString base = QFileInfo(r.invoiceFile).completeBaseName().section('.', 0, 0);
    // The first arg fills %1 and %2, the second fills %3 padded to three digits, so kind "NS" with
    // sequence 1 gives "IT01234567890_26001_NS_001.xml".
    const QString path = QDir(folder).filePath(QStringLiteral("%1_%2_%3.xml").arg(base, r.kind).arg(sequence, 3, 10, QChar('0')));
    QFile f(path);
    // A folder that cannot be written aborts the whole run, since no later check could mean
    // anything without the file.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write a receipt");
    QXmlStreamWriter x(&f);
    x.setAutoFormatting(true);
    x.writeStartDocument();
    // Declared before the first element so the prefix lands on the root; the child elements below
    // are written without a namespace.
    x.writeNamespace(kMessages, "types");
    x.writeStartElement(kMessages, roots.value(r.kind));
    x.writeAttribute("versione", "1.0");
    x.writeTextElement("IdentificativoSdI", "111222333");
    x.writeTextElement("NomeFile", r.invoiceFile);
    // Only these four kinds carry the reception time; NE and DT are written without it.
    if (r.kind == "RC" || r.kind == "NS" || r.kind == "MC" || r.kind == "AT")
        x.writeTextElement("DataOraRicezione", "2026-04-02T18:30:00.000+02:00");
    if (r.kind == "RC")
        x.writeTextElement("DataOraConsegna", "2026-04-03T09:15:00.000+02:00");
    // The recipient block is written for RC and AT only.
    if (r.kind == "RC" || r.kind == "AT") {
        x.writeStartElement("Destinatario");
        x.writeTextElement("Codice", "M5UXCR");
        x.writeTextElement("Descrizione", "BAR SPORT DI ROSSI");
        x.writeEndElement();
    }
    if (r.kind == "NS") {
        x.writeStartElement("ListaErrori");
        for (const QString &e : r.errors) {
            x.writeStartElement("Errore");
            // The code is the text before the first '|' and the words are everything after it, so
            // "00404|" writes an empty Descrizione and "404|..." writes a code the schema refuses.
            x.writeTextElement("Codice", e.section('|', 0, 0));
            x.writeTextElement("Descrizione", e.section('|', 1));
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    // For MC and DT the description is optional and is written only when given, so the DT rows in
    // the data table carry none.
    if ((r.kind == "MC" || r.kind == "DT") && !r.words.isEmpty())
        x.writeTextElement("Descrizione", r.words);
    // An NE nests the buyer's outcome with its own version attribute and identifier, followed by
    // the optional words.
    if (r.kind == "NE") {
        x.writeStartElement("EsitoCommittente");
        x.writeAttribute("versione", "1.0");
        x.writeTextElement("IdentificativoSdI", "111222333");
        x.writeTextElement("Esito", r.outcome);
        if (!r.words.isEmpty())
            x.writeTextElement("Descrizione", r.words);
        x.writeEndElement();
    }
    // The MessageId follows the sequence, e.g. 2 gives 902, so two receipts written with the same
    // kind, file and sequence are identical in name and content.
    x.writeTextElement("MessageId", QString::number(900 + sequence));
    if (r.kind == "AT")
        x.writeTextElement("HashFileOriginale", "0f1e2d3c4b5a");
    x.writeEndElement();
    x.writeEndDocument();
    return path;
}

// Scans every row of file_fe and keeps Esito_sdi from the last row, in cursor order, whose
// document matches and whose Stato is "S"; it returns an empty string when no row matches.
QString standingOf(Office &office, int document)
{
    store::Cursor c;
    c.setFolder(office.folder());
    c.setTableName("file_fe");
    c.open();
    QString found;
    for (c.first(); !c.eof(); c.next())
        if (c.fieldByName("Id_doc")->asInteger() == document && c.fieldByName("Stato")->asString() == "S")
            found = c.fieldByName("Esito_sdi")->asString();
    return found;
}

// Counts the rows of ricevute_fe by stepping the cursor through the whole table.
int receiptRows(Office &office)
{
    store::Cursor c;
    c.setFolder(office.folder());
    c.setTableName("ricevute_fe");
    c.open();
    int n = 0;
    for (c.first(); !c.eof(); c.next())
        ++n;
    return n;
}

} // namespace

// Needed so that QList<Receipt> can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Receipt)

class TestEInvoiceReceipts : public QObject
{
    Q_OBJECT

    store::RecordingMessages m_messages;
    // Built in init and reset in cleanup, so each test's messages go to m_messages only while that
    // test runs.
    std::unique_ptr<store::ScopedMessageService> m_scope;
    // The folder the replaced chooser returns; a test sets it before any step that asks for a
    // folder.
    QString m_answer;
    QStringList m_titles; // the folder dialogs' titles, in order

    // A written invoice's file name.
    static QString writeInvoice(Office &office, const QString &folder, int *document = nullptr)
    {
        const int doc = office.makeDocument({{"RIPARAZIONE", true, 1, 50}});
        // The invoice is written straight into the given folder, with no chooser involved.
        const auto outcome = EInvoice(office.folder()).write(doc, folder);
        if (!outcome.written())
            qFatal("the invoice was not written");
        if (document)
            *document = doc;
        // Only the bare file name is returned, because receipts name the invoice by NomeFile
        // without a path.
        return QFileInfo(outcome.file).fileName();
    }

private slots:
    void initTestCase()
    {
        // Every test validates receipts through xmllint, so a missing executable fails here once
        // instead of in each test.
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            QFAIL("xmllint is not installed (scripts/install-deps.sh installs libxml2-utils)");
        // The schema's path comes from a compile-time macro and must point at an existing file.
        g_schema = QStringLiteral(CS_RECEIPT_SCHEMA);
        QVERIFY2(QFile::exists(g_schema), qPrintable(g_schema));
    }
    void init()
    {
        // Starting from an empty recorder lets textsOf count only what the current test caused.
        m_messages = store::RecordingMessages();
        m_scope = std::make_unique<store::ScopedMessageService>(&m_messages);
        m_titles.clear();
        // Replaces the folder dialog: each requested title is recorded in order and m_answer is
        // returned without showing anything, while the parent and the third argument are ignored.
        documents::setEInvoiceFolderChooser([this](QWidget *, const QString &title, const QString &) {
            m_titles << title;
            return m_answer;
        });
    }
    void cleanup()
    {
        m_scope.reset();
        // Checked after the scope is dropped: every modal action a test queued must have been
        // consumed by then.
        QCOMPARE(ModalAction::pending(), 0);
    }

    // The receipts made here must be able to fail the schema, or their
    // validation proves nothing.
    void theSchemaRefusesABrokenReceipt()
    {
        QTemporaryDir dir;
        // A three-digit code such as "404" must be refused by the schema with a message naming
        // Codice, while the five-digit "00404" below must pass.
        const QString path = writeReceipt(dir.path(), {"NS", "IT01234567890_26001.xml", {"404|Fattura duplicata"}}, 1);
        QVERIFY(schemaProblems(path).contains("Codice"));
        const QString fine = writeReceipt(dir.path(), {"NS", "IT01234567890_26001.xml", {"00404|Fattura duplicata"}}, 2);
        QCOMPARE(schemaProblems(fine), QString());
    }

    void eachKindOfReceipt_data()
    {
        // Each row's receipts are written to one inbox and read by a single importFolder call.
        QTest::addColumn<QList<Receipt>>("receipts"); // in the order the exchange system sends them
        QTest::addColumn<QString>("standing");
        // The real name is known only once the invoice has been written, so eachKindOfReceipt
        // replaces this placeholder.
        const QString f = "FILE"; // the invoice's file, named when written
        QTest::newRow("delivered") << QList<Receipt>{{"RC", f}} << "consegnata il 03/04/2026";
        QTest::newRow("rejected as a duplicate")
            << QList<Receipt>{{"NS", f, {"00404|Fattura duplicata (IT01234567890, 1, 2026)"}}}
            << "scartata: 00404 - Fattura duplicata (IT01234567890, 1, 2026)";
        // With empty words, the expected standing lists every code with the text the importer
        // supplies, joined by "; ".
        QTest::newRow("rejected, the words of the codes when the receipt gives none")
            << QList<Receipt>{{"NS", f, {"00311|", "00423|"}}}
            << "scartata: 00311 - CodiceDestinatario non valido; 00423 - PrezzoTotale non calcolato correttamente";
        QTest::newRow("not delivered, in the buyer's area")
            << QList<Receipt>{{"MC", f, {}, {}, "Casella PEC piena"}}
            << "non consegnata, a disposizione nell'area riservata del cliente";
        QTest::newRow("transmitted, not deliverable")
            << QList<Receipt>{{"AT", f}} << "non consegnata, a disposizione della pubblica amministrazione";
        // The NE read after the RC in the same import replaces the delivered standing.
        QTest::newRow("accepted") << QList<Receipt>{{"RC", f}, {"NE", f, {}, "EC01"}} << "accettata";
        QTest::newRow("refused with the buyer's words")
            << QList<Receipt>{{"RC", f}, {"NE", f, {}, "EC02", "Prezzo non concordato"}}
            << "rifiutata: Prezzo non concordato";
        QTest::newRow("terms elapsed") << QList<Receipt>{{"RC", f}, {"DT", f}}
                                       << "decorsi i termini senza esito del cliente";
        // The ".p7m" name is stripped when the receipt is named, and the importer must still match
        // it to the plain invoice.
        QTest::newRow("a signed file's name") << QList<Receipt>{{"RC", f + ".p7m"}} << "consegnata il 03/04/2026";
    }
    void eachKindOfReceipt()
    {
        QFETCH(QList<Receipt>, receipts);
        QFETCH(QString, standing);
        Office office;
        QTemporaryDir out, inbox;
        int doc = 0;
        const QString file = writeInvoice(office, out.path(), &doc);
        // A freshly written invoice stands as "inviata" before any receipt is read.
        QCOMPARE(standingOf(office, doc), QString("inviata"));
        int sequence = 0;
        // Each receipt is taken by value, so replacing the placeholder leaves the data row intact;
        // sequences start at 1 in the order the receipts are sent.
        for (Receipt r : receipts) {
            r.invoiceFile.replace("FILE", file);
            const QString path = writeReceipt(inbox.path(), r, ++sequence);
            QCOMPARE(schemaProblems(path), QString());
        }
        // The result lists the receipts recorded, the receipts already known, and the files left
        // alone together with the reason.
        const auto read = EInvoiceReceipts(office.folder()).importFolder(inbox.path());
        QCOMPARE(read.unknown, QStringList());
        QCOMPARE(read.recorded.size(), receipts.size());
        // The last entry has to name the invoice file followed by " (", whatever standing comes
        // after.
        QVERIFY2(read.recorded.last().startsWith(file + " ("), qPrintable(read.recorded.last()));
        QCOMPARE(standingOf(office, doc), standing);
        QCOMPARE(receiptRows(office), int(receipts.size()));
        // Row Id 1 is the first receipt read, and it must be tied to both the document and the
        // invoice file name.
        QCOMPARE(office.storedText("ricevute_fe", "Id", 1, "Id_doc"), QString::number(doc));
        QCOMPARE(office.storedText("ricevute_fe", "Id", 1, "File_fattura"), file);
    }

    // The buyer's outcome stands over a delivery receipt read afterwards,
    // and a receipt read twice is recorded once.
    void laterReadsKeepTheOutcome()
    {
        Office office;
        QTemporaryDir out, first, second;
        int doc = 0;
        const QString file = writeInvoice(office, out.path(), &doc);
        // Sequence 2 here and again in the second folder gives the second NE the same name and
        // MessageId, so it is the same receipt read twice.
        writeReceipt(first.path(), {"NE", file, {}, "EC01"}, 2);
        EInvoiceReceipts receipts(office.folder());
        // The same reader object serves both imports.
        QCOMPARE(receipts.importFolder(first.path()).recorded.size(), 1);
        writeReceipt(second.path(), {"RC", file}, 1);
        writeReceipt(second.path(), {"NE", file, {}, "EC01"}, 2);
        const auto read = receipts.importFolder(second.path());
        // Only the RC is new; the repeated NE is counted as known and adds no row, so two rows
        // remain and the RC read later leaves "accettata" standing.
        QCOMPARE(read.recorded.size(), 1);
        QCOMPARE(read.known.size(), 1);
        QCOMPARE(standingOf(office, doc), QString("accettata"));
        QCOMPARE(receiptRows(office), 2);
    }

    // What is no receipt of this year's files is listed with why, and
    // nothing is recorded for it.
    void unknownFilesAreListed()
    {
        Office office;
        QTemporaryDir out, inbox;
        int doc = 0;
        const QString file = writeInvoice(office, out.path(), &doc);
        // A receipt that validates but names a file this office never wrote.
        writeReceipt(inbox.path(), {"RC", "IT09999999999_26ABC.xml"}, 1);
        // The invoice itself, copied into the inbox, is XML with a FatturaElettronica root and
        // must be reported as no receipt.
        QFile::copy(QDir(out.path()).filePath(file), QDir(inbox.path()).filePath(file)); // the invoice itself
        QFile text(QDir(inbox.path()).filePath("leggimi.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("non è XML");
        text.close();
        // The name looks like a receipt's but the content stops inside NomeFile, so the file is
        // not well-formed XML.
        QFile broken(QDir(inbox.path()).filePath("IT01234567890_26001_NS_001.xml"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<?xml version=\"1.0\"?><types:NotificaScarto xmlns:types=\"" + kMessages.toUtf8() +
                     "\"><IdentificativoSdI>1</IdentificativoSdI><NomeFile>");
        broken.close();
        const auto read = EInvoiceReceipts(office.folder()).importFolder(inbox.path());
        QCOMPARE(read.recorded, QStringList());
        // Each of the four files is listed with its reason, and none of them changes the standing
        // or adds a row.
        QCOMPARE(read.unknown.size(), 4);
        const QString all = read.unknown.join('\n');
        QVERIFY2(all.contains("IT09999999999_26ABC_RC_001.xml: ricevuta del file IT09999999999_26ABC.xml, che "
                              "quest'anno non ha scritto"),
                 qPrintable(all));
        QVERIFY2(all.contains(file + ": non è una ricevuta del sistema di interscambio (FatturaElettronica)"),
                 qPrintable(all));
        QVERIFY2(all.contains("leggimi.txt: non è un file XML"), qPrintable(all));
        QVERIFY2(all.contains("IT01234567890_26001_NS_001.xml: la ricevuta non è un XML integro"), qPrintable(all));
        QCOMPARE(standingOf(office, doc), QString("inviata"));
        QCOMPARE(receiptRows(office), 0);
    }

    // A rejected invoice, once mended, goes out again under a new name in
    // the next batch, without being asked for; a delivered one does not.
    void aRejectedInvoiceIsWrittenAgain()
    {
        Office office;
        QTemporaryDir out, inbox;
        int rejected = 0, delivered = 0;
        const QString rejectedFile = writeInvoice(office, out.path(), &rejected);
        const QString deliveredFile = writeInvoice(office, out.path(), &delivered);
        // One invoice is rejected and the other delivered, so the batch below must tell the two
        // apart.
        writeReceipt(inbox.path(), {"NS", rejectedFile, {"00311|Codice destinatario non valido"}}, 1);
        writeReceipt(inbox.path(), {"RC", deliveredFile}, 1);
        EInvoiceReceipts(office.folder()).importFolder(inbox.path());
        QVERIFY(standingOf(office, rejected).startsWith("scartata: 00311"));

        // Collects the reporter's lines instead of showing them; refused lines join the document
        // and its problems.
        struct Quiet : documents::EInvoiceReporter {
            QStringList lines;
            void written(const QString &line) override { lines << line; }
            void refused(const QString &d, const QStringList &p) override { lines << d + p.join(' '); }
        } reporter;
        EInvoice writer(office.folder());
        // With both bounds empty, the rejected invoice is written again and the delivered one is
        // skipped, one each.
        const auto batch = writer.writeBetween({}, {}, out.path(), reporter);
        QCOMPARE(batch.written, 1);
        QCOMPARE(batch.skipped, 1);
        // fileOf now gives the rejected document's new file, which must differ from the old name
        // and exist in the folder.
        const QString again = writer.fileOf(rejected).name;
        QVERIFY(again != rejectedFile);
        QVERIFY(QFile::exists(QDir(out.path()).filePath(again)));
        QVERIFY(QFile::exists(QDir(out.path()).filePath(rejectedFile))); // the rejected one stays as it was
        // Once written again, the document stands as "inviata", as after its first write.
        QCOMPARE(standingOf(office, rejected), QString("inviata"));
        QCOMPARE(writer.fileOf(delivered).name, deliveredFile);
    }

    // "Importa ricevute SdI..." of the register: the folder asked, the
    // receipts read, the files left alone named, and the standing shown in
    // the register's own column.
    void theRegisterShowsTheStanding()
    {
        Office office;
        QTemporaryDir out, inbox;
        int doc = 0;
        const QString file = writeInvoice(office, out.path(), &doc);
        writeReceipt(inbox.path(), {"NS", file, {"00404|"}}, 1);
        QFile other(QDir(inbox.path()).filePath("altro.xml"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("<?xml version=\"1.0\"?><Altro/>");
        other.close();
        m_answer = inbox.path();
        // Shows the register form and runs the checks on it before the form is closed with its own
        // button.
        runWindow<Telenco_docForm>([] { return showTelenco_docForm(); }, [&](Telenco_docForm *form) {
            auto *grid = child<ui::DbGrid>(form, "docGrid");
            int column = -1;
            // Finds the column by its header text; if several headers matched, the last would be
            // kept.
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (grid->model()->headerData(c, Qt::Horizontal).toString() == "Stato SDI")
                    column = c;
            QVERIFY(column >= 0);
            // Row 0 is the only document in this office, and it stands as "inviata" before the
            // import.
            QCOMPARE(grid->model()->index(0, column).data().toString(), QString("inviata"));
            auto *action = form->findChild<QAction *>("importaRicevuteSdi");
            QVERIFY(action);
            QCOMPARE(action->text(), QString("Importa ricevute SdI..."));
            // Triggering the action asks for a folder through the chooser, which returns the inbox
            // set in m_answer just above.
            action->trigger();
            // The code arrives with empty words, so the grid shows the text the importer supplies
            // for 00404.
            QCOMPARE(grid->model()->index(0, column).data().toString(),
                     QString("scartata: 00404 - Fattura duplicata"));
            click(form, "chiudiButton");
        });
        // the dialog says it wants the receipts, not the invoices' folder
        QCOMPARE(m_titles, QStringList{QStringLiteral("Cartella delle ricevute SdI")});
        const QStringList said = m_messages.textsOf("information");
        QCOMPARE(said.size(), 1);
        // A single information message sums up the import: the count read, the standing, and the
        // files not read, each with its reason.
        QVERIFY2(said.first().startsWith("Ricevute SdI lette: 1"), qPrintable(said.first()));
        QVERIFY2(said.first().contains("scartata: 00404 - Fattura duplicata"), qPrintable(said.first()));
        QVERIFY2(said.first().contains("File non letti:\n- altro.xml: non è una ricevuta del sistema di interscambio"),
                 qPrintable(said.first()));
    }

    // "Fattura elettronica..." on a rejected invoice writes it again at
    // once; on a delivered one it asks first, and No keeps the file.
    void theDocumentWindowWritesARejectedInvoiceAgain()
    {
        Office office;
        QTemporaryDir out, inbox;
        int rejected = 0, delivered = 0;
        const QString rejectedFile = writeInvoice(office, out.path(), &rejected);
        const QString deliveredFile = writeInvoice(office, out.path(), &delivered);
        writeReceipt(inbox.path(), {"NS", rejectedFile, {"00404|"}}, 1);
        writeReceipt(inbox.path(), {"RC", deliveredFile}, 1);
        EInvoiceReceipts(office.folder()).importFolder(inbox.path());
        // The folder asked for here is the invoices' one, as the check on the titles below
        // requires.
        m_answer = out.path();
        // A rejected invoice is written again without any question, under a name different from
        // the rejected file's.
        QVERIFY(documents::writeElectronicInvoice(nullptr, office.folder(), rejected));
        QCOMPARE(m_titles, QStringList{QStringLiteral("Cartella delle fatture elettroniche")});
        QCOMPARE(m_messages.textsOf("question"), QStringList());
        EInvoice writer(office.folder());
        QVERIFY(writer.fileOf(rejected).name != rejectedFile);
        // For a delivered invoice exactly one question is asked and names the existing file; the
        // call returns false and the document keeps that file.
        QVERIFY(!documents::writeElectronicInvoice(nullptr, office.folder(), delivered));
        QCOMPARE(m_messages.textsOf("question").size(), 1);
        QVERIFY(m_messages.textsOf("question").first().contains(deliveredFile));
        QCOMPARE(writer.fileOf(delivered).name, deliveredFile);
    }
};

CS_UI_TEST_MAIN(TestEInvoiceReceipts)
#include "tst_einvoice_receipts.moc"
