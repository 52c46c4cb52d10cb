#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The electronic invoice (FatturaPA, version FPR12, for private parties) of
// a document of the year archive. Before anything is written the document is
// checked as the exchange system (SdI) would check it beyond its schema: the
// centre's and the client's data, each line's total, each VAT summary against
// its lines and its rate, the document's totals, the nature of every 0% line.
// A refused document writes nothing and every problem is named, with the
// line or rate it concerns, so the user knows what to mend.
//
// The file is named IT<P.IVA>_<progressive>.xml; the progressive is the
// archive year's last two digits and a counter of three letters or digits
// kept in the settings, so a document written again (after a rejection) goes
// out under a name of its own, as the exchange system requires.
//
// Every file written is recorded in the archive (table file_fe) with its
// document, name, progressive, folder and time, so a batch run again writes
// only the documents that have no file yet. The row is stored before the
// file, marked as being written, and marked written once the file is whole
// in its folder: a run killed anywhere leaves either a whole file with its
// row or no file, and the next writer settles each row left half-way by
// looking for its file (found: it is the document's file; missing: it never
// reached the folder, and the document is written again under a new name).
// One writer of a year's invoices at a time, through a lock beside the
// archive, so that no writer settles the rows of another still at work.
//
// No widget here: the document windows and the command line both write
// through this class.

class YearLock;

namespace store {
class Cursor;
}

namespace documents {

struct EInvoiceDraft;

class EInvoiceReporter
{
public:
    virtual ~EInvoiceReporter() = default;
    // A document written ("Fattura n. 3 del 02/05/2026: IT01234567897_26001.xml").
    virtual void written(const QString &line) = 0;
    // A document refused, with what stops it, one problem a line.
    virtual void refused(const QString &document, const QStringList &problems) = 0;
    // A document left out because it already has its file ("Fattura n. 3
    // del 02/05/2026: già scritta nel file IT01234567897_26001.xml del ...").
    virtual void skipped(const QString &line) { Q_UNUSED(line); }
    // What an earlier run cut short had left, and how it was settled.
    virtual void settled(const QString &line) { Q_UNUSED(line); }
};

// The file a document was written to, as the archive records it.
struct EInvoiceFile {
    QString name;        // IT01234567897_26001.xml; empty: the document has no file
    QString progressive; // 26001
    QString folder;      // where it was written
    QDateTime written;
    QString outcome;     // where it stands with the exchange system
    bool exists() const { return !name.isEmpty(); }
    bool rejected() const { return outcome.startsWith(QLatin1String("scartata")); }
    // "IT01234567897_26001.xml del 16/12/2026"
    QString describe() const;
};

struct EInvoiceOutcome {
    QString file;         // full path of the file written; empty when refused
    QStringList problems; // why it was refused; empty when written
    bool written() const { return !file.isEmpty(); }
};

// The stamp duty of a document: due when the amounts of its lines outside
// VAT that the stamp law does not exempt exceed the threshold of the
// settings; paid "in modo virtuale" and, when the settings say so, charged
// to the client on a line of the document itself, with the nature of the
// settings, which the document's totals place (store/StampDuty.h) and the
// file carries as it stands.
struct StampDuty {
    bool due = false;
    double base = 0;   // the amounts that count, in euro
    double amount = 0; // what the stamp costs
    bool charged = false;
    QString nature;    // of the charged line
};

struct EInvoiceBatch {
    int written = 0;
    int refused = 0;
    int skipped = 0; // already had their file
    QStringList files;
};

class EInvoice
{
public:
    // `yearFolder` holds the archive (as Tdm works on it); its last part, when
    // it is a year, numbers the files.
    explicit EInvoice(const QString &yearFolder);

    // The electronic kind (TD01, TD04, ...) of the document's type; empty
    // when the type is not an invoice or the document does not exist.
    QString kindOf(int documentId) const;
    // "Fattura n. 3 del 02/05/2026", as messages name a document.
    QString describe(int documentId) const;
    // Documents of an invoice kind dated within [from, to] (a null date
    // bounds nothing), ordered by type and number.
    QList<int> invoicesBetween(const QDate &from, const QDate &to) const;

    // What stops the document from being written; empty when nothing does.
    QStringList check(int documentId) const;
    // Checks the document and, when it passes, writes its file into
    // `outputFolder` (made when missing) and records it, also when the
    // document already had one (the caller asks first: see fileOf).
    EInvoiceOutcome write(int documentId, const QString &outputFolder);
    // Every invoice of the range: each is written or refused on its own.
    // A document that already has its file is left out unless `again`.
    // Throws StoreError when another writer holds the year's invoices.
    EInvoiceBatch writeBetween(const QDate &from, const QDate &to, const QString &outputFolder,
                               EInvoiceReporter &reporter, bool again = false);

    // The document's current file; none when it was never written.
    EInvoiceFile fileOf(int documentId) const;
    // Settles the rows an interrupted run left half-way (see above), when no
    // other writer is at work; one line a row settled, for the user.
    QStringList settleInterrupted();

    // The stamp duty the document owes, as its file and printout say it.
    StampDuty stampDutyOf(int documentId) const;
    // Whether amounts of a 0% line of this nature count towards the stamp
    // duty's threshold: amounts outside VAT owe it (DPR 642/1972, tariff
    // art. 13), except exports, intra-community supplies and supplies to San
    // Marino (table B art. 6: N3.1, N3.2, N3.3) and operations that are
    // subject to VAT although the line shows none (N5, N6.x, N7). The rule
    // is the store's, which the document's totals apply too.
    static bool countsForStampDuty(const QString &nature);
    // The number as the file and the messages write it: "12", or "12/A"
    // when the type carries a series.
    static QString numberText(int number, const QString &series);
    // Texts of Causale: each at most 200 characters, cut at a space
    // when there is one.
    static QStringList causaleOf(const QString &text);

    // How texts reach the file: only the characters the schema admits
    // (Latin-1), typographic quotes and dashes made plain, at most `length`.
    static QString latinText(const QString &text, int length);
    // The payment method a document's payment words stand for ("Bonifico 30 gg"
    // -> MP05); bank transfer when the words name none.
    static QString paymentMethodFor(const QString &words);

private:
    // What names a document: its type's words and electronic kind, number
    // and date.
    struct Heading {
        QString label, kind, series;
        int number = 0;
        QDate date;
    };
    Heading headingOf(int documentId) const;
    // The same of the document row `doc` is on.
    Heading headingFrom(store::Cursor &doc) const;

    using Draft = EInvoiceDraft;
    Draft collect(int documentId) const;
    // A number already written in the same year and kind by another
    // document: what the exchange system would reject as a duplicate.
    QString duplicateOf(const Draft &draft) const;
    // The transport documents of the same movement and month that a
    // deferred invoice gathers.
    void collectTransportDocuments(Draft &draft, store::Cursor &doc) const;
    // Takes the year's writers' lock, waiting a little for another writer;
    // false with the reason when it stays taken.
    bool lockWriters(YearLock &lock, QString *problem) const;
    QStringList settle();
    // The file of the row is whole in its folder: the document's file now.
    void recordWritten(int row);
    // The current file of one document (every document when 0), and in
    // `interrupted` the documents with a row still marked as being written.
    QHash<int, EInvoiceFile> filesOf(int documentId, QSet<int> *interrupted) const;
    QStringList reserveProgressives(const QString &outputFolder, const QString &vatNumber, int count);
    // Writes the drafts without problems, each under a name of its own; the
    // outcomes in the drafts' order.
    QList<EInvoiceOutcome> writeDrafts(const QList<Draft> &drafts, const QString &outputFolder);
    QByteArray render(const Draft &draft, const QString &progressive) const;

    QString m_folder;
    int m_year = 0;
};

} // namespace documents
