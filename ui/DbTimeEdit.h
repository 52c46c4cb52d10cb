#pragma once

#include "DbEdit.h"

// A time box bound to a time field: hours and minutes typed over "__:__"
// (the hour's first digit may be left blank), cleared to null.

namespace ui {

class DbTimeEdit : public DbEdit
{
    Q_OBJECT
public:
    explicit DbTimeEdit(QWidget *parent = nullptr);

protected:
    QString textOfField(const store::Field &field) const override;
    void writeText(store::Field &field, const QString &text) const override;
    void configureFor(const store::Field &field) override;
};

} // namespace ui
