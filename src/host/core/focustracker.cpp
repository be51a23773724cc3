/*
 * Turns Qt's application-wide focus changes into enter and exit handlers for the widgets under one
 * root. Each change goes through dispatch to moveTo, which compares the target's chain of
 * ancestors with the list of entered widgets, runs exits from the innermost outwards and then
 * enters from the outermost inwards. When a handler fails, settleAfterFailure picks the widget
 * that holds the focus and rebuilds the list without running handlers.
 */
#include "focustracker.h"

#include <QApplication>
#include <algorithm>

namespace {
//! Handlers that keep moving the focus on would otherwise never end the move.
constexpr int kMaxMovesPerChange = 8;
} // namespace

TFocusTracker::TFocusTracker(QWidget* root) : QObject(root), m_root(root)
{
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focusChanged(now); });
}

TFocusTracker* TFocusTracker::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* tracker = w->findChild<TFocusTracker*>(QString(), Qt::FindDirectChildrenOnly)) {
            return tracker;
        }
    }
    // No ancestor has a tracker, so the window gets one and owns it as its QObject parent.
    return new TFocusTracker(widget->window());
}

TFocusTracker::Handlers& TFocusTracker::handlersOf(QWidget* widget)
{
    if (!m_handlers.contains(widget)) {
        // Connected only when the entry is first made; dropping the entry on destruction keeps a
        // later widget at the same address from inheriting the handlers.
        connect(widget, &QObject::destroyed, this, [this, widget] { m_handlers.remove(widget); });
    }
    return m_handlers[widget];
}

void TFocusTracker::addEnter(QWidget* widget, HostEvents::Handler handler)
{
    handlersOf(widget).enter.append(std::move(handler));
}

void TFocusTracker::addExit(QWidget* widget, HostEvents::Handler handler)
{
    handlersOf(widget).exit.append(std::move(handler));
}

void TFocusTracker::setFocusAfterFailure(QWidget* widget)
{
    widget->setFocus(Qt::OtherFocusReason);
    // Outside a dispatch no settling follows, so there is nothing to remember.
    if (m_dispatching) {
        m_failureFocus = widget;
    }
}

bool TFocusTracker::inside(QWidget* widget) const
{
    return widget && (widget == m_root || m_root->isAncestorOf(widget));
}

// Lists the widget and its ancestors up to the root, outermost first, keeping only those with
// handlers.
QList<QWidget*> TFocusTracker::chainOf(QWidget* widget) const
{
    QList<QWidget*> chain;
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (m_handlers.contains(w)) {
            chain.prepend(w);
        }
        if (w == m_root) {
            break;
        }
    }
    return chain;
}

// Focus going to another window, or to none, runs no exits; m_focus stays, so coming back to the
// same widget runs nothing either.
void TFocusTracker::focusChanged(QWidget* now)
{
    // Focus moves made by the handlers themselves are followed by dispatch(), not here.
    if (m_dispatching || !inside(now)) {
        return;
    }
    dispatch();
}

void TFocusTracker::dispatch()
{
    m_dispatching = true;
    m_failureFocus = nullptr;
    // An enter handler may move the focus again; each pass follows it until it rests on m_focus.
    for (int move = 0; move < kMaxMovesPerChange; ++move) {
        QWidget* target = QApplication::focusWidget();
        if (!inside(target) || target == m_focus || !moveTo(target)) {
            break;
        }
    }
    m_dispatching = false;
}

bool TFocusTracker::runAll(const QList<HostEvents::Handler>& handlers)
{
    // A handler may register others; the copy (a shared-data reference) keeps the loop valid.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const QList<HostEvents::Handler> copy = handlers;
    for (const HostEvents::Handler& handler : copy) {
        if (!HostEvents::fireFromSignal(handler, m_root)) {
            return false;
        }
    }
    return true;
}

bool TFocusTracker::moveTo(QWidget* target)
{
    QList<QWidget*> targetChain = chainOf(target);
    for (int move = 0; move < kMaxMovesPerChange; ++move) {
        while (!m_entered.isEmpty()) {
            QWidget* left = m_entered.last();
            // With A and B entered and a target chain of A and C, B exits, A stays and C enters. A
            // destroyed widget reads as null and is dropped without its handlers.
            if (left && targetChain.contains(left)) {
                break;
            }
            m_entered.removeLast();
            if (left && m_handlers.contains(left) && !runAll(m_handlers.value(left).exit)) {
                settleAfterFailure(Phase::Exit, target);
                return false;
            }
        }
        // An exit handler that sent the focus elsewhere without failing redirects the move.
        QWidget* now = QApplication::focusWidget();
        if (now == target || !inside(now)) {
            break;
        }
        target = now;
        targetChain = chainOf(target);
    }
    for (QWidget* entered : targetChain) {
        const bool alreadyIn =
            std::any_of(m_entered.cbegin(), m_entered.cend(),
                        [entered](const QPointer<QWidget>& w) { return w == entered; });
        if (alreadyIn) {
            continue;
        }
        m_entered.append(entered);
        if (!runAll(m_handlers.value(entered).enter)) {
            settleAfterFailure(Phase::Enter, target);
            return false;
        }
    }
    // If an enter handler moved the focus, this differs from the real one and dispatch makes
    // another pass.
    m_focus = target;
    return true;
}

void TFocusTracker::settleAfterFailure(Phase phase, QWidget* target)
{
    // A modal message takes the activation; a focus a handler set after it, while the screen
    // waits to be active again, is the screen window's own focus until then.
    QWidget* focus = QApplication::focusWidget();
    if (!inside(focus)) {
        focus = m_root->window()->focusWidget();
    }
    // A widget named through setFocusAfterFailure takes precedence. Otherwise a failed exit
    // returns the focus to the widget being left, unless a handler put it elsewhere inside the
    // root.
    if (inside(m_failureFocus)) {
        focus = m_failureFocus;
        focus->setFocus(Qt::OtherFocusReason);
    } else if (phase == Phase::Exit && (focus == target || !inside(focus)) && m_focus) {
        m_focus->setFocus(Qt::OtherFocusReason);
        focus = m_focus;
    }
    if (!inside(focus)) {
        focus = target;
    }
    m_focus = focus;
    m_failureFocus = nullptr;
    // The chain counts as entered again, so a widget whose exit failed runs that exit once more on
    // the next attempt to leave it.
    m_entered.clear();
    for (QWidget* w : chainOf(focus)) {
        m_entered.append(w);
    }
}
