/*
 * Runs handlers under the guard and carries their failures past Qt's signal code, which an
 * exception must not cross. Inside another handler, fire() lets a failure travel straight to its
 * caller, while fireFromSignal() parks it in g_pending. The enclosing run calls rethrowPending()
 * once its handler returns, and the parked failure goes on from there. With no guard active, both
 * go through runOutermost(), which sets aside what an outer level holds.
 */
#include "hostevents.h"

#include "errorservice.h"
#include "focustracker.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <exception>

namespace HostEvents {

namespace {

// Holds the first failure caught in fireFromSignal() until rethrowPending() takes it; later ones
// are dropped meanwhile. Each thread has its own.
thread_local std::exception_ptr g_pending;

//! Event filter behind onKeyPress. Installed on the control and on the line edits inside it,
//! because the key events go to whichever of them has the focus.
class KeyPressFilter : public QObject
{
public:
    KeyPressFilter(QWidget* owner, KeyPressHandler handler)
        : QObject(owner), m_owner(owner), m_handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The replacement event sent below passes through this same filter; the flag lets it reach
        // the control without running the handler a second time.
        if (event->type() != QEvent::KeyPress || m_resending) {
            return false;
        }
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        // Keys without a printable character, such as arrows, Enter or Backspace, go to the
        // control without the handler seeing them.
        if (keyEvent->text().isEmpty() || !keyEvent->text().at(0).isPrint()) {
            return false;
        }
        const QChar typed = keyEvent->text().at(0);
        QChar key = typed;
        // Starts as false so that a handler that fails, with the guard absorbing the failure,
        // swallows the character.
        bool accepted = false;
        fire([&] { accepted = m_handler(key); }, m_owner);
        if (!accepted) {
            return true;
        }
        if (key == typed) {
            return false;
        }
        // The character was changed: hand the control the new one instead of the typed one.
        const int code = key.isLetter() ? key.toUpper().unicode() : key.unicode();
        // Qt's key codes for plain letters are those of the capitals, hence the upper-casing: a
        // key changed to 'b' is sent with the code of 'B' and the text "b". sendEvent() delivers
        // before it returns, so the event can live on the stack and the flag covers the whole
        // delivery.
        QKeyEvent changed(QEvent::KeyPress, code, keyEvent->modifiers(), QString(key));
        m_resending = true;
        QCoreApplication::sendEvent(watched, &changed);
        m_resending = false;
        return true;
    }

private:
    QWidget* m_owner;
    KeyPressHandler m_handler;
    bool m_resending = false;
};

} // namespace

void rethrowPending()
{
    if (g_pending) {
        // Cleared before it is raised, so that one failure is not raised again by the next
        // enclosing handler.
        std::exception_ptr pending = std::exchange(g_pending, nullptr);
        std::rethrow_exception(pending);
    }
}

// The outermost guard of an event-loop level; a failure held for the handler that runs the
// loop (a modal screen opened from it) stays held for it.
void runOutermost(const Handler& run, QWidget* parent)
{
    const std::exception_ptr outer = std::exchange(g_pending, nullptr);
    RunGuarded(run, parent);
    // Also discards anything the run left behind: a handler that throws by itself skips
    // rethrowPending(), and its parked failure must not surface in a later action.
    g_pending = outer;
}

void fire(const Handler& handler, QWidget* parent)
{
    const auto run = [&] {
        handler();
        rethrowPending();
    };
    if (GuardDepth() == 0) {
        runOutermost(run, parent);
        return;
    }
    RunGuarded(run, parent);
}

bool fireFromSignal(const Handler& handler, QWidget* parent)
{
    bool completed = false;
    const auto run = [&] {
        handler();
        rethrowPending();
        // Reached only when neither the handler nor a signal handler nested in it failed.
        completed = true;
    };
    if (GuardDepth() == 0) {
        runOutermost(run, parent);
        return completed;
    }
    try {
        RunGuarded(run, parent);
    } catch (...) {
        // The first failure wins, as it is the one that began the trouble; the handler that made
        // the change sees it when it returns.
        if (!g_pending) {
            g_pending = std::current_exception();
        }
    }
    return completed;
}

void onEnter(QWidget* widget, Handler handler)
{
    TFocusTracker::of(widget)->addEnter(widget, std::move(handler));
}

void onExit(QWidget* widget, Handler handler)
{
    TFocusTracker::of(widget)->addExit(widget, std::move(handler));
}

void onChange(QLineEdit* edit, Handler handler)
{
    // textChanged, unlike textEdited, is also emitted for setText(). With the edit as context
    // object, the connection ends when the edit is destroyed.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, handler = std::move(handler)] {
        fireFromSignal(handler, edit->window());
    });
}

void onChange(QAbstractButton* button, Handler handler)
{
    QObject::connect(
        button, &QAbstractButton::toggled, button,
        [button, handler = std::move(handler)] { fireFromSignal(handler, button->window()); });
}

void onChange(QComboBox* combo, Handler handler)
{
    QObject::connect(
        combo, &QComboBox::currentIndexChanged, combo,
        [combo, handler = std::move(handler)] { fireFromSignal(handler, combo->window()); });
}

void onKeyPress(QWidget* widget, KeyPressHandler handler)
{
    // The filter is a child of the widget and dies with it. Only line edits that exist at this
    // moment are covered, so register after a composite control is built. With several handlers on
    // one widget, Qt asks the last installed first.
    auto* filter = new KeyPressFilter(widget, std::move(handler));
    widget->installEventFilter(filter);
    for (QLineEdit* inner : widget->findChildren<QLineEdit*>()) {
        inner->installEventFilter(filter);
    }
}

void TChangeEvent::fire(QWidget* owner) const
{
    // The namespace must be spelled out, since the member fire() hides the free function.
    HostEvents::fire(
        [this] {
            for (const Handler& handler : m_handlers) {
                handler();
            }
        },
        owner ? owner->window() : nullptr);
}

} // namespace HostEvents
