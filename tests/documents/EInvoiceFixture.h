/*
 * Test support that builds an office ready to send electronic invoices, on top of RegistryFixture.
 * Office's constructor writes the seller's data into the first settings row through the data
 * module, adds three document types and one business client, and refreshes the cursors that read
 * them. makeDocument writes documents and their lines through the data module's Tabdoc and
 * Tablinee_doc cursors, so the record rules fill in the totals. setRow, setSettings, firstLineOf
 * and storedCounter each open a store::Cursor of their own on folder() to write or read stored
 * rows directly. L describes one document line, and words() makes a line of text only.
 */
#pragma once

#include "RegistryFixture.h"

#include "store/Cursor.h"
#include "store/Tdm.h"

#include <QDate>
#include <QVariant>

// A line of a test document: counted lines with quantity, price, VAT rate,
// discount and nature; lines of words only through words().
struct L {
    QString text;
    // Stored in Xtotale. When false, makeDocument writes no unit, quantity, price or discount.
    bool counted = true;
    double qty = 1;
    double price = 0;
    // A QVariant so words() can leave the VAT rate null.
    QVariant vat = 22;
    double discount = 0;
    // Written only when not empty.
    QString nature = {};
};

// With counted false and a null vat, the line carries only text; the rest of L is ignored by
// makeDocument.
inline L words(const QString &text)
{
    L l;
    l.text = text;
    l.counted = false;
    l.vat = QVariant();
    return l;
}

// An office ready to send electronic invoices: the centre's data in the
// settings, an invoice type, a credit-note type and a transport-document
// type, and a business client with its destination code.
class Office : public RegistryFixture
{
public:
    Office()
    {
        // The first settings row is edited through the data module itself, so its cursor holds the
        // new values without a refresh.
        dm().Tabimpostazioni->first();
        dm().Tabimpostazioni->edit();
        const QVariantMap seller{{"Fe_denominazione", "CENTRO ASSISTENZA REGISTRATORI SRL"},
                                 {"Fe_piva", piva(1234567890)},
                                 {"Fe_indirizzo", "VIA DEI MILLE"},
                                 {"Fe_numero_civico", "12/B"},
                                 {"Fe_cap", "20121"},
                                 {"Fe_comune", "MILANO"},
                                 {"Fe_provincia", "MI"},
                                 {"Fe_regime_fiscale", "RF01"},
                                 {"Fe_iban", "IT60X0542811101000000123456"}};
        // Each map key is a field name of impostazioni.
        for (auto it = seller.begin(); it != seller.end(); ++it)
            dm().Tabimpostazioni->fieldByName(it.key())->setValue(it.value());
        dm().Tabimpostazioni->post();

        // The three types replace whatever a new year ships. Only invoice and creditNote have a
        // Tipo_fe; transport has none.
        emptyTable(QStringLiteral("tipo_doc"));
        invoice = addRow(QStringLiteral("tipo_doc"), {{"Id", 1}, {"Descrizione", "FATTURA"}, {"Tipo_fe", "TD01"}});
        creditNote = addRow(QStringLiteral("tipo_doc"), {{"Id", 2}, {"Descrizione", "NOTA DI CREDITO"}, {"Tipo_fe", "TD04"}});
        transport = addRow(QStringLiteral("tipo_doc"), {{"Id", 3}, {"Descrizione", "DDT"}});
        // The client gets id 7, and its destination code is set right after through setClient.
        business = addClient(7, QStringLiteral("BAR SPORT DI ROSSI"), piva(9876543210), QStringLiteral("MILANO"),
                             QStringLiteral("MI"), QStringLiteral("20121"));
        setClient(business, {{"CodiceDestinatario", "M5UXCR1"}});
        // These two cursors are refreshed so the data module reads the rows addRow wrote beside
        // it.
        dm().Tabtipodoc2->refresh();
        dm().tabese3->refresh();
    }

    void setClient(int id, const QVariantMap &values)
    {
        // Writes through a cursor of its own, then refreshes tabese3 so the data module sees the
        // change.
        setRow(QStringLiteral("esercizio"), QStringLiteral("Id_esercizio"), id, values);
        dm().tabese3->refresh();
    }

    void setSettings(const QVariantMap &values)
    {
        // Edits the first stored settings row through a separate cursor, outside the data module.
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(QStringLiteral("impostazioni"));
        c.open();
        c.first();
        c.edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            c.fieldByName(it.key())->setValue(it.value());
        c.post();
    }

    // Changes stored values behind the rules' back, as a damaged or
    // hand-edited archive would hold them.
    void setRow(const QString &table, const QString &key, const QVariant &id, const QVariantMap &values)
    {
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(table);
        c.open();
        // qFatal ends the whole test run if the key value is not found.
        if (!c.locate(key, id))
            qFatal("row not found");
        c.edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            c.fieldByName(it.key())->setValue(it.value());
        c.post();
    }

    // A document with its lines, made through the data module so the
    // record rules compute every line total, summary and document total.
    int makeDocument(const QList<L> &lines, int type = 0, int client = 0, const QString &payment = QStringLiteral("BONIFICO 30 GG"),
                     const QDate &date = QDate(2026, 3, 15))
    {
        store::Tdm &dm = this->dm();
        dm.Tabdoc->append();
        // 0 for type or client means the fixture's invoice type and business client. Both start at
        // 0 only until the constructor sets them.
        dm.Tabdoc->fieldByName("Id_cliente")->setValue(client ? client : business);
        dm.Tabdoc->fieldByName("Id_tipodoc")->setValue(type ? type : invoice);
        dm.Tabdoc->fieldByName("Data_doc")->setValue(date);
        dm.Tabdoc->fieldByName("Tipopagamento")->setAsString(payment);
        dm.Tabdoc->post();
        // The id is read after post, once the new document holds it.
        const int id = dm.Tabdoc->fieldByName("Id")->asInteger();
        for (const L &l : lines) {
            dm.Tablinee_doc->append();
            dm.Tablinee_doc->fieldByName("Linea")->setAsString(l.text);
            dm.Tablinee_doc->fieldByName("Xtotale")->setValue(l.counted);
            if (l.counted) {
                dm.Tablinee_doc->fieldByName("UM")->setAsString("PZ");
                dm.Tablinee_doc->fieldByName("Quantita")->setValue(l.qty);
                dm.Tablinee_doc->fieldByName("PrezzoE")->setValue(l.price);
                dm.Tablinee_doc->fieldByName("ScontoP")->setValue(l.discount);
            }
            // Set for every line, so lines from words() store a null rate.
            dm.Tablinee_doc->fieldByName("Iva_riga")->setValue(l.vat);
            if (!l.nature.isEmpty())
                dm.Tablinee_doc->fieldByName("Natura")->setAsString(l.nature);
            dm.Tablinee_doc->post();
        }
        // Leaves Tabdoc out of edit mode, so its state is stored before the id is returned.
        dm.Tabdoc->checkBrowseMode();
        return id;
    }

    int firstLineOf(int document)
    {
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(QStringLiteral("linee_doc"));
        c.open();
        // Scans in stored order and returns the first matching line's Id, or 0 if the document has
        // no lines.
        for (c.first(); !c.eof(); c.next())
            if (c.fieldByName(QStringLiteral("Id_doc"))->asInteger() == document)
                return c.fieldByName(QStringLiteral("Id"))->asInteger();
        return 0;
    }

    int storedCounter()
    {
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(QStringLiteral("impostazioni"));
        c.open();
        c.first();
        // Read from the stored first settings row, not from the data module's cursor.
        return c.fieldByName(QStringLiteral("Fe_progressivo"))->asInteger();
    }

    // Ids returned by addRow in the constructor, used as makeDocument's defaults.
    int invoice = 0, creditNote = 0, transport = 0, business = 0;
};

