#pragma once

#include "ui/OnOpenYear.h"
#include "ui/RegisterWindow.h"

#include <QVariant>
#include <functional>
#include <memory>

namespace Ui {
class TELENCO_CONTRATTIFORM;
}
namespace contracts {
class ContractRecords;
}
namespace store {
class Cursor;
class DataSource;
class Field;
class Tdm;
}
class QMenuBar;

// The assistance contracts: the list ordered by expiry with its filter,
// the entry of a contract with the one machine of the client's park it
// covers, and from here the printouts and the intervention on a contract's
// meter. It works on the data module's contracts, their lines and the
// articles; the lists of its type and client boxes come from cursors of
// its own, open while the window shows.

class TELENCO_CONTRATTIFORM : public ui::RegisterWindow, public ui::OnOpenYear
{
    Q_OBJECT
public:
    static const QString kOneLine;
    static const QString kNoLine1, kNoLine2;
    static const QString kDots;

    explicit TELENCO_CONTRATTIFORM(QWidget *parent = nullptr);
    ~TELENCO_CONTRATTIFORM() override;

    // The filter text "Filtra" builds; empty when nothing names a type, a
    // client or a complete expiry range. The ids are those of the names
    // found, null when the box's text names none.
    static QString buildFilter(const QVariant &typeId, const QString &from, const QString &to,
                               const QVariant &clientId);

    void nuovo();
    void modifica();
    bool ok();
    void annulla();
    bool elimina();
    void chiudi();
    void filtra();
    void tutti();
    void aggiungiRiga();
    void eliminaRiga();
    void stampaContratto();
    void stampaElenco();
    void fissaIntervento();
    void mostraTelefono();
    void modificaEsercizio();
    QString recordCountText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool acceptNewRow() override;
    void aboutToEdit() override;
    void editEnded() override;
    bool checkRecord() override;
    bool removeRecord() override;

private:
    void openOwnCursors();
    void closeOwnCursors();
    void fillFilterLists();
    void showRecordCount();
    void onFieldChanged(store::Field *field);
    void onDurationChosen();
    void computeEndDate();
    void showClientArticles(const QVariant &clientId);
    bool contractHasLine();
    // The operation on the year's contracts that the buttons call.
    contracts::ContractRecords records() const;

    std::unique_ptr<Ui::TELENCO_CONTRATTIFORM> ui;
    store::Tdm *m_dm;
    std::unique_ptr<store::Cursor> m_types, m_clients;
    store::DataSource *m_typesSource, *m_clientsSource;
    QMenuBar *m_menuBar;
    // The identifier of the contract "Nuovo" appended, until its insert ends.
    QVariant m_newId;
    bool m_computing = false;
};

extern TELENCO_CONTRATTIFORM *ELENCO_CONTRATTIFORM;

// Opens the contracts window modally over `parent`; returns its modal result.
int showTELENCO_CONTRATTIFORM(QWidget *parent = nullptr);
