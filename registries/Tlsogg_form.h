#pragma once

#include "ui/PagedDialog.h"

#include <memory>

namespace Ui {
class Tlsogg_form;
}
namespace store {
class Tdm;
}

// The entry of one qualification of the obligated subject: its kind and the
// seal it carries. The caller has put the qualification in insert or edit
// state; "Ok" posts it, "Annulla" cancels it, and nothing else closes it.

class Tlsogg_form : public ui::PagedDialog
{
    Q_OBJECT
public:
    explicit Tlsogg_form(QWidget *parent = nullptr);
    ~Tlsogg_form() override;

    bool ok();
    void annulla();

private:
    std::unique_ptr<Ui::Tlsogg_form> ui;
    store::Tdm *m_dm;
};

extern Tlsogg_form *Tlsogg_formRef;

int showTlsogg_form(QWidget *parent = nullptr);
