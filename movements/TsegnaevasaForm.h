#pragma once

#include "ui/OnOpenYear.h"

#include <QDialog>
#include <functional>

namespace store {
class Cursor;
class Tdm;
}
class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

// The evasion window: marks the register's current movement done and/or to
// be invoiced, with the technician's report and the invoicing texts, and
// shows the assistance contract that covers the movement's serial number.
// It works on the movement the register put into edit state: "OK" saves
// it, every other way out discards its changes.

class TsegnaevasaForm : public QDialog, public ui::OnOpenYear
{
    Q_OBJECT
public:
    explicit TsegnaevasaForm(QWidget *parent = nullptr);
    ~TsegnaevasaForm() override;

    // The contracts window, opened by "Elenco Contratti" once it exists.
    static std::function<int(QWidget *)> openContracts;
    // The typical-texts window for movements, given the slot it writes into.
    static std::function<int(int, QWidget *)> openInvoiceTexts;

    // -1, or the Da_fatt line (1..4) a typical-text choice is writing into.
    int dicitureSlot() const { return m_slot; }

    void ok();
    void annulla();
    void diciture(int line);
    void showContract();
    QString contractLine1() const;
    QString contractLine2() const;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void proposeVatRate();

    store::Tdm *m_dm;
    store::Cursor *m_contracts = nullptr, *m_contractLines = nullptr;
    QTabWidget *m_pages = nullptr;
    QLabel *m_contract1 = nullptr, *m_contract2 = nullptr;
    int m_slot = -1;
    bool m_saved = false;
};

extern TsegnaevasaForm *segnaevasaForm;

int showTsegnaevasaForm(QWidget *parent = nullptr);
