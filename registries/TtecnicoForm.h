#pragma once

#include "ui/OnOpenYear.h"
#include "ui/RegisterWindow.h"

#include <QColor>
#include <QDate>
#include <QVariant>
#include <memory>

namespace Ui {
class TtecnicoForm;
}
namespace store {
class Tdm;
}

// The register of technicians, those qualified for fiscal verifications
// (with the seal they work under) and the others: lists them with who is
// qualified and whose collaboration has ended, adds one after asking which
// kind, edits, switches the kind and deletes one no verification or
// movement refers to.

class TtecnicoForm : public ui::RegisterWindow, public ui::OnOpenYear
{
    Q_OBJECT
public:
    // The grey of a technician whose collaboration has ended.
    static const QColor kEndedBackground;

    explicit TtecnicoForm(QWidget *parent = nullptr);
    ~TtecnicoForm() override;

    // The list's colours for a row with these values, as of `today`.
    static QColor rowBackground(const QVariant &dataFine, const QDate &today);
    static QColor rowForeground(const QVariant &vfSn);

    // The commands of the buttons, also for other windows and keys.
    void nuovo();
    void modifica();
    bool ok();
    void annulla();
    bool elimina();
    void sblocca();
    void cambiaTipoTecnico();
    void chiudi();

    bool isQualifiedPanelShown() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool acceptNewRow() override;
    void aboutToOpenEditPage() override;
    void aboutToEdit() override;
    bool checkRecord() override;
    bool removeRecord() override;

private:
    bool isQualified() const;
    void refreshQualifiedPanel();
    void lockTaxCode();

    std::unique_ptr<Ui::TtecnicoForm> ui;
    store::Tdm *m_dm;
};

extern TtecnicoForm *TtecnicoFormRef;

// Opens the technicians register modally over `parent`; returns its modal result.
int showTtecnicoForm(QWidget *parent = nullptr);
