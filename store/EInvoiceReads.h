#pragma once

#include <QString>

// The rows the electronic invoice reads, each a named read of the archive so
// that its SQL stays in the store: the caller passes a query of its own,
// which the read opens on the year folder `folder` and leaves on its first
// row (eof when there is none). A read never changes a row.

namespace store {

class Query;

// One document (doc) by its Id.
void openDocumentRow(Query &q, const QString &folder, int documentId);
// Every document, in no given order.
void openDocumentRows(Query &q, const QString &folder);
// One document type (tipo_doc) by its Id.
void openDocumentTypeRow(Query &q, const QString &folder, int typeId);
// Every document type, in no given order.
void openDocumentTypeRows(Query &q, const QString &folder);
// The lines of a document, in the order they were written.
void openDocumentLines(Query &q, const QString &folder, int documentId);
// The year's settings row (impostazioni).
void openSettingsRow(Query &q, const QString &folder);
// One client (esercizio) by its Id_esercizio.
void openClientRow(Query &q, const QString &folder, int clientId);
// The electronic invoice files recorded for a document, or for every
// document when `documentId` is 0, oldest first.
void openInvoiceFileRows(Query &q, const QString &folder, int documentId = 0);

// The receipts of the exchange system recorded for the files, oldest first.
void openInvoiceReceiptRows(Query &q, const QString &folder);
// One movement (MOV) by its Id.
void openMovementRow(Query &q, const QString &folder, int movementId);

} // namespace store
