/*
 * Stores an assistance contract's article line and removes contracts and lines. Each method opens
 * new cursors through opened() on the one folder given at construction, so calls share no cursor
 * position or filter. addLine refuses a second line and a missing article. It then copies the
 * article's model, serial and address, with the name found in the col::ms table, into a new line
 * numbered by Utility::nextId. dropUnstored and remove delete a contract's lines through linesOf;
 * remove also deletes the contract row inside one transaction.
 */
#include "ContractRecords.h"

#include "store/Archive.h"
#include "store/ColumnNames.h"
#include "store/Cursor.h"
#include "store/StoreError.h"
#include "store/Utility.h"

#include <memory>

namespace contracts {

namespace col = store::columns;

QString ContractRecords::oneLine()
{
    return QStringLiteral("Si puo inserire un solo articolo per singolo contratto");
}

namespace {

QLatin1String n(const char *name)
{
    return QLatin1String(name);
}

std::unique_ptr<store::Cursor> opened(const QString &folder, const char *table)
{
    auto c = std::make_unique<store::Cursor>();
    c->setFolder(folder);
    c->setTableName(n(table));
    c->open();
    return c;
}

// The lines of one contract, on a cursor of their own.
std::unique_ptr<store::Cursor> linesOf(const QString &folder, int contractId)
{
    auto lines = opened(folder, col::linee_contratti::table);
    // Only the rows whose contract column equals contractId stay on this cursor, so isEmpty means
    // the contract has no line.
    lines->applyFilter({{n(col::linee_contratti::contractId), store::FilterNode::Eq, contractId}});
    return lines;
}

} // namespace

ContractRecords::ContractRecords(QString folder)
    : m_folder(std::move(folder))
{
}

int ContractRecords::nextContractId() const
{
    const auto contracts = opened(m_folder, col::ele_contratti::table);
    return store::Utility::nextId(*contracts, QStringLiteral("id"));
}

bool ContractRecords::isStored(int contractId) const
{
    const auto contracts = opened(m_folder, col::ele_contratti::table);
    return contracts->locate(n(col::ele_contratti::id), contractId);
}

bool ContractRecords::hasLine(int contractId) const
{
    return !linesOf(m_folder, contractId)->isEmpty();
}

int ContractRecords::addLine(int contractId, int articleId) const
{
    // The one-line rule is checked before the article lookup, so a contract that already has its
    // line is refused with oneLine() even for an unknown article.
    if (hasLine(contractId))
        throw store::StoreError(oneLine());
    const auto articles = opened(m_folder, col::articoli::table);
    if (!articles->locate(n(col::articoli::id), articleId))
        throw store::StoreError(QStringLiteral("Articolo %1 non trovato").arg(articleId));
    auto article = [&](const char *f) { return articles->fieldByName(n(f))->value(); };
    // The line shows the model's name, as the article's park does.
    QVariant modelName;
    const QVariant modelId = article(col::articoli::modelId);
    // An article with no model leaves modelName, and so the line's description, as a null value.
    if (!modelId.isNull()) {
        const auto models = opened(m_folder, col::ms::table);
        if (models->locate(n(col::ms::id), modelId))
            modelName = models->fieldByName(n(col::ms::name))->value();
    }

    const auto lines = opened(m_folder, col::linee_contratti::table);
    // The identifier is taken on the line table before append, so it follows the lines already
    // stored.
    const int id = store::Utility::nextId(*lines, QStringLiteral("id"));
    lines->append();
    auto set = [&](const char *f, const QVariant &v) { lines->fieldByName(n(f))->setValue(v); };
    lines->fieldByName(n(col::linee_contratti::id))->setAsInteger(id);
    set(col::linee_contratti::contractId, contractId);
    set(col::linee_contratti::modelId, modelId);
    set(col::linee_contratti::serial, article(col::articoli::serial));
    set(col::linee_contratti::address, article(col::articoli::address));
    set(col::linee_contratti::description, modelName);
    lines->post();
    return id;
}

void ContractRecords::removeLine(int lineId) const
{
    const auto lines = opened(m_folder, col::linee_contratti::table);
    if (lines->locate(n(col::linee_contratti::id), lineId))
        lines->deleteRow();
}

bool ContractRecords::dropUnstored(int contractId) const
{
    // A contract stored meanwhile keeps its lines. Only after that check are the lines looked at,
    // and an empty set returns false without deleting anything.
    if (isStored(contractId))
        return false;
    const auto lines = linesOf(m_folder, contractId);
    if (lines->isEmpty())
        return false;
    lines->deleteAllRows();
    return true;
}

void ContractRecords::remove(int contractId) const
{
    const auto contracts = opened(m_folder, col::ele_contratti::table);
    const auto lines = linesOf(m_folder, contractId);
    store::Transaction transaction(contracts->archive());
    // Lines go before the contract. When the contract row is not found, its lines are still
    // deleted and the transaction still commits.
    lines->deleteAllRows();
    if (contracts->locate(n(col::ele_contratti::id), contractId))
        contracts->deleteRow();
    transaction.commit();
}

} // namespace contracts
