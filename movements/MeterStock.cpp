#include "MeterStock.h"

#include "OwnCursor.h"
#include "store/Archive.h"
#include "store/Field.h"

namespace movements {

namespace {

// The movement's address field and the article's (and client's) of each.
const char *const kAddressFields[][2] = {
    {"Piva", "Piva"}, {"INDIRIZZO", "Indirizzo"}, {"COMUNE", "Comune"}, {"PROVINCIA", "Provincia"}, {"CAP", "Cap"}};

bool isTrue(const store::Field *f)
{
    return !f->isNull() && f->asBoolean();
}

QVariant *addressSlot(MovementMeter &meter, int at)
{
    QVariant *fields[] = {&meter.piva, &meter.indirizzo, &meter.comune, &meter.provincia, &meter.cap};
    return fields[at];
}

// The meter fields a movement takes from an article.
MovementMeter meterOf(const store::Cursor &article, bool fromStock)
{
    MovementMeter meter;
    meter.modelId = article.fieldByName(QStringLiteral("Id_ms"))->value();
    meter.serial = article.fieldByName(QStringLiteral("Matricola"))->asString().left(MeterStock::kSerialKept);
    meter.fromStock = fromStock;
    int at = 0;
    for (const auto &pair : kAddressFields)
        *addressSlot(meter, at++) = article.fieldByName(QLatin1String(pair[1]))->value();
    return meter;
}

std::unique_ptr<store::Cursor> articleById(const QString &folder, int id)
{
    auto article = openOwnCursor(folder, QStringLiteral("articoli"), equals("Id", id));
    if (article->isEmpty())
        throw store::StoreError(QStringLiteral("articolo non trovato"));
    return article;
}

} // namespace

MeterStock::MeterStock(QString folder)
    : m_folder(std::move(folder))
{
}

QString MeterStock::notInArticles(const QString &serial)
{
    return QStringLiteral("Il misuratore con matricola \"%1\" non è tra gli articoli: non è stato rimesso in magazzino.")
        .arg(serial);
}

QString MeterStock::noClient(const QString &serial)
{
    return QStringLiteral("Il movimento non ha un esercizio registrato: il misuratore con matricola \"%1\" resta in "
                          "magazzino. Scegliere prima l'esercizio del movimento.")
        .arg(serial);
}

std::optional<int> MeterStock::takenMeter(const QString &serial, const QVariant &client) const
{
    if (serial.isEmpty())
        return std::nullopt;
    // Every article, in the order of their ids.
    auto articles = openOwnCursor(m_folder, QStringLiteral("articoli"));
    auto id = [&] { return articles->fieldByName(QStringLiteral("Id"))->asInteger(); };
    if (articles->locate(QStringLiteral("Matricola"), serial))
        return id();
    for (articles->first(); !articles->eof(); articles->next()) {
        if (articles->fieldByName(QStringLiteral("Matricola"))->asString().startsWith(serial)
            && !isTrue(articles->fieldByName(QStringLiteral("Giacenza_sn")))
            && articles->fieldByName(QStringLiteral("Id_esercizio"))->value() == client)
            return id();
    }
    return std::nullopt;
}

bool MeterStock::giveBack(const QString &serial, const QVariant &client, bool clearAddress)
{
    const std::optional<int> id = takenMeter(serial, client);
    if (!id)
        return false;
    auto article = articleById(m_folder, *id);
    store::Transaction transaction(article->archive());
    article->edit();
    article->fieldByName(QStringLiteral("Id_esercizio"))->clear();
    article->fieldByName(QStringLiteral("Giacenza_sn"))->setAsBoolean(true);
    if (clearAddress)
        for (const char *f : {"Piva", "Indirizzo", "Comune", "Provincia", "Cap"})
            article->fieldByName(QLatin1String(f))->clear();
    article->post();
    transaction.commit();
    return true;
}

MovementMeter MeterStock::chooseClientArticle(int articleId, const HeldMeter &held)
{
    auto archive = store::Archive::open(m_folder);
    store::Transaction transaction(archive);
    if (held.fromStock)
        giveBack(held.serial, held.client, false);
    // Read after the give-back: the meter chosen may be the one given back.
    const MovementMeter meter = meterOf(*articleById(m_folder, articleId), false);
    transaction.commit();
    return meter;
}

MovementMeter MeterStock::takeFromStock(int articleId, const QVariant &client, const HeldMeter &held)
{
    // Without the movement's client the meter would go to no park: the
    // choice stops before anything moves.
    auto clients = openOwnCursor(m_folder, QStringLiteral("esercizio"));
    if (client.isNull() || !clients->locate(QStringLiteral("Id_esercizio"), client)) {
        auto article = openOwnCursor(m_folder, QStringLiteral("articoli"), equals("Id", articleId));
        throw Refusal(
            noClient(article->isEmpty() ? QString() : article->fieldByName(QStringLiteral("Matricola"))->asString()));
    }
    auto archive = store::Archive::open(m_folder);
    store::Transaction transaction(archive);
    if (held.fromStock)
        giveBack(held.serial, held.client, false);
    auto article = articleById(m_folder, articleId);
    MovementMeter meter = meterOf(*article, true);
    int at = 0;
    for (const auto &pair : kAddressFields) {
        QVariant *value = addressSlot(meter, at++);
        if (value->isNull() || value->toString().isEmpty())
            *value = clients->fieldByName(QLatin1String(pair[1]))->value();
    }
    // Into the client's machine park at once, before the movement is saved.
    article->edit();
    article->fieldByName(QStringLiteral("Id_esercizio"))->setValue(client);
    article->fieldByName(QStringLiteral("Giacenza_sn"))->setAsBoolean(false);
    article->post();
    transaction.commit();
    return meter;
}

} // namespace movements
