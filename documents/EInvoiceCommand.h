#pragma once

#include <QString>
#include <functional>

class QWidget;

// "Fattura elettronica..." of the document register and the document window:
// the folder asked (starting from the last one, kept in the INI file beside
// the program), the document written through EInvoice, and the outcome told:
// the file written, or what to mend.

namespace documents {

// The return code of the document window's "Fattura elettronica...": the
// document is kept as "&Ok" keeps it, then its file is written.
constexpr int kKeepAndWriteEInvoice = 2;

// Where the folder is asked; tests answer without a dialog. The chooser gets
// the dialog's title (the invoices' folder or the receipts') and the folder
// to start from, and gives the one chosen, empty for none.
using EInvoiceFolderChooser = std::function<QString(QWidget *parent, const QString &title, const QString &start)>;
void setEInvoiceFolderChooser(EInvoiceFolderChooser chooser);

// True when the type stands for an electronic document kind (TD01 ...).
bool isInvoiceType(const QString &yearFolder, int typeId);

// Asks the folder and writes the document's file; false when nothing was
// written (no folder chosen, the document refused and the problems told, or
// the user keeping the file the document already has).
bool writeElectronicInvoice(QWidget *parent, const QString &yearFolder, int documentId);

// "Importa ricevute SdI...": the folder of receipts asked (through the same
// chooser, starting from the folder of the files), read through
// EInvoiceReceipts, and what was read told, with the files left alone;
// false when nothing was read.
bool importSdiReceipts(QWidget *parent, const QString &yearFolder);

} // namespace documents
