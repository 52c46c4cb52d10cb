#include "store/Schema.h"
#include "SqlName.h"

#include <QVariant>

namespace store {

namespace {

struct StarterTable
{
    const char *table;
    QStringList columns;
    QList<QVariantList> rows;
};

// A constant of this file as SQL text. Only these constants are written
// this way: nothing a user or a file supplies passes through here.
QString literal(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
        return QString::number(v.toInt());
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 17);
    default: {
        QString s = v.toString();
        s.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    }
}


const QVariant kNone;

QList<StarterTable> starterTables()
{
    QList<StarterTable> out;

    // The documents an assistance centre issues. The invoice is the default,
    // so "Genera documento" and "Nuovo Doc" make one without a choice; its
    // electronic kind lets it be sent at once. A transport document is not
    // an invoice and has no electronic kind. The print switches are stored
    // with each type for completeness (prices and totals on the invoices,
    // goods only on the transport document).
    const QStringList switches{QStringLiteral("F_sconto"),         QStringLiteral("F_totale_imp_riga"),
                               QStringLiteral("F_a10_1"),          QStringLiteral("F_a10_2"),
                               QStringLiteral("F_cod_articolo"),   QStringLiteral("F_imp_unitario"),
                               QStringLiteral("F_prezzo"),         QStringLiteral("F_totale_riga"),
                               QStringLiteral("P_tot_imposta"),    QStringLiteral("P_tot_imponibile"),
                               QStringLiteral("P_tot_documento"),  QStringLiteral("Fascia_bassa"),
                               QStringLiteral("Stampa_pag"),       QStringLiteral("Stampa_prezziivati")};
    auto type = [&](int id, const char *name, bool isDefault, const QVariant &kind, bool priced) {
        QVariantList row{id, QString::fromUtf8(name), isDefault, kind};
        for (const QString &s : switches) {
            const bool amounts = s != QLatin1String("F_a10_1") && s != QLatin1String("F_a10_2")
                && s != QLatin1String("Fascia_bassa") && s != QLatin1String("Stampa_prezziivati");
            row << (priced && amounts);
        }
        return row;
    };
    out.append({"tipo_doc",
                QStringList{QStringLiteral("Id"), QStringLiteral("Descrizione"), QStringLiteral("Default"),
                            QStringLiteral("Tipo_fe")}
                    + switches,
                {type(1, "FATTURA", true, QStringLiteral("TD01"), true),
                 type(2, "NOTA DI CREDITO", false, QStringLiteral("TD04"), true),
                 type(3, "DOCUMENTO DI TRASPORTO", false, kNone, false)}});

    // Common payment terms: each instalment a share of the total in percent
    // (Rata) due a number of days after the invoice (Ng). The words say the
    // rest ("d.f." from the invoice date, "f.m." at the end of that month),
    // and the electronic invoice reads its method and due date from them.
    QStringList termColumns{QStringLiteral("Id"), QStringLiteral("Descrizione"), QStringLiteral("N_rate"),
                            QStringLiteral("Rata1"), QStringLiteral("Ng1"), QStringLiteral("Rata2"),
                            QStringLiteral("Ng2")};
    out.append({"tipi_pagamento", termColumns,
                {{1, QStringLiteral("RIMESSA DIRETTA"), 1, 100.0, 0.0, kNone, kNone},
                 {2, QStringLiteral("BONIFICO 30 GG D.F."), 1, 100.0, 30.0, kNone, kNone},
                 {3, QStringLiteral("BONIFICO 60 GG F.M."), 1, 100.0, 60.0, kNone, kNone},
                 {4, QStringLiteral("RIBA 30/60 GG F.M."), 2, 50.0, 30.0, 50.0, 60.0},
                 {5, QStringLiteral("CONTANTI"), 1, 100.0, 0.0, kNone, kNone}}});
    return out;
}

} // namespace

QStringList starterRowStatements()
{
    QStringList out;
    for (const StarterTable &t : starterTables()) {
        QStringList columns, rows;
        for (const QString &c : t.columns)
            columns << sqlName(c);
        for (const QVariantList &row : t.rows) {
            QStringList values;
            for (const QVariant &v : row)
                values << literal(v);
            rows << QLatin1Char('(') + values.join(QLatin1String(", ")) + QLatin1Char(')');
        }
        const QString table = sqlName(QString::fromLatin1(t.table));
        // A table that already holds rows is the office's own: it gains none.
        out << QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM (VALUES %3) WHERE NOT EXISTS (SELECT 1 FROM %1)")
                   .arg(table, columns.join(QLatin1String(", ")), rows.join(QLatin1String(", ")));
    }
    return out;
}

} // namespace store
