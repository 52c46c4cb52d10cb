#include "MovListPage.h"
#include "ui_MovListPage.h"

#include <QHBoxLayout>
#include <QPushButton>

MovListPage::MovListPage(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::MovListPage>())
{
    ui->setupUi(this);
    ui->kindLabel->hide();
    // Typing a name filters by it; it never joins the shared lists.
    for (QComboBox *box : {ui->esercizio, ui->tecnico, ui->tipoMovimento}) {
        box->setInsertPolicy(QComboBox::NoInsert);
        // The box keeps the width it is laid out with: sizing it to its
        // widest item measures every client's name each time the window opens.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    ui->nuovoButton->setText(QStringLiteral("Nuovo Mov /F8"));
    ui->modificaButton->setText(QStringLiteral("Modifica Mov /F9"));
    ui->eliminaButton->setText(QStringLiteral("elimina Mov"));
    // The movement's article lines, corrected in place (stock is not
    // touched from here), beside the button to the article page.
    ui->articoliPlace->hide();
    auto *row = new QHBoxLayout;
    m_linesGrid = new ui::DbGrid(ui->articoliTab);
    m_linesGrid->setObjectName(QStringLiteral("linesGrid"));
    QList<ui::DbGrid::Column> lineColumns;
    for (const char *field : {"Descrizione", "Barcode", "Qta", "Prezzo_acq", "Prezzo_vend", "Iva"})
        lineColumns.append({QLatin1String(field), QString(), -1});
    m_linesGrid->addColumns(lineColumns);
    m_linesGrid->setReadOnly(false);
    auto *insert = new QPushButton(QStringLiteral("Inserisci/Modifica"), ui->articoliTab);
    insert->setObjectName(QStringLiteral("inserisciModificaButton"));
    row->addWidget(m_linesGrid, 1);
    row->addWidget(insert, 0, Qt::AlignTop);
    ui->articoliTab->layout()->addItem(row);
    // The verification records are in front when the window opens.
    ui->bottomTabs->setCurrentWidget(ui->aeTab);
}

MovListPage::~MovListPage() = default;

void MovListPage::setKind(const QString &label, const QString &kind)
{
    m_kind = kind;
    ui->kindLabel->setText(label);
    ui->kindLabel->show();
    ui->tipoMovimentoLabel->hide();
    ui->tipoMovimento->hide();
    ui->tipoMovimento->setEditText(kind);
    ui->nuovoButton->setText(QStringLiteral("Nuovo /F8"));
    ui->modificaButton->setText(QStringLiteral("Modifica /F9"));
    ui->eliminaButton->setText(QStringLiteral("elimina"));
}

movements::FilterPanelValues MovListPage::panelValues() const
{
    movements::FilterPanelValues v;
    v.dataFrom = ui->dataDal->displayText();
    v.dataTo = ui->dataAl->displayText();
    v.appFrom = ui->appDal->displayText();
    v.appTo = ui->appAl->displayText();
    v.client = ui->esercizio->currentText();
    v.technician = ui->tecnico->currentText();
    v.kind = isKindPage() ? m_kind : ui->tipoMovimento->currentText();
    v.evasion = ui->evasioniEvasi->isChecked()      ? movements::FilterPanelValues::Done
        : ui->evasioniNonEvasi->isChecked() ? movements::FilterPanelValues::NotDone
                                             : movements::FilterPanelValues::All;
    return v;
}

void MovListPage::clearPanel()
{
    for (QLineEdit *date : {ui->dataDal, ui->dataAl, ui->appDal, ui->appAl})
        date->clear();
    ui->evasioniTutti->setChecked(true);
    ui->esercizio->setEditText(QString());
    ui->tecnico->setEditText(QString());
    // The hidden type field of a kind page keeps its kind.
    if (!isKindPage())
        ui->tipoMovimento->setEditText(QString());
}

void MovListPage::setLists(QAbstractItemModel *clients, QAbstractItemModel *technicians, QAbstractItemModel *kinds)
{
    auto use = [](QComboBox *box, QAbstractItemModel *items) {
        const QString shown = box->currentText();
        box->setModel(items);
        // The lists start with nothing chosen, as the panel starts empty.
        box->setCurrentIndex(-1);
        box->setEditText(shown);
    };
    use(ui->esercizio, clients);
    use(ui->tecnico, technicians);
    use(ui->tipoMovimento, kinds);
}

ui::DbGrid *MovListPage::grid() const
{
    return ui->grid;
}

ui::DbGrid *MovListPage::verificationGrid() const
{
    return ui->misGrid;
}

QPushButton *MovListPage::button(const char *name) const
{
    return findChild<QPushButton *>(QLatin1String(name));
}

QWidget *MovListPage::sidePanel() const
{
    return ui->sidePanel;
}

QComboBox *MovListPage::typeField() const
{
    return ui->tipoMovimento;
}
