#pragma once

// The one data module of the run, reachable from every window without being
// handed down through constructors: the modal-window routine creates a window
// from its parent alone. The program sets it once it has made its Tdm; tests
// set their own.

namespace store {

class Tdm;

// The data module in force, or nullptr before one is set.
Tdm *dm();
// Installs (or, with nullptr, forgets) the data module; it is not owned.
void setDm(Tdm *module);

} // namespace store
