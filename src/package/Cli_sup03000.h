// Unit Cli_sup03000: the consultation screen's unit variables and its launcher.
#pragma once

#include "pkg_sup03000_abi.h"

class TfrmConsListPrec;

namespace Cli_sup03000 {

//! The consultation screen; null while there is none. Exported by this name with C linkage.
extern "C" SUP_PLUGIN_EXPORT TfrmConsListPrec* frmConsListPrec;

//! True while a consultation screen created by the launcher exists.
extern bool boStCriadoCons;

//! Opens the consultation screen: created once (owned by the host application), shown as a
//! child of the main frame, maximised on a display exactly 480 pixels high and normal on any
//! other, on every call. A failed creation raises and leaves no screen and the flag false.
void CriaConsListasPr();

//! Unit initialisation: no consultation screen exists yet.
void initialization();

} // namespace Cli_sup03000
