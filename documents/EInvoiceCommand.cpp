/*
 * Takes the two electronic-invoice commands from dialog to outcome. Each asks for a folder through
 * a replaceable chooser, starting from the folder last kept in the program's INI file. It then
 * hands the work to EInvoice or EInvoiceReceipts and tells the user the result through the message
 * service. Writing a document first settles interrupted runs, asks before replacing a file that
 * was not rejected, and checks the document before any folder is asked, so a refused document
 * never opens the dialog.
 */
#include "documents/EInvoiceCommand.h"

#include "documents/EInvoice.h"
#include "documents/EInvoiceReceipts.h"
#include "store/EInvoiceCodes.h"
#include "store/EInvoiceReads.h"
#include "store/Log.h"
#include "store/Messages.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Utility.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>

namespace documents {

namespace {

// One key serves both commands: receipts are looked for where invoices were last written, and only
// writing an invoice updates it.
const QString kFolderKey = QStringLiteral("FatturaElettronica/Cartella");

EInvoiceFolderChooser &chooser()
{
    // A function-local static, so a chooser set through setEInvoiceFolderChooser replaces the
    // dialog for every later call in the process, until it is set again.
    static EInvoiceFolderChooser c = [](QWidget *parent, const QString &title, const QString &start) {
        return QFileDialog::getExistingDirectory(parent, title, start);
    };
    return c;
}

// Builds a fresh QSettings on the INI file at each call; its changes are written back when the
// object is destroyed.
QSettings programSettings()
{
    return QSettings(store::Utility::programIniPath(), QSettings::IniFormat);
}

} // namespace

void setEInvoiceFolderChooser(EInvoiceFolderChooser c)
{
    chooser() = std::move(c);
}

bool isInvoiceType(const QString &yearFolder, int typeId)
{
    store::Query type;
    // A missing type row leaves the query at eof, so an unknown type id is never an invoice type.
    store::openDocumentTypeRow(type, yearFolder, typeId);
    // Tipo_fe is compared trimmed and upper-cased, so " td01" still counts as TD01.
    return !type.eof() &&
           store::isKnownCode(store::documentKinds(), type.fieldByName(QStringLiteral("Tipo_fe"))->asString().trimmed().toUpper());
}

bool writeElectronicInvoice(QWidget *parent, const QString &yearFolder, int documentId)
{
    store::MessageService &say = store::MessageService::instance();
    EInvoice writer(yearFolder);
    const QString name = writer.describe(documentId);
    // An empty kind covers both a type without an electronic kind and a document that does not
    // exist.
    if (writer.kindOf(documentId).isEmpty()) {
        say.information(QStringLiteral("%1 non è una fattura: il suo tipo di documento non ha un tipo di fattura "
                                       "elettronica (Documenti > tipo di documenti).")
                            .arg(name));
        return false;
    }
    // A file already written may already be with the exchange system: a
    // second one goes out only when the user says so (No is the default).
    for (const QString &line : writer.settleInterrupted())
        qCInfo(lcUi) << line;
    // Read after settling, so a row that an interrupted run left half-way is already counted as a
    // file or not before the question is asked.
    const EInvoiceFile file = writer.fileOf(documentId);
    // A file the exchange system rejected never reached the client: the
    // mended document goes out again without asking.
    if (file.exists() && !file.rejected() &&
        !say.destructiveQuestion(QStringLiteral("Il documento ha già il file %1 del %2: scriverlo di nuovo?")
                                     .arg(file.name, file.written.date().toString(QStringLiteral("dd/MM/yyyy")))))
        return false;
    // Refused before the folder is asked: the user mends first.
    const QStringList problems = writer.check(documentId);
    if (!problems.isEmpty()) {
        say.warning(QStringLiteral("La fattura elettronica di %1 non è stata scritta. Da correggere:\n\n- %2")
                        .arg(name, problems.join(QStringLiteral("\n- "))));
        return false;
    }
    // Starts from the folder last chosen, or from the home folder when none was kept or it has
    // since gone.
    QString start = programSettings().value(kFolderKey).toString();
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    const QString folder = chooser()(parent, QStringLiteral("Cartella delle fatture elettroniche"), start);
    if (folder.isEmpty())
        return false;
    {
        // Scoped so the setting is stored before the file is written; the folder is kept even when
        // the write below refuses.
        QSettings ini = programSettings();
        ini.setValue(kFolderKey, folder);
    }
    // write checks the document again and can still refuse; its problems are told the same way as
    // check's.
    const EInvoiceOutcome outcome = writer.write(documentId, folder);
    if (!outcome.written()) {
        say.warning(QStringLiteral("La fattura elettronica di %1 non è stata scritta:\n\n- %2")
                        .arg(name, outcome.problems.join(QStringLiteral("\n- "))));
        return false;
    }
    say.information(QStringLiteral("La fattura elettronica di %1 è stata scritta nel file\n%2")
                        .arg(name, QDir::toNativeSeparators(outcome.file)));
    return true;
}

bool importSdiReceipts(QWidget *parent, const QString &yearFolder)
{
    store::MessageService &say = store::MessageService::instance();
    QString start = programSettings().value(kFolderKey).toString();
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    const QString folder = chooser()(parent, QStringLiteral("Cartella delle ricevute SdI"), start);
    if (folder.isEmpty())
        return false;
    SdiReceiptImport read;
    try {
        // A folder that does not exist throws StoreError, which is caught here and told to the
        // user instead.
        read = EInvoiceReceipts(yearFolder).importFolder(folder);
    } catch (const store::StoreError &e) {
        say.warning(QStringLiteral("Le ricevute SdI non sono state lette: %1").arg(e.message()));
        return false;
    }
    QString text = read.recorded.isEmpty()
                       ? QStringLiteral("Nessuna ricevuta nuova nella cartella %1.").arg(QDir::toNativeSeparators(folder))
                       : QStringLiteral("Ricevute SdI lette: %1\n\n- %2")
                             .arg(read.recorded.size())
                             .arg(read.recorded.join(QStringLiteral("\n- ")));
    if (!read.known.isEmpty())
        text += QStringLiteral("\n\nGià lette prima: %1.").arg(read.known.size());
    if (!read.unknown.isEmpty())
        text += QStringLiteral("\n\nFile non letti:\n- ") + read.unknown.join(QStringLiteral("\n- "));
    say.information(text);
    // Receipts that were only known or unreadable give false, although their lines were still
    // told.
    return !read.recorded.isEmpty();
}

} // namespace documents
