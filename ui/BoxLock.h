#pragma once

#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

#include "TabOrder.h"

// Locks a box the user may not type in at this moment (grey, read-only) or
// opens it again (white, editable): the boxes a window opens and closes as
// a choice elsewhere changes.

namespace ui {

inline void setBoxLocked(QWidget *box, bool locked)
{
    if (auto *line = qobject_cast<QLineEdit *>(box)) {
        line->setReadOnly(locked);
        // A locked box is no Tab stop: what is typed after Tab must land
        // in a box that takes it.
        setTabStop(box, !locked);
    } else if (auto *combo = qobject_cast<QComboBox *>(box))
        combo->setEnabled(!locked);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, locked ? QColor(0xc0, 0xc0, 0xc0) : QColor(Qt::white));
    box->setPalette(palette);
}

inline bool isBoxLocked(const QWidget *box)
{
    if (auto *line = qobject_cast<const QLineEdit *>(box))
        return line->isReadOnly();
    return !box->isEnabled();
}

} // namespace ui
