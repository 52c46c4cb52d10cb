#include "PaymentTerms.h"

#include "store/Query.h"

#include <QComboBox>

namespace documents {

QStringList paymentTermDescriptions(const QString &folder)
{
    store::Query terms;
    terms.setFolder(folder);
    terms.setSql(QStringLiteral("select * from tipi_pagamento order by Descrizione"));
    terms.open();
    QStringList texts;
    for (terms.first(); !terms.eof(); terms.next()) {
        const QString text = terms.fieldByName(QStringLiteral("Descrizione"))->asString();
        if (!text.isEmpty() && (texts.isEmpty() || texts.constLast() != text))
            texts << text;
    }
    return texts;
}

void offerPaymentTerms(QComboBox *box, const QString &folder)
{
    const QString shown = box->currentText();
    box->setEditable(true);
    // The box offers, it does not grow: typing a text adds no term.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->clear();
    box->addItems(paymentTermDescriptions(folder));
    box->setCurrentIndex(-1);
    box->setEditText(shown);
}

} // namespace documents
