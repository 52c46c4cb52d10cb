#include "Invoicing.h"

#include "store/Archive.h"
#include "store/Cursor.h"
#include "store/DataSource.h"
#include "store/Filter.h"
#include "store/Log.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/Values.h"

#include <QDate>
#include <cmath>
#include <exception>

namespace documents {

const QString kInvoicingFilter =
    QStringLiteral("([da_fatt_sn]='true') and ([fatt_sn]='false')and ([Gia_fatt_sn]<>'true')");
const QString kTypeMissing = QStringLiteral(
    "Scegliere il tipo del documento nella casella \"Tipo Doc.:\": senza tipo il documento non ha numero e non "
    "si può conservare.");
const QString kNoDocumentTypes = QStringLiteral(
    "Non esiste alcun tipo di documento: crearlo da \"Impostazioni\", \"tipi documento\" dell'elenco documenti.");

using store::Cursor;

namespace {
store::Field *field(Cursor &c, const char *name)
{
    return c.fieldByName(QLatin1String(name));
}

// Amounts copied into a document are taken to the cent as the line rules
// round them, so a price typed as 10.005 is billed as 10.01, not 10.00499.
double money(double amount)
{
    return store::roundHalfAway(amount, 2);
}
} // namespace

int wholeRate(double rate)
{
    // nearbyint rounds in the default mode, to the nearest with halves to even.
    return int(std::nearbyint(rate));
}

Invoicing::Invoicing(store::Tdm &dm) : m_dm(dm)
{
    m_movements = std::make_unique<Cursor>();
    m_movements->setObjectName(QStringLiteral("invoicingList"));
    m_movements->setTableName(QStringLiteral("MOV"));
    m_movements->addAllFields();
    m_movements->addLookupField(QStringLiteral("ragione_sociale"), store::FieldType::String, 120,
                                QStringLiteral("ID_ESERCIZIO"), dm.Tabesercizio, QStringLiteral("Id_esercizio"),
                                QStringLiteral("Ragione_sociale"));
    m_movements->addLookupField(QStringLiteral("misuratore"), store::FieldType::String, 80, QStringLiteral("ID_MS"),
                                dm.Tabms, QStringLiteral("Id_ms"), QStringLiteral("Denominazione_ms"));
    m_movements->addLookupField(QStringLiteral("tecnico"), store::FieldType::String, 120, QStringLiteral("ID_TECNICO"),
                                dm.Tabtecnico, QStringLiteral("Id_tecnico"), QStringLiteral("Cogn_no_sigillo"));
    m_movements->addLookupField(QStringLiteral("tipomov"), store::FieldType::String, 120, QStringLiteral("Id_tipomov"),
                                dm.Tabtipomov, QStringLiteral("Id"), QStringLiteral("Descrizione"));
    m_movementsSource = new store::DataSource(m_movements.get(), m_movements.get());

    m_articles = std::make_unique<Cursor>();
    m_articles->setObjectName(QStringLiteral("invoicingArticles"));
    m_articles->setTableName(QStringLiteral("Mov_articoli"));
    m_articles->setIndexName(QStringLiteral("mov_index"));
    m_articles->setMasterSource(m_movementsSource, QStringLiteral("Id"));
    m_articlesSource = new store::DataSource(m_articles.get(), m_articles.get());
}

Invoicing::~Invoicing()
{
    // The articles follow the movements: they go first.
    m_articles.reset();
    m_movements.reset();
}

void Invoicing::open()
{
    const QString folder = m_dm.Tabdoc->folder();
    m_movements->close();
    m_articles->close();
    m_movements->setFolder(folder);
    m_articles->setFolder(folder);
    m_movements->setFilter(kInvoicingFilter);
    m_movements->setFiltered(true);
    m_movements->open();
    m_articles->open();
}

void Invoicing::close()
{
    m_articles->close();
    m_movements->close();
}

void Invoicing::atomically(const std::function<void()> &work)
{
    Cursor *used[] = {m_dm.Tablinee_doc, m_dm.Tabdoc, m_dm.Tabmov, m_movements.get()};
    try {
        store::Transaction transaction(m_dm.Tabdoc->archive());
        work();
        transaction.commit();
    } catch (...) {
        // The rollback has already happened (the guard is gone): what the
        // cursors hold of the work is no longer in the archive.
        for (Cursor *c : used) {
            try {
                if (c->isOpen() && c->isEditing())
                    c->cancel();
                if (c->isOpen())
                    c->refresh();
            } catch (const std::exception &e) {
                qCWarning(lcStore) << "cursor not reread after a rollback:" << e.what();
            }
        }
        throw;
    }
}

bool Invoicing::hasDocumentTypes() const
{
    Cursor types;
    types.setFolder(m_dm.Tabdoc->folder());
    types.setTableName(QStringLiteral("tipo_doc"));
    types.open();
    return !types.isEmpty();
}

void Invoicing::newDocument()
{
    Cursor &doc = *m_dm.Tabdoc;
    Cursor types;
    types.setFolder(doc.folder());
    types.setTableName(QStringLiteral("tipo_doc"));
    types.open();
    // A document is kept only with a type; with none to choose from, the
    // user could neither keep it nor give it a number.
    if (types.isEmpty())
        throw store::StoreError(kNoDocumentTypes);
    doc.setFiltered(false);
    // Appending runs the document's insert rule, which stores it at once and
    // puts it back in edit state.
    doc.append();
    if (types.locate(QStringLiteral("Default"), true))
        field(doc, "Id_tipodoc")->setValue(field(types, "Id")->value());
}

void Invoicing::appendLine(bool counted, const QString &text, double quantity, double price, double vat)
{
    Cursor &lines = *m_dm.Tablinee_doc;
    lines.append();
    field(lines, "Xtotale")->setValue(counted);
    field(lines, "Linea")->setAsString(text);
    if (counted) {
        field(lines, "UM")->setAsString(QStringLiteral("PZ"));
        field(lines, "Quantita")->setValue(quantity);
        field(lines, "PrezzoE")->setValue(money(price));
        field(lines, "ScontoP")->setValue(0.0);
        field(lines, "Iva_riga")->setValue(wholeRate(vat));
    }
    lines.post();
    ++m_linesMade;
    if (afterGeneratedLine)
        afterGeneratedLine(m_linesMade);
}

QString Invoicing::movementWords(Cursor &mov) const
{
    QString kind = field(mov, "tipomov")->asString();
    if (kind.isEmpty())
        kind = QStringLiteral("Movimento");
    const QDate date = field(mov, "Data")->asDate();
    if (!date.isValid())
        return kind;
    return kind + QStringLiteral(" del ") + date.toString(QStringLiteral("dd/MM/yyyy"));
}

double Invoicing::movementRate(Cursor &mov) const
{
    // A movement marked before the evasion window proposed a rate has none:
    // it takes the ordinary rate, as a line typed in the document would.
    const store::Field *rate = field(mov, "Iva_fatt");
    if (!rate->isNull())
        return rate->asFloat();
    Cursor &settings = *m_dm.Tabimpostazioni;
    if (settings.isOpen() && !settings.isEmpty() && !field(settings, "Iva_default")->isNull())
        return field(settings, "Iva_default")->asFloat();
    return 0.0;
}

bool Invoicing::generate()
{
    Cursor &mov = *m_movements;
    if (!mov.isOpen() || mov.isEmpty())
        return false;
    const int movementId = field(mov, "Id")->asInteger();
    m_linesMade = 0;
    atomically([&] {
        newDocument();
        Cursor &doc = *m_dm.Tabdoc;
        field(doc, "Data_doc")->setValue(QDate::currentDate());
        field(doc, "Id_cliente")->setValue(field(mov, "ID_ESERCIZIO")->value());
        field(doc, "Id_mov")->setValue(movementId);

        auto text = [&](const char *name) { return field(mov, name)->asString(); };
        if (field(mov, "Rip_art_fatt")->asBoolean()) {
            appendLine(false, QStringLiteral("Tipo movimento:") + text("tipomov"));
            appendLine(false, QStringLiteral("Misuratore: ") + text("misuratore"));
            appendLine(false, QStringLiteral("Matricola: ") + text("MATRICOLA_MS"));
        }
        for (const char *name : {"Da_fatt1", "Da_fatt2", "Da_fatt3"})
            if (!text(name).isEmpty())
                appendLine(false, text(name));
        // The amount typed in the evasion window is billed whether or not
        // its own words were written on the fourth line: without them the
        // line says what the movement was and when.
        const store::Field *amount = field(mov, "Imp_fatt");
        const bool amountTyped = !amount->isNull() && amount->asFloat() != 0.0;
        if (!text("Da_fatt4").isEmpty() || amountTyped)
            appendLine(true, text("Da_fatt4").isEmpty() ? movementWords(mov) : text("Da_fatt4"), 1,
                       amount->asFloat(), movementRate(mov));

        // A piece used three times is billed three times: the line takes
        // the article's quantity, at its unit price.
        Cursor &articles = *m_articles;
        for (articles.first(); !articles.eof(); articles.next())
            appendLine(true, field(articles, "Descrizione")->asString(), field(articles, "Qta")->asFloat(),
                       field(articles, "Prezzo_vend")->asFloat(), field(articles, "Iva")->asFloat());
        if (doc.state() == Cursor::State::Browse)
            doc.edit();
    });
    m_generatedFrom = movementId;
    return true;
}

void Invoicing::keep()
{
    const int movementId = m_generatedFrom;
    if (!hasType())
        throw store::StoreError(kTypeMissing);
    atomically([&] {
        Cursor &doc = *m_dm.Tabdoc;
        // The type may have changed since the last line was posted, and with
        // it whether the stamp duty is due: the totals are taken once more.
        m_dm.recomputeDocumentTotals();
        if (doc.isEditing())
            doc.post();
        if (movementId == 0)
            return;
        Cursor &mov = *m_movements;
        if (!mov.locate(QStringLiteral("Id"), movementId))
            return;
        mov.edit();
        field(mov, "Gia_fatt_sn")->setValue(true);
        mov.post();
    });
    m_generatedFrom = 0;
    m_movements->refresh();
}

bool Invoicing::hasType() const
{
    Cursor &doc = *m_dm.Tabdoc;
    return doc.isOpen() && !doc.isEmpty() && !field(doc, "Id_tipodoc")->isNull();
}

void Invoicing::discard()
{
    Cursor &doc = *m_dm.Tabdoc;
    if (doc.isEditing())
        doc.cancel();
    atomically([&] {
        m_dm.Tablinee_doc->deleteAllRows();
        doc.deleteRow();
    });
    m_generatedFrom = 0;
    m_movements->refresh();
}

void Invoicing::deleteDocument(bool giveBack)
{
    Cursor &doc = *m_dm.Tabdoc;
    const QVariant movementId = field(doc, "Id_mov")->value();
    atomically([&] {
        if (giveBack) {
            Cursor &mov = *m_dm.Tabmov;
            mov.setFiltered(false);
            if (mov.locate(QStringLiteral("Id"), movementId)) {
                mov.edit();
                field(mov, "Gia_fatt_sn")->setValue(false);
                mov.post();
            }
        }
        m_dm.Tablinee_doc->deleteAllRows();
        // The record of its electronic invoice files goes with it: a later
        // document given the same identifier has none of them.
        Cursor files;
        files.setFolder(doc.folder());
        files.setTableName(QStringLiteral("file_fe"));
        files.setFilter(QStringLiteral("[Id_doc]=") + store::Filter::quote(field(doc, "Id")->asString()));
        files.setFiltered(true);
        files.open();
        files.deleteAllRows();
        doc.deleteRow();
    });
    m_movements->refresh();
}

} // namespace documents
