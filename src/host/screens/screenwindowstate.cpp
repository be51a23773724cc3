/*
 * Restores and saves the maximised state of a screen's window through one event filter, which
 * watches the screen first and its frame after the first show. The screen needs its objectName
 * before that show, since the name is part of the settings key; without a name or settings,
 * nothing is restored or saved.
 */
#include "screenwindowstate.h"

#include "hostapplication.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTimer>
#include <QWidget>

TScreenWindowState::TScreenWindowState(QWidget& screen) : QObject(&screen), m_screen(screen)
{
    screen.installEventFilter(this);
}

QString TScreenWindowState::settingsKey() const
{
    return QStringLiteral("screens/%1/maximized").arg(m_screen.objectName());
}

bool TScreenWindowState::eventFilter(QObject* watched, QEvent* event)
{
    QSettings* settings = THostApplication::instance().settings();
    if (!settings || m_screen.objectName().isEmpty())
        return QObject::eventFilter(watched, event);
    if (watched == &m_screen && event->type() == QEvent::Show && !m_frame) {
        QWidget* frame = THostApplication::instance().subWindowOf(&m_screen);
        m_frame = frame ? frame : m_screen.window();
        // Once the frame has finished showing (an MDI frame lays itself out, and activates,
        // after its children are shown); only then are its state changes the user's.
        const bool maximized = settings->value(settingsKey()).toBool();
        QTimer::singleShot(0, this, [this, maximized] {
            // The frame may be deleted before the timer fires; the QPointer is then null.
            if (!m_frame)
                return;
            if (maximized)
                m_frame->showMaximized();
            // For a top-level screen the frame is the screen itself; installing the same filter
            // twice does not make it run twice.
            m_frame->installEventFilter(this);
        });
    } else if (watched == m_frame && event->type() == QEvent::WindowStateChange) {
        settings->setValue(settingsKey(), m_frame->isMaximized());
    }
    return QObject::eventFilter(watched, event);
}
