#pragma once

#include "Openers.h"
#include "ui/OnOpenYear.h"
#include "ui/RegisterWindow.h"

#include <QColor>
#include <QVariant>
#include <memory>

namespace Ui {
class TtipomovForm;
}

// The kinds of movement, listed only: the built-in ones (interventions,
// repairs, sales), which the program finds by their description, are
// written in blue.

class TtipomovForm : public ui::RegisterWindow, public ui::OnOpenYear
{
    Q_OBJECT
public:
    explicit TtipomovForm(QWidget *parent = nullptr);
    ~TtipomovForm() override;

    // The text colour of a line whose Readonly flag holds `readonly`.
    static QColor rowForeground(const QVariant &readonly);

private:
    std::unique_ptr<Ui::TtipomovForm> ui;
};

extern TtipomovForm *TtipomovFormRef;
