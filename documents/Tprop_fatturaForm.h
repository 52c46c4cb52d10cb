#pragma once

#include "ui/OnOpenYear.h"

#include <QDialog>
#include <memory>

class QComboBox;
namespace Ui {
class Tprop_fatturaForm;
}
namespace store {
class Cursor;
class DataSource;
class Tdm;
}
namespace ui {
class DbEdit;
}

// The document window: header, lines and closing data of the document the
// register has just made or put into editing. Lines are stored as they are
// confirmed (the record rules then compute the totals); the document itself
// is posted or given up by the register after the window closes.

class Tprop_fatturaForm : public QDialog, public ui::OnOpenYear
{
    Q_OBJECT
public:
    explicit Tprop_fatturaForm(QWidget *parent = nullptr);
    ~Tprop_fatturaForm() override;

    void nuovaRiga();
    void modificaRiga();
    void eliminaRiga();
    void confermaRiga();
    void annullaRiga();

    // The six closing texts offer what their lists hold now.
    void loadTextChoices();

    // Closing other than with "&Ok" (or "Fattura elettronica...") drops a
    // line still being typed.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Stores a line still being typed as its "OK" would; false when its
    // checks refuse it and it stays in editing.
    bool keepPendingLine();
    // False, with the message naming "Tipo Doc.:", for a document without a type.
    bool typeChosen();
    void showLineState(bool editing);
    // "***": a date or time of the closing block set to now.
    void stamp(const char *fieldName, bool time);
    // An editable box whose edit line is bound to a text field of the document.
    ui::DbEdit *bindTextBox(QComboBox *box, const QString &fieldName);
    void giveNumberIfMissing();

    std::unique_ptr<Ui::Tprop_fatturaForm> ui;
    store::Tdm *m_dm;
    std::unique_ptr<store::Cursor> m_types, m_clients;
    store::DataSource *m_typesSource, *m_clientsSource;
};

extern Tprop_fatturaForm *Tprop_fatturaFormRef;

// Opens the document window modally over `parent`; QDialog::Accepted for "&Ok".
int showTprop_fatturaForm(QWidget *parent = nullptr);
