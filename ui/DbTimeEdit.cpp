#include "DbTimeEdit.h"

#include "store/Field.h"

#include <QTime>

namespace ui {

DbTimeEdit::DbTimeEdit(QWidget *parent)
    : DbEdit(parent)
{
    setInputMask(QStringLiteral("90:00;_"));
}

QString DbTimeEdit::textOfField(const store::Field &field) const
{
    return field.isNull() ? QString() : field.asTime().toString(QStringLiteral("HH:mm"));
}

void DbTimeEdit::writeText(store::Field &field, const QString &text) const
{
    QString digits = text;
    digits.remove(QLatin1Char(':'));
    if (digits.trimmed().isEmpty())
        field.clear();
    else
        field.setAsString(text);
}

void DbTimeEdit::configureFor(const store::Field &)
{
    // The mask fixes the length.
}

} // namespace ui
