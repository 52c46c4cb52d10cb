#pragma once

#include "ui/OnOpenYear.h"
#include "ui/PagedDialog.h"

#include <memory>

namespace Ui {
class Tlsogg_form;
}
namespace store {
class Tdm;
}

// The entry of one qualification of the obligated subject: its kind and the
// seal it carries. The opener says whether it adds one or edits the one the
// subject's list shows; "Ok" posts it, "Annulla" cancels it, and nothing
// else closes it.

class Tlsogg_form : public ui::PagedDialog, public ui::OnOpenYear
{
    Q_OBJECT
public:
    // New: a qualification added to the subject; Current: the one the
    // subject's list shows (the first one when there is none yet).
    enum class Open { New, Current };

    explicit Tlsogg_form(QWidget *parent = nullptr);
    ~Tlsogg_form() override;

    // Puts the subject's qualifications in insert or edit state for `open`.
    void openOn(Open open);

    bool ok();
    void annulla();

private:
    std::unique_ptr<Ui::Tlsogg_form> ui;
    store::Tdm *m_dm;
};

extern Tlsogg_form *Tlsogg_formRef;

// Opens the entry modally over `parent` on a new or the shown qualification.
int showTlsogg_form(Tlsogg_form::Open open, QWidget *parent = nullptr);
