#pragma once

#include "Openers.h"
#include "ui/OnOpenYear.h"
#include "ui/RegisterWindow.h"

#include <memory>

namespace Ui {
class TmisuratoriForm;
}

// The register of fiscal meter models (brand, model name, logotype code):
// lists them, adds and edits one with all three values given. Models are
// never deleted: movements and articles name them.

class TmisuratoriForm : public ui::RegisterWindow, public ui::OnOpenYear
{
    Q_OBJECT
public:
    explicit TmisuratoriForm(QWidget *parent = nullptr);
    ~TmisuratoriForm() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TmisuratoriForm> ui;
};

extern TmisuratoriForm *TmisuratoriFormRef;
