// Unit Cli_sup03001: the report parameter screen's unit variables and its launcher.
#pragma once

#include "pkg_sup03000_abi.h"

class TfrmJustAltCot;

namespace Cli_sup03001 {

//! The report parameter screen; null while there is none. Exported by this name.
extern "C" SUP_PLUGIN_EXPORT TfrmJustAltCot* frmJustAltCot;
//! True while a report parameter screen created by the launcher has not been closed. Exported.
extern "C" SUP_PLUGIN_EXPORT bool boStCriado;

//! Opens the report parameter screen modally and returns when it is closed: created once while
//! boStCriado holds, with the hourglass cursor during the creation only.
void CriaJustAltCot();

//! Unit initialisation: no report parameter screen exists yet.
void initialization();

} // namespace Cli_sup03001
