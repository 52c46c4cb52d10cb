/*
 * Reads the exchange system's receipts from a folder and files them against the invoice files this
 * year wrote. read parses one receipt into an SdiReceipt, and stateOf turns it into the words kept
 * as a file's outcome. importFolder ties them together: it matches each receipt to a row of
 * file_fe by the invoice file's name and appends a row to ricevute_fe for each receipt not read
 * before. It then sets Esito_sdi on each file row whose standing changed, all under one
 * transaction committed at the end.
 */
#include "documents/EInvoiceReceipts.h"

#include "store/Archive.h"
#include "store/Cursor.h"
#include "store/EInvoiceReads.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Utility.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>

namespace documents {

namespace {

// A root element outside this namespace is refused even when its name is one of the known kinds.
const QString kMessages = QStringLiteral("http://www.fatturapa.gov.it/sdi/messaggi/v1.0");

QString kindOfElement(QStringView name)
{
    // Maps the root element's name to the two-letter kind stored in Tipo; any other name gives an
    // empty kind, which read treats as not a receipt.
    static const QHash<QString, QString> kinds{
        {QStringLiteral("RicevutaConsegna"), QStringLiteral("RC")},
        {QStringLiteral("NotificaScarto"), QStringLiteral("NS")},
        {QStringLiteral("NotificaMancataConsegna"), QStringLiteral("MC")},
        {QStringLiteral("NotificaEsito"), QStringLiteral("NE")},
        {QStringLiteral("NotificaDecorrenzaTermini"), QStringLiteral("DT")},
        {QStringLiteral("AttestazioneTrasmissioneFattura"), QStringLiteral("AT")},
    };
    return kinds.value(name.toString());
}

// Which receipt speaks last of a file: the first outcome (delivered,
// rejected, not delivered), then the terms elapsing, then the buyer's own.
int rank(const QString &kind)
{
    // Example: for a file with an RC and then an NE, the NE's state stands, and a DT arriving
    // after the NE does not replace it, since 2 < 3.
    if (kind == QLatin1String("NE"))
        return 3;
    if (kind == QLatin1String("DT"))
        return 2;
    return 1;
}

QString day(const QDateTime &when)
{
    // Empty for an invalid time, so a delivery receipt without a date reads just "consegnata".
    return when.isValid() ? QStringLiteral(" il ") + when.date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QDateTime dateTimeOf(const QString &text)
{
    // Timestamps with milliseconds are tried first, then plain ISO; a valid result is moved to
    // local time before its date and time are stored.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    return t.isValid() ? t.toLocalTime() : t;
}

} // namespace

EInvoiceReceipts::EInvoiceReceipts(const QString &yearFolder) : m_folder(yearFolder) {}

QString EInvoiceReceipts::errorWords(const QString &code)
{
    // The rejections an office meets most, as the exchange system's
    // controls name them.
    static const QHash<QString, QString> words{
        {QStringLiteral("00001"), QStringLiteral("Nome file non valido")},
        {QStringLiteral("00002"), QStringLiteral("Nome file duplicato")},
        {QStringLiteral("00102"), QStringLiteral("File non integro (firma non valida)")},
        {QStringLiteral("00200"), QStringLiteral("File non conforme al formato")},
        {QStringLiteral("00300"), QStringLiteral("IdFiscaleIVA del CedentePrestatore non valido")},
        {QStringLiteral("00301"), QStringLiteral("IdFiscaleIVA del CessionarioCommittente non valido")},
        {QStringLiteral("00305"), QStringLiteral("IdFiscaleIVA del CessionarioCommittente non valido")},
        {QStringLiteral("00306"), QStringLiteral("CodiceFiscale del CessionarioCommittente non valido")},
        {QStringLiteral("00311"), QStringLiteral("CodiceDestinatario non valido")},
        {QStringLiteral("00312"), QStringLiteral("CodiceDestinatario non attivo")},
        {QStringLiteral("00400"), QStringLiteral("Natura obbligatoria con aliquota IVA zero")},
        {QStringLiteral("00401"), QStringLiteral("Natura non ammessa con aliquota IVA diversa da zero")},
        {QStringLiteral("00403"), QStringLiteral("Data della fattura successiva alla data di ricezione")},
        {QStringLiteral("00404"), QStringLiteral("Fattura duplicata")},
        {QStringLiteral("00409"), QStringLiteral("Fattura duplicata nel lotto")},
        {QStringLiteral("00411"), QStringLiteral("DatiRitenuta mancanti con ritenuta nelle righe")},
        {QStringLiteral("00418"), QStringLiteral("Data anteriore a quella dei documenti collegati")},
        {QStringLiteral("00419"), QStringLiteral("DatiRiepilogo mancante per un'aliquota IVA o natura delle righe")},
        {QStringLiteral("00421"), QStringLiteral("Imposta non calcolata correttamente")},
        {QStringLiteral("00422"), QStringLiteral("ImponibileImporto non calcolato correttamente")},
        {QStringLiteral("00423"), QStringLiteral("PrezzoTotale non calcolato correttamente")},
        {QStringLiteral("00424"), QStringLiteral("Aliquota IVA non indicata in percentuale")},
        {QStringLiteral("00433"), QStringLiteral("Natura non ammessa per il tipo di documento")},
        {QStringLiteral("00444"), QStringLiteral("Natura N3.5 senza dichiarazione d'intento")},
        {QStringLiteral("00471"), QStringLiteral("Tipo documento non ammesso per cedente uguale al cessionario")},
    };
    // Looked up by exact code; an unlisted code gives an empty string, and read then falls back to
    // the word "errore".
    return words.value(code);
}

SdiReceipt EInvoiceReceipts::read(const QString &path)
{
    SdiReceipt r;
    QFile file(path);
    // Each failure returns with kind left empty and problem set; importFolder relies on the empty
    // kind to list the file as unread.
    if (!file.open(QIODevice::ReadOnly)) {
        r.problem = QStringLiteral("non si può leggere: %1").arg(file.errorString());
        return r;
    }
    QXmlStreamReader x(&file);
    // Only the root element is checked here, since it alone decides the kind.
    if (!x.readNextStartElement()) {
        r.problem = QStringLiteral("non è un file XML");
        return r;
    }
    const QString kind = kindOfElement(x.name());
    if (kind.isEmpty() || x.namespaceUri() != kMessages) {
        r.problem = QStringLiteral("non è una ricevuta del sistema di interscambio (%1)").arg(x.name().toString());
        return r;
    }
    QString code, words;
    QString reception, delivery;
    // Holds the names of the open elements from the root down, so that each leaf's parent can be
    // found.
    QStringList path1;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            path1 << x.name().toString();
            const QString name = x.name().toString();
            // ListaErrori/Errore, EsitoCommittente/Esito: the leaves read
            // where their parent is known.
            if (name == QLatin1String("Codice") || name == QLatin1String("Descrizione") ||
                name == QLatin1String("NomeFile") || name == QLatin1String("IdentificativoSdI") ||
                name == QLatin1String("DataOraRicezione") || name == QLatin1String("DataOraConsegna") ||
                name == QLatin1String("Esito")) {
                // While a leaf is being read it is the last name on the path, so its parent is the
                // name before it.
                const QString parent = path1.size() >= 2 ? path1.at(path1.size() - 2) : QString();
                // readElementText consumes the leaf's end element, so the leaf is popped here
                // rather than in the end-element branch.
                const QString value = x.readElementText().trimmed();
                path1.removeLast();
                if (parent == QLatin1String("Errore")) {
                    if (name == QLatin1String("Codice"))
                        code = value;
                    else if (name == QLatin1String("Descrizione"))
                        words = value;
                } else if (parent == QLatin1String("RiferimentoArchivio") || parent == QLatin1String("Destinatario")) {
                    // names of the archive or the recipient, not of the invoice
                } else if (name == QLatin1String("NomeFile")) {
                    r.invoiceFile = value;
                } else if (name == QLatin1String("IdentificativoSdI") && r.sdiId.isEmpty()) {
                    r.sdiId = value;
                } else if (name == QLatin1String("DataOraRicezione")) {
                    reception = value;
                } else if (name == QLatin1String("DataOraConsegna")) {
                    delivery = value;
                } else if (name == QLatin1String("Esito")) {
                    r.outcome = value;
                } else if (name == QLatin1String("Descrizione")) {
                    r.description = value;
                }
            }
        } else if (x.isEndElement()) {
            // Code and words gathered inside one Errore become one line and are then cleared for
            // the next. Example: code 00404 with no Descrizione gives "00404 - Fattura duplicata",
            // and an unlisted code with no words gives "<code> - errore".
            if (x.name() == QLatin1String("Errore")) {
                const QString ours = errorWords(code);
                r.errors << code + QStringLiteral(" - ") + (words.isEmpty() ? (ours.isEmpty() ? QStringLiteral("errore") : ours) : words);
                code.clear();
                words.clear();
            }
            if (!path1.isEmpty())
                path1.removeLast();
        }
    }
    // A receipt cut off part way is refused here, even when some fields were already read.
    if (x.hasError()) {
        r.problem = QStringLiteral("la ricevuta non è un XML integro: %1").arg(x.errorString());
        return r;
    }
    if (r.invoiceFile.isEmpty()) {
        r.problem = QStringLiteral("la ricevuta non dice a quale file si riferisce (NomeFile)");
        return r;
    }
    // Drops the signature suffix: IT01234567897_26001.xml.p7m becomes IT01234567897_26001.xml, the
    // form of name that file_fe keeps.
    if (r.invoiceFile.endsWith(QLatin1String(".p7m"), Qt::CaseInsensitive))
        r.invoiceFile.chop(4);
    // Uses the delivery time when the receipt carries one, otherwise the reception time.
    r.when = dateTimeOf(delivery.isEmpty() ? reception : delivery);
    r.kind = kind;
    return r;
}

QString EInvoiceReceipts::stateOf(const SdiReceipt &r)
{
    if (r.kind == QLatin1String("RC"))
        return QStringLiteral("consegnata") + day(r.when);
    // The state starts with "scartata", which EInvoiceFile::rejected looks for, so the document
    // can then be written again without the question.
    if (r.kind == QLatin1String("NS"))
        return QStringLiteral("scartata: ") + r.errors.join(QStringLiteral("; "));
    if (r.kind == QLatin1String("MC"))
        return QStringLiteral("non consegnata, a disposizione nell'area riservata del cliente");
    if (r.kind == QLatin1String("AT"))
        return QStringLiteral("non consegnata, a disposizione della pubblica amministrazione");
    if (r.kind == QLatin1String("DT"))
        return QStringLiteral("decorsi i termini senza esito del cliente");
    if (r.kind == QLatin1String("NE")) {
        // Any outcome other than EC01 is reported as a refusal, with the client's description when
        // there is one.
        if (r.outcome == QLatin1String("EC01"))
            return QStringLiteral("accettata");
        return QStringLiteral("rifiutata") + (r.description.isEmpty() ? QString() : QStringLiteral(": ") + r.description);
    }
    // Empty for a kind not listed here; read only produces the six kinds of kindOfElement.
    return {};
}

SdiReceiptImport EInvoiceReceipts::importFolder(const QString &folder)
{
    SdiReceiptImport out;
    const QDir dir(folder);
    if (!dir.exists())
        throw store::StoreError(QStringLiteral("La cartella %1 non esiste.").arg(QDir::toNativeSeparators(folder)));

    // The files this year wrote, by name, and the receipts already read.
    struct Written {
        int id, document;
    };
    // Keyed by lower-cased file name, so matching against the receipt's NomeFile ignores case.
    QHash<QString, Written> written;
    {
        store::Query files;
        store::openInvoiceFileRows(files, m_folder);
        for (; !files.eof(); files.next())
            written.insert(files.fieldByName(QStringLiteral("Nome_file"))->asString().toLower(),
                           {files.fieldByName(QStringLiteral("Id"))->asInteger(),
                            files.fieldByName(QStringLiteral("Id_doc"))->asInteger()});
    }
    // Holds the names of receipt files already read, lower-cased, so a file whose name differs
    // only in case counts as known.
    QSet<QString> known;
    QHash<int, QPair<int, QString>> standing; // file row -> rank, state
    {
        store::Query receipts;
        store::openInvoiceReceiptRows(receipts, m_folder);
        for (; !receipts.eof(); receipts.next()) {
            known.insert(receipts.fieldByName(QStringLiteral("Nome_file"))->asString().toLower());
            // Seeded with the highest rank among the receipts already recorded, with an empty
            // state, so an older receipt of a higher kind keeps a new, lower one from changing the
            // outcome.
            auto &s = standing[receipts.fieldByName(QStringLiteral("Id_file"))->asInteger()];
            s.first = std::max(s.first, rank(receipts.fieldByName(QStringLiteral("Tipo"))->asString()));
        }
    }
    QSet<int> changed;

    store::Transaction transaction(store::Archive::open(m_folder));
    store::Cursor receipts;
    receipts.setFolder(m_folder);
    receipts.setTableName(QStringLiteral("ricevute_fe"));
    receipts.addAllFields();
    receipts.open();
    // Ids continue from the table's next id and rise by one for each receipt appended in this run.
    int nextId = store::Utility::nextId(receipts, QStringLiteral("Id"));
    // Lists files only, in name order; subfolders are passed over.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        const SdiReceipt r = read(dir.filePath(name));
        if (r.kind.isEmpty()) {
            out.unknown << name + QStringLiteral(": ") + r.problem;
            continue;
        }
        const auto file = written.constFind(r.invoiceFile.toLower());
        if (file == written.cend()) {
            out.unknown << name + QStringLiteral(": ricevuta del file %1, che quest'anno non ha scritto").arg(r.invoiceFile);
            continue;
        }
        const QString state = stateOf(r);
        // A receipt read before is only counted: it neither adds a row nor changes its file's
        // standing.
        if (known.contains(name.toLower())) {
            out.known << name;
            continue;
        }
        {
            receipts.append();
            auto set = [&receipts](const char *field, const QVariant &value) {
                receipts.fieldByName(QLatin1String(field))->setValue(value);
            };
            set("Id", nextId++);
            set("Id_file", file->id);
            set("Id_doc", file->document);
            set("Nome_file", name);
            set("File_fattura", r.invoiceFile);
            set("Tipo", r.kind);
            set("Esito", r.outcome);
            set("Errori", r.errors.join(QLatin1Char('\n')));
            set("Identificativo_sdi", r.sdiId.left(12));
            // Without a valid time, Data and Ora are left unset.
            if (r.when.isValid()) {
                set("Data", r.when.date());
                set("Ora", r.when.time());
            }
            receipts.post();
            // Added to known so that a later entry in this folder whose name differs only in case
            // is counted as known.
            known.insert(name.toLower());
            out.recorded << QStringLiteral("%1 (%2): %3").arg(r.invoiceFile, name, state);
        }
        // Receipts are read in name order, which is their order for one
        // file (_RC_001 before _NE_002): the last of the highest rank stands.
        auto &s = standing[file->id];
        // An equal rank replaces the state, so among receipts of the same rank the last in name
        // order stands.
        if (rank(r.kind) >= s.first) {
            s = {rank(r.kind), state};
            changed.insert(file->id);
        }
    }
    store::Cursor files;
    files.setFolder(m_folder);
    files.setTableName(QStringLiteral("file_fe"));
    files.addAllFields();
    files.open();
    // Only file rows whose standing a new receipt changed are edited; an id no longer found in
    // file_fe is passed over.
    for (int id : changed) {
        if (!files.locate(QStringLiteral("Id"), id))
            continue;
        files.edit();
        // The state is cut to 250 characters before it is stored.
        files.fieldByName(QStringLiteral("Esito_sdi"))->setValue(standing.value(id).second.left(250));
        files.post();
    }
    // Receipt rows and file outcomes are committed together, once every file in the folder has
    // been read.
    transaction.commit();
    return out;
}

} // namespace documents
