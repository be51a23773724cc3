// The error service behind MensErro, and the guard that every event handler runs inside.
//
// An action ends in one of three ways: normally; by EAbort, which ends it silently (MensErro has
// already shown its text); or by any other exception, which the outermost guard shows once.
// Guards nest: only the outermost one (the handler that Qt's event loop called) catches, so a
// failure raised in a handler that another handler triggered by program (a text written into an
// edit runs its change handler) still ends the whole action, as callers rely on.
#pragma once

#include "hostexport.h"

#include <QString>
#include <exception>
#include <functional>

class QWidget;

//! The silent end of an action whose message was already shown.
class HOST_EXPORT EAbort : public std::exception
{
public:
    const char* what() const noexcept override;
};

//! Shows text as an error and ends the action by raising EAbort: it never returns, so the code
//! after a failed check runs only when the check passed. `abort` is the flag of the legacy call
//! form MensErro(text, true) and must be true; a failure that is shown but ends nothing goes
//! through ShowError.
[[noreturn]] HOST_EXPORT void MensErro(const QString& text, bool abort = true);

//! Shows text as an error and returns: for a failure that ends a step of its own (a print from
//! the preview) while the action around it goes on.
HOST_EXPORT void ShowError(const QString& text);

//! Runs a handler under the guard: an EAbort ends it silently, any other exception is shown
//! once through the error service. Never lets an exception out when it is the outermost guard;
//! inside another guarded handler it lets the exception go on to the outer one.
HOST_EXPORT void RunGuarded(const std::function<void()>& handler, QWidget* parent = nullptr);

//! Depth of guarded handlers now running (0 = called from the event loop).
HOST_EXPORT int GuardDepth();
