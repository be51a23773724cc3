// How a unit holds its screen: the unit variable points at the screen from its creation until it
// is destroyed, however that happens (a close, or the host freeing its screens).
#pragma once

#include "screencreation.h"

#include <QObject>

namespace Package {

//! Creates a Screen (see CreateScreen: a failed creation raises and stores nothing) and stores it
//! in slot and sets created (if given); when the screen is destroyed while slot still points at
//! it, slot becomes null and created false. slot and created are unit variables: they outlive the
//! screen.
template <class Screen> Screen* CreateHeldScreen(Screen*& slot, bool* created = nullptr)
{
    auto* screen = CreateScreen<Screen>();
    slot = screen;
    if (created) {
        *created = true;
    }
    QObject::connect(screen, &QObject::destroyed, [screen, &slot, created] {
        if (slot == screen) {
            slot = nullptr;
            if (created) {
                *created = false;
            }
        }
    });
    return screen;
}

} // namespace Package
