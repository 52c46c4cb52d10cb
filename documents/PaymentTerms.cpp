/*
 * Fills the document window's payment box with the year's term descriptions, read through a query
 * of their own, and keeps whatever text the box showed before.
 */
#include "PaymentTerms.h"

#include "store/ColumnNames.h"
#include "store/Query.h"
#include "store/RegisterReads.h"

#include <QComboBox>

namespace documents {

QStringList paymentTermDescriptions(const QString &folder)
{
    const std::unique_ptr<store::Query> terms = store::reads::paymentTermsByDescription(folder);
    terms->open();
    const store::Field *description =
        terms->fieldByName(QLatin1String(store::columns::tipi_pagamento::description));
    QStringList texts;
    for (terms->first(); !terms->eof(); terms->next()) {
        const QString text = description->asString();
        // Skips empty texts and any text equal to the one before it, which removes every repeat
        // only when rows arrive sorted by description.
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
    // With no item chosen, the box shows the earlier text, even one that is not in the list.
    box->setCurrentIndex(-1);
    box->setEditText(shown);
}

} // namespace documents
