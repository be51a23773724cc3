// Tells a base screen each time it becomes the active window: as an MDI child when its sub-window
// is activated, as a top-level window or dialog when the window is activated.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

class TScreenActivation : public QObject
{
    Q_OBJECT
public:
    //! Watches screen (which it is parented to) and calls onActivate on each activation.
    TScreenActivation(QWidget& screen, std::function<void()> onActivate);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_screen;
    std::function<void()> m_onActivate;
};
