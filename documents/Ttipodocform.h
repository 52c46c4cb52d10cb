#pragma once

#include "ui/OnOpenYear.h"
#include "ui/RegisterWindow.h"

#include <memory>

class QLabel;

namespace Ui {
class Ttipodocform;
}
namespace store {
class Tdm;
}

// The register of document types: adds and renames them, marks the one new
// documents take (drawn in red), and deletes a type no document of the
// working year is numbered under.

class Ttipodocform : public ui::RegisterWindow, public ui::OnOpenYear
{
    Q_OBJECT
public:
    explicit Ttipodocform(QWidget *parent = nullptr);
    ~Ttipodocform() override;

    // "imposta di default": the current type becomes the only default.
    void impostaDefault();

protected:
    void showEvent(QShowEvent *event) override;
    bool removeRecord() override;
    void editEnded() override;

private:
    void updateSharedNumbering();
    QLabel *m_sharedNumbering = nullptr;
    std::unique_ptr<Ui::Ttipodocform> ui;
    store::Tdm *m_dm;
};

extern Ttipodocform *TtipodocformRef;

// Opens the document-type register modally over `parent`; returns its modal result.
int showTtipodocform(QWidget *parent = nullptr);
