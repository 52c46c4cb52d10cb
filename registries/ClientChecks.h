#pragma once

#include <QString>
#include <QVariant>

namespace store {
class Tdm;
}

// The rules a client business must meet to be stored, and to be deleted:
// a valid partita IVA or codice fiscale, no other client with the same
// one, a destination code the exchange system accepts, and nothing left that
// refers to it. No widget: the client window asks it and shows the refusal
// on the box it names; tests ask it directly.

namespace registries {

class ClientChecks
{
public:
    // The box a refusal is about, for the window to put the focus on.
    enum class Box { None, Piva, Cf, CodiceDestinatario };
    struct Refusal
    {
        QString message; // empty: accepted
        Box box = Box::None;
        bool refused() const { return !message.isEmpty(); }
    };

    static const QString kNoFiscalId, kPivaError, kPivaExists, kCfError, kCfExists, kCodiceDestinatarioError;
    static const QString kHasMovements, kHasContracts;

    explicit ClientChecks(store::Tdm &tdm);

    // The identity of a client about to be stored. `inserting` is a new
    // client; otherwise `pivaAtStart` and `cfAtStart` are what the client
    // had when its edit began, so that it does not clash with itself. The
    // search for another client with the same identifier leaves its filter
    // on the data module's second clients cursor, for whoever looks next.
    Refusal checkIdentity(const QString &piva, const QString &cf, const QString &codiceDestinatario,
                          bool inserting, const QString &pivaAtStart, const QString &cfAtStart) const;

    // Whether movements or contracts of the year folder refer to the client,
    // read over the whole tables whatever filter a window left on them.
    static bool hasMovements(const QString &folder, const QVariant &clientId);
    static bool hasContracts(const QString &folder, const QVariant &clientId);

    // A codice fiscale as the exchange system accepts it: a person's 16
    // characters with their control character, or the 11 digits of a company.
    static bool codiceFiscaleValido(const QString &code);

private:
    store::Tdm &m_tdm;
};

} // namespace registries
