// The standard messages of the base screens (their msgMensagensPadroes), to which each screen's
// own message table falls back.
#pragma once

#include "hostexport.h"

#include <QStringList>

//! Lines "key|text" of the standard message table.
HOST_EXPORT QStringList StandardMessageLines();
