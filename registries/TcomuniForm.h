#pragma once

#include "Openers.h"
#include "ui/OnOpenYear.h"
#include "ui/RegisterWindow.h"

#include <memory>

namespace Ui {
class TcomuniForm;
}
namespace ui {
class GridSearch;
}

// The list of Italian municipalities with province, cadastral code and CAP,
// which the client, supplier and technician rules look their municipality
// up in: finds one as its name is typed, adds and corrects one. Nothing is
// checked: a row is stored as typed, in capitals.

class TcomuniForm : public ui::RegisterWindow, public ui::OnOpenYear
{
    Q_OBJECT
public:
    explicit TcomuniForm(QWidget *parent = nullptr);
    ~TcomuniForm() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TcomuniForm> ui;
    ui::GridSearch *m_search;
};

extern TcomuniForm *TcomuniFormRef;
