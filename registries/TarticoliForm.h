#pragma once

#include "ui/OnOpenYear.h"
#include "ui/RegisterWindow.h"

#include <functional>
#include <memory>

namespace Ui {
class TarticoliForm;
}
namespace store {
class Cursor;
class DataSource;
class Tdm;
}
namespace ui {
class GridSearch;
}
class QAction;
class QComboBox;
class QMenuBar;

// The articles and the machine park: spare parts and labour (simple
// articles) and fiscal meters with their serial number, in stock or in a
// client's possession. Lists them under a filter built from the panel above
// the grid, adds and edits both kinds, ties a meter to its owner, deletes an
// article nothing refers to and prints the list.

class TarticoliForm : public ui::RegisterWindow, public ui::OnOpenYear
{
    Q_OBJECT
public:
    // The words of the window, also for its tests.
    static const QString kNotAssociable, kNoMeterModel, kNoSerial, kNoDescription, kNoQuantity, kDeleteQuestion,
        kUsedInContract, kUsedInMovement, kUsedInMovementLine, kDeleted;

    // Opens the verification data of the meter with the given article id
    // (set by the program's commands; the button does nothing without it).
    static std::function<int(QWidget *parent, int articleId)> openMeterData;

    explicit TarticoliForm(QWidget *parent = nullptr);
    ~TarticoliForm() override;

    // -1 not chosen, 0 simple, 1 with serial number; follows the kind
    // dialog while it shows.
    int articleKind() const { return m_articleKind; }

    // The expression the panel's choices make, as set on the articles (empty
    // when they make none). A name that matches no row makes a term no
    // article satisfies: the list is then empty, never another's articles.
    QString buildFilter();
    void applyPanelFilter();
    void annullaFiltro();

    void nuovoArticolo();
    void modificaArticolo();
    void modificaOwner();
    void pulisciOwner();
    void pulisciFornitore();
    bool elimina();
    void stampa();
    void datiVerifica();
    void chiudi();

    // Whether the serial-number layout of the edit page is the one showing.
    bool serialLayout() const { return m_serialLayout; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool checkRecord() override;
    bool removeRecord() override;
    bool acceptNewRow() override;
    void aboutToEdit() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openOwnCursors();
    void closeOwnCursors();
    void fillFilterLists();
    void fillList(QComboBox *box, store::Cursor *table, const QString &field);
    void showSerialPart();
    void showSimplePart();
    void lockOwner(bool locked);
    void ownerEntered();
    void ownerLeft();
    void openEditStrip(bool editing);
    QString termFor(QComboBox *box, store::Cursor *table, const QString &nameField, const QString &idField,
                    const QString &filterField);

    std::unique_ptr<Ui::TarticoliForm> ui;
    store::Tdm *m_dm;
    ui::GridSearch *m_search;
    QMenuBar *m_menuBar;
    QAction *m_meterModels, *m_clients, *m_suppliers;
    int m_articleKind = -1;
    bool m_serialLayout = false;
    bool m_filling = false;
    QString m_ownerAtEntry;
    // The window's own lists: clients by name for the owner box, meter
    // models by brand and name for the model box.
    std::unique_ptr<store::Cursor> m_clientsCursor, m_modelsCursor;
    store::DataSource *m_clientsSource, *m_modelsSource;
};

extern TarticoliForm *TarticoliFormRef;
