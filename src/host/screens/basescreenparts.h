// What the three base screens (TfrmPadraoSimples, TfrmRotiGeral, TfrmDadosGerRel) build alike:
// their message tables, their flat tool buttons, handlers run from Qt signals, and the close
// handling that never fails. Internal to the host library.
#pragma once

#include "hostevents.h"
#include "screenactivation.h"

#include <QStyle>

class QFrame;
class QHBoxLayout;
class QToolButton;
class TMessages;

namespace BaseScreen {

struct MessageTables
{
    TMessages* standard; //!< the standard messages, named standardName
    TMessages* own;      //!< msgPadrao: the screen's own messages, falling back to standard
};
//! Creates the two message tables of a base screen, owned by screen.
MessageTables createMessageTables(QWidget* screen, const QString& standardName);

struct ButtonPanel
{
    QFrame* frame;    //!< panMenu
    QHBoxLayout* row; //!< its layout, which addToolButton appends to
};
//! Creates the framed tool-button panel panMenu of screen.
ButtonPanel createButtonPanel(QWidget* screen);

//! Appends a flat tool button that takes no focus to panel's layout.
QToolButton* addToolButton(QFrame* panel, const char* name, QStyle::StandardPixmap icon,
                           const QString& tip);

//! Connects signal of sender to a member handler of screen, run as a handler reached through a
//! signal (guarded, virtual dispatch).
template <class Sender, class Signal, class Screen>
void connectHandler(Sender* sender, Signal signal, Screen* screen, void (Screen::*handler)())
{
    QObject::connect(sender, signal, screen, [screen, handler] {
        HostEvents::fireFromSignal([screen, handler] { (screen->*handler)(); }, screen);
    });
}

//! Runs screen's FormActivate each time the screen becomes the active window.
template <class Screen> void watchActivation(Screen* screen)
{
    new TScreenActivation(*screen, [screen] {
        HostEvents::fireFromSignal([screen] { screen->FormActivate(); }, screen);
    });
}

//! Runs screen's close handling unless closed is already set. Closing never fails: a failure of
//! the close handling is shown, and the base release (Screen::FormClose) runs all the same.
template <class Screen> void closeSurely(Screen* screen, const bool& closed)
{
    if (closed) {
        return;
    }
    HostEvents::fireFromSignal([screen] { screen->FormClose(); }, screen);
    if (!closed) {
        screen->Screen::FormClose();
    }
}

} // namespace BaseScreen
