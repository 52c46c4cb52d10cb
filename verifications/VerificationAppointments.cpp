/*
 * Creates appointment movements for meters through the data module's shared cursors. make checks
 * and reads each article through its own read-only cursor on "articoli" in the movement cursor's
 * folder. It finds or creates the movement kind through kindId, then appends one movement per
 * request, all inside one transaction on the movement cursor's archive. The transaction is
 * committed only after every request is posted. On any exception, edits in progress are cancelled,
 * the shared cursors are refreshed and the exception is rethrown. On success, both shared cursors
 * are refreshed and returned to their earlier positions.
 */
#include "verifications/VerificationAppointments.h"

#include "store/Archive.h"
#include "store/Cursor.h"
#include "store/Field.h"
#include "store/Log.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "verifications/DueList.h"

#include <QDateTime>

namespace verifications {

const QString VerificationAppointments::kKindName = QStringLiteral("VERIFICA PERIODICA");

VerificationAppointments::VerificationAppointments(store::Tdm &dm)
    : m_dm(dm)
{
}

// Finds the kind by its description. When the kind is absent, it appends one with Readonly false
// and Vf true and reads its Id after post. make calls this inside its transaction, so a newly
// created kind is committed or dropped together with the movements.
int VerificationAppointments::kindId()
{
    store::Cursor &kinds = *m_dm.Tabtipomov;
    if (kinds.locate(QStringLiteral("Descrizione"), kKindName))
        return kinds.fieldByName(QStringLiteral("Id"))->asInteger();
    kinds.append();
    kinds.fieldByName(QStringLiteral("Descrizione"))->setValue(kKindName);
    kinds.fieldByName(QStringLiteral("Readonly"))->setValue(false);
    kinds.fieldByName(QStringLiteral("Vf"))->setValue(true);
    kinds.post();
    return kinds.fieldByName(QStringLiteral("Id"))->asInteger();
}

QList<int> VerificationAppointments::make(const QList<AppointmentRequest> &requests)
{
    store::Cursor &mov = *m_dm.Tabmov;
    // A separate cursor, so locating articles does not move the data module's cursors.
    store::Cursor articles;
    articles.setFolder(mov.folder());
    articles.setTableName(QStringLiteral("articoli"));
    articles.setReadOnly(true);
    articles.open();

    // Positions saved so they can be restored after refresh; a bookmark of 0 is treated as no
    // position.
    const store::Cursor::Bookmark movPlace = mov.bookmark();
    const store::Cursor::Bookmark kindPlace = m_dm.Tabtipomov->bookmark();
    QList<int> made;
    try {
        store::Transaction transaction(mov.archive());
        const int kind = kindId();
        for (const AppointmentRequest &r : requests) {
            // Checked per request, so a bad request in the middle throws after earlier ones were
            // appended; those are never committed.
            if (!r.date.isValid())
                throw store::StoreError(QStringLiteral("Indicare il giorno dell'appuntamento."));
            // The article must exist, have Id_esercizio above 0 and have a non-blank Matricola.
            if (!articles.locate(QStringLiteral("Id"), r.articleId)
                || articles.fieldByName(QStringLiteral("Id_esercizio"))->asInteger() <= 0
                || articles.fieldByName(QStringLiteral("Matricola"))->asString().trimmed().isEmpty())
                throw store::StoreError(
                    QStringLiteral("L'articolo %1 non è un misuratore di un cliente.").arg(r.articleId));
            auto a = [&articles](const char *name) { return articles.fieldByName(QLatin1String(name)); };
            mov.append();
            auto m = [&mov](const char *name) { return mov.fieldByName(QLatin1String(name)); };
            m("Id_tipomov")->setValue(kind);
            m("ID_ESERCIZIO")->setValue(a("Id_esercizio")->value());
            m("ID_MS")->setValue(a("Id_ms")->value());
            m("MATRICOLA_MS")->setValue(a("Matricola")->asString().trimmed());
            // Data and Ora record when the movement was made; the appointment's own day and time
            // go in Data_app and Ora_app.
            m("Data")->setValue(QDate::currentDate());
            m("Ora")->setValue(QTime::currentTime());
            m("Appuntamento")->setValue(true);
            m("Data_app")->setValue(r.date);
            // Time and technician are written only when given; otherwise those fields are left as
            // the append made them.
            if (r.time.isValid())
                m("Ora_app")->setValue(r.time);
            if (r.technicianId > 0)
                m("ID_TECNICO")->setValue(r.technicianId);
            m("Segnalazione")->setValue(QStringLiteral("Verificazione periodica"));
            if (r.due.isValid())
                m("Nota1")->setValue(QStringLiteral("Verificazione periodica da eseguire entro il %1 (matricola %2)")
                                         .arg(italianDate(r.due), a("Matricola")->asString().trimmed()));
            mov.post();
            // Id is read after post, once the movement cursor's record rules have assigned it.
            made << m("Id")->asInteger();
        }
        transaction.commit();
    } catch (...) {
        // Nothing was kept: the shared cursors show again what the archive holds.
        try {
            if (mov.isEditing())
                mov.cancel();
            if (m_dm.Tabtipomov->isEditing())
                m_dm.Tabtipomov->cancel();
            mov.refresh();
            m_dm.Tabtipomov->refresh();
        } catch (const std::exception &e) {
            qCWarning(lcStore) << "cursors not refreshed after a refused appointment:" << e.what();
        }
        throw;
    }
    // Refresh shows the committed movements, then the cursor returns to its earlier record if that
    // record is still valid.
    mov.refresh();
    if (movPlace != 0 && mov.bookmarkValid(movPlace))
        mov.gotoBookmark(movPlace);
    m_dm.Tabtipomov->refresh();
    if (kindPlace != 0 && m_dm.Tabtipomov->bookmarkValid(kindPlace))
        m_dm.Tabtipomov->gotoBookmark(kindPlace);
    return made;
}

} // namespace verifications
