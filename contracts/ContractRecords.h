#pragma once

#include <QString>
#include <QVariant>

// What of an assistance contract is stored: its identifier when it is
// created, the one machine of the client's park it covers (a line of its
// own, stored as soon as it is chosen), the lines of a new contract given
// up, and the contract with its lines when it is deleted. No widget: it
// opens its own cursors on the year folder and owns its transaction; the
// contracts window calls it and refreshes what it shows.

namespace contracts {

class ContractRecords
{
public:
    // `folder` is the year folder whose archive holds the contracts.
    explicit ContractRecords(QString folder);

    // The identifier a new contract takes.
    int nextContractId() const;
    // Whether the contract is stored / has its machine.
    bool isStored(int contractId) const;
    bool hasLine(int contractId) const;
    // Stores the line of `contractId` for the article `articleId` (its
    // serial, model, address and the model's name) and returns the line's
    // identifier. A contract covers one machine: throws store::StoreError
    // with oneLine() when it has one, and when the article is not there.
    int addLine(int contractId, int articleId) const;
    // Removes one line; nothing happens when it is already gone.
    void removeLine(int lineId) const;
    // A new contract given up: its lines were stored as they were added, and
    // go unless the contract itself was stored meanwhile. Returns whether
    // lines were removed.
    bool dropUnstored(int contractId) const;
    // Deletes the contract and its lines in one transaction: the contract
    // never stays without its machine, nor a line without its contract.
    void remove(int contractId) const;

    // What a second machine for one contract is refused with.
    static QString oneLine();

private:
    QString m_folder;
};

} // namespace contracts
