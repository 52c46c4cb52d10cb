#pragma once

#include <QString>

// The stamp duty of an invoice, as the document's totals, its printout and
// its electronic file all apply it: due when the amounts of the 0% lines that
// the stamp law does not exempt exceed the threshold of the settings, and,
// when the settings say so, charged to the client on a line of the document
// of its own. That line is marked in Tipo_calcolo, so that the rules that
// place it, the writer of the file and the threshold's sum all know it (the
// charged stamp never counts towards its own threshold).

namespace store {

class Cursor;

// Tipo_calcolo of the line that charges the stamp duty to the client.
extern const QString kStampDutyLine;
// What that line says, on paper and in the file.
extern const QString kStampDutyWords;

// Whether amounts of a 0% line of this nature count towards the threshold:
// amounts outside VAT owe the stamp (DPR 642/1972, tariff art. 13), except
// exports, intra-community supplies and supplies to San Marino (table B
// art. 6: N3.1, N3.2, N3.3) and operations subject to VAT although the line
// shows none (N5, N6.x, N7).
bool countsForStampDuty(const QString &nature);

// The stamp duty's settings (impostazioni), with the law's values where the
// archive holds none.
struct StampDutySettings {
    double threshold = 77.47;
    double amount = 2.0;
    bool charged = false;           // charged to the client on a line of its own
    QString nature = QStringLiteral("N1"); // of that line
    QString defaultNature;          // of a 0% line that names none
    // Owed by a document whose counted amounts make `baseCents`: strictly
    // above the threshold, and only when the stamp costs something.
    bool dueOn(qint64 baseCents) const;
};
// Reads the settings row of the archive in `folder`.
StampDutySettings readStampDutySettings(const QString &folder);
// The same from a cursor or query on the settings row.
StampDutySettings stampDutySettingsOf(Cursor &settings);

} // namespace store
