/*
 * Builds the meter chooser as a stack of two pages: the client's articles and the meters in stock.
 * Each page has a caption, a grid bound to one of the static data sources, and an OK/Annulla pair.
 * showTSel_arteseForm records the page to start on, then hands the window to the modal helper; the
 * constructor reads that page and both data sources when it runs. OK does not close the window: it
 * calls the static onOk hook with its own page and leaves everything else to that hook. Annulla
 * rejects.
 */
#include "TSel_arteseForm.h"

#include "ui/DbGrid.h"
#include "ui/ModalWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TSel_arteseForm *selArteseForm = nullptr;
store::DataSource *TSel_arteseForm::clientArticles = nullptr;
store::DataSource *TSel_arteseForm::stockMeters = nullptr;
std::function<void(TSel_arteseForm *, TSel_arteseForm::Page)> TSel_arteseForm::onOk;

namespace {
// Kept at file scope because the constructor takes no page argument and reads this instead.
TSel_arteseForm::Page g_startPage = TSel_arteseForm::ClientPage;
}

int showTSel_arteseForm(TSel_arteseForm::Page page, QWidget *parent)
{
    // Only a constructor that runs after this line reads the page; this function does not switch
    // the stack of a window that already exists.
    g_startPage = page;
    return ui::showModal(selArteseForm, parent);
}

TSel_arteseForm::TSel_arteseForm(QWidget *parent) : QDialog(parent), m_pages(new QStackedWidget(this))
{
    setWindowTitle(QStringLiteral("Sel_arteseForm"));
    m_pages->setObjectName(QStringLiteral("pages"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);

    // Pages enter the stack in call order, so each stack index equals its Page value (client 0,
    // stock 1), which showChooserPage and chooserPage rely on.
    auto makePage = [this](Page which, const char *name, const QString &caption, store::DataSource *source,
                           const QList<const char *> &columns) {
        auto *page = new QWidget;
        page->setObjectName(QLatin1String(name));
        auto *v = new QVBoxLayout(page);
        v->addWidget(new QLabel(caption, page));
        auto *grid = new ui::DbGrid(page);
        grid->setObjectName(QLatin1String(name) + QStringLiteral("Grid"));
        for (const char *c : columns)
            grid->addColumn(QLatin1String(c));
        // Binds the static pointer as it stands during construction; changing the static later
        // does not reach this grid.
        grid->setDataSource(source);
        v->addWidget(grid, 1);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        auto *ok = new QPushButton(QStringLiteral("OK"), page);
        ok->setObjectName(QLatin1String(name) + QStringLiteral("Ok"));
        auto *annulla = new QPushButton(QStringLiteral("Annulla"), page);
        annulla->setObjectName(QLatin1String(name) + QStringLiteral("Annulla"));
        ok->setAutoDefault(false);
        annulla->setAutoDefault(false);
        buttons->addWidget(ok);
        buttons->addWidget(annulla);
        v->addLayout(buttons);
        // The lambda passes the page the button was built on, not the page showing, and does
        // nothing while onOk is unset.
        connect(ok, &QPushButton::clicked, this, [this, which] {
            if (onOk)
                onOk(this, which);
        });
        connect(annulla, &QPushButton::clicked, this, &QDialog::reject);
        m_pages->addWidget(page);
    };
    makePage(ClientPage, "clientPage", QStringLiteral("Articoli in possesso del cliente"), clientArticles,
             {"Matricola", "ms"});
    makePage(StockPage, "stockPage", QStringLiteral("Articoli in magazzino (solo nel caso di vendita)"), stockMeters,
             {"Matricola", "Qta", "marchio_ms", "denom_ms"});
    showChooserPage(g_startPage);
    resize(560, 400);
}

void TSel_arteseForm::showChooserPage(Page page)
{
    m_pages->setCurrentIndex(int(page));
}

TSel_arteseForm::Page TSel_arteseForm::chooserPage() const
{
    return Page(m_pages->currentIndex());
}
