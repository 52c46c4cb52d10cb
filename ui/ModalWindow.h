#pragma once

#include "OnOpenYear.h"
#include "WindowRegistry.h"

#include <QWidget>

#include <type_traits>
#include <utility>

// The modal-window routine: a window class and its global reference; the
// window exists, and the reference designates it, only while it runs.

namespace ui {

// Creates a W (over `parent`, with what the opener asks of it in `args`),
// stores it in `globalReference`, lets `prepare` work on it before it shows
// (the opener connects to it), runs it modally and returns its modal result
// (1 = confirmed). Whatever happens, also when an error escapes, the window
// is destroyed and the reference emptied before return. A window marked
// OnOpenYear is not made while no year is open: the routine throws
// "Archivio non aperto" first.
template<class W, class Prepare, class... Args>
int showPrepared(W *&globalReference, QWidget *parent, Prepare &&prepare, Args &&...args)
{
    // The registry knows the window by the name of its own class.
    static_assert(QtPrivate::HasQ_OBJECT_Macro<W>::Value, "a window class declares Q_OBJECT");
    struct Cleanup
    {
        W *&reference;
        W *window = nullptr;
        ~Cleanup()
        {
            if (window)
                WindowRegistry::remove(window);
            reference = nullptr;
            delete window;
        }
    } cleanup{globalReference};

    if constexpr (std::is_base_of_v<OnOpenYear, W>)
        requireOpenYear();
    cleanup.window = new W(parent, std::forward<Args>(args)...);
    globalReference = cleanup.window;
    WindowRegistry::add(cleanup.window, QString::fromLatin1(W::staticMetaObject.className()));
    prepare(*cleanup.window);
    return cleanup.window->exec();
}

// The same with nothing to prepare.
template<class W, class... Args>
int showModal(W *&globalReference, QWidget *parent = nullptr, Args &&...args)
{
    return showPrepared(globalReference, parent, [](W &) {}, std::forward<Args>(args)...);
}

} // namespace ui
