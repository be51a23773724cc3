// A remote call run on a thread of its own while the user-interface thread waits for it in a
// local event loop: the screens repaint and the wait animation moves, but no user input reaches
// them, and the wait panel's "Cancelar" button (or Esc) aborts the call.
#pragma once

#include "hostexport.h"

#include <functional>

class TNetConnection;

//! Runs work on another thread and returns when it is done, raising what it raised. While it runs
//! this thread paints and runs timers; clicks, keys and window closes are swallowed, except on the
//! wait panel; Esc and the panel's "Cancelar" call net.cancel(). Without an application object,
//! or off the user-interface thread, work simply runs here.
void RunWhileWaiting(TNetConnection& net, const std::function<void()>& work);
//! The same for other long work (a report's query): cancel runs on this thread on Esc or
//! "Cancelar", and must make work end soon, raising what the caller expects.
HOST_EXPORT void RunWhileWaiting(const std::function<void()>& cancel,
                                 const std::function<void()>& work);
