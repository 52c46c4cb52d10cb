#pragma once

#include "store/EInvoiceCodes.h"

#include <QStringList>

// The electronic invoice's code lists as the items of a ui::DbComboBox
// ("code=code - words"), so every window offers the same words for a code.

namespace store {

// `emptyLabel`, when given, is a first item that stores an empty code: the
// choice of none (a type that is no invoice, a line without a nature).
inline QStringList codedItems(const QList<EInvoiceCode> &list, const QString *emptyLabel = nullptr)
{
    QStringList items;
    if (emptyLabel)
        items << QLatin1Char('=') + *emptyLabel;
    for (const EInvoiceCode &c : list)
        items << c.code + QLatin1Char('=') + describeCode(list, c.code);
    return items;
}

inline QStringList codedItems(const QList<EInvoiceCode> &list, const QString &emptyLabel)
{
    return codedItems(list, &emptyLabel);
}

} // namespace store
