// Container helpers of unit Consiste.
#include "consiste.h"

#include <QWidget>

namespace Consiste {

void SetChildEnabled(QWidget* container, bool enabled)
{
    for (QWidget* child : container->findChildren<QWidget*>()) {
        child->setEnabled(enabled);
    }
}

QWidget* SelectFirstControl(QWidget* container)
{
    // The tab chain is a ring over the whole window; walk it once from the container.
    QWidget* window = container->window();
    for (QWidget* w = container->nextInFocusChain(); w && w != container;
         w = w->nextInFocusChain()) {
        const bool canTakeFocus = (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
                                  w->isVisibleTo(window) && !w->focusProxy();
        if (canTakeFocus && container->isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return w;
        }
    }
    return nullptr;
}

} // namespace Consiste
