#include "TMainForm.h"
#include "store/DataModule.h"

#include "Config.h"
#include "Globals.h"
#include "TAboutBox.h"
#include "TAboutForm.h"
#include "TConverti_anniForm.h"
#include "TSVUOTA_ARCHIVIForm.h"
#include "TSel_annoForm.h"
#include "Tprimi_passiForm.h"

#include "store/Cursor.h"
#include "store/Field.h"
#include "store/Log.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/codfis.h"
#include "ui/DbGrid.h"
#include "ui/FilterOrWarn.h"
#include "ui/ModalWindow.h"
#include "ui/PagedDialog.h"

#include <QCalendarWidget>
#include <QApplication>
#include <QCloseEvent>
#include <utility>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QApplication>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Sets a flag for the life of the guard, also when the window opened under
// it ends with an error.
struct ModeGuard
{
    bool *flag;
    explicit ModeGuard(bool *f)
        : flag(f)
    {
        if (flag)
            *flag = true;
    }
    ~ModeGuard()
    {
        if (flag)
            *flag = false;
    }
};

QPushButton *button(const char *objectName, const QString &text)
{
    auto *b = new QPushButton(text);
    b->setObjectName(QLatin1String(objectName));
    return b;
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Software: Assistenza tecnica sui Misurazioni Fiscali"));

    // The one tax-code calculator of the run, valid from the start.
    codfis1 = store::Tcodfis::createShared(this);
    codfis1->setObjectName(QStringLiteral("codfis1"));
    codfis1->setSesso(store::Tcodfis::M);
    if (store::dm())
        store::dm()->setCodfis1(codfis1);

    m_aboutBox = new TAboutBox(this);
    AboutBox = m_aboutBox;

    buildMenus();
    buildToolbar();
    setCentralWidget(buildBody());

    m_statusDate = new QLabel;
    m_statusDate->setObjectName(QStringLiteral("statusDate"));
    m_statusDate->setMinimumWidth(100);
    m_statusVersion = new QLabel;
    m_statusVersion->setObjectName(QStringLiteral("statusVersion"));
    m_statusVersion->setMinimumWidth(250);
    m_statusYear = new QLabel;
    m_statusYear->setObjectName(QStringLiteral("statusYear"));
    m_statusYear->setMinimumWidth(50);
    statusBar()->addWidget(m_statusDate);
    statusBar()->addWidget(m_statusVersion);
    statusBar()->addWidget(m_statusYear);
    statusBar()->setSizeGripEnabled(false);

    // The window sees every key first: F3 and F6 act whichever control has
    // the focus; a disabled command ignores its key as it ignores its button.
    qApp->installEventFilter(this);

    showPage(StartPage);
    calendarChanged();

    // Read the data folder and write it back at once, so that the INI file
    // and its key exist after the first run for a user to edit.
    DirBase = shell::Config::readDirBase();
    shell::Config::writeDirBase(DirBase);
}

TMainForm::~TMainForm()
{
    if (store::dm())
        store::dm()->setCodfis1(nullptr);
    if (AboutBox == m_aboutBox)
        AboutBox = nullptr;
    if (MainForm == this)
        MainForm = nullptr;
}

QAction *TMainForm::addAction(QWidget *to, const char *objectName, const QString &text)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QLatin1String(objectName));
    to->addAction(action);
    return action;
}

void TMainForm::bindCommand(QAction *action, Command command, std::function<void()> run)
{
    m_commandActions.insert(command, action);
    action->setEnabled(m_openers.contains(command));
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
}

void TMainForm::setCommand(Command command, Opener opener)
{
    m_openers.insert(command, std::move(opener));
    const auto actions = m_commandActions.values(command);
    for (QAction *action : actions)
        action->setEnabled(true);
}

int TMainForm::open(Command command)
{
    const auto it = m_openers.constFind(command);
    return it == m_openers.constEnd() ? 0 : (*it)();
}

void TMainForm::openMovementRegister(bool *mode)
{
    showPage(StartPage);
    ModeGuard guard(mode);
    open(MovementRegister);
}

void TMainForm::openSettings()
{
    // The settings window edits the one row of impostazioni; an empty table
    // gets that row now.
    store::dm()->Tabimpostazioni->edit();
    if (open(Settings) == 1)
        store::dm()->Tabimpostazioni->post();
    else
        store::dm()->Tabimpostazioni->cancel();
}

void TMainForm::buildMenus()
{
    QMenuBar *bar = menuBar();
    auto simple = [this](QAction *action, Command command) {
        bindCommand(action, command, [this, command] { open(command); });
    };

    QMenu *tabelle = bar->addMenu(QStringLiteral("Tabelle"));
    tabelle->setObjectName(QStringLiteral("menuTabelle"));
    simple(addAction(tabelle, "Esercizi1", QStringLiteral("Esercizi (clienti)")), Clients);
    simple(addAction(tabelle, "Fornitori1", QStringLiteral("Fornitori")), Suppliers);
    tabelle->addSeparator();
    simple(addAction(tabelle, "Elencocomuni1", QStringLiteral("Elenco comuni ")), Municipalities);
    tabelle->addSeparator();
    bindCommand(addAction(tabelle, "Impostazionidefault1", QStringLiteral("Impostazioni default")), Settings,
                [this] { openSettings(); });
    simple(addAction(tabelle, "Tipimovimenti1", QStringLiteral("Tipi movimenti")), MovementKinds);
    simple(addAction(tabelle, "Tipidicontratto1", QStringLiteral("Tipi di contratto")), ContractTypes);
    tabelle->addSeparator();
    connect(addAction(tabelle, "Cambiaanno1", QStringLiteral("Cambia anno...")), &QAction::triggered, this,
            [this] { changeYear(); });
    connect(addAction(tabelle, "Uscitadalprogramma1", QStringLiteral("Uscita dal programma")), &QAction::triggered,
            this, &QWidget::close);

    QMenu *movimenti = bar->addMenu(QStringLiteral("Movimenti"));
    movimenti->setObjectName(QStringLiteral("menuMovimenti"));
    bindCommand(addAction(movimenti, "ElencoMovimentazione1", QStringLiteral("Elenco Movimentazione")),
                MovementRegister, [this] { openMovementRegister(nullptr); });
    movimenti->addSeparator();
    bindCommand(addAction(movimenti, "ElencoVendite1", QStringLiteral("Elenco Vendite")), MovementRegister,
                [this] { openMovementRegister(&salesMode); });
    bindCommand(addAction(movimenti, "ElencoRiparazioni1", QStringLiteral("Elenco Riparazioni")), MovementRegister,
                [this] { openMovementRegister(&repairsMode); });
    bindCommand(addAction(movimenti, "ElencoInterventi1", QStringLiteral("Elenco Interventi")), MovementRegister,
                [this] { openMovementRegister(&interventionsMode); });
    movimenti->addSeparator();
    simple(addAction(movimenti, "Tipidimovimento1", QStringLiteral("Tipi di movimento")), MovementKinds);

    QMenu *documenti = bar->addMenu(QStringLiteral("Documenti"));
    documenti->setObjectName(QStringLiteral("menuDocumenti"));
    simple(addAction(documenti, "impostazioni1", QStringLiteral("impostazioni")), DefaultDocumentType);
    documenti->addSeparator();
    simple(addAction(documenti, "tipodidocumenti1", QStringLiteral("tipo di documenti")), DocumentTypes);
    simple(addAction(documenti, "Elencodocumenti1", QStringLiteral("Elenco documenti")), DocumentRegister);

    QMenu *agenzia = bar->addMenu(QStringLiteral("Agenzia Entrate"));
    agenzia->setObjectName(QStringLiteral("menuAgenzia"));
    simple(addAction(agenzia, "Soggettoobbligato1", QStringLiteral("Soggetto obbligato (concessionario)")),
           ObligatedSubject);
    simple(addAction(agenzia, "Tecnici1", QStringLiteral("Tecnici")), Technicians);
    simple(addAction(agenzia, "Misuratori1", QStringLiteral("Misuratori (tipologia)")), MeterModels);
    agenzia->addSeparator();
    simple(addAction(agenzia, "Scaricadati1",
                     QStringLiteral("Scarica dati sul software di verificazione periodica della marvento")),
           Export);
    m_dueVerifications = addAction(agenzia, "Scadenzeverifiche1", QStringLiteral("Scadenze verifiche  /F9"));
    simple(m_dueVerifications, DueVerifications);

    QMenu *utilita = bar->addMenu(QStringLiteral("Utilità"));
    utilita->setObjectName(QStringLiteral("menuUtilita"));
    connect(addAction(utilita, "svuotaarchivi1", QStringLiteral("svuota archivi")), &QAction::triggered, this,
            [this] { ui::showModal(SVUOTA_ARCHIVIForm, this); });
    QMenu *importa = utilita->addMenu(QStringLiteral("Importa"));
    importa->setObjectName(QStringLiteral("menuImporta"));
    simple(addAction(importa, "importadaprogramma1", QStringLiteral("importa da programma verificazioni")), Import);
    simple(addAction(utilita, "copiadisalvataggio1", QStringLiteral("copia di salvataggio...")), Backup);
    connect(addAction(utilita, "Convertianniprecedenti1", QStringLiteral("Converti anni precedenti...")),
            &QAction::triggered, this, [this] { ui::showModal(Converti_anniForm, this); });

    QMenu *help = bar->addMenu(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("menuHelp"));
    connect(addAction(help, "Informazionisu1", QStringLiteral("Informazioni su...")), &QAction::triggered, this,
            [this] { m_aboutBox->exec(); });
    help->addSeparator();
    connect(addAction(help, "Primipassi1", QStringLiteral("Primi passi...")), &QAction::triggered, this,
            [this] { ui::showModal(primi_passiForm, this); });
}

void TMainForm::buildToolbar()
{
    QToolBar *tools = addToolBar(QStringLiteral("ToolBar1"));
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setMovable(false);
    tools->setFloatable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->setContextMenuPolicy(Qt::PreventContextMenu);

    m_technicians = addAction(tools, "ToolButton1", QStringLiteral("Elenco tecnici /F3"));
    bindCommand(m_technicians, Technicians, [this] { open(Technicians); });
    QAction *clients = addAction(tools, "ToolButton2", QStringLiteral("Elenco Esercizii /F4"));
    bindCommand(clients, Clients, [this] { open(Clients); });
    m_movements = addAction(tools, "ToolButton3", QStringLiteral("Gest. movimenti  /F6"));
    bindCommand(m_movements, MovementRegister, [this] { openMovementRegister(nullptr); });
    QAction *articles = addAction(tools, "ToolButton4", QStringLiteral("Articoli e parco macchine"));
    bindCommand(articles, Articles, [this] { open(Articles); });
    QAction *documents = addAction(tools, "ToolButton5", QStringLiteral("Elenco Documenti"));
    bindCommand(documents, DocumentRegister, [this] { open(DocumentRegister); });
    QAction *contracts = addAction(tools, "ToolButton6", QStringLiteral("Elenco Contratti"));
    bindCommand(contracts, Contracts, [this] {
        showPage(StartPage);
        open(Contracts);
    });
    QAction *repairs = addAction(tools, "ToolButton7", QStringLiteral("Elenco riparazioni"));
    bindCommand(repairs, MovementRegister, [this] { openMovementRegister(&repairsMode); });
    QAction *interventions = addAction(tools, "ToolButton8", QStringLiteral("Elenco interventi"));
    bindCommand(interventions, MovementRegister, [this] { openMovementRegister(&interventionsMode); });
    QAction *sales = addAction(tools, "ToolButton9", QStringLiteral("Elenco vendite"));
    bindCommand(sales, MovementRegister, [this] { openMovementRegister(&salesMode); });
}

QWidget *TMainForm::buildListPage(Page page, const QString &title, const char *gridName)
{
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("title%1").arg(int(page)));
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    layout->addWidget(label);

    auto *grid = new ui::DbGrid;
    grid->setObjectName(QLatin1String(gridName));
    grid->setReadOnly(true);
    grid->setShowGrid(true);
    if (store::dm()) {
        if (page == ContractsPage) {
            // Widths that show each title whole and the usual values.
            grid->setDataSource(store::dm()->dscontratti);
            const std::pair<const char *, int> columns[] = {
                {"tipo_contratto", 150}, {"rag_sociale", 220}, {"VAL_DAL", 90}, {"VAL_AL", 90}, {"DURATA", 100}};
            for (const auto &[field, width] : columns)
                grid->addColumn(QLatin1String(field), QString(), width);
        } else {
            grid->setDataSource(store::dm()->dsMOV);
            const std::pair<const char *, int> columns[] = {
                {"Data", 85},    {"Ora", 55},       {"ragionesociale", 200}, {"Data_app", 85},
                {"Ora_app", 65}, {"cogn_no_idnumsig", 150}, {"Evasa_sn", 75}};
            for (const auto &[field, width] : columns)
                grid->addColumn(QLatin1String(field), QString(), width);
        }
    }
    m_grids << grid;
    layout->addWidget(grid, 1);

    auto *back = button("indietro", QStringLiteral("indietro"));
    back->setObjectName(QStringLiteral("indietro%1").arg(int(page)));
    connect(back, &QPushButton::clicked, this, [this] { showPage(StartPage); });
    auto *row = new QHBoxLayout;
    row->addWidget(back);
    row->addStretch();
    layout->addLayout(row);
    widget->setObjectName(QStringLiteral("page%1").arg(int(page) + 1));
    return widget;
}

QWidget *TMainForm::buildBody()
{
    auto *body = new QWidget;
    auto *outer = new QVBoxLayout(body);
    auto *columns = new QHBoxLayout;
    outer->addLayout(columns, 1);

    // The calendar area.
    auto *left = new QVBoxLayout;
    m_dateLabel = new QLabel(QStringLiteral("data corrente"));
    m_dateLabel->setObjectName(QStringLiteral("labelData"));
    QFont dateFont = m_dateLabel->font();
    dateFont.setBold(true);
    dateFont.setPointSizeF(dateFont.pointSizeF() * 1.2);
    m_dateLabel->setFont(dateFont);
    m_dateLabel->setAlignment(Qt::AlignCenter);
    left->addWidget(m_dateLabel);
    m_calendar = new QCalendarWidget;
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setLocale(QLocale());
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setMinimumSize(320, 220);
    m_calendar->setSelectedDate(QDate::currentDate());
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &TMainForm::calendarChanged);
    left->addWidget(m_calendar);
    auto *steps = new QHBoxLayout;
    const struct
    {
        const char *name;
        const char *text;
        void (TMainForm::*slot)();
    } stepButtons[] = {{"oggiButton", "OGGI", &TMainForm::goToday},
                       {"nextYearButton", ">>", &TMainForm::nextYear},
                       {"nextMonthButton", ">", &TMainForm::nextMonth},
                       {"prevMonthButton", "<", &TMainForm::previousMonth},
                       {"prevYearButton", "<<", &TMainForm::previousYear}};
    for (const auto &s : stepButtons) {
        QPushButton *b = button(s.name, QLatin1String(s.text));
        connect(b, &QPushButton::clicked, this, s.slot);
        steps->addWidget(b);
    }
    left->addLayout(steps);
    m_dueLabel = new QLabel;
    m_dueLabel->setObjectName(QStringLiteral("labelScadenze"));
    left->addWidget(m_dueLabel);
    left->addStretch();
    columns->addLayout(left);

    // The page area; its tabs are hidden, only the buttons change page.
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("pages"));
    auto *start = new QWidget;
    start->setObjectName(QStringLiteral("page1"));
    auto *startLayout = new QVBoxLayout(start);
    startLayout->addStretch();
    const struct
    {
        const char *name;
        const char *text;
        void (TMainForm::*slot)();
    } showButtons[] = {{"mostraInterventi", "Mostra interventi", &TMainForm::showInterventions},
                       {"mostraRiparazioni", "Mostra riparazioni", &TMainForm::showRepairs},
                       {"mostraContratti", "Mostra contratti", &TMainForm::showContracts},
                       {"mostraAppuntamenti", "Mostra appuntamenti", &TMainForm::showAppointments}};
    for (const auto &s : showButtons) {
        QPushButton *b = button(s.name, QLatin1String(s.text));
        b->setMinimumSize(220, 40);
        connect(b, &QPushButton::clicked, this, s.slot);
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(b);
        row->addStretch();
        startLayout->addLayout(row);
    }
    startLayout->addStretch();
    m_pages->addWidget(start);
    m_pages->addWidget(buildListPage(InterventionsPage, QStringLiteral("INTERVENTI"), "gridInterventi"));
    m_pages->addWidget(buildListPage(RepairsPage, QStringLiteral("Riparazioni"), "gridRiparazioni"));
    m_pages->addWidget(buildListPage(AppointmentsPage, QStringLiteral("Appuntamenti"), "gridAppuntamenti"));
    m_pages->addWidget(buildListPage(ContractsPage, QStringLiteral("Contratti"), "gridContratti"));
    // Wide enough for every column of the movement lists without scrolling.
    m_pages->setMinimumWidth(760);
    columns->addWidget(m_pages, 1);

    auto *title = new QLabel(QStringLiteral("Gestione assistenza tecnica "));
    title->setObjectName(QStringLiteral("labelGestione"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    outer->addWidget(title);
    auto *note = new QLabel(QStringLiteral("(Consente lo scarico elettronico trimestrale richiesto dall'Agenzia delle "
                                           "Entrate a tutti i Concessionari) (GU N. 124 del 30 maggio 2005)"));
    note->setObjectName(QStringLiteral("labelGU"));
    note->setWordWrap(true);
    outer->addWidget(note);
    return body;
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // A fixed border, centred on the screen.
    setFixedSize(size().expandedTo(sizeHint()));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The start-up runs once the event loop turns, so that ending the
    // program from the year chooser ends the loop the program runs.
    if (m_startOnShow)
        QTimer::singleShot(0, this, &TMainForm::firstShowing);
}

void TMainForm::firstShowing()
{
    interventionsMode = repairsMode = salesMode = contractInterventionMode = contractClientMode = false;
    ui::showModal(AboutForm, this);
    ui::showModal(Sel_annoForm, this);
    showStatusPanels();
}

void TMainForm::showStatusPanels()
{
    m_statusDate->setText(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    m_statusVersion->setText(m_aboutBox->versionText());
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_F3 || key == Qt::Key_F6 || key == Qt::Key_F9) {
            (key == Qt::Key_F3 ? m_technicians : key == Qt::Key_F6 ? m_movements : m_dueVerifications)->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    shell::Config::writeDirBase(DirBase);
    QMainWindow::closeEvent(event);
}

void TMainForm::showYear(const QString &year)
{
    m_statusYear->setText(QStringLiteral("Anno: ") + year);
    m_dueLabel->setText(dueSummary && !year.isEmpty() ? dueSummary(chosenDate()) : QString());
    setWindowTitle(QStringLiteral("Software: Assistenza tecnica sui Misurazioni Fiscali") +
                   (year.isEmpty() ? QString() : QStringLiteral(" - Anno ") + year));
}

bool TMainForm::closeOpenWindows()
{
    // The windows are modal and stacked: the topmost goes first. A register
    // window on its list page closes as its own close button would; one in
    // the middle of an edit gets an ordinary close, which its guard answers.
    for (int guard = 0; guard < 64; ++guard) {
        QWidget *top = QApplication::activeModalWidget();
        if (!top || top == this || top == Sel_annoForm)
            return true;
        auto *paged = qobject_cast<ui::PagedDialog *>(top);
        if (paged && !paged->isEditPageShowing())
            paged->closeWindow();
        else
            top->close();
        if (top->isVisible())
            return false;
    }
    return false;
}

bool TMainForm::changeYear()
{
    if (!closeOpenWindows())
        return false;
    const QString previous = shell::workingYear();
    // The year is let go before the chooser comes up: its lock goes with it.
    store::dm()->closeArchive();
    // "Annulla" of the chooser ends the program at start-up; here it only
    // gives up the change.
    std::function<void()> termination = std::exchange(TSel_annoForm::terminateProgram, nullptr);
    int result = 0;
    try {
        result = ui::showModal(Sel_annoForm, this);
    } catch (...) {
        TSel_annoForm::terminateProgram = std::move(termination);
        throw;
    }
    TSel_annoForm::terminateProgram = std::move(termination);
    if (result == QDialog::Accepted)
        return true;
    if (!previous.isEmpty() && shell::workingYear().isEmpty()) {
        shell::workingYear() = previous;
        showYear(previous);
        shell::openYearArchive(DirBase + previous, previous);
    }
    return false;
}

QDate TMainForm::chosenDate() const
{
    return m_calendar->selectedDate();
}

void TMainForm::setChosenDate(const QDate &date)
{
    if (!date.isValid())
        return;
    m_calendar->setSelectedDate(date);
    m_calendar->setCurrentPage(date.year(), date.month());
}

void TMainForm::goToday()
{
    setChosenDate(QDate::currentDate());
}

// QDate keeps the day within the new month (31 January + one month is the
// last day of February; 29 February + one year is 28 February).
void TMainForm::nextYear()
{
    setChosenDate(chosenDate().addYears(1));
}

void TMainForm::nextMonth()
{
    setChosenDate(chosenDate().addMonths(1));
}

void TMainForm::previousMonth()
{
    setChosenDate(chosenDate().addMonths(-1));
}

void TMainForm::previousYear()
{
    setChosenDate(chosenDate().addYears(-1));
}

void TMainForm::calendarChanged()
{
    m_dateLabel->setText(QLocale().toString(chosenDate(), QLocale::LongFormat).toUpper());
    m_dueLabel->setText(dueSummary ? dueSummary(chosenDate()) : QString());
    switch (currentPage()) {
    case InterventionsPage:
        showInterventions();
        break;
    case RepairsPage:
        showRepairs();
        break;
    case ContractsPage:
        showContracts();
        break;
    case AppointmentsPage:
        showAppointments();
        break;
    case StartPage:
        break;
    }
}

void TMainForm::showPage(Page page)
{
    m_pages->setCurrentIndex(int(page));
}

TMainForm::Page TMainForm::currentPage() const
{
    return Page(m_pages->currentIndex());
}

QString TMainForm::dayText() const
{
    // The short date as dates are typed and filtered: dd/mm/yyyy.
    return chosenDate().toString(QStringLiteral("dd/MM/yyyy"));
}

void TMainForm::showKindList(Page page, const QString &kind)
{
    showPage(page);
    store::Tdm *dm = store::dm();
    QString expression;
    try {
        // Without that kind the list uses whatever kind is current.
        dm->Tabtipomov->locate(QStringLiteral("Descrizione"), kind);
        expression = QStringLiteral("([data]=") + store::Filter::quote(dayText()) + QStringLiteral(") and ([id_tipomov]=")
            + store::Filter::quote(dm->Tabtipomov->fieldByName(QStringLiteral("Id"))->asString()) + QStringLiteral(")");
    } catch (const store::StoreError &e) {
        qCWarning(lcUi) << "day list filter refused:" << e.message();
        ui::refuseFilter(*dm->Tabmov, shell::lastFilterText());
        return;
    }
    ui::applyFilterOrWarn(*dm->Tabmov, expression, shell::lastFilterText());
}

void TMainForm::showInterventions()
{
    showKindList(InterventionsPage, QStringLiteral("INTERVENTO"));
}

void TMainForm::showRepairs()
{
    showKindList(RepairsPage, QStringLiteral("RIPARAZIONE"));
}

void TMainForm::showAppointments()
{
    showPage(AppointmentsPage);
    ui::applyFilterOrWarn(*store::dm()->Tabmov,
                          QStringLiteral("([Data_app]=") + store::Filter::quote(dayText()) + QStringLiteral(")"),
                          shell::lastFilterText());
}

void TMainForm::showContracts()
{
    showPage(ContractsPage);
    ui::applyFilterOrWarn(*store::dm()->Tabcontratti,
                          QStringLiteral("([VAL_AL]=") + store::Filter::quote(dayText()) + QStringLiteral(")"),
                          shell::lastFilterText());
}
