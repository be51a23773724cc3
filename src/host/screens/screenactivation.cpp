#include "screenactivation.h"

#include "hostapplication.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

TScreenActivation::TScreenActivation(QWidget& screen, std::function<void()> onActivate)
    : QObject(&screen), m_screen(screen), m_onActivate(std::move(onActivate))
{
    screen.installEventFilter(this);
    if (QMdiArea* area = THostApplication::instance().mdiArea()) {
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            if (sub && sub == THostApplication::instance().subWindowOf(&m_screen)) {
                m_onActivate();
            }
        });
    }
}

bool TScreenActivation::eventFilter(QObject* watched, QEvent* event)
{
    // Inside an MDI frame the whole main window activates at once; the sub-window signal is the
    // screen's own activation there.
    if (watched == &m_screen && event->type() == QEvent::WindowActivate &&
        !THostApplication::instance().subWindowOf(&m_screen)) {
        m_onActivate();
    }
    return QObject::eventFilter(watched, event);
}
