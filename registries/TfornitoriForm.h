#pragma once

#include "Openers.h"
#include "ui/OnOpenYear.h"
#include "ui/RegisterWindow.h"

#include <memory>

namespace Ui {
class TfornitoriForm;
}

// The register of suppliers: lists them, adds and edits one. The window
// checks nothing itself: the data module's rules report a wrong partita IVA
// and fill province and CAP from the municipality as the boxes are left.
// Suppliers are never deleted: articles name them.

class TfornitoriForm : public ui::RegisterWindow, public ui::OnOpenYear
{
    Q_OBJECT
public:
    // What any close but "Chiudi" is told, on either page.
    static const QString kCloseMessage;

    explicit TfornitoriForm(QWidget *parent = nullptr);
    ~TfornitoriForm() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfornitoriForm> ui;
};

extern TfornitoriForm *TfornitoriFormRef;
