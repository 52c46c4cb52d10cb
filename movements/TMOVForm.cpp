#include "TMOVForm.h"
#include "ui_TMOVForm.h"

#include "ContractIntervention.h"
#include "MeterStock.h"
#include "MovFilter.h"
#include "MovListPage.h"
#include "MovPrintouts.h"
#include "MovementDeletion.h"
#include "MovementLines.h"
#include "OwnCursor.h"
#include "VerificationRecords.h"
#include "TSel_arteseForm.h"
#include "TsegnaevasaForm.h"
#include "registries/OpenersArticoli.h"
#include "registries/TesercizioForm.h"
#include "registries/TtecnicoForm.h"
#include "store/Archive.h"
#include "store/DataModule.h"
#include "store/Field.h"
#include "store/Log.h"
#include "store/Messages.h"
#include "store/MovementReads.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/Utility.h"
#include "ui/DbGrid.h"
#include "ui/FieldLink.h"
#include "ui/FilterOrWarn.h"
#include "ui/ModalWindow.h"
#include "ui/RegisterWindow.h"
#include "ui/TabOrder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStringListModel>
#include <QTime>

TMOVForm *MOVW = nullptr;

std::function<QDate()> TMOVForm::today = [] { return QDate::currentDate(); };
QString *TMOVForm::lastFilterText = nullptr;

int showTMOVForm(QWidget *parent)
{
    return showTMOVForm(parent, {});
}

int showTMOVForm(QWidget *parent, const TMOVForm::Opening &opening)
{
    return ui::showModal(MOVW, parent, opening);
}

namespace {

const QString kNothingToEdit = QStringLiteral("nulla da modificare");
const QString kNothingToDelete = QStringLiteral("Nulla da eliminare");
const QString kClientData = QStringLiteral("Inserire correttamente i dati dell\"Esercizio.");

store::MessageService &messages()
{
    return store::MessageService::instance();
}

QString kindName(TMOVForm::Mode mode)
{
    switch (mode) {
    case TMOVForm::Mode::Interventions:
    case TMOVForm::Mode::ContractIntervention:
        return QStringLiteral("INTERVENTO");
    case TMOVForm::Mode::Repairs:
        return QStringLiteral("RIPARAZIONE");
    case TMOVForm::Mode::Sales:
        return QStringLiteral("VENDITA");
    case TMOVForm::Mode::WholeRegister:
        break;
    }
    return {};
}

bool isTrue(const QVariant &v)
{
    return v.isValid() && !v.isNull() && v.toBool();
}

bool fieldEmpty(const store::Field *f)
{
    return !f || f->isNull() || f->asString().isEmpty();
}

// The texts of one field over every visible row, without moving the cursor.
QStringList columnTexts(store::Cursor *cursor, const QString &fieldName)
{
    QStringList out;
    if (!cursor || !cursor->isOpen())
        return out;
    const store::Field *field = cursor->findField(fieldName);
    if (!field)
        return out;
    for (const QVariantList &values : cursor->visibleValues({field->name()})) // one pass, not a read a row
        if (!values.isEmpty())
            out << field->displayTextOf(values.at(0));
    return out;
}

// A date box shows its empty mask, or less than a whole date's digits.
bool dateBlank(const QLineEdit *box)
{
    return !movements::dateBoxFilled(box->displayText());
}

const char *const kVerificationKinds[] = {"1=Nuova Istallazione", "2=Dismissione", "3=Defiscalizzazione", "4=Cessione",
                                          "5=Verifica Annuale"};

} // namespace

TMOVForm::TMOVForm(QWidget *parent)
    : TMOVForm(parent, Opening())
{
}

TMOVForm::TMOVForm(QWidget *parent, Opening opening)
    : ui::PagedDialog(parent), ui(std::make_unique<Ui::TMOVForm>()), m_dm(store::dm()), m_opening(opening)
{
    ui->setupUi(this);
    setPages(ui->pages, ui->entryPage);
    ui->interventionsPage->setKind(QStringLiteral("INTERVENTI"), QStringLiteral("INTERVENTO"));
    ui->repairsPage->setKind(QStringLiteral("RIPARAZIONI"), QStringLiteral("RIPARAZIONE"));
    ui->salesPage->setKind(QStringLiteral("VENDITE"), QStringLiteral("VENDITA"));

    makeOwnCursors();
    for (MovListPage *page : {ui->generalPage, ui->interventionsPage, ui->repairsPage, ui->salesPage})
        connectPage(page);
    bindEntryPage();
    bindVerificationPage();
    buildArticlePage();
    ui->selezionaArticoloButton->setEnabled(true);
    connect(ui->selezionaArticoloButton, &QPushButton::clicked, this, &TMOVForm::selezionaArticolo);
    buildMenu();
    // The captions promise them: "Nuovo Mov /F8", "Modifica Mov /F9", on
    // whichever list page shows, wherever the focus is in the window.
    auto key = [this](Qt::Key k, const char *name, void (TMOVForm::*command)(MovListPage *)) {
        auto *shortcut = new QShortcut(QKeySequence(k), this);
        shortcut->setObjectName(QLatin1String(name));
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, command] {
            if (MovListPage *page = listPageShowing())
                (this->*command)(page);
        });
    };
    key(Qt::Key_F8, "nuovoKey", &TMOVForm::nuovo);
    key(Qt::Key_F9, "modificaKey", &TMOVForm::modifica);
    connect(ui->pages, &QStackedWidget::currentChanged, this, [this] {
        QWidget *page = ui->pages->currentWidget();
        if (auto *list = qobject_cast<MovListPage *>(page))
            attachListPage(list);
        bindEntryControls(page == ui->entryPage);
    });
    attachListPage(ui->generalPage);
    resize(1280, 860);
}

TMOVForm::~TMOVForm()
{
    closeOwnCursors();
}

QColor TMOVForm::rowColour(const QVariant &evasaSn, const QVariant &daFattSn, const QVariant &fattSn)
{
    QColor colour(0xFF, 0, 0);
    if (isTrue(evasaSn))
        colour = QColor(0, 0x80, 0);
    if (isTrue(evasaSn) && isTrue(daFattSn) && isTrue(fattSn))
        colour = QColor(0, 0, 0xFF);
    return colour;
}

MovListPage *TMOVForm::generalPage() const
{
    return ui->generalPage;
}

MovListPage *TMOVForm::kindPage(Mode mode) const
{
    switch (mode) {
    case Mode::Interventions:
    case Mode::ContractIntervention:
        return ui->interventionsPage;
    case Mode::Repairs:
        return ui->repairsPage;
    case Mode::Sales:
        return ui->salesPage;
    case Mode::WholeRegister:
        break;
    }
    return ui->generalPage;
}

MovListPage *TMOVForm::modePage() const
{
    return kindPage(m_opening.mode);
}

QString TMOVForm::topLine() const
{
    return ui->filterLine->text();
}

// --- own cursors -----------------------------------------------------------

void TMOVForm::makeOwnCursors()
{
    auto make = [this](const QString &table, store::DataSource **source) {
        auto *c = new store::Cursor(this);
        c->setTableName(table);
        if (source)
            *source = new store::DataSource(c, this);
        return c;
    };
    m_clients = make(QStringLiteral("esercizio"), &m_clientsSource);
    m_clients->setIndexName(QStringLiteral("rs_index"));
    m_meters = make(QStringLiteral("ms"), &m_metersSource);
    m_kinds = make(QStringLiteral("tipo_mov"), &m_kindsSource);
    m_records = make(QStringLiteral("misurazioni"), &m_recordsSource);
    m_records->setIndexName(QStringLiteral("idmov_index"));
    m_records->setMasterSource(m_dm->dsMOV, QStringLiteral("Id"));
    m_lines = make(QStringLiteral("Mov_articoli"), nullptr);
    m_lines->setIndexName(QStringLiteral("mov_index"));
    m_lines->setMasterSource(m_dm->dsMOV, QStringLiteral("Id"));
    m_linesSource = new store::DataSource(m_lines, this);
    m_stockParts = make(QStringLiteral("articoli"), &m_stockPartsSource);
    m_stockParts->setIndexFieldNames(QStringLiteral("Descrizione"));
    m_clientArticles = new store::Query(this);
    store::MovementReads::clientArticles(*m_clientArticles, 0);
    m_clientArticlesSource = new store::DataSource(m_clientArticles, this);
    m_stockMeters = new store::Query(this);
    store::MovementReads::stockMeters(*m_stockMeters);
    m_stockMetersSource = new store::DataSource(m_stockMeters, this);
}

store::Cursor *TMOVForm::clientArticles() const
{
    return m_clientArticles;
}

store::Cursor *TMOVForm::stockMeters() const
{
    return m_stockMeters;
}

void TMOVForm::openOwnCursors()
{
    const QString folder = m_dm->Tabmov->folder();
    for (store::Cursor *c : {m_clients, m_meters, m_kinds, m_records, m_lines, m_stockParts})
        c->setFolder(folder);
    if (m_records->fields().empty()) {
        using store::FieldType;
        m_records->addAllFields();
        m_records->addCalculatedField(QStringLiteral("tipo_int"), FieldType::String, 120);
        m_records->addLookupField(QStringLiteral("marchio_ms"), FieldType::String, 100, QStringLiteral("ID_MS"), m_meters,
                                  QStringLiteral("Id_ms"), QStringLiteral("Marchio_ms"));
        m_records->addLookupField(QStringLiteral("logotipo_ms"), FieldType::String, 10, QStringLiteral("ID_MS"),
                                  m_meters, QStringLiteral("Id_ms"), QStringLiteral("Logotipo_ms"));
        m_records->addLookupField(QStringLiteral("sigillo_tecnico"), FieldType::String, 100, QStringLiteral("ID_TECNICO"),
                                  m_dm->Tabtecnico, QStringLiteral("Id_tecnico"), QStringLiteral("Cogn_no_sigillo"));
        m_records->onCalcFields = [](store::Cursor &c) {
            const QString code = c.fieldByName(QStringLiteral("TIPO_INTERVENTO"))->asString();
            QString label;
            for (const char *item : kVerificationKinds)
                if (code.size() == 1 && QLatin1String(item).startsWith(code + QLatin1Char('=')))
                    label = QString::fromUtf8(item + 2);
            c.fieldByName(QStringLiteral("tipo_int"))->setValue(label.isEmpty() ? QVariant() : QVariant(label));
        };
    }
    // The parts in stock are opened with the article page (rereadStock):
    // finding none among thousands of articles is a walk of the whole table
    // that opening the register would wait for, for a page seldom shown.
    for (store::Cursor *c : {m_clients, m_meters, m_kinds, m_records, m_lines})
        c->open();
    for (store::Query *q : {m_clientArticles, m_stockMeters})
        q->setFolder(folder);
    if (m_clientArticles->fields().empty()) {
        using store::FieldType;
        m_clientArticles->addLookupField(QStringLiteral("ms"), FieldType::String, 100, QStringLiteral("Id_ms"), m_meters,
                                         QStringLiteral("Id_ms"), QStringLiteral("Denominazione_ms"));
        m_stockMeters->addCalculatedField(QStringLiteral("denom_ms"), FieldType::String, 50);
        m_stockMeters->addCalculatedField(QStringLiteral("marchio_ms"), FieldType::String, 40);
        store::Cursor *models = m_dm->Tabms;
        m_stockMeters->onCalcFields = [models](store::Cursor &c) {
            QVariant denomination, brand;
            try {
                const QVariant model = c.fieldByName(QStringLiteral("Id_ms"))->value();
                if (models->isOpen() && !model.isNull() && models->locate(QStringLiteral("Id_ms"), model)) {
                    denomination = models->fieldByName(QStringLiteral("Denominazione_ms"))->value();
                    brand = models->fieldByName(QStringLiteral("Marchio_ms"))->value();
                }
            } catch (const store::StoreError &e) {
                qCWarning(lcUi) << "looking up a stock meter's model:" << e.message();
            }
            c.fieldByName(QStringLiteral("denom_ms"))->setValue(denomination);
            c.fieldByName(QStringLiteral("marchio_ms"))->setValue(brand);
        };
    }
}

void TMOVForm::closeOwnCursors()
{
    for (store::Cursor *c : {static_cast<store::Cursor *>(m_clientArticles), static_cast<store::Cursor *>(m_stockMeters),
                             m_records, m_lines, m_stockParts, m_clients, m_meters, m_kinds})
        if (c && c->isOpen()) {
            try {
                if (c->isEditing())
                    c->cancel();
                c->close();
            } catch (const store::StoreError &e) {
                qCWarning(lcUi) << "closing a cursor of the movement register:" << e.message();
            }
        }
}

// --- layout wiring -------------------------------------------------------------

void TMOVForm::attachListPage(MovListPage *shown)
{
    // Only one list page shows at a time: the others' grids and details
    // would re-read the movements at every move of the cursor for nothing.
    for (MovListPage *page : {ui->generalPage, ui->interventionsPage, ui->repairsPage, ui->salesPage}) {
        store::DataSource *movements = page == shown ? m_dm->dsMOV : nullptr;
        if (page->grid()->dataSource() == movements)
            continue;
        page->grid()->setDataSource(movements);
        for (ui::DbLabel *detail : page->sidePanel()->findChildren<ui::DbLabel *>())
            detail->bind(movements);
        page->verificationGrid()->setDataSource(page == shown ? m_recordsSource : nullptr);
        page->linesGrid()->setDataSource(page == shown ? m_linesSource : nullptr);
    }
}

void TMOVForm::bindEntryControls(bool bound)
{
    // The entry page's boxes follow the movement only while it is entered:
    // the client selector alone holds every client of the register.
    store::DataSource *movements = bound ? m_dm->dsMOV : nullptr;
    if (ui->tipoMovimento->field() && bound)
        return;
    for (ui::DbEdit *box : ui->entryPage->findChildren<ui::DbEdit *>())
        box->bind(movements);
    for (ui::DbLabel *shown : ui->entryPage->findChildren<ui::DbLabel *>())
        shown->bind(movements);
    ui->appuntamento->bind(movements);
    ui->tipoMovimento->bind(movements);
    ui->ragioneSociale->bind(movements);
    ui->tecnico->bind(movements);
}

void TMOVForm::connectPage(MovListPage *page)
{
    ui::DbGrid *grid = page->grid();
    // Widths that keep every column in view beside the side panel.
    const std::pair<const char *, int> columns[] = {
        {"tipo_mov", 110}, {"Data", 78},     {"Ora", 48},          {"ragionesociale", 200}, {"Data_app", 78},
        {"Ora_app", 58},   {"cogn_no_idnumsig", 140}, {"Accordi", 120}, {"Appuntamento", 95}, {"Evasa_sn", 68}};
    QList<ui::DbGrid::Column> shown;
    for (const auto &[field, width] : columns)
        shown.append({QLatin1String(field), QString(), width});
    grid->addColumns(shown);
    grid->setRowForeground([](const ui::GridRow &row) {
        return rowColour(row.value(QStringLiteral("Evasa_sn")), row.value(QStringLiteral("Da_fatt_sn")),
                         row.value(QStringLiteral("Fatt_sn")));
    });

    ui::DbGrid *records = page->verificationGrid();
    QList<ui::DbGrid::Column> recordColumns{{QStringLiteral("tipo_int"), QStringLiteral("Tipo intervento"), 140}};
    for (const char *field : {"MATRICOLA_MS", "PIVA", "COMUNE", "INDIRIZZO", "DATA_INI", "DATA_FINE", "ESITO"})
        recordColumns.append({QLatin1String(field), QString(), -1});
    records->addColumns(recordColumns);
    records->setRowForeground([](const ui::GridRow &) { return QColor(Qt::blue); });

    connect(page->button("filtraButton"), &QPushButton::clicked, this, [this, page] { filtra(page); });
    connect(page->button("pulisciButton"), &QPushButton::clicked, this, [this, page] { pulisci(page); });
    connect(page->button("tuttiButton"), &QPushButton::clicked, this, [this, page] { tutti(page); });
    connect(page->button("nuovoButton"), &QPushButton::clicked, this, [this, page] { nuovo(page); });
    connect(page->button("modificaButton"), &QPushButton::clicked, this, [this, page] { modifica(page); });
    connect(page->button("eliminaButton"), &QPushButton::clicked, this, [this, page] { elimina(page); });
    connect(page->button("chiudiButton"), &QPushButton::clicked, this, &TMOVForm::chiudi);
    for (const char *name : {"segnaEvasaButton", "stampaElencoButton", "stampaFoglioButton", "stampaAppuntamentiButton"})
        page->button(name)->setEnabled(true);
    connect(page->button("segnaEvasaButton"), &QPushButton::clicked, this, [this, page] { segnaEvasa(page); });
    connect(page->button("stampaElencoButton"), &QPushButton::clicked, this, &TMOVForm::stampaElenco);
    connect(page->button("stampaAppuntamentiButton"), &QPushButton::clicked, this, &TMOVForm::stampaAppuntamenti);
    connect(page->button("stampaFoglioButton"), &QPushButton::clicked, this, &TMOVForm::stampaFoglio);
    connect(page->button("inserisciModificaButton"), &QPushButton::clicked, this, [this, page] { inserisciModifica(page); });
    connect(page->button("nuovoAeButton"), &QPushButton::clicked, this, &TMOVForm::nuovoAe);
    connect(page->button("modificaAeButton"), &QPushButton::clicked, this, &TMOVForm::modificaAe);
    connect(page->button("eliminaAeButton"), &QPushButton::clicked, this, &TMOVForm::eliminaAe);
}

void TMOVForm::bindEntryPage()
{
    ui->tecnico->setListSource(m_dm->dstecnico, QStringLiteral("Id_tecnico"), QStringLiteral("Cogn_no_sigillo"));

    connect(ui->okButton, &QPushButton::clicked, this, &TMOVForm::ok);
    connect(ui->annullaButton, &QPushButton::clicked, this, &TMOVForm::annulla);
    // "Annulla" leaves the box being typed in without running its checks.
    ui->annullaButton->setFocusPolicy(Qt::NoFocus);
    connect(ui->variaButton, &QPushButton::clicked, this, &TMOVForm::varia);
    connect(ui->appuntamento, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget *w : {static_cast<QWidget *>(ui->dataAppLabel), static_cast<QWidget *>(ui->dataApp),
                           static_cast<QWidget *>(ui->oraAppLabel), static_cast<QWidget *>(ui->oraApp)})
            w->setVisible(on);
    });
    connect(ui->cercaNuovoButton, &QPushButton::clicked, this, [this] {
        if (!ui->ragioneSociale->currentText().isEmpty())
            m_dm->Tabesercizio->locate(QStringLiteral("Id_esercizio"),
                                       m_dm->Tabmov->fieldByName(QStringLiteral("ID_ESERCIZIO"))->value());
        showTesercizioForm(this);
        ui->ragioneSociale->reloadList();
        m_clients->refresh();
        ui->ragioneSociale->reloadList();
    });
    connect(ui->cercaTecnicoButton, &QPushButton::clicked, this, [this] {
        if (!ui->tecnico->currentText().isEmpty())
            m_dm->Tabtecnico->locate(QStringLiteral("Id_tecnico"),
                                     m_dm->Tabmov->fieldByName(QStringLiteral("ID_TECNICO"))->value());
        showTtecnicoForm(this);
        ui->tecnico->reloadList();
    });
    ui->dataApp->installEventFilter(this);
}

void TMOVForm::bindVerificationPage()
{
    for (ui::DbEdit *box : ui->verificationPage->findChildren<ui::DbEdit *>())
        box->bind(m_recordsSource);
    for (ui::DbLabel *shown : ui->verificationPage->findChildren<ui::DbLabel *>())
        shown->bind(m_recordsSource);
    // The items show their code too ("1=Nuova Istallazione") and store the
    // code alone: the code is written once more before the shown text.
    auto shownWithCode = [](const QStringList &items) {
        QStringList out;
        for (const QString &item : items)
            out << item.left(item.indexOf(QLatin1Char('='))) + QLatin1Char('=') + item;
        return out;
    };
    QStringList kinds;
    for (const char *item : kVerificationKinds)
        kinds << QString::fromUtf8(item);
    ui->tipoIntervento->setCodedItems(shownWithCode(kinds));
    ui->esito->setCodedItems(shownWithCode({QStringLiteral("0=Esito Positivo"), QStringLiteral("1=Esito Negativo")}));
    ui->tipoIntervento->bind(m_recordsSource);
    ui->esito->bind(m_recordsSource);
    ui->tecnicoAe->bind(m_recordsSource);
    ui->tecnicoAe->setListSource(m_dm->dstecnico, QStringLiteral("Id_tecnico"), QStringLiteral("Cogn_nome"));
    ui->misuratore->bind(m_recordsSource);
    for (QWidget *box : {static_cast<QWidget *>(ui->provAe), static_cast<QWidget *>(ui->capAe)})
        ui::RegisterWindow::makeDerived(box);
    ui->comuneAe->installEventFilter(this);
    connect(m_records, &store::Cursor::fieldChanged, this, &TMOVForm::onRecordFieldChanged);
    connect(ui->okAeButton, &QPushButton::clicked, this, &TMOVForm::okAe);
    connect(ui->annullaAeButton, &QPushButton::clicked, this, &TMOVForm::annullaAe);
    ui->annullaAeButton->setFocusPolicy(Qt::NoFocus);
}

void TMOVForm::buildMenu()
{
    m_menuBar = new QMenuBar(this);
    ui->mainLayout->setMenuBar(m_menuBar);
    QMenu *settings = m_menuBar->addMenu(QStringLiteral("Impostazioni"));
    settings->setObjectName(QStringLiteral("menuImpostazioni"));
    QAction *articles = settings->addAction(QStringLiteral("Articoli e parco macchine"));
    articles->setObjectName(QStringLiteral("articoliAction"));
    // The articles window sets its own filter; the opener puts back the
    // one the register's lists had.
    connect(articles, &QAction::triggered, this, [this] { showTarticoliFormKeepingFilter(this); });
    QAction *technicians = settings->addAction(QStringLiteral("Tecnici"));
    technicians->setObjectName(QStringLiteral("tecniciAction"));
    connect(technicians, &QAction::triggered, this, [this] { showTtecnicoForm(this); });
}

// --- showing and closing ---------------------------------------------------------

void TMOVForm::showEvent(QShowEvent *event)
{
    ui::PagedDialog::showEvent(event);
    if (event->spontaneous())
        return;
    showPage(ui->generalPage);
    try {
        openOwnCursors();
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    ui->tipoMovimento->setListSource(m_kindsSource, QStringLiteral("Id"), QStringLiteral("Descrizione"));
    ui->ragioneSociale->setListSource(m_clientsSource, QStringLiteral("Id_esercizio"), QStringLiteral("Ragione_sociale"));
    ui->misuratore->setListSource(m_metersSource, QStringLiteral("Id_ms"), QStringLiteral("Denominazione_ms"));
    ui->tecnico->reloadList();
    ui->tecnicoAe->reloadList();
    startFilter();
}

void TMOVForm::done(int result)
{
    // Closed only through the guard: the own cursors go with the window.
    if (!closeRefusal().isEmpty())
        return;
    closeOwnCursors();
    ui::PagedDialog::done(result);
}

bool TMOVForm::isWorkingPageShowing() const
{
    QWidget *page = currentPage();
    return page == ui->entryPage || page == ui->verificationPage || page == ui->articlePage;
}

MovListPage *TMOVForm::listPageShowing() const
{
    return qobject_cast<MovListPage *>(currentPage());
}

bool TMOVForm::hasUnsavedChanges() const
{
    if (currentPage() == ui->entryPage)
        return m_movementAtStart.changed(m_dm->Tabmov, ui->entryPage);
    if (currentPage() == ui->verificationPage)
        return m_recordAtStart.changed(m_records, ui->verificationPage);
    return false;
}

bool TMOVForm::saveChanges()
{
    if (currentPage() == ui->entryPage)
        return ok();
    if (currentPage() == ui->verificationPage)
        return okAe();
    return false;
}

void TMOVForm::discardChanges()
{
    if (currentPage() == ui->entryPage)
        annulla();
    else if (currentPage() == ui->verificationPage)
        annullaAe();
}

QString TMOVForm::closeRefusal() const
{
    if (isWorkingPageShowing())
        return editPageMessage();
    return isCloseAllowed() ? QString() : otherPagesMessage();
}

void TMOVForm::chiudi()
{
    closeWindow(QDialog::Accepted);
}

// --- filters -------------------------------------------------------------------

QString TMOVForm::todayText() const
{
    return today().toString(QStringLiteral("dd/MM/yyyy"));
}

void TMOVForm::rememberFilter(const QString &text)
{
    if (lastFilterText)
        *lastFilterText = text;
}

void TMOVForm::showTopLine(const QString &text)
{
    ui->filterLine->setText(text);
}

QVariant TMOVForm::kindId(const QString &description) const
{
    store::Cursor *kinds = m_dm->Tabtipomov;
    if (!kinds->isOpen() || !kinds->locate(QStringLiteral("Descrizione"), description))
        return {};
    return kinds->fieldByName(QStringLiteral("Id"))->value();
}

QString TMOVForm::lastFilter() const
{
    return lastFilterText ? *lastFilterText : QString();
}

bool TMOVForm::setMovementFilter(const QString &expression, const QString &failureText)
{
    store::Cursor *movements = m_dm->Tabmov;
    const bool applied = ui::applyFilterOrWarn(*movements, expression, failureText);
    try {
        // The newest movement in view, filtered or not.
        movements->last();
    } catch (const store::StoreError &e) {
        qCWarning(lcUi) << "cannot go to the last movement:" << e.message();
    }
    showTopLine(applied ? expression : QString());
    return applied;
}

void TMOVForm::fillFilterLists()
{
    if (!m_clientNames) {
        m_clientNames = new QStringListModel(this);
        m_technicianNames = new QStringListModel(this);
        m_kindNames = new QStringListModel(this);
    }
    m_clientNames->setStringList(columnTexts(m_dm->Tabesercizio, QStringLiteral("Ragione_sociale")));
    m_technicianNames->setStringList(columnTexts(m_dm->Tabtecnico, QStringLiteral("Cogn_no_sigillo")));
    m_kindNames->setStringList(columnTexts(m_dm->Tabtipomov, QStringLiteral("Descrizione")));
    for (MovListPage *page : {ui->generalPage, ui->interventionsPage, ui->repairsPage, ui->salesPage})
        page->setLists(m_clientNames, m_technicianNames, m_kindNames);
}

void TMOVForm::startFilter()
{
    fillFilterLists();
    const QString last = lastFilter();
    if (!setMovementFilter(movements::startFilter(todayText()), last))
        return;
    if (m_opening.mode == Mode::WholeRegister)
        return;
    const Mode mode = m_opening.mode;
    setWindowTitle(mode == Mode::Repairs ? QStringLiteral("Elenco Riparazioni")
                       : mode == Mode::Sales ? QStringLiteral("Elenco VENDITE")
                                             : QStringLiteral("Elenco INTERVENTI"));
    showPage(modePage());
    const QVariant id = kindId(kindName(mode));
    // Without the kind no movement can be of it: the list stays empty
    // rather than showing another kind, or those without one (read as 0).
    const QString expression = movements::startFilter(todayText(), id.isValid() ? id.toString() : QStringLiteral("-1"));
    if (!setMovementFilter(expression, last))
        return;
    if (mode == Mode::ContractIntervention)
        startContractIntervention();
}

void TMOVForm::filtra(MovListPage *page)
{
    auto byName = [](store::Cursor *cursor, const char *nameField, const char *idField) -> movements::NameLookup {
        return [=](const QString &name) -> std::optional<QString> {
            if (!cursor->isOpen() || !cursor->locate(QLatin1String(nameField), name))
                return std::nullopt;
            return cursor->fieldByName(QLatin1String(idField))->asString();
        };
    };
    const QString expression = movements::buildFilter(page->panelValues(),
                                                      byName(m_dm->Tabesercizio, "Ragione_sociale", "Id_esercizio"),
                                                      byName(m_dm->Tabtecnico, "Cogn_no_sigillo", "Id_tecnico"),
                                                      byName(m_dm->Tabtipomov, "Descrizione", "Id"));
    rememberFilter(expression);
    setMovementFilter(expression, expression);
}

void TMOVForm::pulisci(MovListPage *page)
{
    page->clearPanel();
}

void TMOVForm::tutti(MovListPage *page)
{
    const QString last = lastFilter();
    if (!page->isKindPage()) {
        setMovementFilter(QString(), last);
        return;
    }
    const QVariant id = kindId(page->kind());
    setMovementFilter(movements::kindFilter(id.isValid() ? id.toString() : QStringLiteral("-1")), last);
}

// --- entry of a movement -------------------------------------------------------

void TMOVForm::openEntryPage(bool typeEditable)
{
    showPage(ui->entryPage);
    for (QWidget *box : {static_cast<QWidget *>(ui->piva), static_cast<QWidget *>(ui->indirizzo),
                         static_cast<QWidget *>(ui->comune)})
        box->hide();
    const bool appointment = ui->appuntamento->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(ui->dataAppLabel), static_cast<QWidget *>(ui->dataApp),
                       static_cast<QWidget *>(ui->oraAppLabel), static_cast<QWidget *>(ui->oraApp)})
        w->setVisible(appointment);
    ui->tipoMovimento->setEnabled(typeEditable);
    ui->data->setFocus();
    // The defaults of a new movement, or the stored one, are no change.
    m_movementAtStart.take(m_dm->Tabmov);
}

bool TMOVForm::beginNew(const QString &kind, bool typeEditable)
{
    QVariant id;
    if (!kind.isEmpty()) {
        id = kindId(kind);
        if (!id.isValid()) {
            messages().warning(QStringLiteral("Tipo di movimento \"%1\" non trovato in Tipi movimenti: "
                                              "inserirlo prima di registrare il movimento.")
                                   .arg(kind));
            return false;
        }
    }
    store::Cursor *movements = m_dm->Tabmov;
    movements->append();
    movements->fieldByName(QStringLiteral("Data"))->setValue(today());
    movements->fieldByName(QStringLiteral("Ora"))->setValue(QTime::currentTime());
    if (id.isValid())
        movements->fieldByName(QStringLiteral("Id_tipomov"))->setValue(id);
    movements->fieldByName(QStringLiteral("Dal_magazzino_sn"))->setAsBoolean(false);
    m_stockAtStart = false;
    m_serialAtStart.clear();
    openEntryPage(typeEditable);
    return true;
}

void TMOVForm::nuovo(MovListPage *page)
{
    try {
        beginNew(page->kind(), !page->isKindPage());
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
}

void TMOVForm::modifica(MovListPage *page)
{
    store::Cursor *movements = m_dm->Tabmov;
    // Every page refuses an empty list: there is no row to put in edit state.
    if (movements->isEmpty()) {
        messages().information(kNothingToEdit);
        return;
    }
    try {
        const store::Field *stock = movements->fieldByName(QStringLiteral("Dal_magazzino_sn"));
        m_stockAtStart = !stock->isNull() && stock->asBoolean();
        m_serialAtStart = movements->fieldByName(QStringLiteral("MATRICOLA_MS"))->asString();
        movements->edit();
        openEntryPage(!page->isKindPage());
        // A movement with verification records keeps its client: the
        // records carry the client's data.
        if (!m_records->isEmpty())
            ui->ragioneSociale->setEnabled(false);
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
}

void TMOVForm::segnaEvasa(MovListPage *)
{
    store::Cursor *movements = m_dm->Tabmov;
    if (movements->isEmpty()) {
        messages().information(QStringLiteral("Nessun movimento da completare"));
        return;
    }
    try {
        movements->edit();
        // The window saves with its "OK" and discards on any other way out.
        showTsegnaevasaForm(this);
    } catch (const std::exception &e) {
        if (movements->isEditing())
            movements->cancel();
        ui::reportError(e);
    }
}

void TMOVForm::stampaElenco()
{
    movements::TPrn_elencomov report(*m_dm, lastFilter());
    report.preview(this);
}

void TMOVForm::stampaAppuntamenti()
{
    movements::TPrn_appuntamenti report(*m_dm, lastFilter());
    report.preview(this);
}

void TMOVForm::stampaFoglio()
{
    movements::TPrn_fogliolavoro report(*m_dm);
    report.preview(this);
}

void TMOVForm::varia()
{
    const bool show = ui->piva->isHidden();
    for (QWidget *box : {static_cast<QWidget *>(ui->piva), static_cast<QWidget *>(ui->indirizzo),
                         static_cast<QWidget *>(ui->comune)})
        box->setVisible(show);
}

void TMOVForm::showModePage()
{
    showPage(modePage());
}

void TMOVForm::endEntry()
{
    ui->ragioneSociale->setEnabled(true);
    showModePage();
    if (m_opening.mode == Mode::ContractIntervention)
        closeWindow(QDialog::Accepted);
}

bool TMOVForm::ok()
{
    if (!ui::commitEditors(this))
        return false;
    if (ui->ragioneSociale->currentText().isEmpty()) {
        messages().information(QStringLiteral("Inserire prima la Ditta"));
        ui->ragioneSociale->setFocus();
        return false;
    }
    try {
        m_dm->Tabmov->post();
    } catch (const store::StoreError &e) {
        messages().error(e.message());
        return false;
    }
    endEntry();
    return true;
}

QString TMOVForm::folder() const
{
    return m_dm->Tabmov->folder();
}

int TMOVForm::currentMovementId() const
{
    return m_dm->Tabmov->fieldByName(QStringLiteral("Id"))->asInteger();
}

void TMOVForm::reread(std::initializer_list<store::Cursor *> cursors)
{
    for (store::Cursor *c : cursors)
        try {
            if (c && c->isOpen()) {
                if (c->isEditing())
                    c->cancel();
                c->refresh();
            }
        } catch (const store::StoreError &e) {
            qCWarning(lcUi) << "reading back after an operation:" << e.message();
        }
}

void TMOVForm::annulla()
{
    store::Cursor *movements = m_dm->Tabmov;
    try {
        const store::Field *stock = movements->fieldByName(QStringLiteral("Dal_magazzino_sn"));
        const bool fromStock = !stock->isNull() && stock->asBoolean();
        const QString serial = movements->fieldByName(QStringLiteral("MATRICOLA_MS"))->asString();
        // Only a meter taken during this entry goes back: one taken by an
        // earlier, saved entry still belongs to the saved movement.
        if (fromStock && (!m_stockAtStart || serial != m_serialAtStart)) {
            const QVariant client = movements->fieldByName(QStringLiteral("ID_ESERCIZIO"))->value();
            if (!movements::MeterStock(folder()).giveBack(serial, client, true))
                messages().information(movements::MeterStock::notInArticles(serial));
        }
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    try {
        movements->cancel();
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    endEntry();
}

bool TMOVForm::elimina(MovListPage *)
{
    store::Cursor *movements = m_dm->Tabmov;
    if (movements->isEmpty()) {
        messages().information(kNothingToDelete);
        return false;
    }
    if (!messages().destructiveQuestion(QStringLiteral("Sei sicuro di volere cancellare il movimento selezionato?")))
        return false;
    try {
        movements::MovementDeletion(folder()).remove(currentMovementId());
    } catch (const store::StoreError &e) {
        messages().error(e.message());
        reread({movements, m_records, m_lines});
        return false;
    }
    // The next movement in the list becomes current.
    reread({movements, m_records, m_lines});
    messages().information(QStringLiteral("Movimento eliminato correttamente."));
    return true;
}

void TMOVForm::checkTechnicianValidity()
{
    store::Cursor *movements = m_dm->Tabmov;
    const store::Field *technician = movements->fieldByName(QStringLiteral("ID_TECNICO"));
    const store::Field *appointment = movements->fieldByName(QStringLiteral("Data_app"));
    if (fieldEmpty(technician) || fieldEmpty(appointment))
        return;
    store::Cursor *technicians = m_dm->Tabtecnico;
    if (!technicians->locate(QStringLiteral("Id_tecnico"), technician->value()))
        return;
    const store::Field *end = technicians->fieldByName(QStringLiteral("Data_fine"));
    if (fieldEmpty(end))
        return;
    if (appointment->value().toDate() > end->value().toDate()) {
        messages().information(QStringLiteral("Il rapporto con il tecnico selezionato risulta scaduto."));
        ui->tecnico->setFocus();
    }
}

// --- verification records ------------------------------------------------------

void TMOVForm::nuovoAe()
{
    store::Cursor *movements = m_dm->Tabmov;
    if (movements->isEmpty() || fieldEmpty(movements->fieldByName(QStringLiteral("ID_ESERCIZIO")))) {
        messages().information(
            QStringLiteral("Il movimwento associato è senza esercizio selezionato. Andare in modifica movimento"));
        return;
    }
    try {
        const movements::RecordStart start = movements::VerificationRecords(folder()).newRecord(currentMovementId());
        showPage(ui->verificationPage);
        m_records->append();
        // The client's name shows before the partita IVA is written: its
        // check speaks at once.
        ui->esercizioNome->setText(start.clientName);
        for (const auto &[field, value] : start.fields)
            m_records->fieldByName(field)->setValue(value);
        m_recordAtStart.take(m_records);
        if (QApplication::focusWidget() != ui->pivaAe)
            ui->pivaAe->setFocus();
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
}

void TMOVForm::modificaAe()
{
    if (m_records->isEmpty()) {
        messages().information(kNothingToEdit);
        return;
    }
    try {
        showPage(ui->verificationPage);
        ui->pivaAe->setFocus();
        m_records->edit();
        const QVariant client = m_dm->Tabmov->fieldByName(QStringLiteral("ID_ESERCIZIO"))->value();
        ui->esercizioNome->setText(m_clients->locate(QStringLiteral("Id_esercizio"), client)
                                       ? m_clients->fieldByName(QStringLiteral("Ragione_sociale"))->asString()
                                       : QString());
        m_recordAtStart.take(m_records);
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
}

void TMOVForm::eliminaAe()
{
    if (m_records->isEmpty()) {
        messages().information(kNothingToDelete);
        return;
    }
    try {
        movements::VerificationRecords(folder()).remove(
            m_records->fieldByName(QStringLiteral("ID_MISURAZIONI"))->asInteger());
    } catch (const store::StoreError &e) {
        messages().error(e.message());
    }
    reread({m_records});
}

void TMOVForm::onRecordFieldChanged(store::Field *field)
{
    if (!field)
        return;
    const QString name = field->name();
    if (name.compare(QLatin1String("PIVA"), Qt::CaseInsensitive) == 0) {
        if (!store::Utility::PartitaIvaValida(field->asString())) {
            messages().information(QStringLiteral("Errore P. Iva"));
            ui::returnFocus(ui->pivaAe);
        }
    } else if (name.compare(QLatin1String("DATA_FINE"), Qt::CaseInsensitive) == 0) {
        // A cleared end date has no quarter.
        m_records->fieldByName(QStringLiteral("TRIMESTRE"))
            ->setValue(movements::VerificationRecords::quarterOf(field->isNull() ? QDate() : field->value().toDate()));
    }
}

void TMOVForm::lookUpMunicipality()
{
    if (!m_records->isEditing())
        return;
    const QString comune = m_records->fieldByName(QStringLiteral("COMUNE"))->asString();
    store::Cursor *municipalities = m_dm->Tabcomuni;
    if (!comune.isEmpty() && municipalities->locate(QStringLiteral("COMUNE"), comune)) {
        m_records->fieldByName(QStringLiteral("PROVINCIA"))
            ->setValue(municipalities->fieldByName(QStringLiteral("PROVINCIAI"))->value());
        m_records->fieldByName(QStringLiteral("CAP"))->setValue(municipalities->fieldByName(QStringLiteral("CAP"))->value());
        return;
    }
    messages().information(QStringLiteral("comune errato"));
    m_records->fieldByName(QStringLiteral("PROVINCIA"))->clear();
    m_records->fieldByName(QStringLiteral("CAP"))->clear();
}

bool TMOVForm::okAe()
{
    if (!ui::commitEditors(this))
        return false;
    struct Check
    {
        bool failed;
        QString message;
        QWidget *focus;
    };
    const Check checks[] = {
        {ui->esercizioNome->text().isEmpty(), kClientData, ui->pivaAe},
        {ui->pivaAe->text().isEmpty(), kClientData, ui->pivaAe},
        {ui->comuneAe->text().isEmpty(), kClientData, ui->comuneAe},
        {ui->provAe->text().isEmpty(), kClientData, ui->comuneAe},
        {ui->indirizzoAe->text().isEmpty(), kClientData, ui->indirizzoAe},
        {ui->tecnicoAe->currentText().isEmpty(), QStringLiteral("Inserire correttamente i dati del Tecnico."),
         ui->tecnicoAe},
        {ui->misuratore->currentText().isEmpty(), QStringLiteral("Inserire correttamente i dati del misuratore."),
         ui->misuratore},
        {ui->matricolaMs->text().isEmpty(), QStringLiteral("Inserire la matricola del misuratore."), ui->matricolaMs},
        {ui->tipoIntervento->currentText().isEmpty(), QStringLiteral("Inserire il tipo di intervento sul misuratore."),
         ui->tipoIntervento},
        {dateBlank(ui->dataIni), QStringLiteral("Inserire la data di inizio."), ui->dataIni},
        {dateBlank(ui->dataFine), QStringLiteral("Inserire la data di fine."), ui->dataFine},
        {ui->esito->currentText().isEmpty(), QStringLiteral("Inserire esito intervento."), ui->esito},
    };
    for (const Check &check : checks)
        if (check.failed) {
            messages().warning(check.message);
            ui::returnFocus(check.focus);
            return false;
        }
    try {
        m_records->post();
    } catch (const store::StoreError &e) {
        messages().error(e.message());
        return false;
    }
    showModePage();
    return true;
}

void TMOVForm::annullaAe()
{
    try {
        m_records->cancel();
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    showModePage();
}

// --- contract intervention -------------------------------------------------------

void TMOVForm::startContractIntervention()
{
    if (!beginNew(QStringLiteral("INTERVENTO"), false)) {
        // Nothing to enter: the window has done what it was opened for.
        closeWindow(QDialog::Rejected);
        return;
    }
    store::Cursor *movements = m_dm->Tabmov;
    for (const auto &[field, value] :
         movements::contractInterventionFields(folder(), m_opening.contractId, m_opening.contractLineId))
        movements->fieldByName(field)->setValue(value);
}

// --- events --------------------------------------------------------------------

bool TMOVForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == ui->dataApp && m_dm->Tabmov->isEditing()) {
            ui->dataApp->commit();
            checkTechnicianValidity();
        } else if (watched == ui->comuneAe && m_records->isEditing()) {
            ui->comuneAe->commit();
            lookUpMunicipality();
        }
    }
    return ui::PagedDialog::eventFilter(watched, event);
}

// --- the meter and the article lines ------------------------------------------

namespace {

const char *const kMeterFields[] = {"ID_MS", "MATRICOLA_MS", "Dal_magazzino_sn", "Piva", "INDIRIZZO", "COMUNE",
                                    "PROVINCIA", "CAP"};

// What the movement being entered holds of its meter, to give back.
movements::HeldMeter heldMeter(store::Cursor *movement)
{
    const store::Field *stock = movement->fieldByName(QStringLiteral("Dal_magazzino_sn"));
    return {movement->fieldByName(QStringLiteral("MATRICOLA_MS"))->asString(),
            movement->fieldByName(QStringLiteral("ID_ESERCIZIO"))->value(), !stock->isNull() && stock->asBoolean()};
}

} // namespace

void TMOVForm::takeMeter(const movements::MovementMeter &meter)
{
    store::Cursor *movement = m_dm->Tabmov;
    const QVariant values[] = {meter.modelId,   meter.serial,  meter.fromStock,   meter.piva,
                               meter.indirizzo, meter.comune, meter.provincia, meter.cap};
    int at = 0;
    for (const char *f : kMeterFields)
        movement->fieldByName(QLatin1String(f))->setValue(values[at++]);
}

void TMOVForm::selezionaArticolo()
{
    const QString name = ui->ragioneSociale->currentText();
    if (name.isEmpty()) {
        messages().information(QStringLiteral("inserire prima la ragione sociale"));
        ui->ragioneSociale->setFocus();
        return;
    }
    try {
        QVariant client = 0;
        store::Cursor *clients = m_dm->Tabesercizio;
        if (clients->locate(QStringLiteral("Ragione_sociale"), name))
            client = clients->fieldByName(QStringLiteral("Id_esercizio"))->value();
        if (m_clientArticles->isOpen())
            m_clientArticles->close();
        store::MovementReads::clientArticles(*m_clientArticles, client);
        m_clientArticles->open();
        if (m_stockMeters->isOpen())
            m_stockMeters->close();
        m_stockMeters->open();
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    TSel_arteseForm::clientArticles = m_clientArticlesSource;
    TSel_arteseForm::stockMeters = m_stockMetersSource;
    TSel_arteseForm::onOk = [this](TSel_arteseForm *, TSel_arteseForm::Page page) {
        if (page == TSel_arteseForm::StockPage)
            chooseStockMeter();
        else
            chooseClientArticle();
    };
    // A sale takes its meter from stock; every other kind, known or not,
    // from the client's machine park.
    const bool sale = ui->tipoMovimento->currentText() == QLatin1String("VENDITA");
    showTSel_arteseForm(sale ? TSel_arteseForm::StockPage : TSel_arteseForm::ClientPage, this);
    TSel_arteseForm::onOk = nullptr;
}

void TMOVForm::chooseClientArticle()
{
    if (!m_clientArticles->isOpen() || m_clientArticles->isEmpty())
        return;
    try {
        const int article = m_clientArticles->fieldByName(QStringLiteral("Id"))->asInteger();
        takeMeter(movements::MeterStock(folder()).chooseClientArticle(article, heldMeter(m_dm->Tabmov)));
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    if (selArteseForm)
        selArteseForm->accept();
}

void TMOVForm::chooseStockMeter()
{
    if (!m_stockMeters->isOpen() || m_stockMeters->isEmpty()) {
        if (selArteseForm)
            selArteseForm->accept();
        return;
    }
    store::Cursor *movement = m_dm->Tabmov;
    try {
        const int article = m_stockMeters->fieldByName(QStringLiteral("Id"))->asInteger();
        const QVariant client = movement->fieldByName(QStringLiteral("ID_ESERCIZIO"))->value();
        takeMeter(movements::MeterStock(folder()).takeFromStock(article, client, heldMeter(movement)));
    } catch (const movements::Refusal &refusal) {
        // The chooser stays open for another choice.
        messages().information(refusal.message());
        return;
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    if (selArteseForm)
        selArteseForm->accept();
}

void TMOVForm::buildArticlePage()
{
    m_articlePage = new QWidget;
    m_articlePage->setObjectName(QStringLiteral("articlePage"));
    auto *v = new QVBoxLayout(m_articlePage);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Articoli in magazzino senza matricola (ricambi, ecc...)"), m_articlePage));
    auto *addStock = new QPushButton(QStringLiteral("aggiungi merce in magazzino"), m_articlePage);
    addStock->setObjectName(QStringLiteral("aggiungiMerceButton"));
    top->addWidget(addStock);
    top->addStretch();
    v->addLayout(top);
    m_stockGrid = new ui::DbGrid(m_articlePage);
    m_stockGrid->setObjectName(QStringLiteral("stockGrid"));
    for (const char *f : {"Descrizione", "Barcode", "Qta", "Prezzo_acq", "Prezzo_vend", "Iva", "Giacenza_sn"})
        m_stockGrid->addColumn(QLatin1String(f));
    m_stockGrid->setReadOnly(true);
    v->addWidget(m_stockGrid, 1);
    auto *middle = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Aggiungi "), m_articlePage);
    add->setObjectName(QStringLiteral("aggiungiButton"));
    auto *remove = new QPushButton(QStringLiteral("Rimuovi"), m_articlePage);
    remove->setObjectName(QStringLiteral("rimuoviButton"));
    m_quantity = new QLineEdit(QStringLiteral("1"), m_articlePage);
    m_quantity->setObjectName(QStringLiteral("quantita"));
    m_quantity->setMaximumWidth(60);
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addWidget(m_quantity);
    middle->addWidget(
        new QLabel(QStringLiteral("Articoli usati nell'intervento (riparazione,intervento,vendita)"), m_articlePage));
    middle->addStretch();
    v->addLayout(middle);
    m_linesGrid = new ui::DbGrid(m_articlePage);
    m_linesGrid->setObjectName(QStringLiteral("movLinesGrid"));
    for (const char *f : {"Descrizione", "Barcode", "Qta", "Prezzo_vend", "Iva"})
        m_linesGrid->addColumn(QLatin1String(f));
    m_linesGrid->setReadOnly(true);
    // The price the client pays stands out on a very light blue.
    m_linesGrid->setRowBackground([](const ui::GridRow &row) {
        return row.field == QLatin1String("Prezzo_vend") ? QColor(0xF0, 0xFA, 0xFF) : QColor();
    });
    v->addWidget(m_linesGrid, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *confirm = new QPushButton(QStringLiteral("Conferma"), m_articlePage);
    confirm->setObjectName(QStringLiteral("confermaButton"));
    bottom->addWidget(confirm);
    v->addLayout(bottom);
    ui->pages->addWidget(m_articlePage);

    connect(add, &QPushButton::clicked, this, &TMOVForm::aggiungi);
    connect(remove, &QPushButton::clicked, this, &TMOVForm::rimuovi);
    connect(confirm, &QPushButton::clicked, this, &TMOVForm::conferma);
    connect(addStock, &QPushButton::clicked, this, &TMOVForm::aggiungiMerce);
    // The grids read their cursors only while the page shows.
    connect(ui->pages, &QStackedWidget::currentChanged, this, [this] {
        const bool shown = ui->pages->currentWidget() == m_articlePage;
        m_stockGrid->setDataSource(shown ? m_stockPartsSource : nullptr);
        m_linesGrid->setDataSource(shown ? m_linesSource : nullptr);
    });
}

void TMOVForm::openStockParts()
{
    if (m_stockParts->isOpen())
        return;
    // The article page lists the parts in stock, and nothing else.
    m_stockParts->setFolder(m_dm->Tabmov->folder());
    m_stockParts->applyFilter(movements::kStockPartsFilter);
    m_stockParts->open();
    // The stock grid shows the prices as the data module's articles do.
    for (const char *name : {"Prezzo_acq", "Prezzo_vend"}) {
        const store::Field *shared = m_dm->Tabarticoli->findField(QLatin1String(name));
        store::Field *own = m_stockParts->findField(QLatin1String(name));
        if (shared && own) {
            own->setDisplayFormat(shared->displayFormat());
            own->setEditFormat(shared->editFormat());
        }
    }
}

void TMOVForm::rereadStock()
{
    // Opened now, it reads what is there; open since an earlier showing,
    // what other windows wrote meanwhile (the articles window, another
    // movement) is in the page's list when it shows.
    if (!m_stockParts->isOpen()) {
        openStockParts();
        return;
    }
    reread({m_stockParts});
}

void TMOVForm::inserisciModifica(MovListPage *)
{
    if (m_dm->Tabmov->isEmpty() || fieldEmpty(m_dm->Tabmov->fieldByName(QStringLiteral("ID_ESERCIZIO")))) {
        messages().information(
            QStringLiteral("Il movimento associato è senza esercizio selezionato. Andare in modifica movimento"));
        return;
    }
    try {
        rereadStock();
        showPage(m_articlePage);
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
}

int TMOVForm::quantity() const
{
    bool whole = false;
    const int q = m_quantity->text().trimmed().toInt(&whole);
    return whole ? q : 1;
}

void TMOVForm::aggiungi()
{
    store::Cursor *stock = m_stockParts;
    if (!stock->isOpen() || stock->isEmpty()) {
        messages().information(QStringLiteral("nulla da aggiungere"));
        return;
    }
    try {
        const int line = movements::MovementLines(folder()).add(
            currentMovementId(), stock->fieldByName(QStringLiteral("Id"))->asInteger(), quantity());
        reread({stock, m_dm->Tabarticoli, m_lines});
        // The line just written is the one "Rimuovi" acts on next.
        m_lines->locate(QStringLiteral("Id"), line);
    } catch (const std::exception &e) {
        reread({stock, m_dm->Tabarticoli, m_lines});
        ui::reportError(e);
    }
}

void TMOVForm::rimuovi()
{
    if (m_lines->isEmpty()) {
        messages().information(QStringLiteral("Articolo non trovato in magazzino"));
        return;
    }
    try {
        const int part = movements::MovementLines(folder()).remove(
            m_lines->fieldByName(QStringLiteral("Id"))->asInteger(), quantity());
        reread({m_stockParts, m_dm->Tabarticoli, m_lines});
        // The stock grid shows the part the quantity went back to.
        m_stockParts->locate(QStringLiteral("Id"), part);
    } catch (const movements::Refusal &refusal) {
        messages().information(refusal.message());
    } catch (const std::exception &e) {
        reread({m_stockParts, m_dm->Tabarticoli, m_lines});
        ui::reportError(e);
    }
}

void TMOVForm::conferma()
{
    showPage(modePage());
}

void TMOVForm::aggiungiMerce()
{
    try {
        showTarticoliForm(this);
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    rereadStock();
}
