// Enter and exit events of a screen's controls and containers, driven by the application's focus
// changes.
//
// A registered widget is "entered" while the focus is on it or inside it. When the focus moves
// inside the screen, the tracker runs the exit handlers of the registered widgets being left,
// innermost first (the control, then its group box, then its panel), then the enter handlers of
// the registered widgets being entered, outermost first. Moving between two widgets inside the
// same container runs nothing for that container.
//
// A failing exit handler (MensErro, or any exception) ends the move: the focus stays where the
// handler put it (with setFocusAfterFailure, where a check's own focus rule sends it, even to the
// widget the move was heading for), or goes back to the widget being left when the handler moved
// nothing, and no
// further exit or enter handler runs; the registered widgets around that focus are then taken as
// entered without running their enter handlers, so one failed check shows one message. A failing
// enter handler leaves the focus where it is. A handler that moves the focus without failing
// sends the move on to the new widget.
//
// Focus leaving the screen (another window, a message box) runs nothing; coming back to the same
// widget runs nothing either.
#pragma once

#include "hostevents.h"
#include "hostexport.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class HOST_EXPORT TFocusTracker : public QObject
{
    Q_OBJECT
public:
    //! Tracks the focus inside root (a screen); the tracker is a child of root.
    explicit TFocusTracker(QWidget* root);

    //! The tracker of the screen that holds widget: the nearest one on widget or its ancestors,
    //! else a new one on widget's window. Register after the widget is placed in its screen.
    static TFocusTracker* of(QWidget* widget);

    void addEnter(QWidget* widget, HostEvents::Handler handler);
    void addExit(QWidget* widget, HostEvents::Handler handler);

    //! Focuses widget as a failing check's rule asks. When the exit handler running now fails,
    //! the focus stays there: a focus set on the widget that already has it, or while a message
    //! box holds the activation, is otherwise not seen as the handler's.
    void setFocusAfterFailure(QWidget* widget);

    QWidget* root() const { return m_root; }
    //! The widget the screen's handlers last saw the focus on.
    QWidget* current() const { return m_focus; }

private:
    struct Handlers
    {
        QList<HostEvents::Handler> enter;
        QList<HostEvents::Handler> exit;
    };
    enum class Phase
    {
        Exit,
        Enter
    };

    void focusChanged(QWidget* now);
    void dispatch();
    bool moveTo(QWidget* target);
    bool runAll(const QList<HostEvents::Handler>& handlers);
    void settleAfterFailure(Phase phase, QWidget* target);
    bool inside(QWidget* widget) const;
    //! Registered widgets that are widget or hold it, outermost first.
    QList<QWidget*> chainOf(QWidget* widget) const;
    Handlers& handlersOf(QWidget* widget);

    QWidget* m_root;
    QHash<QWidget*, Handlers> m_handlers;
    QPointer<QWidget> m_focus;
    QPointer<QWidget> m_failureFocus;   //!< set by setFocusAfterFailure during a move
    QList<QPointer<QWidget>> m_entered; //!< outermost first
    bool m_dispatching = false;
};
