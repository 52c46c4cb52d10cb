#pragma once

#include <QDialog>
#include <functional>

class QStackedWidget;
namespace store {
class DataSource;
}
namespace ui {
class DbGrid;
}

// The meter chooser of a movement's entry: the client's machine park on one
// page, the meters in stock (for a sale) on the other, the tabs hidden. The
// choice itself is the register's (it writes the movement and the meter in
// one go); this window only shows the two lists and hands on its buttons.

class TSel_arteseForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSel_arteseForm(QWidget *parent = nullptr);

    enum Page { ClientPage = 0, StockPage = 1 };
    void showChooserPage(Page page);
    Page chooserPage() const;

    // Set by the register before the window runs.
    static store::DataSource *clientArticles;
    static store::DataSource *stockMeters;
    static std::function<void(TSel_arteseForm *, Page)> onOk;

private:
    QStackedWidget *m_pages;
};

extern TSel_arteseForm *selArteseForm;

int showTSel_arteseForm(TSel_arteseForm::Page page, QWidget *parent = nullptr);
