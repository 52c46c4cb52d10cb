#pragma once

#include <QStringList>

class QComboBox;

// The payment terms as the document window offers them: its payment box
// lists the terms' descriptions, and the user may still type any other text,
// since a document stores the words, not the term.

namespace documents {

// The descriptions of the year's payment terms, alphabetical, each once,
// without empty ones; read through a query of its own, so the register's
// shared cursor stays where it is.
QStringList paymentTermDescriptions(const QString &folder);

// Makes `box` an editable choice of those descriptions, keeping the text it
// shows (a document's payment text that is not, or no longer, a term).
void offerPaymentTerms(QComboBox *box, const QString &folder);

} // namespace documents
