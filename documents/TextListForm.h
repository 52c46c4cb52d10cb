#pragma once

#include "TextLists.h"
#include "ui/RegisterWindow.h"

#include <memory>

namespace Ui {
class TextListForm;
}
namespace store {
class Tdm;
}

// One list of ready-made document texts (see TextLists.h): adds, corrects
// and deletes texts, and for the typical texts hands the chosen one to the
// line or movement being filled in. Everything that tells one list from
// another comes from its row of the table.

class TextListForm : public ui::RegisterWindow
{
    Q_OBJECT
public:
    explicit TextListForm(documents::TextList list, QWidget *parent = nullptr);
    ~TextListForm() override;

    const documents::TextListKind &kind() const { return m_kind; }
    // Which of the evasion window's four invoicing texts "seleziona" fills
    // (1 to 4); -1, as when no "diciture" button opened the list: none.
    void setInvoiceSlot(int slot) { m_invoiceSlot = slot; }
    int invoiceSlot() const { return m_invoiceSlot; }

    // "seleziona": the current text goes to the list's target; the window closes.
    void seleziona();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool checkRecord() override;
    bool removeRecord() override;

private:
    void copyChoice();

    std::unique_ptr<Ui::TextListForm> ui;
    const documents::TextListKind &m_kind;
    store::Tdm *m_dm;
    int m_invoiceSlot = -1;
};

// The text list open at the moment (one at most: they are modal and open no
// other), or nullptr.
extern TextListForm *TextListFormRef;

// Opens a text list modally over `parent` and returns its modal result; the
// window is known by the list's own window name while it runs.
int showTextList(documents::TextList list, QWidget *parent = nullptr, int invoiceSlot = -1);

// The typical texts for the document line being edited (Tablinee_doc):
// "seleziona" writes the text's Id into Id_articolo and the text into Linea.
int showTdiciture_tipicheform(QWidget *parent = nullptr);
// The typical texts for a movement's invoicing text number `slot` (1 to 4,
// the evasion window's "diciture" button): "seleziona" writes the text into
// Tabmov's Da_fatt<slot>.
int showTdiciture_tip2form(int slot, QWidget *parent = nullptr);
