#pragma once

#include "ui/OnOpenYear.h"

#include <QVariant>

#include "ui/RegisterWindow.h"

#include <QPointer>
#include <memory>

namespace Ui {
class TesercizioForm;
}
namespace store {
class DataSource;
class Query;
class Tdm;
}
namespace ui {
class GridSearch;
}
class QAction;
class QMenuBar;

// The register of client businesses: lists, finds and sorts them, adds and
// edits one with its partita IVA checks, deletes one nothing refers to and
// shows its history of movements and contracts.

class TesercizioForm : public ui::RegisterWindow, public ui::OnOpenYear
{
    Q_OBJECT
public:
    // What the opener wants: with `editClient` (a contract's client), the
    // edit page of `client` when the register has it, and the window closes
    // after the edit.
    struct Opening
    {
        bool editClient = false;
        QVariant client;
    };

    explicit TesercizioForm(QWidget *parent = nullptr);
    TesercizioForm(QWidget *parent, Opening opening);
    ~TesercizioForm() override;

    // The partita IVA the row had when "Modifica/F9" was pressed.
    const QString &pivaAtEditStart() const { return m_pivaAtEditStart; }

    // The commands of the buttons, also for other windows and keys.
    void nuovo();
    void modifica();
    bool ok();
    void annulla();
    bool elimina();
    void scheda();
    void indietro();
    void chiudi();

protected:
    void showEvent(QShowEvent *event) override;
    bool checkRecord() override;
    void aboutToEdit() override;
    void editEnded() override;
    bool removeRecord() override;
    void aboutToOpenEditPage() override;

private:
    void openHistory();
    void closeHistory();
    void leavingHistory();
    void calcMovement(store::Cursor &movements);
    void calcContract(store::Cursor &contracts);

    std::unique_ptr<Ui::TesercizioForm> ui;
    store::Tdm *m_dm;
    Opening m_opening;
    ui::GridSearch *m_search;
    QMenuBar *m_menuBar;
    QAction *m_municipalities;
    QString m_pivaAtEditStart, m_cfAtEditStart;
    // The history page's own queries, built each time it opens.
    std::unique_ptr<store::Query> m_movements, m_contracts, m_contractLine;
    store::DataSource *m_movementsSource, *m_contractsSource, *m_contractLineSource;
};

// The window's global reference: it designates the window while it is open.
extern TesercizioForm *TesercizioFormRef;

// Opens the client register modally over `parent`; returns its modal result.
int showTesercizioForm(QWidget *parent = nullptr);
int showTesercizioForm(QWidget *parent, const TesercizioForm::Opening &opening);
