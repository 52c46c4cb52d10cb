#pragma once

#include <QList>
#include <QString>

// The codes of the electronic invoice that the office chooses from: the kind
// of document a document type stands for, the tax regime of the centre, the
// nature of a line without VAT and the payment method. Each list holds the
// code and the words the windows show beside it.

namespace store {

struct EInvoiceCode {
    QString code;
    QString words;
};

// TD01 ... TD06. The deferred invoice (TD24) is no type's kind: the writer
// gives it to an invoice that gathers transport documents.
const QList<EInvoiceCode> &documentKinds();
// RF01 ... RF19; RF01 (ordinary regime) is the default.
const QList<EInvoiceCode> &taxRegimes();
// The natures the exchange system accepts on a 0% line: N1, N2.1, N2.2,
// N3.1 ... N3.6, N4, N5, N6.1 ... N6.9, N7 (the bare N2, N3 and N6 have been
// refused since 2021).
const QList<EInvoiceCode> &vatNatures();
// MP01 ... MP22.
const QList<EInvoiceCode> &paymentMethods();

// True when `code` is one of `list`'s codes (case-sensitive, as written).
bool isKnownCode(const QList<EInvoiceCode> &list, const QString &code);
// "TD01 - Fattura"; the bare code when the list does not hold it.
QString describeCode(const QList<EInvoiceCode> &list, const QString &code);

} // namespace store
