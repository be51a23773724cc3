// The events a screen hangs its handlers on that Qt does not give by itself: enter and exit of
// controls and containers (see TFocusTracker), change events that also run for changes made by
// the program, and key-press handlers that may swallow or change a character.
//
// Every handler runs inside the host's guard (RunGuarded): a failure ends the action with one
// message. A handler reached through a Qt signal inside another handler (a program change of a
// plain QLineEdit) must not throw through Qt's code: its failure is kept and raised again as soon
// as the enclosing handler returns, so the action still ends. The host's components (TMaskEdit,
// TSpinEdit, TDateEditPlus) call their change handlers directly instead, so a failing change
// handler ends the program's write at once.
#pragma once

#include "hostexport.h"

#include <QChar>
#include <QObject>
#include <functional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QWidget;

namespace HostEvents {

using Handler = std::function<void()>;
//! Sees a typed character before the control does; may change it. Returns false to swallow it.
using KeyPressHandler = std::function<bool(QChar& key)>;

//! Runs a handler that our own code calls directly: guarded; inside another handler a failure
//! goes on to the caller.
HOST_EXPORT void fire(const Handler& handler, QWidget* parent = nullptr);
//! Runs a handler reached through a Qt signal: guarded; inside another handler a failure is kept
//! for the enclosing handler (see above). Returns true when the handler completed.
HOST_EXPORT bool fireFromSignal(const Handler& handler, QWidget* parent = nullptr);
//! Raises the failure kept from a handler reached through a signal, if any. Code that runs
//! handlers under its own RunGuarded calls it before it returns.
HOST_EXPORT void rethrowPending();

//! Enter: the focus moves onto the widget or into it (a container) from outside it. Exit: the
//! focus moves from the widget or from inside it to outside it. See TFocusTracker for the order.
HOST_EXPORT void onEnter(QWidget* widget, Handler handler);
HOST_EXPORT void onExit(QWidget* widget, Handler handler);

//! Change events of plain Qt controls; they run for program and user changes alike.
HOST_EXPORT void onChange(QLineEdit* edit, Handler handler);         //!< text changed
HOST_EXPORT void onChange(QAbstractButton* button, Handler handler); //!< checked state changed
HOST_EXPORT void onChange(QComboBox* combo, Handler handler);        //!< current index changed

//! Key-press handler of a control (also of the line edit inside a composite control).
HOST_EXPORT void onKeyPress(QWidget* widget, KeyPressHandler handler);

//! The change event of a host component: handlers run in the order they were added, directly
//! from the component's setters and from its user input.
class HOST_EXPORT TChangeEvent
{
public:
    void add(Handler handler) { m_handlers.push_back(std::move(handler)); }
    bool empty() const { return m_handlers.empty(); }
    //! Runs every handler under the guard; a failure stops the ones after it.
    void fire(QWidget* owner) const;

private:
    std::vector<Handler> m_handlers;
};

} // namespace HostEvents
