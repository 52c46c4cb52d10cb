#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QWidget>

// The "OK" checks that look at what a box shows rather than at the field
// behind it, for windows whose required boxes are not only text boxes: a
// drop-down or lookup counts as filled when it shows a label, a date box
// when its text is more than the empty mask.

namespace ui {

inline bool showsText(const QWidget *box)
{
    if (auto *line = qobject_cast<const QLineEdit *>(box))
        return !line->text().isEmpty();
    if (auto *combo = qobject_cast<const QComboBox *>(box))
        return !combo->currentText().isEmpty();
    return false;
}

// A date box's mask leaves its separators and blanks when nothing is typed.
inline bool showsDate(const QLineEdit *box)
{
    QString typed = box->displayText();
    typed.remove(QLatin1Char('/')).remove(QLatin1Char(' '));
    return !typed.isEmpty();
}

// The first box of `boxes` that shows no text (nullptr when all do).
inline QWidget *firstWithoutText(const QList<QWidget *> &boxes)
{
    for (QWidget *box : boxes)
        if (!showsText(box))
            return box;
    return nullptr;
}

} // namespace ui
