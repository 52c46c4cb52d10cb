#pragma once

#include "Openers.h"
#include "ui/OnOpenYear.h"
#include "ui/RegisterWindow.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace Ui {
class TtipicontrattiForm;
}
namespace store {
class Tdm;
}
namespace ui {
class DbRichEdit;
}

// The register of contract types: one type at a time, with the formatted
// texts its contracts print (description, services included and excluded,
// clauses, obligations); adds and edits a type and deletes one no contract
// is of.

class TtipicontrattiForm : public ui::RegisterWindow, public ui::OnOpenYear
{
    Q_OBJECT
public:
    static const QString kNameMessage;

    // "stampa contratto di esempio": the contract printout with the type
    // shown here and whatever client and contract are current; the button
    // is off while nothing is set.
    static std::function<void(QWidget *)> printSample;

    explicit TtipicontrattiForm(QWidget *parent = nullptr);
    ~TtipicontrattiForm() override;

    // The commands of the buttons, also for other windows and keys.
    void nuovo();
    void modifica();
    bool ok();
    void annulla();
    bool elimina();
    void chiudi();

protected:
    void showEvent(QShowEvent *event) override;
    bool acceptNewRow() override;
    bool checkRecord() override;
    bool removeRecord() override;

private:
    void giveId();
    // The memo the formatting buttons act on: the last one typed in.
    ui::DbRichEdit *formattedMemo() const;
    void formatMemo(QAction *(ui::DbRichEdit::*action)() const);
    void showFormatOf(ui::DbRichEdit *memo);

    std::unique_ptr<Ui::TtipicontrattiForm> ui;
    store::Tdm *m_dm;
    QPointer<ui::DbRichEdit> m_lastMemo;
};

extern TtipicontrattiForm *TtipicontrattiFormRef;

// showTtipicontrattiForm (Openers.h) opens it.
