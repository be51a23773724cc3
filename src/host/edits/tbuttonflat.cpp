/*
 * A button that takes the focus by Tab but not by a click, so clicking it leaves the focus in the
 * edit being used.
 */
#include "tbuttonflat.h"

TButtonFlat::TButtonFlat(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFocusPolicy(Qt::TabFocus);
}
