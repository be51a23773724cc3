// Creation of a screen in two steps, construction then FormCreate (a virtual call, so it cannot
// run inside the constructor), such that a failing FormCreate leaves no screen behind.
#pragma once

#include "hostapplication.h"

#include <QMdiSubWindow>
#include <memory>
#include <utility>

//! Constructs a Screen, runs its FormCreate and hands it to the host application object, which
//! owns it from then on. When FormCreate raises, the half-made screen (and an MDI frame it may
//! already have got) is deleted and the exception goes on to the caller.
template <class Screen, class... Args> Screen* CreateScreen(Args&&... args)
{
    auto screen = std::make_unique<Screen>(std::forward<Args>(args)...);
    try {
        screen->FormCreate();
    } catch (...) {
        std::unique_ptr<QMdiSubWindow> frame(
            THostApplication::instance().subWindowOf(screen.get()));
        screen.reset();
        throw;
    }
    THostApplication::instance().adopt(screen.get());
    return screen.release();
}
