#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace store {
class Cursor;
class DataSource;
class Tdm;
}

// Documents made, kept, thrown away and deleted, with the movements they are
// invoiced from: what the document register's buttons do, without a widget,
// so the register and the measurements run the same code. Each step that
// writes several rows (a generated document with its lines; keeping it and
// marking its movement; throwing it away; deleting it and giving its
// movement back) is one transaction: it happens whole or not at all, and a
// failure puts the shared cursors back on what the archive holds.

namespace documents {

// Movements ticked to be invoiced and not yet taken into a document.
extern const QString kInvoicingFilter;
// Why a document without a type is not kept (names the window's box), and
// why no document can be made in a year without any type.
extern const QString kTypeMissing;
extern const QString kNoDocumentTypes;

class Invoicing
{
public:
    explicit Invoicing(store::Tdm &dm);
    ~Invoicing();

    // The invoicing list (a view of the year's movements of its own, with the
    // client, meter, technician and kind looked up) and the current
    // movement's articles, opened on the archive the data module works on.
    void open();
    void close();
    store::Cursor &movements() { return *m_movements; }
    store::Cursor &articles() { return *m_articles; }
    store::DataSource *movementsSource() const { return m_movementsSource; }
    store::DataSource *articlesSource() const { return m_articlesSource; }

    // A new document, stored and left in edit state, of the default type
    // when one is marked (the numbering rule then gives it its number).
    // Refused (StoreError, nothing written) when the year has no type.
    void newDocument();

    // A new document from the current movement of the invoicing list, with
    // its lines; false (and nothing written) when the list is empty.
    bool generate();
    // The movement the pending document was generated from; 0 for none.
    int generatedFrom() const { return m_generatedFrom; }

    // "&Ok" of the document window: the document is posted and, when it was
    // generated, its movement marked as taken into a document. A document
    // without a type is refused (StoreError) and stays pending.
    void keep();
    // Whether the current document has its type.
    bool hasType() const;
    // Whether the year has any document type to choose.
    bool hasDocumentTypes() const;
    // Any other close of the window over a new or generated document: the
    // document and its lines are deleted; the movement stays in the list.
    void discard();
    // Deletes the current document with its lines; with `giveBack` the
    // movement it was generated from returns to the invoicing list (a
    // movement that no longer exists is passed over).
    void deleteDocument(bool giveBack);

    // Called after each line of a generated document is stored; a test
    // throws from it to see that a failure part-way leaves nothing behind.
    std::function<void(int line)> afterGeneratedLine;

private:
    // The words of the amount line when the evasion window left the fourth
    // line empty: the movement's kind and date.
    QString movementWords(store::Cursor &mov) const;
    // The rate of the amount line: the movement's, or the ordinary one.
    double movementRate(store::Cursor &mov) const;
    void appendLine(bool counted, const QString &text, double quantity = 0, double price = 0, double vat = 0);
    // Runs `work` in one transaction; on failure the cursors it used give up
    // pending rows and read again what the rollback left.
    void atomically(const std::function<void()> &work);

    store::Tdm &m_dm;
    std::unique_ptr<store::Cursor> m_movements, m_articles;
    store::DataSource *m_movementsSource = nullptr, *m_articlesSource = nullptr;
    int m_generatedFrom = 0;
    int m_linesMade = 0;
};

// A VAT rate as a line holds it: the whole number nearest to the value,
// halves to the even neighbour.
int wholeRate(double rate);

} // namespace documents
