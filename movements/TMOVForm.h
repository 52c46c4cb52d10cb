#pragma once

#include "ui/OnOpenYear.h"
#include "ui/PagedDialog.h"
#include "ui/RowSnapshot.h"

#include <QColor>
#include <QDate>
#include <QVariant>
#include <functional>
#include <memory>

namespace Ui {
class TMOVForm;
}
namespace store {
class Cursor;
class Query;
class DataSource;
class Field;
class Tdm;
}
class MovListPage;
namespace movements {
struct MovementMeter;
}
namespace ui {
class DbGrid;
}
class QLineEdit;
class QMenuBar;
class QStringListModel;

// The movement register: the movements of the working year on four list
// pages (all of them, interventions, repairs, sales) with their filter
// panels, the entry of one movement and of its verification records for
// the Revenue Agency. It works on the data module's movement cursor, whose
// filter it leaves in force when it closes, and keeps cursors of its own
// for its selectors and for the records of the current movement. What is
// stored beside the movement (meters, parts, records, deletes) is written
// by the operations of this folder.

class TMOVForm : public ui::PagedDialog, public ui::OnOpenYear
{
    Q_OBJECT
public:
    // From where the window was opened.
    enum class Mode { WholeRegister, Interventions, Repairs, Sales, ContractIntervention };

    // What the opener wants: the list to show and, for a contract's
    // intervention, the contract and the line of the meter it is for (a
    // line id of 0: the contract's client alone).
    struct Opening
    {
        Mode mode = Mode::WholeRegister;
        int contractId = 0, contractLineId = 0;
    };

    explicit TMOVForm(QWidget *parent = nullptr);
    TMOVForm(QWidget *parent, Opening opening);
    ~TMOVForm() override;

    // Hooks the program sets: today's date (tests fix it), the text the
    // register writes each filter it builds into (the program's last filter
    // text).
    static std::function<QDate()> today;
    static QString *lastFilterText;

    Mode mode() const { return m_opening.mode; }

    // The font colour of a movement's row in every list.
    static QColor rowColour(const QVariant &evasaSn, const QVariant &daFattSn, const QVariant &fattSn);

    MovListPage *generalPage() const;
    MovListPage *kindPage(Mode mode) const;
    MovListPage *modePage() const; // the list page of the opening mode
    QString topLine() const;

    // The commands of the list pages, each acting on its page.
    void filtra(MovListPage *page);
    void pulisci(MovListPage *page);
    void tutti(MovListPage *page);
    void nuovo(MovListPage *page);
    void modifica(MovListPage *page);
    bool elimina(MovListPage *page);
    void chiudi();
    void segnaEvasa(MovListPage *page);
    // The printouts, each shown in the preview.
    void stampaElenco();
    void stampaAppuntamenti();
    void stampaFoglio();
    // The entry page.
    bool ok();
    void annulla();
    void varia();
    // The verification records.
    void nuovoAe();
    void modificaAe();
    void eliminaAe();
    bool okAe();
    void annullaAe();

    // The meter and the article lines (each command's writes are one
    // transaction: the movement's meter, the meter given back and the
    // stock quantities change together or not at all).
    void selezionaArticolo();
    void chooseClientArticle();
    void chooseStockMeter();
    void inserisciModifica(MovListPage *page);
    void aggiungi();
    void rimuovi();
    void conferma();
    void aggiungiMerce();
    QWidget *articlePage() const { return m_articlePage; }
    // The parts in stock the article page lists: a cursor of the window's
    // own, so that the data module's articles are neither filtered nor moved.
    store::Cursor *stockParts() const { return m_stockParts; }

    store::Cursor *verificationRecords() const { return m_records; }
    store::Cursor *articleLines() const { return m_lines; }
    store::Cursor *clientArticles() const;
    store::Cursor *stockMeters() const;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    QString closeRefusal() const override;
    // Leaving the entry or the verification page with changes asks first:
    // "Sì" is that page's "OK", "No" its "Annulla".
    bool hasUnsavedChanges() const override;
    bool saveChanges() override;
    void discardChanges() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeOwnCursors();
    void openOwnCursors();
    void closeOwnCursors();
    void bindEntryPage();
    void bindVerificationPage();
    void connectPage(MovListPage *page);
    void attachListPage(MovListPage *shown);
    void bindEntryControls(bool bound);
    void buildMenu();
    void fillFilterLists();
    void startFilter();
    void startContractIntervention();
    bool setMovementFilter(const QString &expression, const QString &failureText);
    QString lastFilter() const;
    void showTopLine(const QString &text);
    void rememberFilter(const QString &text);
    QString todayText() const;
    QVariant kindId(const QString &description) const;
    bool beginNew(const QString &kind, bool typeEditable);
    void openEntryPage(bool typeEditable);
    void showModePage();
    void endEntry();
    QString folder() const;
    int currentMovementId() const;
    // Writes a meter choice into the movement being entered.
    void takeMeter(const movements::MovementMeter &meter);
    // Re-reads the cursors an operation wrote behind, where they stand.
    void reread(std::initializer_list<store::Cursor *> cursors);
    bool isWorkingPageShowing() const;
    // The list page showing, or none while a movement is being worked on.
    MovListPage *listPageShowing() const;
    void checkTechnicianValidity();
    void lookUpMunicipality();
    void onRecordFieldChanged(store::Field *field);
    void buildArticlePage();
    void openStockParts();
    void rereadStock();
    int quantity() const;

    std::unique_ptr<Ui::TMOVForm> ui;
    store::Tdm *m_dm;
    Opening m_opening;
    QMenuBar *m_menuBar = nullptr;
    QStringListModel *m_clientNames = nullptr, *m_technicianNames = nullptr, *m_kindNames = nullptr;
    store::Cursor *m_clients = nullptr, *m_meters = nullptr, *m_kinds = nullptr, *m_records = nullptr,
                  *m_lines = nullptr, *m_stockParts = nullptr;
    store::Query *m_clientArticles = nullptr, *m_stockMeters = nullptr;
    store::DataSource *m_clientArticlesSource = nullptr, *m_stockMetersSource = nullptr, *m_linesSource = nullptr,
                      *m_stockPartsSource = nullptr;
    QWidget *m_articlePage = nullptr;
    QLineEdit *m_quantity = nullptr;
    ui::DbGrid *m_stockGrid = nullptr, *m_linesGrid = nullptr;
    store::DataSource *m_clientsSource = nullptr, *m_metersSource = nullptr, *m_kindsSource = nullptr,
                      *m_recordsSource = nullptr;
    // What the movement's stock fields held when its entry began: a meter
    // taken before it is not given back by its "Annulla".
    bool m_stockAtStart = false;
    QString m_serialAtStart;
    // What the movement and the verification record held when their page
    // opened.
    ui::RowSnapshot m_movementAtStart, m_recordAtStart;
};

extern TMOVForm *MOVW;

// Opens the movement register modally over `parent` for what `opening`
// says; returns its modal result.
int showTMOVForm(QWidget *parent = nullptr);
int showTMOVForm(QWidget *parent, const TMOVForm::Opening &opening);
