// Keys that press a button from the control beside it: F2 or Alt+Down in an edit opens its
// lookup, as a click on the lookup button does; any other key can be given.
#pragma once

#include "hostexport.h"

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QWidget;

//! A key of control that matches clicks button (when it is enabled and shown) and goes no further.
HOST_EXPORT void ClickOnKey(QWidget& control, QAbstractButton& button,
                            std::function<bool(const QKeyEvent&)> matches);

//! F2 or Alt+Down in edit clicks its lookup button.
HOST_EXPORT void OpenLookupOnKey(QWidget& edit, QAbstractButton& button);
