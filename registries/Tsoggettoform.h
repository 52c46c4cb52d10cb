#pragma once

#include "ui/OnOpenYear.h"
#include "ui/RegisterWindow.h"

#include <memory>

namespace Ui {
class Tsoggettoform;
}
namespace store {
class Tdm;
}

// The obligated subject, the one record of the centre as the revenue agency
// knows it (a legal or a natural person), with its qualifications and the
// seal each carries. Its general data are edited on a page of their own;
// its qualifications in the qualification entry.

class Tsoggettoform : public ui::RegisterWindow, public ui::OnOpenYear
{
    Q_OBJECT
public:
    explicit Tsoggettoform(QWidget *parent = nullptr);
    ~Tsoggettoform() override;

    void modifica();
    bool ok();
    void annulla();
    void nuovaAbilitazione();
    void modificaAbilitazione();
    bool elimina();
    void chiudi();

protected:
    void showEvent(QShowEvent *event) override;
    void aboutToEdit() override;
    void editEnded() override;
    bool checkRecord() override;
    bool removeRecord() override;

private:
    QString kind() const;
    void refreshGroups();
    void showKindChoice();
    void applyKindRule();
    void chooseKind(const QString &kind);
    bool subjectMissing();

    std::unique_ptr<Ui::Tsoggettoform> ui;
    store::Tdm *m_dm;
};

extern Tsoggettoform *TsoggettoformRef;

int showTsoggettoform(QWidget *parent = nullptr);
