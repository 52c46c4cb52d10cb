/*
 * Builds, checks and writes the electronic invoice files of one year folder. collect turns a
 * document into a draft: it fills the heading, the seller, the buyer, the lines and VAT summaries,
 * the stored-total checks, the stamp duty, the Causale, the order reference and the transport
 * documents, and it checks for duplicates only once nothing else is wrong. writeDrafts reserves
 * the progressive numbers and records one row per file in state "P" in a single transaction. It
 * then writes each file through QSaveFile and passes the row to recordWritten, which marks it "S"
 * and marks the document's earlier "S" rows "R". write and writeBetween first take the writers'
 * lock, then settle the rows of interrupted runs, then collect and write.
 */
#include "documents/EInvoice.h"

#include "store/EInvoiceCodes.h"
#include "store/Archive.h"
#include "store/CrashPoint.h"
#include "store/Cursor.h"
#include "store/EInvoiceReads.h"
#include "store/Filter.h"
#include "store/Log.h"
#include "store/Query.h"
#include "store/StampDuty.h"
#include "store/StoreError.h"
#include "store/Utility.h"
#include "store/Values.h"
#include "store/YearLock.h"
#include "store/codfis.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <map>

namespace documents {

namespace {

using store::documentKinds;
using store::isKnownCode;
using store::taxRegimes;
using store::vatNatures;

// The namespace of the root element only; render writes it with the prefix "p", and every child
// element is written without a namespace.
const QString kNamespace = QStringLiteral("http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2");

// Every text read from a row goes through here, so blanks at either end never reach a check or the
// file.
QString text(store::Cursor &c, const char *name)
{
    return c.fieldByName(QLatin1String(name))->asString().trimmed();
}

double number(store::Cursor &c, const char *name)
{
    return c.fieldByName(QLatin1String(name))->asFloat();
}

using store::centsOf;

// What mends stored totals that disagree with the lines: saving the document
// in its window computes them again.
const QString kSaveAgain = QStringLiteral("Aprire il documento (\"Proprietà Doc...\") e confermarlo con \"Ok\": "
                                          "i totali vengono ricalcolati.");

// 1.234,50 as the office reads amounts.
QString euro(double amount)
{
    // Used only in problem messages shown to the office; the file itself takes amount2 and
    // amount8.
    return store::formatNumber(amount, QStringLiteral("#,##0.00"));
}

// Amounts as the schema writes them: a point and two decimals.
QString amount2(double value)
{
    // A value such as -0.004 rounds to "-0.00", and a signed zero has no place in the file, so it
    // is written as "0.00".
    QString s = QString::number(store::roundHalfAway(value, 2), 'f', 2);
    return s == QLatin1String("-0.00") ? QStringLiteral("0.00") : s;
}

// Up to eight decimals, at least two, no trailing zeros beyond those.
QString amount8(double value)
{
    // 1.5 first prints as "1.50000000"; zeros are chopped while the point sits more than three
    // places from the end, which leaves "1.50", while 2.125 ends as "2.125".
    QString s = QString::number(store::roundHalfAway(value, 8), 'f', 8);
    while (s.endsWith(QLatin1Char('0')) && s.indexOf(QLatin1Char('.')) < s.size() - 3)
        s.chop(1);
    return s == QLatin1String("-0.00") ? QStringLiteral("0.00") : s;
}

QString rateText(double rate)
{
    // Used for VAT rates and discount percentages; it adds no rounding of its own beyond printing
    // two decimals.
    return QString::number(rate, 'f', 2);
}

// Only the basic Latin letters the schema's plain strings admit.
QString basicLatin(const QString &s, int length)
{
    // Characters outside printable ASCII are dropped, not replaced ("A/è1" gives "A/1"), and the
    // cut to `length` comes after trimming.
    QString out;
    for (QChar ch : s)
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F)
            out += ch;
    return out.trimmed().left(length);
}

bool isVatNumber(const QString &s)
{
    return store::Utility::PartitaIvaValida(s);
}

bool isTaxCode(const QString &s)
{
    // An eleven-character code is checked as a VAT number and a sixteen-character one through
    // Tcodfis; any other length is refused.
    if (s.size() == 11)
        return isVatNumber(s);
    if (s.size() != 16)
        return false;
    store::Tcodfis check;
    check.setCodfis(s);
    return check.Valido();
}

// One row of the document as it goes into the file. A row with `counted` false is words only and
// carries no quantity, price or summary of its own.
struct Line {
    int position = 0; // in the document, from 1
    int article = 0;
    QString words;
    QString unit;
    bool counted = false;
    double quantity = 0;
    double price = 0;
    double discount = 0;
    double total = 0;
    int rate = 0;
    QString nature;
    bool stampLine = false; // the stamp duty charged to the client
};

// The draft's std::map orders its summaries by ascending rate and, within 0%, by nature;
// writeGoods and checkStoredTotals walk them in that order.
struct SummaryKey {
    int rate;
    QString nature;
    bool operator<(const SummaryKey &o) const { return rate != o.rate ? rate < o.rate : nature < o.nature; }
};

// Amounts are held in whole cents, so summing many lines adds no floating-point drift.
struct Summary {
    qint64 taxable = 0; // cents
    qint64 tax = 0;
};

} // namespace

// Everything one file needs, with the problems found while gathering it. writeDrafts writes only a
// draft whose problem list is empty.
struct EInvoiceDraft {
    int id = 0;
    QStringList problems;
    QString label;
    QString kind;
    QDate date;
    int number = 0;
    QString series;
    QString numberText; // "12" or "12/A"
    QString typeKind;   // the type's own kind, before a deferred invoice's

    // the centre
    QString sellerVat, sellerTaxCode, sellerName, sellerSurname, sellerFirstName, sellerStreet, sellerCivic,
        sellerCap, sellerTown, sellerProvince, regime, iban;
    // the client
    QString buyerVat, buyerTaxCode, buyerName, buyerStreet, buyerCap, buyerTown, buyerProvince, recipientCode,
        pec;

    QList<Line> lines;
    std::map<SummaryKey, Summary> summaries;
    double total = 0;
    QString paymentWords;

    StampDuty stamp;
    store::StampDutySettings stampSettings;
    QStringList causale;
    QString orderReference;
    struct Transport {
        QString number;
        QDate date;
        QList<int> lines; // the file's line numbers it covers; none: all
    };
    QList<Transport> transports;
};

// m_year is set only when the folder's last name is four digits; otherwise it stays as
// initialised, and reserveProgressives then takes the current year.
EInvoice::EInvoice(const QString &yearFolder) : m_folder(yearFolder)
{
    const QString last = QDir(yearFolder).dirName();
    bool ok = false;
    const int year = last.toInt(&ok);
    if (ok && last.size() == 4)
        m_year = year;
}

// Control characters become blanks and Latin-1 characters stay as they are. Common typographic
// marks take the plain forms in the table. Anything else keeps its base letter when that letter is
// ASCII, or becomes '?'. For example, "l’IVA<tab>ok" becomes "l'IVA ok".
QString EInvoice::latinText(const QString &raw, int length)
{
    static const std::pair<char16_t, const char *> plain[] = {
        {u'\u2018', "'"}, {u'\u2019', "'"}, {u'\u201A', "'"}, {u'\u2032', "'"}, {u'\u201C', "\""},
        {u'\u201D', "\""}, {u'\u201E', "\""}, {u'\u2013', "-"}, {u'\u2014', "-"}, {u'\u2212', "-"},
        {u'\u2026', "..."}, {u'\u20AC', "EUR"}, {u'\u2022', "-"},
    };
    QString out;
    for (QChar ch : raw) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
            out += QLatin1Char(' ');
            continue;
        }
        if (u <= 0xFF) {
            out += ch;
            continue;
        }
        // A linear search, since the table holds thirteen pairs.
        const auto it = std::find_if(std::begin(plain), std::end(plain), [u](const auto &p) { return p.first == u; });
        if (it != std::end(plain)) {
            out += QLatin1String(it->second);
            continue;
        }
        // A letter with a mark Latin-1 lacks keeps its letter (ő -> o).
        const QString decomposed = QString(ch).normalized(QString::NormalizationForm_D);
        if (!decomposed.isEmpty() && decomposed.at(0).unicode() < 0x80)
            out += decomposed.at(0);
        else
            out += QLatin1Char('?');
    }
    // simplified() joins the blanks left by control characters into one before the cut, so
    // `length` counts the final text.
    return out.simplified().left(length);
}

// The patterns are tried in their listed order, so "assegno circolare" wins over the plainer
// "assegno". For example, "Ri.Ba. 30 gg" is lowered to "ri.ba. 30 gg" and matches the fourth
// pattern, giving MP12. When nothing matches, the result is MP05, which writePayment pairs with
// the centre's IBAN.
QString EInvoice::paymentMethodFor(const QString &words)
{
    // The first pattern the words hold names the method.
    static const std::pair<const char *, const char *> methods[] = {
        {"contant|cassa\\b|rimessa diretta", "MP01"},
        {"assegno circolare", "MP03"},
        {"assegno", "MP02"},
        {"ri\\.?\\s?ba\\b|ricevuta bancaria", "MP12"},
        {"\\bsdd\\b|\\brid\\b|addebito", "MP19"},
        {"bancomat|carta|\\bpos\\b", "MP08"},
        {"\\bmav\\b", "MP13"},
        {"bollettino|c/c postale|conto corrente postale", "MP18"},
    };
    // The patterns are written in lower case, so lowering the words makes any casing match.
    const QString w = words.toLower();
    for (const auto &[pattern, code] : methods)
        if (w.contains(QRegularExpression(QString::fromLatin1(pattern))))
            return QString::fromLatin1(code);
    return QStringLiteral("MP05");
}

// A missing document gives a heading with only the label "Documento N": its kind is empty, its
// number is 0 and its date is invalid.
EInvoice::Heading EInvoice::headingOf(int documentId) const
{
    store::Query doc;
    store::openDocumentRow(doc, m_folder, documentId);
    if (doc.eof()) {
        Heading h;
        h.label = QStringLiteral("Documento %1").arg(documentId);
        return h;
    }
    return headingFrom(doc);
}

// The type's name takes an initial capital and lower case for the rest. Type "FATTURA
// ACCOMPAGNATORIA", number 12 and series "A" give "Fattura accompagnatoria n. 12/A", followed by "
// del " and the date when there is one. A kind not in the known codes stays empty, which
// collectHeading reports.
EInvoice::Heading EInvoice::headingFrom(store::Cursor &doc) const
{
    Heading h;
    h.number = doc.fieldByName(QStringLiteral("Numero_doc"))->asInteger();
    h.date = doc.fieldByName(QStringLiteral("Data_doc"))->asDate();
    store::Query type;
    store::openDocumentTypeRow(type, m_folder, doc.fieldByName(QStringLiteral("Id_tipodoc"))->asInteger());
    QString name;
    if (!type.eof()) {
        name = text(type, "Descrizione");
        const QString kind = text(type, "Tipo_fe").toUpper();
        if (isKnownCode(documentKinds(), kind))
            h.kind = kind;
        // The series enters the number text (numberText), so it is held to ten basic Latin
        // characters.
        h.series = basicLatin(text(type, "Serie"), 10);
    }
    name = name.isEmpty() ? QStringLiteral("Documento") : name.left(1).toUpper() + name.mid(1).toLower();
    h.label = QStringLiteral("%1 n. %2").arg(name, numberText(h.number, h.series));
    if (h.date.isValid())
        h.label += QStringLiteral(" del ") + h.date.toString(QStringLiteral("dd/MM/yyyy"));
    return h;
}

QString EInvoice::kindOf(int documentId) const
{
    return headingOf(documentId).kind;
}

QString EInvoice::describe(int documentId) const
{
    return headingOf(documentId).label;
}

// Returns the ids of documents whose type carries a known electronic kind. The dates are filtered
// with both bounds inclusive, and a bound that is invalid is not applied. The ids are ordered by
// type, then number, then id, so each numbering is written in sequence.
QList<int> EInvoice::invoicesBetween(const QDate &from, const QDate &to) const
{
    QMap<int, bool> invoiceTypes;
    store::Query types;
    store::openDocumentTypeRows(types, m_folder);
    for (types.first(); !types.eof(); types.next())
        invoiceTypes[types.fieldByName(QStringLiteral("Id"))->asInteger()] =
            isKnownCode(documentKinds(), text(types, "Tipo_fe").toUpper());

    store::Query docs;
    store::openDocumentRows(docs, m_folder);
    struct Found {
        int type, number, id;
    };
    QList<Found> found;
    for (docs.first(); !docs.eof(); docs.next()) {
        const int type = docs.fieldByName(QStringLiteral("Id_tipodoc"))->asInteger();
        // QMap::value gives false for a type id the type table lacks, so such documents are
        // skipped.
        if (!invoiceTypes.value(type))
            continue;
        const QDate date = docs.fieldByName(QStringLiteral("Data_doc"))->asDate();
        // A document without a date passes only when neither bound is set.
        if ((from.isValid() || to.isValid()) && !date.isValid())
            continue;
        if ((from.isValid() && date < from) || (to.isValid() && date > to))
            continue;
        found.append({type, docs.fieldByName(QStringLiteral("Numero_doc"))->asInteger(),
                      docs.fieldByName(QStringLiteral("Id"))->asInteger()});
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.type != b.type ? a.type < b.type : a.number != b.number ? a.number < b.number : a.id < b.id;
    });
    QList<int> ids;
    for (const Found &f : found)
        ids << f.id;
    return ids;
}

namespace {

// ---- the sections of a draft, each from the rows collect() opened once

// The document's name, kind, date and number, with what is missing of them.
void collectHeading(EInvoiceDraft &d, const QString &label, const QString &kind, int number, const QDate &date)
{
    // Each missing part adds its own problem; the draft still keeps whatever values it has.
    QStringList &problems = d.problems;
    d.label = label;
    d.kind = kind;
    if (d.kind.isEmpty())
        problems << QStringLiteral("Il tipo di questo documento non è una fattura: nei tipi di documento, "
                                   "\"Fattura elettronica\" non è impostato.");
    d.date = date;
    if (!d.date.isValid())
        problems << QStringLiteral("Il documento non ha la data.");
    d.number = number;
    if (d.number <= 0)
        problems << QStringLiteral("Il documento non ha un numero: sceglierne il tipo.");
}

// The centre, from the settings row; gives the nature of a 0% line that
// names none.
QString collectSeller(EInvoiceDraft &d, store::Cursor &settings)
{
    // Reads the centre's data from the single settings row. It returns that row's default nature
    // for 0% lines, or an empty string when there is no row.
    QStringList &problems = d.problems;
    const QString whereSettings = QStringLiteral(" (\"Impostazioni default\", dati per la fattura elettronica)");
    // With no settings row, one problem stands for all the centre's data, and every seller field
    // stays empty.
    if (settings.eof()) {
        problems << QStringLiteral("Mancano i dati del centro per la fattura elettronica") + whereSettings +
                        QLatin1Char('.');
    } else {
        d.sellerVat = text(settings, "Fe_piva");
        d.sellerTaxCode = text(settings, "Fe_codice_fiscale").toUpper();
        d.sellerName = EInvoice::latinText(text(settings, "Fe_denominazione"), 80);
        d.sellerSurname = EInvoice::latinText(text(settings, "Fe_cognome"), 60);
        d.sellerFirstName = EInvoice::latinText(text(settings, "Fe_nome"), 60);
        d.sellerStreet = EInvoice::latinText(text(settings, "Fe_indirizzo"), 60);
        d.sellerCivic = basicLatin(text(settings, "Fe_numero_civico"), 8);
        d.sellerCap = text(settings, "Fe_cap");
        d.sellerTown = EInvoice::latinText(text(settings, "Fe_comune"), 60);
        d.sellerProvince = text(settings, "Fe_provincia").toUpper();
        d.regime = text(settings, "Fe_regime_fiscale").toUpper();
        d.iban = text(settings, "Fe_iban").remove(QLatin1Char(' ')).toUpper();
        if (!isVatNumber(d.sellerVat))
            problems << QStringLiteral("La partita IVA del centro manca o non è valida") + whereSettings +
                            QLatin1Char('.');
        // The tax code is optional; it is checked only when given.
        if (!d.sellerTaxCode.isEmpty() && !isTaxCode(d.sellerTaxCode))
            problems << QStringLiteral("Il codice fiscale del centro non è valido") + whereSettings + QLatin1Char('.');
        // A denominazione alone is enough; without one, both surname and first name are needed,
        // matching what writeHeader writes.
        if (d.sellerName.isEmpty() && (d.sellerSurname.isEmpty() || d.sellerFirstName.isEmpty()))
            problems << QStringLiteral("Manca la denominazione del centro (o il cognome e il nome)") + whereSettings +
                            QLatin1Char('.');
        if (d.sellerStreet.isEmpty() || d.sellerTown.isEmpty())
            problems << QStringLiteral("Manca l'indirizzo o il comune del centro") + whereSettings + QLatin1Char('.');
        if (!QRegularExpression(QStringLiteral("^[0-9]{5}$")).match(d.sellerCap).hasMatch())
            problems << QStringLiteral("Il CAP del centro manca o non è di 5 cifre") + whereSettings + QLatin1Char('.');
        if (!d.sellerProvince.isEmpty() && !QRegularExpression(QStringLiteral("^[A-Z]{2}$")).match(d.sellerProvince).hasMatch())
            problems << QStringLiteral("La provincia del centro non è di 2 lettere") + whereSettings + QLatin1Char('.');
        // A blank regime takes RF01 before the check, so only a regime that is given and unknown
        // is reported.
        if (d.regime.isEmpty())
            d.regime = QStringLiteral("RF01");
        if (!isKnownCode(taxRegimes(), d.regime))
            problems << QStringLiteral("Il regime fiscale \"%1\" non è valido").arg(d.regime) + whereSettings +
                            QLatin1Char('.');
        // Blanks are already removed and the text upper-cased, so "it60 x054..." is checked as
        // "IT60X054...": two letters, two digits, then 11 to 30 letters or digits.
        if (!d.iban.isEmpty() &&
            !QRegularExpression(QStringLiteral("^[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}$")).match(d.iban).hasMatch())
            problems << QStringLiteral("L'IBAN del centro non è valido") + whereSettings + QLatin1Char('.');
    }
    // The stamp settings are read only from an existing row; otherwise d.stampSettings keeps its
    // defaults.
    if (!settings.eof()) {
        d.stampSettings = store::stampDutySettingsOf(settings);
        if (d.stampSettings.charged && !isKnownCode(vatNatures(), d.stampSettings.nature))
            problems << QStringLiteral("La natura IVA \"%1\" della riga dell'imposta di bollo non è valida")
                                .arg(d.stampSettings.nature) +
                            whereSettings + QLatin1Char('.');
    }
    return settings.eof() ? QString() : text(settings, "Fe_natura_default").toUpper();
}

// The client: the document's copy of its address, the register's name and
// codes.
void collectBuyer(EInvoiceDraft &d, store::Cursor &doc, store::Cursor &client)
{
    // With no client row, one problem is added and every buyer field stays empty.
    QStringList &problems = d.problems;
    if (client.eof()) {
        problems << QStringLiteral("Il cliente del documento non è nell'elenco dei clienti.");
    } else {
        const QString whereClient = QStringLiteral(" (scheda del cliente, \"esercizi/clienti\")");
        d.buyerName = EInvoice::latinText(text(client, "Ragione_sociale"), 80);
        if (d.buyerName.isEmpty())
            problems << QStringLiteral("Il cliente non ha la ragione sociale") + whereClient + QLatin1Char('.');
        // The document's own copy of a field wins when it is not blank; otherwise the client
        // register's value is used.
        auto pick = [&](const char *name) {
            const QString own = text(doc, name);
            return own.isEmpty() ? text(client, name) : own;
        };
        d.buyerStreet = EInvoice::latinText(pick("Indirizzo"), 60);
        d.buyerCap = pick("Cap");
        d.buyerTown = EInvoice::latinText(pick("Comune"), 60);
        d.buyerProvince = pick("Provincia").toUpper();
        if (d.buyerStreet.isEmpty() || d.buyerTown.isEmpty())
            problems << QStringLiteral("Manca l'indirizzo o il comune del cliente") + whereClient + QLatin1Char('.');
        if (!QRegularExpression(QStringLiteral("^[0-9]{5}$")).match(d.buyerCap).hasMatch())
            problems << QStringLiteral("Il CAP del cliente manca o non è di 5 cifre") + whereClient + QLatin1Char('.');
        // The province is optional in the file, so one that is not two letters is dropped without
        // a problem.
        if (!QRegularExpression(QStringLiteral("^[A-Z]{2}$")).match(d.buyerProvince).hasMatch())
            d.buyerProvince.clear();

        // The document's Piva holds the P.IVA, or the tax code of a private
        // client; the register's Cf the tax code.
        const QString docVat = text(doc, "Piva").toUpper().remove(QLatin1Char(' '));
        const QString clientVat = text(client, "Piva").remove(QLatin1Char(' '));
        // Eleven zeros copied from a client saved before they were refused
        // mean no partita IVA: the client's own record decides.
        const bool docHasVat = !docVat.isEmpty() && docVat.size() != 16 && docVat != QLatin1String("00000000000");
        const QString vat = docHasVat ? docVat : clientVat;
        QString taxCode = text(client, "Cf").toUpper().remove(QLatin1Char(' '));
        // The document's sixteen characters serve as the tax code only when the register has none.
        if (taxCode.isEmpty() && docVat.size() == 16)
            taxCode = docVat;
        if (!vat.isEmpty()) {
            if (isVatNumber(vat))
                d.buyerVat = vat;
            else
                problems << QStringLiteral("La partita IVA del cliente (%1) non è valida").arg(vat) + whereClient +
                                QLatin1Char('.');
        }
        if (!taxCode.isEmpty()) {
            if (isTaxCode(taxCode))
                d.buyerTaxCode = taxCode;
            else
                problems << QStringLiteral("Il codice fiscale del cliente (%1) non è valido").arg(taxCode) +
                                whereClient + QLatin1Char('.');
        }
        // At least one of the two codes must be present; a code that is present but invalid has
        // already been reported above.
        if (vat.isEmpty() && taxCode.isEmpty())
            problems << QStringLiteral("Il cliente non ha né partita IVA né codice fiscale") + whereClient +
                            QLatin1Char('.');

        d.recipientCode = text(client, "CodiceDestinatario").toUpper();
        d.pec = text(client, "Pec");
        // A blank code takes the seven-zero default, and writeHeader then adds the PEC.
        if (d.recipientCode.isEmpty())
            d.recipientCode = QStringLiteral("0000000");
        // A six-character code is refused outright, with its own message, before the
        // seven-character check.
        if (d.recipientCode.size() == 6)
            problems << QStringLiteral("Il codice destinatario del cliente (%1) è di una pubblica amministrazione: "
                                       "la fattura verso la PA non si produce qui.")
                            .arg(d.recipientCode);
        else if (!QRegularExpression(QStringLiteral("^[A-Z0-9]{7}$")).match(d.recipientCode).hasMatch())
            problems << QStringLiteral("Il codice destinatario del cliente (%1) non è di 7 lettere o cifre")
                                .arg(d.recipientCode) +
                            whereClient + QLatin1Char('.');
        // A given PEC must be 7 to 256 characters long, with a single "@" and a dot after it.
        if (!d.pec.isEmpty() &&
            (d.pec.size() < 7 || d.pec.size() > 256 ||
             !QRegularExpression(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$")).match(d.pec).hasMatch()))
            problems << QStringLiteral("La PEC del cliente (%1) non è un indirizzo valido").arg(d.pec) + whereClient +
                            QLatin1Char('.');
    }
}

// The lines, each checked as the exchange system checks it, and the VAT
// summaries they make; gives the rates the lines name.
QSet<int> collectLines(EInvoiceDraft &d, store::Cursor &lines, const QString &defaultNature)
{
    // `position` counts every row, including blank ones that are dropped, so "Riga N" in a message
    // is the row as the document shows it. The file numbers only the lines kept in d.lines.
    QStringList &problems = d.problems;
    int position = 0;
    QSet<int> ratedRates;
    for (lines.first(); !lines.eof(); lines.next()) {
        Line l;
        l.position = ++position;
        l.article = lines.fieldByName(QStringLiteral("Id_articolo"))->asInteger();
        l.words = EInvoice::latinText(text(lines, "Linea"), 1000);
        l.unit = basicLatin(text(lines, "UM"), 10);
        l.counted = lines.fieldByName(QStringLiteral("Xtotale"))->asBoolean();
        l.rate = lines.fieldByName(QStringLiteral("Iva_riga"))->asInteger();
        // A null rate reads as 0 through asInteger; `rated` keeps such a line apart from one that
        // names 0% explicitly.
        const bool rated = !lines.fieldByName(QStringLiteral("Iva_riga"))->isNull();
        l.nature = text(lines, "Natura").toUpper();
        l.stampLine = text(lines, "Tipo_calcolo") == store::kStampDutyLine;
        const QString name = QStringLiteral("Riga %1 (\"%2\")").arg(l.position).arg(l.words.left(40));
        if (!l.counted) {
            // A line of words only; an empty one is a blank line on paper
            // and has no place in the file.
            if (!l.words.isEmpty())
                d.lines << l;
            continue;
        }
        // The values as the file writes them: the checks below are on those,
        // as the exchange system's are.
        l.quantity = store::roundHalfAway(number(lines, "Quantita"), 8);
        l.price = store::roundHalfAway(number(lines, "PrezzoE"), 8);
        const double discount = number(lines, "ScontoP");
        l.discount = store::roundHalfAway(discount, 2);
        l.total = store::roundHalfAway(number(lines, "Totale_rigaE"), 2);
        if (l.words.isEmpty())
            problems << QStringLiteral("Riga %1: manca la descrizione.").arg(l.position);
        if (l.quantity <= 0)
            problems << name + QStringLiteral(": la quantità %1 non è ammessa (deve essere maggiore di zero; "
                                              "per uno storno usare una nota di credito).")
                                   .arg(store::formatNumber(l.quantity, QStringLiteral("#,##0.00")));
        // A discount of 12.345 passes the 100% limit, but rounding gives 12.35 at two decimals and
        // 12.345 at eight, so it is reported as having too many decimals.
        if (std::fabs(l.discount) > 100)
            problems << name + QStringLiteral(": lo sconto del %1% non è ammesso (al massimo 100%).")
                                   .arg(store::formatNumber(discount, QStringLiteral("#,##0.00")));
        else if (store::roundHalfAway(discount, 2) != store::roundHalfAway(discount, 8))
            problems << name + QStringLiteral(": lo sconto %1% ha più di due decimali.")
                                   .arg(store::formatNumber(discount, QStringLiteral("#,##0.0000")));
        if (l.rate < 0 || l.rate > 100)
            problems << name + QStringLiteral(": l'aliquota IVA %1% non è valida.").arg(l.rate);
        // A 0% line takes the default nature when it names none. A taxed line's nature is cleared,
        // so its summary is keyed on the rate alone.
        if (l.rate == 0) {
            if (l.nature.isEmpty())
                l.nature = defaultNature;
            if (l.nature.isEmpty())
                problems << name + QStringLiteral(": è allo 0% e non ha la natura IVA. Indicarla nella riga, "
                                                  "o impostare una natura predefinita nelle impostazioni.");
            else if (!isKnownCode(vatNatures(), l.nature))
                problems << name + QStringLiteral(": la natura IVA \"%1\" non è valida.").arg(l.nature);
        } else {
            l.nature.clear();
        }
        // Price times quantity less the discount, to the cent, as the
        // document rounds it.
        const double gross = l.price * l.quantity;
        // Price 10.00, quantity 3 and discount 10 give gross 30.00 and expected 27.00; the check
        // passes only when the stored total is also 2700 cents.
        const double expected = store::roundHalfAway(gross - l.discount * gross / 100, 2);
        if (centsOf(expected) != centsOf(l.total))
            problems << name + QStringLiteral(": il totale %1 non è quantità × prezzo meno lo sconto (%2). "
                                              "Confermare di nuovo la riga nel documento.")
                                   .arg(euro(l.total), euro(expected));
        // Each summary collects the cents of the lines sharing its rate and nature, so 0% lines
        // with different natures form separate summaries.
        d.summaries[{l.rate, l.nature}].taxable += centsOf(l.total);
        // Only a line that names its rate opens a slot of the stored
        // summary; one without is taxed at 0 and counted in slot 0 if any.
        if (rated)
            ratedRates.insert(l.rate);
        d.lines << l;
    }
    // Only counted lines open summaries. Because a draft without one carries this problem,
    // writeGoods can rely on the map holding at least one entry.
    if (d.summaries.empty())
        problems << QStringLiteral("Il documento non ha righe con un importo da fatturare.");
    // Each summary's tax on its taxable amount, as the document's totals
    // compute it and as the exchange system checks it.
    for (auto &[key, s] : d.summaries)
        s.tax = store::vatCents(s.taxable, key.rate);
    return ratedRates;
}

// The stored summary and totals against the lines.
void checkStoredTotals(EInvoiceDraft &d, store::Cursor &doc, const QSet<int> &ratedRates)
{
    // Compares the document's four stored VAT slots and its totals with what the lines give. The
    // 0% summaries of different natures merge into one rate here, since each slot holds only a
    // rate.
    QStringList &problems = d.problems;
    QMap<int, QPair<qint64, qint64>> byRate; // rate -> taxable, tax from the lines
    for (const auto &[key, s] : d.summaries) {
        byRate[key.rate].first += s.taxable;
        byRate[key.rate].second += s.tax;
    }
    QList<int> storedRates;
    bool freeSlot = false;
    for (int k = 1; k <= 4; ++k) {
        const QString n = QString::number(k);
        const double rateValue = doc.fieldByName(QStringLiteral("Iva%1_").arg(n))->asFloat();
        // A slot with a null or negative rate is unused; it is remembered, so that a rate the
        // lines name but no slot stores is reported below.
        if (doc.fieldByName(QStringLiteral("Iva%1_").arg(n))->isNull() || rateValue < 0) {
            freeSlot = true;
            continue;
        }
        const int rate = int(std::lround(rateValue));
        storedRates << rate;
        const qint64 taxable = centsOf(doc.fieldByName(QStringLiteral("Imp") + n)->asFloat());
        const qint64 tax = centsOf(doc.fieldByName(QStringLiteral("Iva") + n)->asFloat());
        // A stored rate that no line has is compared against zero, so its taxable or tax shows as
        // a mismatch.
        const auto lineSums = byRate.value(rate, {0, 0});
        if (taxable != lineSums.first)
            problems << QStringLiteral("Riepilogo IVA %1%: l'imponibile memorizzato %2 non è la somma delle sue "
                                       "righe (%3). ")
                                .arg(rate)
                                .arg(euro(taxable / 100.0), euro(lineSums.first / 100.0)) +
                            kSaveAgain;
        // A document saved by an earlier version holds the sum of its lines'
        // rounded taxes, which the exchange system may reject: it goes out
        // only once its totals are computed again.
        if (tax != lineSums.second)
            problems << QStringLiteral("Riepilogo IVA %1%: l'imposta memorizzata %2 non è quella dell'imponibile "
                                       "%3 × %1% (%4); il documento è stato salvato con un calcolo precedente "
                                       "dell'IVA, o modificato fuori dal programma. ")
                                .arg(rate)
                                .arg(euro(tax / 100.0), euro(lineSums.first / 100.0), euro(lineSums.second / 100.0)) +
                            kSaveAgain;
    }
    // Only rates named by the lines themselves are required in the stored summary, and only when a
    // slot was left free for them.
    if (freeSlot)
        for (auto it = byRate.cbegin(); it != byRate.cend(); ++it)
            if (ratedRates.contains(it.key()) && !storedRates.contains(it.key()))
                problems << QStringLiteral("Riepilogo IVA %1%: l'aliquota delle righe manca dal riepilogo del "
                                           "documento. ")
                                    .arg(it.key()) +
                                kSaveAgain;
    qint64 sumTaxable = 0, sumTax = 0;
    for (const auto &[key, s] : d.summaries) {
        sumTaxable += s.taxable;
        sumTax += s.tax;
    }
    const qint64 storedTaxable = centsOf(doc.fieldByName(QStringLiteral("Importo_docE"))->asFloat());
    const qint64 storedTax = centsOf(doc.fieldByName(QStringLiteral("Iva_docE"))->asFloat());
    const qint64 storedTotal = centsOf(doc.fieldByName(QStringLiteral("Totale_docE"))->asFloat());
    if (storedTaxable != sumTaxable)
        problems << QStringLiteral("Totale imponibile: %1 memorizzato, ma i riepiloghi IVA sommano %2. ")
                            .arg(euro(storedTaxable / 100.0), euro(sumTaxable / 100.0)) +
                        kSaveAgain;
    if (storedTax != sumTax)
        problems << QStringLiteral("Totale IVA: %1 memorizzato, ma i riepiloghi IVA sommano %2. ")
                            .arg(euro(storedTax / 100.0), euro(sumTax / 100.0)) +
                        kSaveAgain;
    // The stored total must equal the stored taxable plus the stored tax, to the cent.
    if (storedTotal != storedTaxable + storedTax)
        problems << QStringLiteral("Totale documento: %1 memorizzato, ma imponibile più IVA fa %2. ")
                            .arg(euro(storedTotal / 100.0), euro((storedTaxable + storedTax) / 100.0)) +
                        kSaveAgain;
    // The file's ImportoTotaleDocumento and ImportoPagamento take this stored total, not a sum
    // recomputed from the lines.
    d.total = storedTotal / 100.0;
}

// The stamp duty on the lines' amounts outside VAT. The charged stamp is a
// line of the document itself, placed by the rules that compute its totals,
// so the file carries it as it carries any line: here it is only checked
// against what is due, never added, so that the file's total is the stored
// and printed one.
void collectStampDuty(EInvoiceDraft &d)
{
    // The base is the cents of counted 0% lines whose nature counts for stamp duty; the stamp line
    // itself is set aside rather than added to the base.
    const store::StampDutySettings &settings = d.stampSettings;
    qint64 base = 0;
    QList<const Line *> charged;
    for (const Line &l : d.lines) {
        if (l.stampLine)
            charged << &l;
        else if (l.counted && l.rate == 0 && store::countsForStampDuty(l.nature))
            base += centsOf(l.total);
    }
    d.stamp.base = base / 100.0;
    d.stamp.amount = settings.amount;
    // A document without an electronic kind never owes stamp duty here, whatever its base.
    d.stamp.due = !d.kind.isEmpty() && settings.dueOn(base);
    d.stamp.charged = d.stamp.due && settings.charged;
    d.stamp.nature = settings.nature;
    // When the stamp is charged, exactly one stamp line must exist, counted, at 0%, with the
    // configured amount and nature.
    if (d.stamp.charged) {
        if (charged.isEmpty())
            d.problems << QStringLiteral("L'imposta di bollo di %1 va addebitata al cliente (impostazioni), ma il "
                                         "documento non ne ha la riga. ")
                                  .arg(euro(settings.amount)) +
                              kSaveAgain;
        else if (charged.size() > 1)
            d.problems << QStringLiteral("Il documento addebita l'imposta di bollo %1 volte. ").arg(charged.size()) +
                              kSaveAgain;
        else if (!charged.first()->counted || centsOf(charged.first()->total) != centsOf(settings.amount) ||
                 charged.first()->rate != 0 || charged.first()->nature != settings.nature)
            d.problems << QStringLiteral("Riga %1: l'imposta di bollo addebitata non è di %2 con natura %3 come "
                                         "dicono le impostazioni. ")
                                  .arg(charged.first()->position)
                                  .arg(euro(settings.amount), settings.nature) +
                              kSaveAgain;
    } else if (!charged.isEmpty()) {
        // A stamp line on a document that should not charge one is reported, whether the duty is
        // not due or the settings do not charge it to the client.
        d.problems << QStringLiteral("Riga %1: il documento addebita l'imposta di bollo, che %2. ")
                              .arg(charged.first()->position)
                              .arg(d.stamp.due ? QStringLiteral("le impostazioni non addebitano al cliente")
                                               : QStringLiteral("non è dovuta")) +
                          kSaveAgain;
    }
}

// The document's final wording and notes, as the file's Causale.
void collectReferences(EInvoiceDraft &d, store::Cursor &doc)
{
    // The two texts are joined with one blank, blank texts are skipped, and the result is cut by
    // causaleOf into pieces of at most 200 characters.
    QStringList parts;
    for (const char *name : {"Stringa_finale", "Varie_annotazioni"}) {
        const QString t = EInvoice::latinText(text(doc, name), 1000);
        if (!t.isEmpty())
            parts << t;
    }
    d.causale = EInvoice::causaleOf(parts.join(QLatin1Char(' ')));
}

} // namespace

// The order matters. The seller gives the default nature that lines need; the lines give the
// summaries that the stored totals and the stamp duty are checked against. Transport documents are
// matched to lines already collected and may turn the kind into TD24, while typeKind keeps the
// type's own kind. The duplicate check comes last.
EInvoiceDraft EInvoice::collect(int documentId) const
{
    Draft d;
    d.id = documentId;
    // The document row is read once; every section works on it.
    store::Query doc;
    store::openDocumentRow(doc, m_folder, documentId);
    // A vanished document leaves a draft whose only content is this problem.
    if (doc.eof()) {
        d.problems << QStringLiteral("Il documento non esiste più nell'archivio.");
        return d;
    }
    const Heading heading = headingFrom(doc);
    collectHeading(d, heading.label, heading.kind, heading.number, heading.date);
    d.series = heading.series;
    d.typeKind = heading.kind;
    d.numberText = numberText(d.number, d.series);
    store::Query settings;
    store::openSettingsRow(settings, m_folder);
    const QString defaultNature = collectSeller(d, settings);
    store::Query client;
    store::openClientRow(client, m_folder, doc.fieldByName(QStringLiteral("Id_cliente"))->asInteger());
    collectBuyer(d, doc, client);
    store::Query lines;
    store::openDocumentLines(lines, m_folder, documentId);
    const QSet<int> ratedRates = collectLines(d, lines, defaultNature);
    checkStoredTotals(d, doc, ratedRates);
    d.paymentWords = text(doc, "Tipopagamento");
    collectStampDuty(d);
    collectReferences(d, doc);
    // A movement id of zero or less means the document has none, and a missing movement row is
    // skipped without a problem.
    const int movement = doc.fieldByName(QStringLiteral("Id_mov"))->asInteger();
    if (movement > 0) {
        store::Query mov;
        store::openMovementRow(mov, m_folder, movement);
        if (!mov.eof())
            d.orderReference = basicLatin(text(mov, "Rif_ordine"), 20);
    }
    collectTransportDocuments(d, doc);
    // The duplicate search reads every type, file row and document, so it runs only for a draft
    // that is otherwise ready.
    if (d.problems.isEmpty()) {
        const QString duplicate = duplicateOf(d);
        if (!duplicate.isEmpty())
            d.problems << duplicate;
    }
    return d;
}

bool EInvoice::countsForStampDuty(const QString &nature)
{
    return store::countsForStampDuty(nature);
}

QString EInvoice::numberText(int number, const QString &series)
{
    const QString s = series.trimmed();
    // 12 with series " A " gives "12/A", and with a blank series just "12".
    return s.isEmpty() ? QString::number(number) : QString::number(number) + QLatin1Char('/') + s;
}

// Each piece holds at most 200 characters, cut at the last blank at or before index 200. With no
// blank there, the cut is made at 200 exactly. A 450-character text thus yields three pieces.
QStringList EInvoice::causaleOf(const QString &raw)
{
    QStringList pieces;
    QString rest = raw.simplified();
    while (!rest.isEmpty()) {
        if (rest.size() <= 200) {
            pieces << rest;
            break;
        }
        int cut = int(rest.lastIndexOf(QLatin1Char(' '), 200));
        if (cut <= 0)
            cut = 200;
        pieces << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
    }
    return pieces;
}

// Runs the whole of collect, with its queries, only to return the stamp part.
StampDuty EInvoice::stampDutyOf(int documentId) const
{
    return collect(documentId).stamp;
}

// Compares the type's own kind (typeKind), the date's year and the number text with its series.
// Only documents that have a file in state "S" count, whatever the exchange system answered about
// that file.
QString EInvoice::duplicateOf(const Draft &d) const
{
    // The exchange system refuses a second invoice of the same seller, kind,
    // year and number; what this archive already wrote is what it checks.
    QHash<int, QPair<QString, QString>> types; // id -> kind, series
    store::Query typeRows;
    store::openDocumentTypeRows(typeRows, m_folder);
    for (; !typeRows.eof(); typeRows.next())
        types.insert(typeRows.fieldByName(QStringLiteral("Id"))->asInteger(),
                     {text(typeRows, "Tipo_fe").toUpper(), basicLatin(text(typeRows, "Serie"), 10)});
    const QHash<int, EInvoiceFile> written = filesOf(0, nullptr);
    store::Query docs;
    store::openDocumentRows(docs, m_folder);
    for (; !docs.eof(); docs.next()) {
        const int id = docs.fieldByName(QStringLiteral("Id"))->asInteger();
        // The draft's own document is skipped, so a document written again is not taken for its
        // own duplicate.
        if (id == d.id || !written.contains(id))
            continue;
        const auto type = types.value(docs.fieldByName(QStringLiteral("Id_tipodoc"))->asInteger());
        const QDate date = docs.fieldByName(QStringLiteral("Data_doc"))->asDate();
        // Documents of different kinds, or of different years, may share a number text without
        // clashing.
        if (type.first != d.typeKind || date.year() != d.date.year() ||
            numberText(docs.fieldByName(QStringLiteral("Numero_doc"))->asInteger(), type.second) != d.numberText)
            continue;
        return QStringLiteral("Il numero %1 del %2 è già stato usato da %3 (file %4): il sistema di interscambio "
                              "scarterebbe questa fattura come duplicata. Dare una serie a uno dei due tipi di "
                              "documento (Documenti > tipi documento), o cambiare il numero.")
            .arg(d.numberText)
            .arg(d.date.year())
            .arg(describe(id), written.value(id).name);
    }
    return {};
}

// Applies only to a dated TD01 document tied to a movement. Transport types are those with no
// electronic kind whose description holds DDT, TRASPORTO or BOLLA as a word. Matching documents
// share the movement and the client, fall in the same year and month as the invoice, and are dated
// on or before it.
void EInvoice::collectTransportDocuments(Draft &d, store::Cursor &doc) const
{
    // A deferred invoice gathers the goods a movement delivered with
    // transport documents earlier in the invoice's own month.
    const int movement = doc.fieldByName(QStringLiteral("Id_mov"))->asInteger();
    if (movement <= 0 || !d.date.isValid() || d.kind != QLatin1String("TD01"))
        return;
    QHash<int, QPair<QString, QString>> transportTypes; // id -> series
    store::Query typeRows;
    store::openDocumentTypeRows(typeRows, m_folder);
    static const QRegularExpression transportName(QStringLiteral("\\bDDT\\b|TRASPORTO|\\bBOLLA\\b"),
                                                  QRegularExpression::CaseInsensitiveOption);
    for (; !typeRows.eof(); typeRows.next())
        if (text(typeRows, "Tipo_fe").isEmpty() && transportName.match(text(typeRows, "Descrizione")).hasMatch())
            transportTypes.insert(typeRows.fieldByName(QStringLiteral("Id"))->asInteger(),
                                  {QString(), basicLatin(text(typeRows, "Serie"), 10)});
    if (transportTypes.isEmpty())
        return;
    struct Found {
        int id, number;
        QString series;
        QDate date;
    };
    QList<Found> found;
    store::Query docs;
    store::openDocumentRows(docs, m_folder);
    const int client = doc.fieldByName(QStringLiteral("Id_cliente"))->asInteger();
    for (; !docs.eof(); docs.next()) {
        const int type = docs.fieldByName(QStringLiteral("Id_tipodoc"))->asInteger();
        const QDate date = docs.fieldByName(QStringLiteral("Data_doc"))->asDate();
        if (!transportTypes.contains(type) || docs.fieldByName(QStringLiteral("Id_mov"))->asInteger() != movement ||
            docs.fieldByName(QStringLiteral("Id_cliente"))->asInteger() != client || !date.isValid() ||
            date.year() != d.date.year() || date.month() != d.date.month() || date > d.date)
            continue;
        found.append({docs.fieldByName(QStringLiteral("Id"))->asInteger(),
                      docs.fieldByName(QStringLiteral("Numero_doc"))->asInteger(), transportTypes.value(type).second, date});
    }
    // The transport documents are ordered by date, then number, and that is the order of the
    // DatiDDT elements.
    std::sort(found.begin(), found.end(),
              [](const Found &a, const Found &b) { return a.date != b.date ? a.date < b.date : a.number < b.number; });
    for (const Found &f : found) {
        EInvoiceDraft::Transport t;
        t.number = numberText(f.number, f.series);
        t.date = f.date;
        // The invoice's lines that carry what the transport document's
        // lines carried: the same article, else the same words.
        store::Query lines;
        store::openDocumentLines(lines, m_folder, f.id);
        QSet<int> covered;
        for (; !lines.eof(); lines.next()) {
            if (!lines.fieldByName(QStringLiteral("Xtotale"))->asBoolean())
                continue;
            const int article = lines.fieldByName(QStringLiteral("Id_articolo"))->asInteger();
            const QString words = EInvoice::latinText(text(lines, "Linea"), 1000);
            // Matching is by article when the transport line has one; a line without an article
            // matches by its words. The index i + 1 is the NumeroLinea that writeGoods gives
            // d.lines[i].
            for (int i = 0; i < d.lines.size(); ++i) {
                const Line &l = d.lines[i];
                if (l.counted && ((article > 0 && l.article == article) || (article <= 0 && l.words == words)))
                    covered.insert(i + 1);
            }
        }
        // An empty set writes no line references, so the transport document covers the whole
        // invoice.
        t.lines = QList<int>(covered.begin(), covered.end());
        std::sort(t.lines.begin(), t.lines.end());
        d.transports << t;
    }
    // The kind changes only when at least one transport document was found; duplicate checks still
    // use typeKind.
    if (!d.transports.isEmpty())
        d.kind = QStringLiteral("TD24");
}

QStringList EInvoice::check(int documentId) const
{
    // An empty list means the document can be written as it stands.
    return collect(documentId).problems;
}

QStringList EInvoice::reserveProgressives(const QString &outputFolder, const QString &vatNumber, int count)
{
    // The counter goes up before the files are written, so a failure leaves
    // a gap, never a name used twice; a batch takes its numbers in one
    // stroke. Files already in the folder count too: the counter may have
    // been put back by a settings window left open.
    const QString yearCode = QString::number((m_year > 0 ? m_year : QDate::currentDate().year()) % 100)
                                 .rightJustified(2, QLatin1Char('0'));
    // Names already in the folder are read as IT<vat>_<two-digit year><three base-36 digits>.xml,
    // in any letter case. Their highest number counts alongside the stored counter.
    int highest = 0;
    const QRegularExpression own(QStringLiteral("^IT%1_%2([0-9A-Z]{3})\\.xml$").arg(vatNumber, yearCode),
                                 QRegularExpression::CaseInsensitiveOption);
    for (const QString &name : QDir(outputFolder).entryList(QDir::Files)) {
        const auto m = own.match(name);
        if (m.hasMatch())
            highest = std::max(highest, m.captured(1).toUpper().toInt(nullptr, 36));
    }
    store::Cursor settings;
    settings.setFolder(m_folder);
    settings.setTableName(QStringLiteral("impostazioni"));
    settings.addAllFields();
    settings.open();
    settings.first();
    settings.edit();
    // Counter 40 with a file ending in "014" (40 in base 36) gives first 41, written "015".
    const int first = std::max(settings.fieldByName(QStringLiteral("Fe_progressivo"))->asInteger(), highest) + 1;
    const int last = first + count - 1;
    // Three base-36 digits reach at most 46655. The edit is cancelled before throwing, so the
    // counter stays as it was.
    if (last >= 36 * 36 * 36) {
        settings.cancel();
        throw store::StoreError(QStringLiteral("i %1 numeri dell'anno sono finiti").arg(36 * 36 * 36 - 1));
    }
    settings.fieldByName(QStringLiteral("Fe_progressivo"))->setValue(last);
    settings.post();
    QStringList out;
    for (int n = first; n <= last; ++n)
        out << yearCode + QString::number(n, 36).toUpper().rightJustified(3, QLatin1Char('0'));
    return out;
}

// Returns one outcome per draft, at the draft's own index. A draft with problems gets only those
// problems back. The others (`ready`) are numbered and recorded together, then written one by one.
QList<EInvoiceOutcome> EInvoice::writeDrafts(const QList<Draft> &drafts, const QString &outputFolder)
{
    QList<EInvoiceOutcome> outcomes(drafts.size());
    QList<int> ready;
    for (int i = 0; i < drafts.size(); ++i) {
        if (drafts[i].problems.isEmpty())
            ready << i;
        else
            outcomes[i].problems = drafts[i].problems;
    }
    if (ready.isEmpty())
        return outcomes;
    // One failure before any file is written is added to every ready draft, and the outcomes are
    // returned at once.
    auto failAll = [&](const QString &problem) {
        for (int i : ready)
            outcomes[i].problems << problem;
        return outcomes;
    };
    if (!QDir().mkpath(outputFolder))
        return failAll(QStringLiteral("Impossibile creare la cartella %1.").arg(QDir::toNativeSeparators(outputFolder)));
    // Recorded as an absolute path: a later run may start elsewhere.
    const QString folder = QFileInfo(outputFolder).absoluteFilePath();
    // `k` counts among the ready drafts only, so progressives[k] belongs to drafts[ready[k]].
    auto nameOf = [&](int k, const QStringList &progressives) {
        return QStringLiteral("IT%1_%2.xml").arg(drafts[ready[k]].sellerVat, progressives[k]);
    };
    // The names and the rows that announce the files, in one stroke: a run
    // killed after it has numbers it never used (gaps, which the exchange
    // system allows), never a file it did not record.
    QStringList progressives;
    QList<int> rows;
    try {
        store::Transaction transaction(store::Archive::open(m_folder));
        // Every draft reads the same settings row of this folder, so the first draft's VAT number
        // names the files of all.
        progressives = reserveProgressives(folder, drafts[ready.first()].sellerVat, int(ready.size()));
        store::Cursor files;
        files.setFolder(m_folder);
        files.setTableName(QStringLiteral("file_fe"));
        files.addAllFields();
        files.open();
        // The new ids follow on from nextId; rows[k] keeps each one so its row can be found again
        // later.
        const int first = store::Utility::nextId(files, QStringLiteral("Id"));
        const QDateTime now = QDateTime::currentDateTime();
        for (int k = 0; k < ready.size(); ++k) {
            files.append();
            auto set = [&files](const char *name, const QVariant &value) {
                files.fieldByName(QLatin1String(name))->setValue(value);
            };
            set("Id", first + k);
            set("Id_doc", drafts[ready[k]].id);
            set("Nome_file", nameOf(k, progressives));
            set("Progressivo", progressives[k]);
            set("Cartella", folder);
            set("Data", now.date());
            set("Ora", now.time());
            set("Stato", QStringLiteral("P"));
            files.post();
            rows << first + k;
        }
        transaction.commit();
    } catch (const store::StoreError &e) {
        return failAll(QStringLiteral("Impossibile numerare il file della fattura elettronica: %1").arg(e.message()));
    }
    store::crashPoint("einvoice-recorded");
    for (int k = 0; k < ready.size(); ++k) {
        const Draft &d = drafts[ready[k]];
        EInvoiceOutcome &outcome = outcomes[ready[k]];
        const QString path = QDir(folder).filePath(nameOf(k, progressives));
        // The file appears whole or not at all (written aside, then renamed).
        QSaveFile file(path);
        // When a write fails, its row is deleted so the document can be written again; the
        // progressive it took stays unused, as a gap.
        if (!file.open(QIODevice::WriteOnly) || file.write(render(d, progressives[k])) < 0 || !file.commit()) {
            outcome.problems << QStringLiteral("Impossibile scrivere il file %1: %2")
                                    .arg(QDir::toNativeSeparators(path), file.errorString());
            try {
                store::Cursor files;
                files.setFolder(m_folder);
                files.setTableName(QStringLiteral("file_fe"));
                files.open();
                if (files.locate(QStringLiteral("Id"), rows[k]))
                    files.deleteRow();
            } catch (const store::StoreError &e) {
                // The next writer finds no file for the row and drops it.
                qCWarning(lcStore) << "cannot drop the row of an electronic invoice not written:" << e.message();
            }
            continue;
        }
        outcome.file = path;
        store::crashPoint("einvoice-file-written");
        try {
            // A failure here leaves the row in state "P" with the file in place; settle later
            // finds the file and records it.
            recordWritten(rows[k]);
        } catch (const store::StoreError &e) {
            // The file is in place and its row says it was being written:
            // the next writer finds the file and records it then.
            qCWarning(lcStore) << "electronic invoice written, its record left to the next run:" << e.message();
        }
        store::crashPoint("einvoice-between-documents");
        store::crashPoint(("einvoice-after-document-" + QByteArray::number(k + 1)).constData());
    }
    return outcomes;
}

QString EInvoiceFile::describe() const
{
    // Used in skip messages: the file name and the day it was recorded.
    return name + QStringLiteral(" del ") + written.date().toString(QStringLiteral("dd/MM/yyyy"));
}

bool EInvoice::lockWriters(YearLock &lock, QString *problem) const
{
    // The lock is a named entry inside the year folder, shared by every writer of this year's
    // electronic invoices.
    const QString path = QDir(m_folder).filePath(QStringLiteral("fatture-elettroniche"));
    QString holder, error;
    // Another writer's single document takes a moment: wait that long.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (lock.tryLock(path, YearLock::Exclusive, QStringLiteral("centroservizi"), &holder, &error))
            return true;
        if (!error.isEmpty())
            break;
        QThread::msleep(100);
    }
    *problem = error.isEmpty()
                   ? QStringLiteral("Un'altra scrittura di fatture elettroniche di quest'anno è in corso%1: riprovare "
                                    "quando sarà terminata.")
                         .arg(holder.isEmpty() ? QString() : QStringLiteral(" (") + holder + QLatin1Char(')'))
                   : QStringLiteral("Impossibile riservare la scrittura delle fatture elettroniche: %1").arg(error);
    return false;
}

// Marks one row as written ("S", outcome "inviata", with a new time stamp) and turns every other
// "S" row of the same document into "R". It all happens in one transaction. A row that cannot be
// found returns without committing.
void EInvoice::recordWritten(int row)
{
    store::Transaction transaction(store::Archive::open(m_folder));
    store::Cursor files;
    files.setFolder(m_folder);
    files.setTableName(QStringLiteral("file_fe"));
    files.addAllFields();
    files.open();
    if (!files.locate(QStringLiteral("Id"), row))
        return;
    const int documentId = files.fieldByName(QStringLiteral("Id_doc"))->asInteger();
    const QDateTime now = QDateTime::currentDateTime();
    files.edit();
    files.fieldByName(QStringLiteral("Stato"))->setValue(QStringLiteral("S"));
    files.fieldByName(QStringLiteral("Esito_sdi"))->setValue(QStringLiteral("inviata"));
    files.fieldByName(QStringLiteral("Data"))->setValue(now.date());
    files.fieldByName(QStringLiteral("Ora"))->setValue(now.time());
    files.post();
    // The file it had before stays recorded as an earlier one.
    store::Cursor earlier;
    earlier.setFolder(m_folder);
    earlier.setTableName(QStringLiteral("file_fe"));
    earlier.addAllFields();
    // A second, filtered cursor finds the earlier files; they are changed through `files` so that
    // every change happens in the same transaction.
    earlier.setFilter(QStringLiteral("[Id_doc]=") + store::Filter::quote(QString::number(documentId)) +
                      QStringLiteral(" and [Stato]='S'"));
    earlier.setFiltered(true);
    earlier.open();
    QList<int> superseded;
    for (earlier.first(); !earlier.eof(); earlier.next())
        if (earlier.fieldByName(QStringLiteral("Id"))->asInteger() != row)
            superseded << earlier.fieldByName(QStringLiteral("Id"))->asInteger();
    for (int id : superseded) {
        if (!files.locate(QStringLiteral("Id"), id))
            continue;
        files.edit();
        files.fieldByName(QStringLiteral("Stato"))->setValue(QStringLiteral("R"));
        files.post();
    }
    transaction.commit();
}

// Resolves the "P" rows left by runs that stopped part-way. The caller must hold the writers'
// lock, since a "P" row of a live writer would otherwise look interrupted. The rows are read out
// and the cursor closed before any of them is changed.
QStringList EInvoice::settle()
{
    store::Cursor pending;
    pending.setFolder(m_folder);
    pending.setTableName(QStringLiteral("file_fe"));
    pending.addAllFields();
    pending.setFilter(QStringLiteral("[Stato]='P'"));
    pending.setFiltered(true);
    pending.open();
    struct Row {
        int id, document;
        QString name, folder;
    };
    QList<Row> rows;
    for (pending.first(); !pending.eof(); pending.next())
        rows.append({pending.fieldByName(QStringLiteral("Id"))->asInteger(),
                     pending.fieldByName(QStringLiteral("Id_doc"))->asInteger(),
                     pending.fieldByName(QStringLiteral("Nome_file"))->asString(),
                     pending.fieldByName(QStringLiteral("Cartella"))->asString()});
    pending.close();

    QStringList said;
    for (const Row &r : rows) {
        const QDir folder(r.folder);
        const QString where = QDir::toNativeSeparators(folder.filePath(r.name));
        // A folder out of reach (a network share not mounted) says nothing
        // of the file: the row waits, and its document with it.
        if (!folder.exists()) {
            said << QStringLiteral("%1: la scrittura del file %2 era stata interrotta e la cartella non è "
                                   "raggiungibile; il documento non viene scritto finché non lo è.")
                        .arg(describe(r.document), where);
            continue;
        }
        // A complete file in place means only the recording was missing: it is recorded now, with
        // the time of this run.
        if (QFileInfo(folder.filePath(r.name)).isFile()) {
            recordWritten(r.id);
            said << QStringLiteral("%1: il file %2 di una scrittura interrotta è completo e resta il suo.")
                        .arg(describe(r.document), where);
            continue;
        }
        // Never renamed into place: what is left is the half-written copy
        // beside it, which no one can send.
        for (const QString &leftover : folder.entryList({r.name + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
            QFile::remove(folder.filePath(leftover));
        store::Cursor files;
        files.setFolder(m_folder);
        files.setTableName(QStringLiteral("file_fe"));
        files.open();
        if (files.locate(QStringLiteral("Id"), r.id))
            files.deleteRow();
        said << QStringLiteral("%1: la scrittura del file %2 era stata interrotta prima che il file fosse completo; "
                               "il documento non ha avuto quel file.")
                    .arg(describe(r.document), where);
    }
    return said;
}

// Tries the lock once, without waiting, and reports nothing while another writer is at work.
QStringList EInvoice::settleInterrupted()
{
    YearLock lock;
    QString busy;
    // Another writer at work owns its rows: they are left to it.
    if (!lock.tryLock(QDir(m_folder).filePath(QStringLiteral("fatture-elettroniche")), YearLock::Exclusive,
                      QStringLiteral("centroservizi"), nullptr))
        return {};
    return settle();
}

// Only "S" rows enter the result, keyed by document; when a document has several, the last one
// read is kept. Documents with a "P" row are added to `interrupted` when the caller asks for them.
QHash<int, EInvoiceFile> EInvoice::filesOf(int documentId, QSet<int> *interrupted) const
{
    store::Query files;
    store::openInvoiceFileRows(files, m_folder, documentId);
    QHash<int, EInvoiceFile> found;
    for (files.first(); !files.eof(); files.next()) {
        const int document = files.fieldByName(QStringLiteral("Id_doc"))->asInteger();
        const QString state = files.fieldByName(QStringLiteral("Stato"))->asString();
        if (state == QLatin1String("P") && interrupted)
            interrupted->insert(document);
        if (state != QLatin1String("S"))
            continue;
        EInvoiceFile &f = found[document];
        f.name = files.fieldByName(QStringLiteral("Nome_file"))->asString();
        f.progressive = files.fieldByName(QStringLiteral("Progressivo"))->asString();
        f.folder = files.fieldByName(QStringLiteral("Cartella"))->asString();
        f.outcome = files.fieldByName(QStringLiteral("Esito_sdi"))->asString();
        f.written = QDateTime(files.fieldByName(QStringLiteral("Data"))->asDate(),
                              files.fieldByName(QStringLiteral("Ora"))->asTime());
    }
    return found;
}

EInvoiceFile EInvoice::fileOf(int documentId) const
{
    // A document without a written file gets a default-constructed EInvoiceFile.
    return filesOf(documentId, nullptr).value(documentId);
}

namespace {

// ---- the sections of the file, in the schema's order

void writeIdFiscale(QXmlStreamWriter &x, const QString &element, const QString &code)
{
    x.writeStartElement(element);
    // Every party here is Italian, so the country is fixed as IT.
    x.writeTextElement(QStringLiteral("IdPaese"), QStringLiteral("IT"));
    x.writeTextElement(QStringLiteral("IdCodice"), code);
    x.writeEndElement();
}

// The civic number and the province are optional elements; the country is fixed as IT.
void writeAddress(QXmlStreamWriter &x, const QString &street, const QString &civic, const QString &cap,
                  const QString &town, const QString &province)
{
    x.writeStartElement(QStringLiteral("Sede"));
    x.writeTextElement(QStringLiteral("Indirizzo"), street);
    if (!civic.isEmpty())
        x.writeTextElement(QStringLiteral("NumeroCivico"), civic);
    x.writeTextElement(QStringLiteral("CAP"), cap);
    x.writeTextElement(QStringLiteral("Comune"), town);
    if (!province.isEmpty())
        x.writeTextElement(QStringLiteral("Provincia"), province);
    x.writeTextElement(QStringLiteral("Nazione"), QStringLiteral("IT"));
    x.writeEndElement();
}

// The header: transmission, the centre as seller, the client as buyer.
void writeHeader(QXmlStreamWriter &x, const EInvoiceDraft &d, const QString &progressive)
{
    x.writeStartElement(QStringLiteral("FatturaElettronicaHeader"));
    x.writeStartElement(QStringLiteral("DatiTrasmissione"));
    writeIdFiscale(x, QStringLiteral("IdTrasmittente"), d.sellerVat);
    x.writeTextElement(QStringLiteral("ProgressivoInvio"), progressive);
    x.writeTextElement(QStringLiteral("FormatoTrasmissione"), QStringLiteral("FPR12"));
    x.writeTextElement(QStringLiteral("CodiceDestinatario"), d.recipientCode);
    // The PEC is written only alongside the seven-zero default code that collectBuyer sets for a
    // blank one.
    if (d.recipientCode == QLatin1String("0000000") && !d.pec.isEmpty())
        x.writeTextElement(QStringLiteral("PECDestinatario"), d.pec);
    x.writeEndElement();

    x.writeStartElement(QStringLiteral("CedentePrestatore"));
    x.writeStartElement(QStringLiteral("DatiAnagrafici"));
    writeIdFiscale(x, QStringLiteral("IdFiscaleIVA"), d.sellerVat);
    if (!d.sellerTaxCode.isEmpty())
        x.writeTextElement(QStringLiteral("CodiceFiscale"), d.sellerTaxCode);
    x.writeStartElement(QStringLiteral("Anagrafica"));
    // collectSeller has required either a denominazione or both names, so one of these two forms
    // is always complete.
    if (!d.sellerName.isEmpty()) {
        x.writeTextElement(QStringLiteral("Denominazione"), d.sellerName);
    } else {
        x.writeTextElement(QStringLiteral("Nome"), d.sellerFirstName);
        x.writeTextElement(QStringLiteral("Cognome"), d.sellerSurname);
    }
    x.writeEndElement();
    x.writeTextElement(QStringLiteral("RegimeFiscale"), d.regime);
    x.writeEndElement();
    writeAddress(x, d.sellerStreet, d.sellerCivic, d.sellerCap, d.sellerTown, d.sellerProvince);
    x.writeEndElement();

    x.writeStartElement(QStringLiteral("CessionarioCommittente"));
    x.writeStartElement(QStringLiteral("DatiAnagrafici"));
    if (!d.buyerVat.isEmpty())
        writeIdFiscale(x, QStringLiteral("IdFiscaleIVA"), d.buyerVat);
    if (!d.buyerTaxCode.isEmpty())
        x.writeTextElement(QStringLiteral("CodiceFiscale"), d.buyerTaxCode);
    x.writeStartElement(QStringLiteral("Anagrafica"));
    x.writeTextElement(QStringLiteral("Denominazione"), d.buyerName);
    x.writeEndElement();
    x.writeEndElement();
    // The client's address carries no civic number, because the draft has none for the buyer.
    writeAddress(x, d.buyerStreet, QString(), d.buyerCap, d.buyerTown, d.buyerProvince);
    x.writeEndElement();
    x.writeEndElement(); // header

}

// The document's kind, date, number and total.
void writeGeneral(QXmlStreamWriter &x, const EInvoiceDraft &d)
{
    x.writeStartElement(QStringLiteral("DatiGenerali"));
    x.writeStartElement(QStringLiteral("DatiGeneraliDocumento"));
    x.writeTextElement(QStringLiteral("TipoDocumento"), d.kind);
    x.writeTextElement(QStringLiteral("Divisa"), QStringLiteral("EUR"));
    x.writeTextElement(QStringLiteral("Data"), d.date.toString(Qt::ISODate));
    x.writeTextElement(QStringLiteral("Numero"), d.numberText);
    // The stamp block depends on `due`, not `charged`: a duty the centre bears is declared all the
    // same.
    if (d.stamp.due) {
        x.writeStartElement(QStringLiteral("DatiBollo"));
        x.writeTextElement(QStringLiteral("BolloVirtuale"), QStringLiteral("SI"));
        x.writeTextElement(QStringLiteral("ImportoBollo"), amount2(d.stamp.amount));
        x.writeEndElement();
    }
    x.writeTextElement(QStringLiteral("ImportoTotaleDocumento"), amount2(d.total));
    for (const QString &piece : d.causale)
        x.writeTextElement(QStringLiteral("Causale"), piece);
    x.writeEndElement();
    if (!d.orderReference.isEmpty()) {
        x.writeStartElement(QStringLiteral("DatiOrdineAcquisto"));
        x.writeTextElement(QStringLiteral("IdDocumento"), d.orderReference);
        x.writeEndElement();
    }
    for (const auto &t : d.transports) {
        x.writeStartElement(QStringLiteral("DatiDDT"));
        x.writeTextElement(QStringLiteral("NumeroDDT"), basicLatin(t.number, 20));
        x.writeTextElement(QStringLiteral("DataDDT"), t.date.toString(Qt::ISODate));
        for (int line : t.lines)
            x.writeTextElement(QStringLiteral("RiferimentoNumeroLinea"), QString::number(line));
        x.writeEndElement();
    }
    x.writeEndElement();

}

// The lines and the VAT summaries.
void writeGoods(QXmlStreamWriter &x, const EInvoiceDraft &d)
{
    // Writes the file's lines and then its VAT summaries. A line's rate and nature must name one
    // of the summaries written after it.
    x.writeStartElement(QStringLiteral("DatiBeniServizi"));
    // A line of words only takes the rate of a summary the document has:
    // its own when there is one, else the first.
    const SummaryKey first = d.summaries.begin()->first;
    // A words-only line keeps its own row's rate when a summary has that rate; at 0% this is the
    // first nature in map order. Otherwise it takes the first summary overall.
    auto summaryFor = [&d, &first](int rate) {
        for (const auto &[key, s] : d.summaries)
            if (key.rate == rate)
                return key;
        return first;
    };
    int number = 0;
    for (const Line &l : d.lines) {
        x.writeStartElement(QStringLiteral("DettaglioLinee"));
        // Numbers run over d.lines in order and skip the blank rows dropped by collectLines, which
        // is how transport references count them.
        x.writeTextElement(QStringLiteral("NumeroLinea"), QString::number(++number));
        x.writeTextElement(QStringLiteral("Descrizione"), l.words);
        SummaryKey key{l.rate, l.nature};
        if (l.counted) {
            x.writeTextElement(QStringLiteral("Quantita"), amount8(l.quantity));
            if (!l.unit.isEmpty())
                x.writeTextElement(QStringLiteral("UnitaMisura"), l.unit);
            x.writeTextElement(QStringLiteral("PrezzoUnitario"), amount8(l.price));
            if (l.discount != 0) {
                x.writeStartElement(QStringLiteral("ScontoMaggiorazione"));
                // A negative discount is written as a raise (MG) with a positive percentage: -5
                // gives MG and 5.00.
                x.writeTextElement(QStringLiteral("Tipo"), l.discount > 0 ? QStringLiteral("SC") : QStringLiteral("MG"));
                x.writeTextElement(QStringLiteral("Percentuale"), rateText(std::fabs(l.discount)));
                x.writeEndElement();
            }
            x.writeTextElement(QStringLiteral("PrezzoTotale"), amount2(l.total));
        } else {
            key = summaryFor(l.rate);
            // A words-only line carries zero prices and no quantity.
            x.writeTextElement(QStringLiteral("PrezzoUnitario"), QStringLiteral("0.00"));
            x.writeTextElement(QStringLiteral("PrezzoTotale"), QStringLiteral("0.00"));
        }
        x.writeTextElement(QStringLiteral("AliquotaIVA"), rateText(key.rate));
        if (key.rate == 0)
            x.writeTextElement(QStringLiteral("Natura"), key.nature);
        x.writeEndElement();
    }
    for (const auto &[key, s] : d.summaries) {
        x.writeStartElement(QStringLiteral("DatiRiepilogo"));
        x.writeTextElement(QStringLiteral("AliquotaIVA"), rateText(key.rate));
        if (key.rate == 0)
            x.writeTextElement(QStringLiteral("Natura"), key.nature);
        x.writeTextElement(QStringLiteral("ImponibileImporto"), amount2(s.taxable / 100.0));
        x.writeTextElement(QStringLiteral("Imposta"), amount2(s.tax / 100.0));
        // Only taxed summaries state when the tax falls due; 0% summaries carry their nature
        // instead.
        if (key.rate != 0)
            x.writeTextElement(QStringLiteral("EsigibilitaIVA"), QStringLiteral("I"));
        x.writeEndElement();
    }
    x.writeEndElement(); // DatiBeniServizi

}

// How and when the client pays, when the document says.
void writePayment(QXmlStreamWriter &x, const EInvoiceDraft &d)
{
    // The payment block is written only when the document names its payment; otherwise the file
    // has none.
    if (!d.paymentWords.isEmpty()) {
        const QString method = EInvoice::paymentMethodFor(d.paymentWords);
        x.writeStartElement(QStringLiteral("DatiPagamento"));
        x.writeTextElement(QStringLiteral("CondizioniPagamento"), QStringLiteral("TP02"));
        x.writeStartElement(QStringLiteral("DettaglioPagamento"));
        x.writeTextElement(QStringLiteral("ModalitaPagamento"), method);
        // "30 gg", "60 giorni d.f.", "30 gg f.m.": one term in days gives
        // the due date; several (30/60/90) give none.
        const auto days = QRegularExpression(QStringLiteral("(\\d{1,3})\\s*(gg|giorni)\\b"),
                                             QRegularExpression::CaseInsensitiveOption)
                              .globalMatch(d.paymentWords);
        QList<int> terms;
        for (auto it = days; it.hasNext();)
            terms << it.next().captured(1).toInt();
        // "30 gg" gives the date plus 30 days. "30/60/90 gg" has a slash and several terms, so it
        // gives no due date. With "f.m." or "fine mese", the date moves to the end of its month:
        // day 10 of a thirty-day month plus 30 days is day 10 of the next month, and then that
        // month's last day.
        if (terms.size() == 1 && !d.paymentWords.contains(QLatin1Char('/'))) {
            QDate due = d.date.addDays(terms.first());
            if (QRegularExpression(QStringLiteral("\\bf\\.?\\s?m\\b|fine mese"), QRegularExpression::CaseInsensitiveOption)
                    .match(d.paymentWords)
                    .hasMatch())
                due = QDate(due.year(), due.month(), due.daysInMonth());
            x.writeTextElement(QStringLiteral("DataScadenzaPagamento"), due.toString(Qt::ISODate));
        }
        x.writeTextElement(QStringLiteral("ImportoPagamento"), amount2(d.total));
        // The IBAN goes only with the MP05 method, which is the one chosen when the words name no
        // other.
        if (method == QLatin1String("MP05") && !d.iban.isEmpty())
            x.writeTextElement(QStringLiteral("IBAN"), d.iban);
        x.writeEndElement();
        x.writeEndElement();
    }
}

} // namespace

// Builds the whole file in memory, with two-space indentation. Only the root carries the namespace
// prefix, and the root's sections are written in the schema's order.
QByteArray EInvoice::render(const Draft &d, const QString &progressive) const
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.setAutoFormatting(true);
    x.setAutoFormattingIndent(2);
    x.writeStartDocument(QStringLiteral("1.0"));
    x.writeNamespace(kNamespace, QStringLiteral("p"));
    x.writeStartElement(kNamespace, QStringLiteral("FatturaElettronica"));
    x.writeAttribute(QStringLiteral("versione"), QStringLiteral("FPR12"));
    writeHeader(x, d, progressive);
    x.writeStartElement(QStringLiteral("FatturaElettronicaBody"));
    writeGeneral(x, d);
    writeGoods(x, d);
    writePayment(x, d);
    x.writeEndElement(); // body
    x.writeEndElement(); // FatturaElettronica
    x.writeEndDocument();
    return out;
}

// Holds the writers' lock for the whole call and settles interrupted rows first, logging what it
// finds. When the lock cannot be taken, it returns an outcome with no file and the busy message as
// its only problem.
EInvoiceOutcome EInvoice::write(int documentId, const QString &outputFolder)
{
    YearLock lock;
    QString busy;
    if (!lockWriters(lock, &busy))
        return {QString(), {busy}};
    for (const QString &line : settle())
        qCInfo(lcStore) << line;
    return writeDrafts({collect(documentId)}, outputFolder).first();
}

// Throws when another writer holds the lock, and reports each settled row to `reporter`. Unless
// `again` is set, it skips documents that already have a file the exchange system did not reject,
// and documents whose interrupted row is still waiting.
EInvoiceBatch EInvoice::writeBetween(const QDate &from, const QDate &to, const QString &outputFolder,
                                     EInvoiceReporter &reporter, bool again)
{
    YearLock lock;
    QString busy;
    if (!lockWriters(lock, &busy))
        throw store::StoreError(busy);
    for (const QString &line : settle())
        reporter.settled(line);
    EInvoiceBatch batch;
    QList<Draft> drafts;
    QSet<int> interrupted; // rows the settling had to leave waiting
    const QHash<int, EInvoiceFile> files = filesOf(0, &interrupted);
    for (int id : invoicesBetween(from, to)) {
        if (!again) {
            const auto file = files.constFind(id);
            // A file the exchange system rejected is corrected and goes out
            // again under a new name.
            if (file != files.cend() && !file->rejected()) {
                ++batch.skipped;
                reporter.skipped(describe(id) + QStringLiteral(": già scritta nel file ") + file->describe());
                continue;
            }
            if (interrupted.contains(id)) {
                ++batch.skipped;
                reporter.skipped(describe(id) + QStringLiteral(": non scritta, finché non si sa se il file "
                                                               "interrotto è nella sua cartella"));
                continue;
            }
        }
        drafts << collect(id);
    }
    // Two documents of one batch with the same number, kind and year: the
    // second would be rejected as a duplicate of the first.
    QHash<QString, QString> numbered;
    for (Draft &d : drafts) {
        if (!d.problems.isEmpty())
            continue;
        // The key matches duplicateOf's rule: the type's own kind, the year and the number with
        // its series. The first draft keeps the number, and each later one gets a problem naming
        // it.
        const QString key = d.typeKind + QLatin1Char(' ') + QString::number(d.date.year()) + QLatin1Char(' ') + d.numberText;
        if (numbered.contains(key))
            d.problems << QStringLiteral("Il numero %1 del %2 è anche di %3, scritta in questa stessa esecuzione: il "
                                         "sistema di interscambio scarterebbe questa fattura come duplicata. Dare una "
                                         "serie a uno dei due tipi di documento (Documenti > tipi documento).")
                              .arg(d.numberText)
                              .arg(d.date.year())
                              .arg(numbered.value(key));
        else
            numbered.insert(key, d.label);
    }
    const QList<EInvoiceOutcome> outcomes = writeDrafts(drafts, outputFolder);
    // writeDrafts returns outcomes at the drafts' indexes, so drafts[i] and outcomes[i] describe
    // the same document.
    for (int i = 0; i < drafts.size(); ++i) {
        if (outcomes[i].written()) {
            ++batch.written;
            batch.files << outcomes[i].file;
            reporter.written(drafts[i].label + QStringLiteral(": ") + QFileInfo(outcomes[i].file).fileName());
        } else {
            ++batch.refused;
            reporter.refused(drafts[i].label, outcomes[i].problems);
        }
    }
    return batch;
}

} // namespace documents
