#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// The meters a movement takes and gives back: a sale takes a meter from
// stock into its client's park, any other kind names a meter of the
// client's park; a new entry cancelled, a new choice or a deleted sale gives
// the stock meter back. Each step works on cursors of its own over the year
// in `folder` and writes in one transaction: the meter given back and the
// one taken move together or not at all.

namespace movements {

// What a movement stores of its meter.
struct MovementMeter
{
    QVariant modelId;       // ID_MS
    QString serial;         // MATRICOLA_MS: a movement keeps 9 characters
    bool fromStock = false; // Dal_magazzino_sn
    QVariant piva, indirizzo, comune, provincia, cap;
};

// The meter a movement holds before a new choice.
struct HeldMeter
{
    QString serial;         // the movement's MATRICOLA_MS
    QVariant client;        // the movement's ID_ESERCIZIO
    bool fromStock = false; // taken from stock, so given back on a new choice
};

class MeterStock
{
public:
    static constexpr int kSerialKept = 9;

    explicit MeterStock(QString folder);

    // The article a movement took, by the serial it holds: the article
    // with exactly that serial, else (the movement cut a longer serial to 9
    // characters) the meter of the client's park whose serial begins with it.
    std::optional<int> takenMeter(const QString &serial, const QVariant &client) const;

    // Puts the meter a movement took back in stock: no client, in stock
    // and, with `clearAddress`, no address. False when no article is that
    // meter (nothing written).
    bool giveBack(const QString &serial, const QVariant &client, bool clearAddress);

    // A meter of the client's park (article `articleId`) for a movement:
    // a stock meter the movement held goes back to stock. Returns what the
    // movement stores.
    MovementMeter chooseClientArticle(int articleId, const HeldMeter &held);

    // A stock meter (article `articleId`) for a sale to `client`: it leaves
    // stock for the client's park at once; a stock meter the movement held
    // goes back. The address the meter lacks is the client's. Refused
    // (Refusal, nothing written) when `client` is not in the register.
    MovementMeter takeFromStock(int articleId, const QVariant &client, const HeldMeter &held);

    // The texts the user reads when a meter cannot move.
    static QString notInArticles(const QString &serial);
    static QString noClient(const QString &serial);

private:
    QString m_folder;
};

} // namespace movements
