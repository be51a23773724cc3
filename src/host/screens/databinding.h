// Releasing the data bindings of a screen's controls before its tables and data sources go.
#pragma once

#include "hostexport.h"

class QWidget;

//! Unbinds every data-bound grid and edit inside root. A screen whose own members hold tables or
//! data sources calls it in its destructor: those members die before the base QWidget deletes
//! the child controls that still observe them.
HOST_EXPORT void UnbindDataControls(QWidget& root);
