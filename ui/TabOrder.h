#pragma once

#include <QList>

class QWidget;

// Tab follows the order in which a reader meets the boxes of a page: from
// top to bottom, and left to right along a row. A grid of captions and
// boxes laid out in side-by-side columns (caption, box, caption, box) is
// read a column at a time, as a form in two columns is read, and a row
// that runs across those columns comes where it stands. Grey read-only
// boxes are reached by a click or by the window's own Enter order, never
// by Tab, so that what is typed after Tab lands in a box that takes it.

namespace ui {

// Sets the Tab order of the boxes and buttons inside `page` (taken from its
// layouts; widgets outside any layout by their place on screen) and returns
// them in that order. Widgets that take no focus at all are left out; a
// composite control (a drop-down, a grid) counts as one.
QList<QWidget *> arrangeTabOrder(QWidget *page);

// Takes a read-only box out of the Tab walk (a click still reaches it, to
// select and copy its text) or puts an editable one back in.
void setTabStop(QWidget *box, bool stop);

// Puts the focus on the box a refused check or a rule names, now and once
// more when the events under way are done: a check that runs as the user
// leaves a box (Tab, Enter, a click elsewhere) must not see its box lose
// to the move that was going on, nor to the window taking the focus back
// from a message box, or the corrected text goes into the next box.
void returnFocus(QWidget *box);
// How many times returnFocus was asked, so that a key that moves on (Enter)
// can tell that a check sent the user back and stay.
quint64 focusReturns();

} // namespace ui
