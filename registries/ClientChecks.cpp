#include "ClientChecks.h"

#include "store/ColumnNames.h"
#include "store/Cursor.h"
#include "store/RegisterReads.h"
#include "store/Tdm.h"
#include "store/Utility.h"
#include "store/codfis.h"

#include <QRegularExpression>

namespace registries {

namespace col = store::columns;

const QString ClientChecks::kNoFiscalId =
    QStringLiteral("Inserire la partita IVA del cliente o, per un privato, il codice fiscale");
const QString ClientChecks::kPivaError = QStringLiteral("Errore Partita Iva");
const QString ClientChecks::kPivaExists = QStringLiteral("Errore Partita Iva esistente. Ditta caricata");
const QString ClientChecks::kCfError = QStringLiteral("Errore codice Fiscale");
const QString ClientChecks::kCfExists = QStringLiteral("Errore codice Fiscale esistente. Cliente caricato");
const QString ClientChecks::kCodiceDestinatarioError =
    QStringLiteral("Codice destinatario errato: 7 lettere o cifre (6 per la Pubblica Amministrazione)");
const QString ClientChecks::kHasMovements =
    QStringLiteral("Eliminazione impossibile. Eliminare prima i movimenti per la ditta selezionata.");
const QString ClientChecks::kHasContracts =
    QStringLiteral("Eliminazione impossibile. Eliminare prima i Contratti per la ditta selezionata.");

ClientChecks::ClientChecks(store::Tdm &tdm)
    : m_tdm(tdm)
{
}

bool ClientChecks::codiceFiscaleValido(const QString &code)
{
    if (code.size() == 11)
        return store::Utility::PartitaIvaValida(code);
    if (code.size() != 16)
        return false;
    store::Tcodfis check;
    check.setCodfis(code);
    return check.Valido();
}

ClientChecks::Refusal ClientChecks::checkIdentity(const QString &piva, const QString &cf,
                                                  const QString &codiceDestinatario, bool inserting,
                                                  const QString &pivaAtStart, const QString &cfAtStart) const
{
    // A business is known by its partita IVA, a private person by its
    // codice fiscale: one of the two, and each one given must be valid.
    if (piva.isEmpty() && cf.isEmpty())
        return {kNoFiscalId, Box::Piva};
    if (!piva.isEmpty() && !store::Utility::PartitaIvaValida(piva))
        return {kPivaError, Box::Piva};
    if (!cf.isEmpty() && !codiceFiscaleValido(cf))
        return {kCfError, Box::Cf};

    // Another client with the same identifier: the partita IVA when there is
    // one (a sole trader's codice fiscale may also be the one of the same
    // person as a private client), the codice fiscale otherwise.
    const bool byPiva = !piva.isEmpty();
    store::Cursor *others = m_tdm.c_esercizio;
    others->applyFilter({{QLatin1String(byPiva ? col::esercizio::piva : col::esercizio::cf), store::FilterNode::Eq,
                          byPiva ? piva : cf}});
    if (!others->isEmpty()) {
        // Editing finds the client itself while its identifier is unchanged.
        const bool unchanged = byPiva ? piva == pivaAtStart : cf == cfAtStart;
        if (inserting || !unchanged)
            return byPiva ? Refusal{kPivaExists, Box::Piva} : Refusal{kCfExists, Box::Cf};
    }
    // The exchange system refuses an invoice whose destination code is not
    // 7 letters or digits (6 for a public office); an empty one means the
    // PEC or the client's own area, and the invoice writer sends "0000000".
    static const QRegularExpression destinationCode(QStringLiteral("^[A-Z0-9]{6,7}$"));
    if (!codiceDestinatario.isEmpty() && !destinationCode.match(codiceDestinatario).hasMatch())
        return {kCodiceDestinatarioError, Box::CodiceDestinatario};
    return {};
}

bool ClientChecks::hasMovements(const QString &folder, const QVariant &clientId)
{
    return store::reads::anyRowWhere(folder, QLatin1String(col::mov::table), QLatin1String(col::mov::clientId),
                                     clientId);
}

bool ClientChecks::hasContracts(const QString &folder, const QVariant &clientId)
{
    return store::reads::anyRowWhere(folder, QLatin1String(col::ele_contratti::table),
                                     QLatin1String(col::ele_contratti::clientId), clientId);
}

} // namespace registries
