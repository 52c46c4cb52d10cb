#pragma once

// The main window's five open-mode flags: each tells a window opened next
// from where it was opened (the movement register which list to show, the
// client window that it edits a contract's client). They are process-wide so
// that the windows reading them need not know the main window; the main
// window clears them all on its first showing.

namespace ui {

struct OpenModes
{
    static inline bool interventions = false;
    static inline bool repairs = false;
    static inline bool sales = false;
    static inline bool contractIntervention = false;
    static inline bool contractClient = false;

    static void clearAll()
    {
        interventions = repairs = sales = contractIntervention = contractClient = false;
    }
};

// Sets one flag for as long as the modal window it is set for runs, and clears
// it on return, also when an error escapes the window.
class ScopedOpenMode
{
public:
    explicit ScopedOpenMode(bool &flag) : m_flag(flag) { m_flag = true; }
    ~ScopedOpenMode() { m_flag = false; }
    ScopedOpenMode(const ScopedOpenMode &) = delete;
    ScopedOpenMode &operator=(const ScopedOpenMode &) = delete;

private:
    bool &m_flag;
};

} // namespace ui
