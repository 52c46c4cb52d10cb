#pragma once

#include "RegistryFixture.h"

#include "store/Cursor.h"

#include <QVariantMap>

// A year archive with what invoicing needs around a movement: a client, a
// meter model, a technician, an invoice type marked as default, and helpers
// that write movements ticked to be invoiced, their articles and documents
// straight into the archive (as the evasion window would leave them).
class InvoicingFixture : public RegistryFixture
{
public:
    // `ownTypes` false keeps the document types a new year ships (FATTURA
    // the default) in place of the test's own.
    explicit InvoicingFixture(bool ownTypes = true)
    {
        addClient(7, QStringLiteral("BAR SPORT DI ROSSI"), piva(1234567890), QStringLiteral("MILANO"),
                  QStringLiteral("MI"), QStringLiteral("20121"));
        addRow(QStringLiteral("ms"), {{"Id_ms", 3}, {"Marchio_ms", "OLIVETTI"}, {"Denominazione_ms", "NETTUNA 300"}});
        addRow(QStringLiteral("tecnici"), {{"Id_tecnico", 2}, {"Cognome", "VERDI"}, {"Cogn_no_sigillo", "VERDI LUCA A12"}});
        if (ownTypes) {
            // The types of the test, in place of those a new year starts with.
            emptyTable(QStringLiteral("tipo_doc"));
            invoiceType = addRow(QStringLiteral("tipo_doc"), {{"Id", 1}, {"Descrizione", "FATTURA"}, {"Default", true}});
            addRow(QStringLiteral("tipo_doc"), {{"Id", 2}, {"Descrizione", "DDT"}, {"Default", false}});
        }
        reread();
    }

    // The data module's cursors read again what was written beside them.
    void reread()
    {
        for (store::Cursor *c : dm().cursors())
            if (c->isOpen())
                c->refresh();
    }

    int addMovement(int id, const QVariantMap &values)
    {
        QVariantMap row{{"Id", id}, {"Id_tipomov", 1}, {"ID_ESERCIZIO", 7}, {"ID_MS", 3}, {"ID_TECNICO", 2},
                        {"MATRICOLA_MS", "AB1234567"}, {"Evasa_sn", true}, {"Da_fatt_sn", true}, {"Fatt_sn", false},
                        {"Gia_fatt_sn", false}, {"Data", QDate(2024, 5, 2)}, {"CAP", "20121"},
                        {"PROVINCIA", "MI"}, {"COMUNE", "MILANO"}, {"INDIRIZZO", "VIA ROMA 1"}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        return addRow(QStringLiteral("MOV"), row);
    }

    int addArticle(int id, int movement, const QString &text, const QVariant &qta, double price, double vat)
    {
        return addRow(QStringLiteral("Mov_articoli"), {{"Id", id}, {"Id_mov", movement}, {"Descrizione", text},
                                                      {"Matricola", QStringLiteral("M%1").arg(id)}, {"Qta", qta},
                                                      {"Prezzo_vend", price}, {"Iva", vat}});
    }

    // A value of one stored row, read through a cursor of the test.
    QVariant stored(const QString &table, const QString &key, const QVariant &id, const QString &fieldName)
    {
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(table);
        c.open();
        if (!c.locate(key, id))
            return QStringLiteral("<missing>");
        return c.fieldByName(fieldName)->value();
    }

    int count(const QString &table, const QString &filter = QString())
    {
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(table);
        if (!filter.isEmpty())
            c.applyFilter(filter);
        c.open();
        return c.recordCount();
    }

    struct StoredLine
    {
        QString text;
        bool counted;
        double quantity, price;
        int vat;
    };
    // The lines of a document in their stored order.
    QList<StoredLine> lines(int documentId)
    {
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(QStringLiteral("linee_doc"));
        c.open();
        QList<StoredLine> out;
        for (c.first(); !c.eof(); c.next()) {
            if (c.fieldByName(QStringLiteral("Id_doc"))->asInteger() != documentId)
                continue;
            out.append({c.fieldByName(QStringLiteral("Linea"))->asString(),
                        c.fieldByName(QStringLiteral("Xtotale"))->asBoolean(),
                        c.fieldByName(QStringLiteral("Quantita"))->asFloat(),
                        c.fieldByName(QStringLiteral("PrezzoE"))->asFloat(),
                        c.fieldByName(QStringLiteral("Iva_riga"))->asInteger()});
        }
        return out;
    }

    int invoiceType = 0;
};
