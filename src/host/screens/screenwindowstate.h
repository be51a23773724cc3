// A screen's window state kept per user: a screen the user left maximised opens maximised again.
// Kept in the settings file under "screens/<screen>/maximized".
#pragma once

#include "hostexport.h"

#include <QObject>
#include <QPointer>

class QWidget;

class HOST_EXPORT TScreenWindowState : public QObject
{
    Q_OBJECT
public:
    //! Watches the screen's window (its MDI frame, or the screen itself when it is a window)
    //! from the screen's first show; the object belongs to the screen.
    explicit TScreenWindowState(QWidget& screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString settingsKey() const;

    QWidget& m_screen;
    QPointer<QWidget> m_frame; //!< set at the first show
};
