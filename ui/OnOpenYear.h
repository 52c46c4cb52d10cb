#pragma once

// Marks a window that works on the open year (the data module's cursors):
// the modal-window routine refuses to make one while no year is open, with
// "Archivio non aperto", so the window itself never meets a missing module.

namespace ui {

struct OnOpenYear
{
};

// Throws store::StoreError "Archivio non aperto" while no data module is
// set; for a window opened by a routine of its own.
void requireOpenYear();

} // namespace ui
