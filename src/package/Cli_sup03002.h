// Unit Cli_sup03002: the justification viewer's unit variable and its launcher.
#pragma once

#include "pkg_sup03000_abi.h"

class TfrmAltItemCot;

namespace Cli_sup03002 {

//! The viewer created last; null once it is released. Exported by this name.
extern "C" SUP_PLUGIN_EXPORT TfrmAltItemCot* frmAltItemCot;

//! Creates a new viewer on every call, shows it modally and returns when it is closed.
void CriaAltItemCot();

} // namespace Cli_sup03002
