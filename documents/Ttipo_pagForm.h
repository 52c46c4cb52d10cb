#pragma once

#include "ui/OnOpenYear.h"
#include "ui/RegisterWindow.h"

#include <memory>

namespace Ui {
class Ttipo_pagForm;
}
namespace store {
class Tdm;
}

// The register of payment terms: a description and up to twelve instalments,
// each an amount (Rata) and a number of days (Ng). Terms are added and
// edited, never deleted; a term needs its description.

class Ttipo_pagForm : public ui::RegisterWindow, public ui::OnOpenYear
{
    Q_OBJECT
public:
    explicit Ttipo_pagForm(QWidget *parent = nullptr);
    ~Ttipo_pagForm() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool acceptNewRow() override;
    bool checkRecord() override;

private:
    std::unique_ptr<Ui::Ttipo_pagForm> ui;
    store::Tdm *m_dm;
};

extern Ttipo_pagForm *Ttipo_pagFormRef;

// Opens the payment-term register modally over `parent`; returns its modal result.
int showTtipo_pagForm(QWidget *parent = nullptr);
