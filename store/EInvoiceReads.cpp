#include "store/EInvoiceReads.h"

#include "store/Query.h"

namespace store {

namespace {

void openOn(Query &q, const QString &folder, const QString &sql, int id = 0)
{
    q.close();
    q.setFolder(folder);
    q.setSql(sql);
    if (sql.contains(QLatin1String(":id")))
        q.bindValue(QStringLiteral("id"), id);
    q.open();
}

} // namespace

void openDocumentRow(Query &q, const QString &folder, int documentId)
{
    openOn(q, folder, QStringLiteral("select * from doc where Id=:id"), documentId);
}

void openDocumentRows(Query &q, const QString &folder)
{
    openOn(q, folder, QStringLiteral("select * from doc"));
}

void openDocumentTypeRow(Query &q, const QString &folder, int typeId)
{
    openOn(q, folder, QStringLiteral("select * from tipo_doc where Id=:id"), typeId);
}

void openDocumentTypeRows(Query &q, const QString &folder)
{
    openOn(q, folder, QStringLiteral("select * from tipo_doc"));
}

void openDocumentLines(Query &q, const QString &folder, int documentId)
{
    openOn(q, folder, QStringLiteral("select * from linee_doc where Id_doc=:id order by Id"), documentId);
}

void openSettingsRow(Query &q, const QString &folder)
{
    openOn(q, folder, QStringLiteral("select * from impostazioni"));
}

void openClientRow(Query &q, const QString &folder, int clientId)
{
    openOn(q, folder, QStringLiteral("select * from esercizio where Id_esercizio=:id"), clientId);
}

void openInvoiceFileRows(Query &q, const QString &folder, int documentId)
{
    if (documentId > 0)
        openOn(q, folder, QStringLiteral("select * from file_fe where Id_doc=:id order by Id"), documentId);
    else
        openOn(q, folder, QStringLiteral("select * from file_fe order by Id"));
}

void openInvoiceReceiptRows(Query &q, const QString &folder)
{
    openOn(q, folder, QStringLiteral("select * from ricevute_fe order by Id"));
}

void openMovementRow(Query &q, const QString &folder, int movementId)
{
    openOn(q, folder, QStringLiteral("select * from mov where Id=:id"), movementId);
}

} // namespace store
