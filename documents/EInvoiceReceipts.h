#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The receipts of the exchange system (SdI) for the electronic invoices the
// office sent: XML files that the intermediary or the Agency's portal hands
// back (RicevutaConsegna, NotificaScarto, NotificaMancataConsegna,
// NotificaEsito, NotificaDecorrenzaTermini, AttestazioneTrasmissioneFattura).
// A folder of them is read; each receipt is matched to the file it speaks
// of by the file name it carries, recorded (table ricevute_fe) and the
// file's standing updated (file_fe.Esito_sdi), which the document register
// shows. A file that is no receipt, or the receipt of a file this year did
// not write, is listed and left alone: nothing is guessed. One transaction
// for the whole folder. No widget here: the register and the command line
// both import through this class.

namespace documents {

// One receipt file as read.
struct SdiReceipt {
    QString kind;        // RC NS MC NE DT AT; empty when the file is no receipt
    QString invoiceFile; // NomeFile, the invoice file it speaks of (".p7m" dropped)
    QString sdiId;       // IdentificativoSdI
    QDateTime when;      // of delivery, reception, or the outcome's receipt
    QString outcome;     // EC01 / EC02 of an NE
    QString description; // the receipt's own words (MC, NE, DT)
    QStringList errors;  // NS: "00404 - Fattura duplicata", one an error
    QString problem;     // why the file is no receipt
};

struct SdiReceiptImport {
    QStringList recorded; // one line a receipt recorded, for the user
    QStringList known;    // receipts read before, left as they were
    QStringList unknown;  // files left alone, with why
};

class EInvoiceReceipts
{
public:
    explicit EInvoiceReceipts(const QString &yearFolder);

    // Reads every file of `folder` (not its sub-folders). Throws StoreError
    // when the archive cannot record them; nothing is recorded then.
    SdiReceiptImport importFolder(const QString &folder);

    static SdiReceipt read(const QString &path);
    // What the receipt says of the invoice, as the register shows it:
    // "consegnata il 03/04/2026", "scartata: 00404 - Fattura duplicata" ...
    static QString stateOf(const SdiReceipt &receipt);
    // The words of a rejection code of the exchange system; empty for a
    // code this list does not know (the receipt's own words stand then).
    static QString errorWords(const QString &code);

private:
    QString m_folder;
};

} // namespace documents
