#include "MovementLines.h"

#include "OwnCursor.h"
#include "store/Archive.h"
#include "store/Field.h"
#include "store/Utility.h"

namespace movements {

const QString kStockPartsFilter = QStringLiteral("[Giacenza_sn]='true' and [Matricola]=''");

namespace {

const QString kNotInStock = QStringLiteral("Articolo non trovato in magazzino");

std::unique_ptr<store::Cursor> linesOf(const QString &folder, int movementId)
{
    return openOwnCursor(folder, QStringLiteral("Mov_articoli"), equals("Id_mov", movementId),
                         QStringLiteral("Id_mov"));
}

void addTo(store::Field *field, int quantity)
{
    field->setValue(field->asInteger() + quantity);
}

} // namespace

MovementLines::MovementLines(QString folder)
    : m_folder(std::move(folder))
{
}

int MovementLines::add(int movementId, int articleId, int quantity)
{
    auto stock = openOwnCursor(m_folder, QStringLiteral("articoli"), equals("Id", articleId));
    if (stock->isEmpty())
        throw store::StoreError(kNotInStock);
    auto lines = linesOf(m_folder, movementId);
    store::Transaction transaction(stock->archive());
    stock->edit();
    addTo(stock->fieldByName(QStringLiteral("Qta")), -quantity);
    stock->post();
    const QString description = stock->fieldByName(QStringLiteral("Descrizione"))->asString();
    auto copy = [&](const char *name) {
        lines->fieldByName(QLatin1String(name))->setValue(stock->fieldByName(QLatin1String(name))->value());
    };
    if (lines->locate(QStringLiteral("Descrizione"), description)) {
        lines->edit();
        for (const char *f : {"Descrizione", "Prezzo_vend", "Iva"})
            copy(f);
        addTo(lines->fieldByName(QStringLiteral("Qta")), quantity);
    } else {
        const int id = store::Utility::nextId(*lines, QStringLiteral("Id"));
        lines->append();
        lines->fieldByName(QStringLiteral("Id"))->setValue(id);
        lines->fieldByName(QStringLiteral("Id_mov"))->setValue(movementId);
        for (const char *f : {"Descrizione", "Barcode", "Prezzo_vend", "Iva"})
            copy(f);
        lines->fieldByName(QStringLiteral("Qta"))->setValue(quantity);
    }
    lines->post();
    const int lineId = lines->fieldByName(QStringLiteral("Id"))->asInteger();
    transaction.commit();
    return lineId;
}

int MovementLines::remove(int lineId, int quantity)
{
    auto line = openOwnCursor(m_folder, QStringLiteral("Mov_articoli"), equals("Id", lineId));
    if (line->isEmpty())
        throw Refusal(kNotInStock);
    // The first stock part of that description in the article page's order.
    auto stock = openOwnCursor(m_folder, QStringLiteral("articoli"), kStockPartsFilter, QStringLiteral("Descrizione"));
    if (!stock->locate(QStringLiteral("Descrizione"), line->fieldByName(QStringLiteral("Descrizione"))->asString()))
        throw Refusal(kNotInStock);
    store::Transaction transaction(stock->archive());
    stock->edit();
    addTo(stock->fieldByName(QStringLiteral("Qta")), quantity);
    stock->post();
    line->edit();
    const int left = line->fieldByName(QStringLiteral("Qta"))->asInteger() - quantity;
    line->fieldByName(QStringLiteral("Qta"))->setValue(left);
    line->post();
    if (left == 0)
        line->deleteRow();
    const int part = stock->fieldByName(QStringLiteral("Id"))->asInteger();
    transaction.commit();
    return part;
}

} // namespace movements
