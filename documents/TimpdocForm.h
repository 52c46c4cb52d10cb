#pragma once

#include "ui/OnOpenYear.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TimpdocForm;
}
namespace store {
class Cursor;
}

// The choice of the default document type: opens on the type marked as
// default, steps through the types and marks the one it stands on.

class TimpdocForm : public QDialog, public ui::OnOpenYear
{
    Q_OBJECT
public:
    explicit TimpdocForm(QWidget *parent = nullptr);
    ~TimpdocForm() override;

    // "imposta": the type the navigator stands on becomes the only default.
    void imposta();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Moves the types' cursor after writing what the box holds.
    void step(void (store::Cursor::*move)());

    std::unique_ptr<Ui::TimpdocForm> ui;
    store::Cursor *m_types;
};

extern TimpdocForm *TimpdocFormRef;

// Opens the default-type window modally over `parent`; returns its modal result.
int showTimpdocForm(QWidget *parent = nullptr);
